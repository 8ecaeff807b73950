// installer.h: the state of one run of gantry-installer.dll, shared by its
// files, and the functions each file offers the others.
//
// One run per process: MainEntry fills this state once and the hooks read
// it. Everything runs on the launcher's thread (the hooks inside the
// library's own calls), so nothing is locked and nothing is reentrant; the
// one other thread, write_behind.cpp's writer, touches only its own queue.
//
// Files: main_entry.cpp (MainEntry, the run from start to end),
// folders.cpp (the folder variables' values), finish_install.cpp (the
// uninstaller, the record, an upgrade and the registration at the end of an
// install), registration.cpp (the Add/Remove Programs entry), uninstall.cpp
// (a run as the uninstaller), shortcuts.cpp (the Start menu and desktop links),
// extract.cpp (files, the write hook, rollback), write_behind.cpp (the
// installed files' writes on a second thread), volumes.cpp (the volume
// hook), ui.cpp (the pages, progress window, message pump, message boxes),
// folder_browser.cpp (the destination page's Browse),
// hooks.cpp (progress, paint and message hooks), run_log.cpp (the /LOG=
// file), library_search.cpp (the DLL search narrowed at the start),
// text_calls.cpp (every Windows call that takes text, wide or ANSI); the
// portable install_rules.cpp, run_after.cpp and log_argument.cpp (and the
// shared format/manifest.cpp) hold everything that needs no Windows call.
#ifndef GANTRY_INSTALLER_INSTALLER_H
#define GANTRY_INSTALLER_INSTALLER_H

#include <windows.h>

#include <stdint.h>

#include <string>

#include <vector>

#include "format/folder_variables.h"
#include "format/manifest.h"
#include "installer/exit_codes.h"
#include "installer/install_record.h"
#include "sdk/gantry.h"

extern InstallContext *context;       // the launcher's record, from MainEntry
extern Manifest manifest;             // read from the first entry
extern int32_t filesBase;             // logical position of the first file's entry
extern std::string destinationFolder; // the chosen folder, normalized and absolute
extern bool interactive;              // silent == 0: dialogs and message boxes
extern void *moduleInstance;          // this DLL's instance, for its dialog resources
extern bool uninstallRun;             // the run is the uninstaller's (uninstall.cpp)

// ---- extract.cpp ---------------------------------------------------------
// Creates the destination folder and installs every file of the manifest.
// On any failure or cancel everything created is removed and every file set
// aside is restored before it returns; on success the set-aside old files
// are deleted. *failedPath names the file or folder at fault.
ExitStatus InstallFiles(std::string *failedPath);

// ---- volumes.cpp ---------------------------------------------------------
// The launcher's own archive handle (volume 1), remembered at MainEntry.
void VolumesBegin(int32_t launcherArchive);
// The entry about to be extracted (null after it), for the volume hook's
// position arithmetic.
void VolumesEntry(const ManifestFile *file);
// True once a volume file could not be opened (and the user did not find it).
bool VolumeWasMissing();
// Closes the volume file opened last, if any, and puts the launcher's
// archive handle back into archiveFile with volumeBase 0.
void VolumesEnd();

// ---- ui.cpp --------------------------------------------------------------
void UiInit();
// How a page of the licence-then-destination sequence was left.
enum PageAnswer : int32_t {
    kPageNext = 0, // OK or Next: go on
    kPageBack,     // Back: show the page before again
    kPageCancel,   // Cancel, Escape, the close box, or abortRequested raised
};
// The destination page, "<title> Setup", with Browse, OK and Cancel, and
// "< Back" when `canGoBack` (a licence page came before). *folder holds the
// folder to show on entry; on OK the chosen one, normalized; on Back the
// text as typed, unchecked, for the page to show when it comes back.
PageAnswer AskDestination(std::string *folder, bool canGoBack);
// The progress window, "<title> - Installing": open, name the file, show
// how many decoded bytes of `total` are done, close. Harmless when closed.
void ProgressOpen(uint64_t total);
void ProgressSetFile(const std::string &path);
void ProgressSetDone(uint64_t done);
void ProgressClose();
// Dispatches every waiting message of the thread (the progress window, the
// backdrop). A WM_QUIT counts as a cancel.
void PumpMessages();
// The launcher's progress hook (hooks.cpp): with reason 1, PumpMessages at
// most once every 30 ms.
extern "C" void GANTRY_CALL ProgressHook(int32_t reason);
// A message box owned by the progress window or the backdrop, captioned
// with the product title. Returns the button chosen.
int ShowInstallerMessage(const std::string &text, unsigned int type);

