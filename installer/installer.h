// installer.h: the state of one run of gantry-sample.dll, shared by its
// files, and the functions each file offers the others.
//
// One run per process: MainEntry fills this state once and the hooks read
// it. Everything runs on the launcher's single thread (the hooks inside the
// library's own calls), so nothing is locked and nothing is reentrant.
//
// Files: main_entry.cpp (MainEntry, the run from start to end),
// extract.cpp (files, the write hook, rollback), volumes.cpp (the volume
// hook), ui.cpp (dialogs, progress window, message pump, message boxes),
// hooks.cpp (progress, paint and message hooks), run_log.cpp (the /LOG=
// file), library_search.cpp (the DLL search narrowed at the start); the
// portable install_rules.cpp, run_after.cpp and log_argument.cpp (and the
// shared format/manifest.cpp) hold everything that needs no Windows call.
#ifndef GANTRY_INSTALLER_INSTALLER_H
#define GANTRY_INSTALLER_INSTALLER_H

#include <stdint.h>

#include <string>

#include "format/manifest.h"
#include "installer/exit_codes.h"
#include "sdk/gantry.h"

extern InstallContext *context;       // the launcher's record, from MainEntry
extern Manifest manifest;             // read from the first entry
extern int32_t filesBase;             // logical position of the first file's entry
extern std::string destinationFolder; // the chosen folder, normalized and absolute
extern bool interactive;              // silent == 0: dialogs and message boxes
extern void *moduleInstance;          // this DLL's instance, for its dialog resources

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
// The destination dialog, "<title> Setup", with OK and Cancel. *folder holds
// the proposed folder on entry and the chosen one, normalized, on OK. False
// on Cancel or when abortRequested is raised meanwhile.
bool AskDestination(std::string *folder);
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

// ---- run_log.cpp ---------------------------------------------------------
// The log of a run, plain text, one "key value" line per event, CRLF ends:
//
//     gantry-sample-log 1
//     command-line <the line as the library received it>
//     mode silent|interactive
//     title <product title>                  once the manifest is read
//     files <count> <bytes>                  what the manifest lists
//     destination <folder>                   the folder chosen
//     file <size> <crc32> <path>             each file written and verified
//     message <text>                         each message shown or, silent,
//                                            given to a debugger
//     failure <status> <path>: <reason>      what ended an unfinished run
//     undone every change of this run was taken back
//     run-after <command>                    left for the launcher to start
//     run-after skipped: <reason>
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

// ---- main_entry.cpp ------------------------------------------------------
// GetFullPathName of a folder that passed NormalizeDestination, normalized
// again. False when the platform refuses it or the result does not pass.
bool CanonicalDestination(const std::string &folder, std::string *out);

#endif // GANTRY_INSTALLER_INSTALLER_H
