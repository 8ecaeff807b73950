// install_sequence.cpp: the sequence of an install, in one place (contract
// in run.h).
//
// Every step from the first folder to the registration notes its changes in
// the run's one journal; none undoes or keeps anything itself. So a failure
// or a cancel at any step, up to the registration written last, takes back
// the whole run, and an upgrade that fails leaves the earlier version, its
// record and its registration as they were.
#include "installer/files/install_files.h"
#include "installer/install_run.h"
#include "installer/journal/journal_record.h"
#include "installer/journal/recovery.h"
#include "installer/product/product.h"
#include "installer/run/run.h"

ExitStatus InstallProduct(InstallRun &run, std::string *failedPath) {
    const Manifest &manifest = run.input.manifest;
    JournalBegin(&run.journal, &manifest, run.destination);
    // A product's run keeps its journal in a file too, so that the next run
    // can undo or finish it when this one never ends (recovery.h).
    if (!manifest.id.empty()) {
        std::string journalPath;
        JournalHeader header;
        header.id = manifest.id;
        header.perUser = manifest.perUser;
        header.destination = run.destination;
        if (!JournalPathFor(manifest.id, manifest.perUser, &journalPath) ||
            !JournalOpenFile(&run.journal, journalPath, header)) {
            *failedPath = journalPath.empty() ? run.destination : journalPath;
            return kExitNotWritable;
        }
        LogLine(&run.log, "journal " + journalPath);
    }
    ExitStatus status = InstallFiles(run, failedPath);
    // Every file is extracted: the launcher's handle of volume 1 is
    // archiveFile again, which the uninstaller's image is read from.
    VolumesEnd(run);
    if (status == kExitInstalled) status = CreateShortcuts(run, failedPath);
    if (status == kExitInstalled) status = WriteRegistryValues(run, failedPath);
    if (status == kExitInstalled && run.product.hasPrevious)
        status = RemoveOldRegistryValues(run, run.product.previous, failedPath);
    if (status == kExitInstalled) status = WritePathEntries(run, failedPath);
    if (status == kExitInstalled) status = FinishProduct(run, failedPath);
    if (status == kExitInstalled && !JournalCommit(&run.journal)) status = kExitNotWritable;
    if (run.journal.fileFailed) {
        // A record that could not be written refused its change: the
        // journal's file is what failed, whatever step reported it.
        status = kExitNotWritable;
        *failedPath = run.journal.filePath;
    }
    if (status != kExitInstalled) {
        JournalUndo(&run.journal);
        return status;
    }
    std::vector<std::string> undeleted;
    JournalKeep(&run.journal, &undeleted);
    AfterCommit(run);
    if (run.product.environmentChanged) SystemBroadcastEnvironment();
    if (WritesFileTypes(run.input.manifest)) SystemNotifyAssociations();
    return LeaveToRestart(run, undeleted);
}