// The licence page, "<title> - License Agreement", when the manifest holds
// a licence: the text read-only, Next enabled only while "I accept the
// agreement" is checked. The box starts as *accepted and leaves its state
// there, so that the page shown again after Back is as it was left. False
// on Cancel (Escape, the close box) or when abortRequested is raised
// meanwhile.
bool AskLicense(bool *accepted);
// The finish page, "<title> - Completed", after an interactive install:
// with a run-after command, a "Run <label>" check box, checked at first.
// True when it is checked as the page closes (Finish, Enter, Escape or the
// close box alike: the install is done, nothing is left to cancel).
bool ShowFinish();

// ---- folder_browser.cpp ----------------------------------------------------
// The shell's folder browser owned by `owner` (a window handle), with
// `prompt` above its tree, opened on the deepest existing folder of `typed`.
// True with *chosen the folder picked; false on Cancel or when the shell
// has no browser.
bool BrowseForFolder(void *owner, const std::string &prompt, const std::string &typed, std::string *chosen);

// ---- run_log.cpp ---------------------------------------------------------
// The log of a run, plain text, one "key value" line per event, CRLF ends:
//
//     gantry-installer-log 1
//     command-line <the line as the library received it>
//     mode silent|interactive
//     title <product title>                  once the manifest is read
//     files <count> <bytes>                  what the manifest lists
//     license accepted                       the licence page's "I accept", interactive
//     destination <folder>                   the folder chosen
//     file <size> <crc32> <path>             each file written and verified
//     message <text>                         each message shown or, silent,
//                                            given to a debugger
//     failure <status> <path>: <reason>      what ended an unfinished run
//     undone every change of this run was taken back
//     upgrade <folder>                       an earlier install of the same id
//     removed <path>                         an earlier version's file taken out,
//                                            or (uninstall) a file removed
//     shortcut <link>                        each shortcut made (its .lnk file)
//     registered <root>\<key>                the Add/Remove Programs entry written
//     mode uninstall                         a run as the uninstaller
//     cleanup <copy>|at the next restart     how the uninstaller goes
//     run-after <command>                    left for the launcher to start
//     run-after skipped: <reason>            a silent run, unchecked on the finish page, too long
//     status <n> <name>                      the exit status, always last
//
// Opens (creates or empties) the log file; when it cannot be, the run goes
// on without a log. LogLine appends one line (a run of line breaks inside
// becomes one space); a failed write ends logging, nothing else. Without an open log
// both do nothing.
void LogOpen(const std::string &path);
void LogLine(const std::string &line);
void LogClose();
// The "file" line of a file just written and verified.
void LogFileWritten(const ManifestFile &file);
// The short name of an exit status, for the log: "installed", "cancelled"...
const char *ExitStatusName(ExitStatus status);
// ---- library_search.cpp --------------------------------------------------
// Libraries loaded by name from then on come from the system folder alone,
// where the platform can say so, and never from the current folder.
void RestrictLibrarySearch();
// A system DLL loaded by its full path in the system folder (never one
// planted beside the setup), or, when the setup's manifest redirects it to a
// side-by-side assembly (the common controls 6), by name from there; null
// when neither loads. The libraries the library needs only
// for some runs (the shell's folder queries, the common controls of the
// pages) are loaded so, when first needed, rather than imported: a silent
// run pays for none of them, and the library still loads where a function
// it looks up is missing.
HMODULE LoadSystemLibrary(const char *name);
// GetProcAddress's result as the function it is; through void (*)(), the
// one cast between function types the compiler takes as deliberate.
template <typename Function> Function LookUp(HMODULE module, const char *name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// ---- main_entry.cpp ------------------------------------------------------
// GetFullPathName of a folder that passed NormalizeDestination, normalized
// again. False when the platform refuses it or the result does not pass.
bool CanonicalDestination(const std::string &folder, std::string *out);

// ---- The product: scope, uninstaller, registration, upgrade ----------------

// ---- extract.cpp: the journal, for the steps around the files ----
// Renames the existing file `path` aside in its own folder: deleted when the
// run is kept, renamed back when it is undone. False when it cannot be moved
// (in use, or no free name).
bool JournalSetAside(const std::string &path);
// Notes a file this run created (deleted when the run is undone).
void JournalCreatedFile(const std::string &path);
// Creates `folder` and every missing folder above it, each noted (removed
// when the run is undone). False, *failedPath naming the folder, when not.
bool JournalCreateFolders(const std::string &folder, std::string *failedPath);
// The folders (parents first) and files the run has created so far.
void JournalCreatedPaths(std::vector<std::string> *folders, std::vector<std::string> *files);
// Undoes every change of the journal, newest first; or keeps them all
// (deleting what was set aside). Either empties the journal.
void JournalUndo();
void JournalKeep();

// ---- folders.cpp ----
// The values of the folder variables on this machine that `needed` asks for
// (bit 1 << FolderVariable); the others, and $DEST, are left empty. The
// shell is loaded only for a folder that only it knows. The desktop and Start menu are the common ones for a per-machine install
// (the user's where there are none) and the user's for a per-user one.
void ResolveFolders(bool perUser, uint32_t needed, FolderValues *values);

// ---- finish_install.cpp ----
extern FolderValues folderValues; // resolved once the manifest is read
// Looks for an earlier install of the manifest's id (its registration and
// the record in its folder). *location is its folder, for the destination
// proposed; false when there is none (or no id).
bool FindPreviousInstall(std::string *location);
// Called by InstallFiles with every file written and the journal still
// open: removes what an earlier install of the same id left that this one
// lacks, writes the uninstaller and the record, and registers the product.
// Anything but kExitInstalled has undone its own registry changes;
// InstallFiles then undoes the rest. Does nothing without an id.
ExitStatus FinishInstall(std::string *failedPath);
// After the journal is kept: removes the earlier install's folders that are
// now empty.
void AfterCommit();

// ---- registration.cpp ----
struct Registration {
    std::string destination;     // InstallLocation; the uninstaller lies in it
    uint32_t estimatedKilobytes; // EstimatedSize
};
// Writes the entry of the manifest's id below HKCU (per-user) or HKLM, with
// DisplayName (the title), DisplayVersion and Publisher (when given),
// InstallLocation, UninstallString, QuietUninstallString (with /S),
// DisplayIcon, EstimatedSize, NoModify and NoRepair. False, with the
// registry as it was, when a value cannot be written.
bool RegisterProduct(const Registration &entry);
// Puts back what the last RegisterProduct changed (nothing once kept).
void RegistrationUndo();
void RegistrationKeep();
// The InstallLocation of a registered product; false when not registered.
bool FindRegistration(const std::string &id, bool perUser, std::string *installLocation);
// Deletes a registration key; true when it is gone (or was never there).
bool RemoveRegistration(const RecordKey &entry);

// ---- registry_values.cpp ----
// Writes the manifest's registry values (folder variables, $DEST among
// them, expanded in string data). Anything but kExitInstalled has undone
// its own changes, with *failedPath naming the value at fault.
ExitStatus WriteRegistryValues(std::string *failedPath);
// After WriteRegistryValues, at an upgrade: deletes the values `previous`
// lists that the manifest does not write, each kept for RegistryValuesUndo.
// kExitRegistration, with every change of both undone, when one cannot be
// deleted; *failedPath names it.
ExitStatus RemoveOldRegistryValues(const InstallRecord &previous, std::string *failedPath);
// The keys the last WriteRegistryValues created, parents first.
void RegistryValuesCreatedKeys(std::vector<RecordKey> *keys);
// Puts back what the last WriteRegistryValues changed (nothing once kept).
void RegistryValuesUndo();
void RegistryValuesKeep();
// The uninstaller's part: deletes every manifest value, then each of the
// record's value keys left empty, deepest first.
void RemoveRegistryValues(const InstallRecord &record);

// ---- shortcuts.cpp ----
// Creates the manifest's shortcuts (folder variables expanded, $DEST the
// destination) through the journal: the folders made for them, each link,
// and a link that was at its path before, set aside. Anything but
// kExitInstalled leaves the journal to be undone, *failedPath naming the
// link at fault.
ExitStatus CreateShortcuts(std::string *failedPath);
// The links the last CreateShortcuts made, absolute, in manifest order.
void CreatedShortcuts(std::vector<std::string> *links);
// The Start menu and desktop folders of the run's scope, where its
// shortcuts lie (for the record's scope rule).
void ShortcutFolders(std::vector<std::string> *folders);

// ---- uninstall.cpp ----
// A run as the uninstaller (size slot kUninstallerSlot holds the mark):
// removes what the record beside the program lists, its registration and,
// last, the program itself. Exit statuses in exit_codes.h.
ExitStatus RunUninstaller(const char *commandLine);

// ---- shared by the above ----
// The largest record and uninstaller read: a stub, a library and a manifest
// of a few thousand files come to well below these.
constexpr uint32_t kRecordMaxBytes = 16u << 20;
constexpr uint32_t kUninstallerMaxBytes = 64u << 20;
// Reads a whole small file (at most maxSize bytes). False when it cannot.
bool ReadWholeFile(const std::string &path, uint32_t maxSize, std::string *data);
// Creates `path` (setting an existing file aside first, through the
// journal) and writes `data` into it. False, *failedPath = path, when not.
bool JournalWriteFile(const std::string &path, const std::string &data);

#endif // GANTRY_INSTALLER_INSTALLER_H
