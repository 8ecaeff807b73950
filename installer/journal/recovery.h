// recovery.h: where a product's journal file lies, and what the next run
// does with one that an interrupted run left (a lost power, a killed
// process, a crash): undo the run, or, when its journal shows the commit had
// begun, finish the commit.
//
// A product's journal is "<folder>\Gantry\<id>.journal", the folder the
// application data of the install's scope: the user's local one for a
// per-user install, the machine's for a per-machine one (the Windows folder
// where the shell knows none). One name per product and scope, whatever the
// destination: an install and its uninstaller find the same file, and the
// destination is in the file.
#ifndef GANTRY_INSTALLER_JOURNAL_RECOVERY_H
#define GANTRY_INSTALLER_JOURNAL_RECOVERY_H

#include <string>

#include "installer/journal/journal_record.h"

// The journal's path for product `id` in its scope; false when no folder
// for it can be had.
bool JournalPathFor(const std::string &id, bool perUser, std::string *path);

enum RecoveryOutcome : int32_t {
    kRecoveryNothing,      // no journal: the last run ended
    kRecoveryUndone,       // an interrupted run was undone: the disk and registry as before it
    kRecoveryFinished,     // an interrupted commit was finished: that run's changes stand
    kRecoveryUnreadable,   // a file that cannot be read (held open by a run going on, or not ours): left
    kRecoveryOtherProduct, // a journal of another product: left
};

// The largest journal read: a few records per file, so some megabytes for
// an install of many thousands of files.
constexpr uint32_t kJournalMaxBytes = 64u << 20;

// Looks for a journal at `path` and, when it is product `id`'s, undoes or
// finishes its run and deletes it (and its folder when that is empty then).
// *found is the journal's header when one was read.
RecoveryOutcome JournalRecover(const std::string &path, const std::string &id, JournalHeader *found);

#endif // GANTRY_INSTALLER_JOURNAL_RECOVERY_H
