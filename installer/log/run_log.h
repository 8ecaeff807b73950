// run_log.h: the plain-text log of a run that "/LOG=path" asks for, kept for
// whoever deploys the setup; one "key value" line per event, CRLF ends:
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
// The log is a courtesy, not part of the installation: each line is written
// through to the file as it happens, so a run that ends abruptly still
// leaves what it did so far, and a file that cannot be created or written
// turns logging off and changes nothing else of the run.
#ifndef GANTRY_INSTALLER_LOG_RUN_LOG_H
#define GANTRY_INSTALLER_LOG_RUN_LOG_H

#include <string>

#include "format/manifest.h"
#include "installer/install_status.h"
#include "installer/system/system.h"

struct RunLog {
    SystemFile file = kNoFile; // none: the run keeps no log
};

// Opens (creates or empties) the log file; when it cannot be, the run goes
// on without a log. LogLine appends one line (a run of line breaks inside
// becomes one space); a failed write ends logging, nothing else. Without an
// open log both do nothing.
void LogOpen(RunLog *log, const std::string &path);
void LogLine(RunLog *log, const std::string &line);
void LogClose(RunLog *log);
// The "file" line of a file just written and verified.
void LogFileWritten(RunLog *log, const ManifestFile &file);
// The short name of an exit status, for the log: "installed", "cancelled"...;
// an uninstall's kExitInstalled is "removed".
const char *ExitStatusName(ExitStatus status, bool uninstall);

#endif // GANTRY_INSTALLER_LOG_RUN_LOG_H
