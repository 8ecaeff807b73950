// fake_system.h: the host's side of the installer's seam, for the unit
// tests (fake_system.cpp implements installer/system/system.h): a disk and a
// registry in memory, as Windows NT keeps them (names compared without
// regard to the case of ASCII letters, a folder or key made only below one
// that exists, a folder or key removed only when empty, a rename refused
// onto a name that exists), and a switch that fails the Nth call of a kind,
// as SQLite's test file system fails the Nth write.
//
// A failed call changes nothing and answers as Windows does when it fails.
// The fake answers one run at a time; its processor count is 1 (the files'
// writer then writes on the run's thread) unless a test sets more, when the
// writer runs on a thread of its own, as on a machine with two processors:
// every call holds one lock, and events and threads are the host's. Never
// linked into gantry-installer.dll.
#ifndef GANTRY_INSTALLER_SYSTEM_FAKE_SYSTEM_H
#define GANTRY_INSTALLER_SYSTEM_FAKE_SYSTEM_H

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "installer/system/system.h"

// The kinds of call the fake counts and can fail.
enum FakeCall : int32_t {
    kFakeCreateFile,   // SystemOpenFile for writing (kCreateNewFile, kCreateOrEmpty), SystemCopyNewFile
    kFakeWrite,        // SystemWriteFile
    kFakeMove,         // SystemMoveFile
    kFakeDelete,       // SystemDeleteFile
    kFakeCreateFolder, // SystemCreateFolder
    kFakeRemoveFolder, // SystemRemoveFolder
    kFakeCreateKey,    // SystemRegCreateKey
    kFakeSetValue,     // SystemRegSetText, SystemRegSetNumber, SystemRegSetRaw
    kFakeDeleteValue,  // SystemRegDeleteValue
    kFakeDeleteKey,    // SystemRegDeleteKey
    kFakeSaveLink,     // SystemSaveLink
    kFakeCallKinds,
};
const char *FakeCallName(FakeCall kind);

struct FakeNode {
    std::string name; // as created
    bool folder = false;
    std::string data;
    uint64_t modified = 0;
    std::string linkTarget; // a folder link (junction or symbolic link): where it leads
    bool operator==(const FakeNode &other) const {
        return name == other.name && folder == other.folder && data == other.data &&
               modified == other.modified && linkTarget == other.linkTarget;
    }
};

struct FakeValue {
    std::string name;
    uint32_t type = 0;
    std::string data; // text values as UTF-8 with their zero, numbers as four bytes
    bool operator==(const FakeValue &other) const {
        return name == other.name && type == other.type && data == other.data;
    }
};

struct FakeKey {
    std::string name;
    std::map<std::string, FakeValue> values; // by folded name
    bool operator==(const FakeKey &other) const { return name == other.name && values == other.values; }
};

// What a test compares before and after a run: every file and folder, every
// key and value.
struct FakeSnapshot {
    std::map<std::string, FakeNode> disk;                             // by folded path
    std::map<std::pair<RegistryRoot, std::string>, FakeKey> registry; // by root and folded path
    bool operator==(const FakeSnapshot &other) const {
        return disk == other.disk && registry == other.registry;
    }
};

// Empties the disk (drive roots exist by themselves) and the registry, and
// clears every count and failure.
void FakeReset();
// The state as it is now; and the state put back as `snapshot` holds it,
// every handle closed (the counts and the failure asked for stay).
FakeSnapshot FakeState();
void FakeRestore(const FakeSnapshot &snapshot);
// Lists the differences of two snapshots, one line each, for a test's
// failure message ("" when they are equal).
std::string FakeDifference(const FakeSnapshot &before, const FakeSnapshot &after);

// Files, folders and keys for a test's starting state (every folder or key
// above is made too). The writes are not counted.
void FakeAddFolder(const std::string &path);
void FakeAddFile(const std::string &path, const std::string &data);
// A link to a folder at `path` (a junction or a folder's symbolic link),
// leading to `target`, which may lie anywhere and need not exist. As on
// Windows, a path through it names what lies below the target, while the
// calls on the link's own path (attributes, which carry kReparseAttribute,
// removal of the folder, move, delete) act on the link alone.
void FakeAddFolderLink(const std::string &path, const std::string &target);
void FakeAddKey(RegistryRoot root, const std::string &path);
void FakeAddTextValue(RegistryRoot root, const std::string &key, const std::string &name,
                      const std::string &text);
// A file's content; false when there is none.
bool FakeReadFile(const std::string &path, std::string *data);
// A text value's text; false when there is none.
bool FakeReadTextValue(RegistryRoot root, const std::string &key, const std::string &name, std::string *text);

// Calls of `kind` since the reset.
uint32_t FakeCalls(FakeCall kind);
// Fails the Nth call of `kind` from now on (1: the next one); 0 fails none.
void FakeFailNth(FakeCall kind, uint32_t n);
// True once the failure asked for has happened.
bool FakeFailed();
// The process killed (or the power lost) at the Nth call of `kind` from now
// (1: the next one): that call and every later call that changes the disk
// or the registry fail, so the run's own undo changes nothing either, and
// the state stays as the kill left it. FakeRevive ends it, every handle
// closed, as at the next start.
void FakeKillAt(FakeCall kind, uint32_t n);
bool FakeKilled();
void FakeRevive();

// What the system answers about itself.
void FakeSetProcessors(uint32_t count);
// Threads SystemStartThread started since the reset.
uint32_t FakeThreadsStarted();
void FakeSetProgramPath(const std::string &path);
// The library's own path (SystemLibraryPath): none until a test sets one.
void FakeSetLibraryPath(const std::string &path);
// SystemFlushFile calls since the reset.
uint32_t FakeFlushes();
// SystemFileAttributes calls (SystemExists and SystemIsFolder among them)
// since the reset: what a search for a free name costs.
uint32_t FakeLookups();
// A file's last-write time, for a test's starting state.
void FakeSetFileTime(const std::string &path, uint64_t fileTime);
// The line SystemWideCommandLine answers from now on (UTF-8); until a test
// sets one it answers false, as on Windows 9x, and the run reads the
// launcher's line.
void FakeSetWideCommandLine(const std::string &line);
// The version SystemWindowsVersion answers (major * 100 + minor; 1000 until set).
void FakeSetWindowsVersion(uint32_t version);
// An environment variable SystemEnvironmentValue answers (none until set:
// ProgramW6432 then is not, as on 32-bit Windows).
void FakeSetEnvironment(const std::string &name, const std::string &value);
// The folder SystemSetCurrentFolder made current ("" none since the reset).
const std::string &FakeCurrentFolder();
void FakeSetShellFolder(ShellFolder folder, const std::string &path);
// The programs SystemStartHidden started and the paths left to the next
// restart, in order.
const std::vector<std::string> &FakeStarted();
const std::vector<std::string> &FakeLeftToRestart();
// SystemBroadcastEnvironment calls since the reset.
uint32_t FakeBroadcasts();
// SystemNotifyAssociations calls since the reset.
uint32_t FakeAssociationNotices();

#endif // GANTRY_INSTALLER_SYSTEM_FAKE_SYSTEM_H
