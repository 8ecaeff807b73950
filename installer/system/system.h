// system.h: every Windows call the standard installer's logic makes, in the
// installer's own small types; the seam below the journal, the files, the
// product steps and the run.
//
// Two sides implement it: system_win32.cpp, the DLL's, which makes the
// Windows call of the same job and nothing more (text UTF-8 throughout,
// wide calls on Windows NT, the ANSI code page on Windows 9x, as below);
// and fake_system.cpp, the host tests', an in-memory disk and registry that
// can fail the Nth call of a kind. No <windows.h> here: the logic that
// includes this header compiles on the host as it does for the DLL.
//
// Text: on Windows NT every call goes to the wide (W) API with the text
// converted to UTF-16, so any name installs as written. Windows 9x has no
// working wide file, window or registry calls: there the text is converted
// to the ANSI code page, and a name the code page cannot hold exactly (no
// "best fit" stand-in, no default character) fails the call instead of
// reaching the disk under another name. A run checks its manifest's names up
// front (SystemAnsiCheck), so on 9x such a setup is refused before anything
// is created.
//
// Results: file and folder calls return true on success; registry calls
// return the Windows result (kRegistryOk, kRegistryNotFound or another
// nonzero error), because their callers tell "absent" from "failed".
#ifndef GANTRY_INSTALLER_SYSTEM_SYSTEM_H
#define GANTRY_INSTALLER_SYSTEM_SYSTEM_H

#include <stddef.h>
#include <stdint.h>

#include <string>

// ---- The library ------------------------------------------------------------

// Libraries loaded by name from then on come from the system folder alone,
// where the platform can say so, and never from the current folder.
void SystemRestrictLibrarySearch();
// This DLL's module instance, for its dialog resources (null on the host).
void *SystemModuleInstance();
// This DLL's own file (GetModuleFileName of its instance): false when it
// fails or is cut.
bool SystemLibraryPath(std::string *out);

// ---- Text -------------------------------------------------------------------

// True on Windows NT, where the wide calls are used.
bool SystemWindowsNt();
// The Windows version as major * 100 + minor (601 for Windows 7, 1000 for
// Windows 10 and 11), as the system itself says it (ntdll's RtlGetVersion,
// which no compatibility shim changes; GetVersion where there is none).
uint32_t SystemWindowsVersion();
// True when every text `count` names converts to the ANSI code page, or on
// Windows NT; otherwise *refused is the first one that does not.
bool SystemAnsiCheck(const std::string *const *texts, size_t count, std::string *refused);
// The process's command line as UTF-8, as the library's MainEntry is given
// it in the ANSI code page: without the program's name (quoted or not) and
// the spaces after it, and cut before the launcher's payload redirection
// mark (DEL, 0x7F). Read through GetCommandLineW on Windows NT, so a /D= or
// /LOG= folder of any script arrives whole; false on Windows 9x, whose
// line is the ANSI one the launcher passes.
bool SystemWideCommandLine(std::string *out);
// The ANSI code page's number (GetACP), for the message that names it.
uint32_t SystemCodePage();
// Text for a debugger (OutputDebugString): a silent run's messages.
void SystemDebugOutput(const std::string &text);

// ---- Files and folders ----------------------------------------------------------

// An open file; kNoFile is none (the value of INVALID_HANDLE_VALUE).
typedef uintptr_t SystemFile;
constexpr SystemFile kNoFile = ~static_cast<SystemFile>(0);

// How a file is opened; each is one CreateFile of the installer's.
enum FileOpening : int32_t {
    kCreateNewFile,  // write, shared with no one, fails when the name exists
    kOpenForReading, // read, others may read, the file must exist
    kCreateOrEmpty,  // write, others may read, created or emptied (the log)
};
SystemFile SystemOpenFile(const std::string &path, FileOpening opening);
// Writes all `count` bytes; false when any could not be written.
bool SystemWriteFile(SystemFile file, const void *data, uint32_t count);
// Reads exactly `count` bytes; false when fewer could be.
bool SystemReadFile(SystemFile file, void *data, uint32_t count);
// The file's size; false when it is 4 GB or more, or cannot be had.
bool SystemFileSize(SystemFile file, uint32_t *size);
// Sets the last-write time (100-ns ticks since 1601-01-01 UTC, FILETIME's
// own count) of a file opened for writing.
bool SystemSetFileTime(SystemFile file, uint64_t fileTime);
bool SystemCloseFile(SystemFile file);
// FlushFileBuffers: what was written to `file` reaches the disk before the
// call returns, so that it survives a loss of power (the journal's records
// before the change each guards).
bool SystemFlushFile(SystemFile file);
// The last-write time of the file `path` names, in SystemSetFileTime's
// ticks; false when there is none.
bool SystemFileWriteTime(const std::string &path, uint64_t *fileTime);

