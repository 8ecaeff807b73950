// run.h: the run of gantry-installer.dll from start to end: MainEntry
// (main_entry.cpp), which reads the manifest, chooses the destination and
// reports the outcome; and the sequence of an install (install_sequence.cpp):
// the files, then the finish steps, then the journal kept or undone.
//
// The top layer of the installer: it may call every layer below it (files/,
// product/, ui/, the journal, the log and the seam) and none calls it.
#ifndef GANTRY_INSTALLER_RUN_RUN_H
#define GANTRY_INSTALLER_RUN_RUN_H

#include <string>

#include "installer/install_status.h"

struct InstallRun;

// Installs into run.destination: every file, then the shortcuts, the
// registry values, an upgrade's removals, the uninstaller, its record and
// the registration, every change through one journal. kExitInstalled keeps
// the journal (and then removes what an earlier version left empty);
// anything else undoes it whole, newest first, so that the disk and the
// registry are as they were, with *failedPath naming what is at fault.
ExitStatus InstallProduct(InstallRun &run, std::string *failedPath);

// ---- interrupted_runs.cpp: what runs that never ended left ----
// At the start of a product's run, install or uninstall: undoes, or
// finishes the commit of, a run of the same product that its journal shows
// was interrupted (journal/recovery.h), says so in the log and (interactive)
// to the user, and returns kExitInstalled for the run to go on. A journal
// that cannot be read or is another product's is left as it is and named:
// the run stops with kExitNotWritable (kExitInUse for the uninstaller), as
// its own journal could not be written there.
ExitStatus RecoverInterruptedRun(InstallRun &run);
// Deletes the launcher's temporary libraries (gantry<N>.dll in the Windows
// and the temporary folder) that runs killed before their end left: each a
// copy of this run's own library (the same bytes: the same setup run
// again), older than this run's own and not in use (Windows refuses to
// delete a library that is loaded).
void SweepLeftLibraries(InstallRun &run);

#endif // GANTRY_INSTALLER_RUN_RUN_H