// GetFileAttributes: kNoAttributes when the path names nothing.
constexpr uint32_t kNoAttributes = 0xFFFFFFFFu;
constexpr uint32_t kFolderAttribute = 0x10; // FILE_ATTRIBUTE_DIRECTORY
// FILE_ATTRIBUTE_REPARSE_POINT: a symbolic link, junction or mount point.
// GetFileAttributes answers for the link itself, never for what it points
// to, and so do the delete, move and folder calls below: none of them
// follows a link in the last name of its path (only one in a folder above
// it, which the installer's walks check first: rules/link_walk.h).
constexpr uint32_t kReparseAttribute = 0x400;
uint32_t SystemFileAttributes(const std::string &path);
inline bool SystemExists(const std::string &path) { return SystemFileAttributes(path) != kNoAttributes; }
inline bool SystemIsFolder(const std::string &path) {
    const uint32_t attributes = SystemFileAttributes(path);
    return attributes != kNoAttributes && (attributes & kFolderAttribute) != 0;
}
inline bool SystemIsLink(const std::string &path) {
    const uint32_t attributes = SystemFileAttributes(path);
    return attributes != kNoAttributes && (attributes & kReparseAttribute) != 0;
}
// Clears read-only and the like (FILE_ATTRIBUTE_NORMAL), before a delete.
bool SystemClearAttributes(const std::string &path);
bool SystemCreateFolder(const std::string &path);
// Removes a folder; only an empty one goes.
bool SystemRemoveFolder(const std::string &path);
// Renames a file; fails when `to` exists.
bool SystemMoveFile(const std::string &from, const std::string &to);
bool SystemDeleteFile(const std::string &path);
// Copies a file to a name that must not exist.
bool SystemCopyNewFile(const std::string &from, const std::string &to);
// True when the two paths name one file: the same volume and file index.
bool SystemSameFile(const std::string &a, const std::string &b);

// GetFullPathName: false when it fails or needs more than MAX_PATH.
bool SystemFullPath(const std::string &path, std::string *out);
// The running program's path (GetModuleFileName of the process): false
// when it fails or is cut.
bool SystemProgramPath(std::string *out);
// GetTempPath (with its trailing separator), GetSystemDirectory and
// GetWindowsDirectory: false when a call fails or needs more than MAX_PATH.
bool SystemTempFolder(std::string *out);
bool SystemSystemFolder(std::string *out);
bool SystemWindowsFolder(std::string *out);

// ---- At the next restart ---------------------------------------------------------

// MoveFileEx with no new name: Windows deletes `path` at the next restart
// (NT, an administrator's request).
bool SystemDeleteAtRestart(const std::string &path);
// Windows 9x's WININIT.INI [rename] line that deletes `path` at start-up
// (through its short name); false when it cannot be written.
bool SystemDeleteAtStartUp9x(const std::string &path);

// ---- The archive's volumes ----------------------------------------------------------

// A file handle of the launcher's kind (sdk/gantry.h, "File handles"):
// kNoArchive (HFILE_ERROR) is none.
constexpr int32_t kNoArchive = -1;
int32_t SystemOpenArchive(const std::string &path);
bool SystemSeekArchive(int32_t archive, int32_t offset);
// Reads at most `count` bytes: how many were read, 0 at the end, -1 on error.
int32_t SystemReadArchive(int32_t archive, void *data, uint32_t count);
void SystemCloseArchive(int32_t archive);

// ---- Processes and time -------------------------------------------------------------

// Starts `program` hidden with the command line `line` in `folder`, and
// lets it run on its own.
bool SystemStartHidden(const std::string &program, const std::string &line, const std::string &folder);
void SystemSleep(uint32_t milliseconds);
// An environment variable's value (GetEnvironmentVariable); false when it
// is not set or empty.
bool SystemEnvironmentValue(const std::string &name, std::string *value);
// Makes `folder` the process's current folder, which the program the
// launcher starts after the run (run-after) inherits.
bool SystemSetCurrentFolder(const std::string &folder);
// Milliseconds since start-up (GetTickCount): wraps after 49 days.
uint32_t SystemTicks();

// ---- Threads, for the files' writer ---------------------------------------------------

uint32_t SystemProcessorCount();
// An auto-reset event; 0 when it cannot be had.
typedef uintptr_t SystemEvent;
SystemEvent SystemCreateEvent();
void SystemSetEvent(SystemEvent event);
void SystemWaitEvent(SystemEvent event);
void SystemCloseEvent(SystemEvent event);
// A thread running main(argument); 0 when it cannot be had. SystemJoinThread
// waits for it to end and closes it.
typedef uintptr_t SystemThread;
SystemThread SystemStartThread(void (*main)(void *), void *argument);
void SystemJoinThread(SystemThread thread);
// `bytes` of committed, zeroed memory (VirtualAlloc), or null.
void *SystemAllocate(size_t bytes);
void SystemFree(void *memory);

// ---- The registry -------------------------------------------------------------------

enum RegistryRoot : int32_t {
    kMachineRoot, // HKEY_LOCAL_MACHINE: a per-machine install
    kUserRoot,    // HKEY_CURRENT_USER: a per-user install
};
inline RegistryRoot RootOf(bool perUser) { return perUser ? kUserRoot : kMachineRoot; }
// The Windows results the callers tell apart (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND).
constexpr int32_t kRegistryOk = 0;
constexpr int32_t kRegistryNotFound = 2;
// The value types written (REG_SZ, REG_EXPAND_SZ, REG_DWORD).
constexpr uint32_t kRegistryText = 1;
constexpr uint32_t kRegistryExpandText = 2;
constexpr uint32_t kRegistryNumber = 4;

typedef uintptr_t RegistryKey;
// Opens `path`, creating it when missing; *created (when not null) says
// which. forWriting: values may be set and deleted through the key.
int32_t SystemRegCreateKey(RegistryRoot root, const std::string &path, bool forWriting, RegistryKey *out,
                           bool *created);
int32_t SystemRegOpenKey(RegistryRoot root, const std::string &path, bool forWriting, RegistryKey *out);
void SystemRegCloseKey(RegistryKey key);
// Deletes a key that holds no subkey.
int32_t SystemRegDeleteKey(RegistryRoot root, const std::string &path);
int32_t SystemRegDeleteValue(RegistryKey key, const std::string &name);
// A text value (kRegistryText or kRegistryExpandText) from UTF-8 text.
int32_t SystemRegSetText(RegistryKey key, const std::string &name, uint32_t type, const std::string &text);
int32_t SystemRegSetNumber(RegistryKey key, const std::string &name, uint32_t number);
// A value's bytes as the calls of this platform give them, to be put back
// unchanged by SystemRegSetRaw (the same width both ways).
int32_t SystemRegQueryRaw(RegistryKey key, const std::string &name, uint32_t *type, std::string *data);
int32_t SystemRegSetRaw(RegistryKey key, const std::string &name, uint32_t type, const std::string &data);
// A kRegistryText value as UTF-8 (at most MAX_PATH units); false when
// absent or of another type.
bool SystemRegQueryText(RegistryKey key, const std::string &name, std::string *text);
// A kRegistryText or kRegistryExpandText value of any length up to
// kLongTextMax bytes of UTF-8 (a PATH list), with its type; the zero that
// ends it is not part of *text. kRegistryNotFound when absent,
// kRegistryOtherType when of another type.
constexpr int32_t kRegistryOtherType = 1630; // ERROR_UNSUPPORTED_TYPE
constexpr size_t kLongTextMax = 1u << 20;
int32_t SystemRegQueryLongText(RegistryKey key, const std::string &name, uint32_t *type, std::string *text);
// Tells every top-level window that the environment changed
// (WM_SETTINGCHANGE "Environment", each window given a few seconds), so
// that programs started afterwards see the new PATH.
void SystemBroadcastEnvironment();
// Tells the shell that file associations changed (SHChangeNotify's
// SHCNE_ASSOCCHANGED), so that Explorer shows the new icons and verbs.
void SystemNotifyAssociations();
// True when the key exists and has neither subkeys nor values.
bool SystemRegKeyIsEmpty(RegistryRoot root, const std::string &path);

// ---- Shell links and folders ------------------------------------------------------------

// A shortcut's texts, every folder variable replaced.
struct LinkTexts {
    std::string path; // the .lnk file, absolute
    std::string target, arguments, workingFolder, iconPath, description;
    int32_t iconIndex;
};
// COM for a run of SystemSaveLink calls on this thread: false when it
// cannot be had. SystemEndLinks after a true SystemBeginLinks only.
bool SystemBeginLinks(bool *started);
void SystemEndLinks(bool started);
// Writes the link file `link.path` (which must not exist) through the
// shell's link object. An empty optional text is left unset.
bool SystemSaveLink(const LinkTexts &link);

// The shell's folders (CSIDL_*), asked of the shell's folder queries in the
// order Windows grew them; an empty answer when none knows one.
enum ShellFolder : int32_t {
    kShellProgramFiles,
    kShellAppData,
    kShellLocalAppData,
    kShellDesktop,
    kShellCommonDesktop,
    kShellStartMenu,
    kShellCommonStartMenu,
    kShellCommonAppData, // the machine's application data: a per-machine install's journal
    kShellFolderCount,
};
// Answers each of `wanted` (true in its slot) into answers[folder], the
// shell loaded once for all of them, from the system folder only.
void SystemShellFolders(const bool (&wanted)[kShellFolderCount], std::string (&answers)[kShellFolderCount]);

#endif // GANTRY_INSTALLER_SYSTEM_SYSTEM_H
