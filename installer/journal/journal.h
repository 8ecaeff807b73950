// journal.h: the record of every change a run makes to the disk and the
// registry, and its undo: the one service below the files, the shortcuts,
// the registry values, the registration and the uninstaller.
//
// Each change is noted as it is made: a folder created, a file created, an
// existing file renamed aside (to a temporary name in its own folder, so the
// rename never copies), a registry key created, a registry value written
// over (or created, or deleted) with the value it had. JournalUndo takes
// them back newest first, which also gets a path changed twice right;
// JournalKeep deletes what was set aside and forgets the rest. A file or a
// value that existed before is thus never lost: it is either replaced by the
// run's or put back.
//
// A journal with a file (JournalOpenFile) also survives the process: each
// change's undo is appended to the file before the change is made
// (journal_record.h), flushed to the disk before every change that would
// lose something if it were not undone (a file set aside, a registry value
// written over or deleted) and before the commit; the file goes only once
// the commit (the deleting of what was set aside) is done. A run that never
// reaches its end is then undone, or its commit finished, by the next one
// (recovery.h). New files are written under a temporary name in their own
// folder and renamed into place only once whole (JournalCreateTemp,
// JournalPlaceFile): a file under its own name is never half-written.
//
// Every call goes through the seam (installer/system/system.h), so the
// host's tests run the journal against a disk and registry that fail.
#ifndef GANTRY_INSTALLER_JOURNAL_JOURNAL_H
#define GANTRY_INSTALLER_JOURNAL_JOURNAL_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "format/manifest.h"
#include "installer/system/system.h"

enum JournalKind : int32_t {
    kCreatedFolder, // path: remove it (it is empty again once its files are gone)
    kCreatedFile,   // path: delete it
    kMovedAside,    // path was renamed to aside: rename it back
    kCreatedKey,    // root, path: delete the key
    kChangedValue,  // root, path, name: put back data (existed) or delete the value
    kTempFile,      // path: a new file's temporary name, deleted if it is still there
};

struct JournalEntry {
    JournalKind kind;
    std::string path;  // the file or folder; the registry key below root
    std::string aside; // kMovedAside: where the file is now
    RegistryRoot root; // the registry's entries
    std::string name;  // kChangedValue: the value's name
    bool existed;      // kChangedValue: there was a value before
    uint32_t type;     // kChangedValue: its type and bytes, as the platform gave them
    std::string data;
};

struct Journal {
    std::vector<JournalEntry> entries;
    // The install the run makes, whose names an aside name must never take
    // (IsInstallPath): no manifest for an uninstall.
    const Manifest *manifest = nullptr;
    std::string destination;
    // The folder of the last file installed, which this run has found or
    // made with every folder above it: the next file's folder tree is
    // looked at only below what the two share, so files of one folder
    // cost no folder calls.
    std::string knownFolder;
    // The next number to try for a set-aside or temporary name, by folder
    // and kind of name: each name is found in constant time per file
    // however many the folder holds.
    std::map<std::string, uint32_t> nextName;
    // The journal's file (JournalOpenFile), or none: a journal in memory.
    std::string filePath;
    SystemFile file = kNoFile;
    std::vector<std::string> fileFolders; // the folders made for it, parents first
    // A record could not be written: the change it guarded was refused, and
    // the run fails naming filePath.
    bool fileFailed = false;
};

struct JournalHeader; // journal_record.h

// Starts an empty journal for an install of `manifest` into `destination`
// (null and "" for an uninstall).
void JournalBegin(Journal *journal, const Manifest *manifest, const std::string &destination);

// Creates the journal's file at `path` (its folder made when missing, and
// removed again with the file when empty) and writes `header` into it,
// flushed: from then on every change is written there first. False when it
// cannot be (a file there already: an earlier run's, which recovery reads
// first, or one of a run going on now).
bool JournalOpenFile(Journal *journal, const std::string &path, const JournalHeader &header);

// ---- Files and folders ----
// Creates `folder` and every missing folder above it, each noted. False,
// *failedPath naming the folder, when one cannot be made (or a file is in
// the way).
bool JournalCreateFolders(Journal *journal, const std::string &folder, std::string *failedPath);
// Notes a file this run creates, before it is made (deleted when the run
// is undone). False when the note cannot be written: make nothing then.
bool JournalCreatedFile(Journal *journal, const std::string &path);
// Renames the existing file `path` aside in its own folder, to a free name
// that no file of the install is written to: deleted when the run is kept,
// renamed back when it is undone. False when it cannot be moved (in use, or
// no free name).
bool JournalSetAside(Journal *journal, const std::string &path);
// Creates a new file for `path` under a free temporary name in its folder
// (*temp), noted first; kNoFile when none can be made.
SystemFile JournalCreateTemp(Journal *journal, const std::string &path, std::string *temp);
// Renames the whole file `temp` to `path`, setting aside the file at `path`
// first. False when a folder is in the way or either rename fails.
bool JournalPlaceFile(Journal *journal, const std::string &temp, const std::string &path);
// Writes `data` to a temporary file and places it at `path` (setting an
// existing file aside first). False when any step cannot be done; what was
// made is noted.
bool JournalWriteFile(Journal *journal, const std::string &path, const std::string &data);
// The folders (parents first) and files the run has created so far.
void JournalCreatedPaths(const Journal &journal, std::vector<std::string> *folders,
                         std::vector<std::string> *files);

// ---- The registry ----
// What a registry call through the journal returns when the record that
// guards it could not be written (ERROR_WRITE_FAULT): the call was not made.
constexpr int32_t kJournalNotWritten = 29;
static_assert(kJournalNotWritten != kRegistryOk && kJournalNotWritten != kRegistryNotFound,
              "told apart from success and from absence");
// Opens `path` below `root` for writing values, creating it when missing
// (noted; *created says so when not null). The seam's result. The key
// above must exist: Windows would make a missing level above too, and that
// one would not be noted, so a caller that may meet one opens the levels
// one at a time.
int32_t JournalCreateKey(Journal *journal, RegistryRoot root, const std::string &path, bool forWriting,
                         RegistryKey *out, bool *created);
// Sets a value of the open `key` (`path` below `root`) after keeping the
// one it replaces: kRegistryNumber from `number`, any other type from
// `text`. The seam's result; nothing is noted when the old value cannot be
// read or the new one written.
int32_t JournalSetValue(Journal *journal, RegistryRoot root, const std::string &path, RegistryKey key,
                        const std::string &name, uint32_t type, const std::string &text, uint32_t number);
// Puts back a value as the raw calls gave it (SystemRegQueryRaw), after
// keeping the one it replaces: an earlier value restored. The seam's result.
int32_t JournalSetRawValue(Journal *journal, RegistryRoot root, const std::string &path, RegistryKey key,
                           const std::string &name, uint32_t type, const std::string &data);
// Deletes a value after keeping it; kRegistryNotFound when there is none.
int32_t JournalDeleteValue(Journal *journal, RegistryRoot root, const std::string &path, RegistryKey key,
                           const std::string &name);

// ---- The end of a run ----
// Writes the commit into the journal's file (flushed): from here on the
// run's changes stand, and an interrupted keep is finished, not undone.
// False when it cannot be written; the run is then undone instead.
bool JournalCommit(Journal *journal);
// Undoes every change, newest first; or keeps them all (deleting what was
// set aside). Either empties the journal and deletes its file. A file set
// aside that cannot be deleted (a program still holds it open) stays under
// its aside name, which JournalKeep adds to *undeleted when given, for the
// caller to leave to the next restart.
void JournalUndo(Journal *journal);
void JournalKeep(Journal *journal, std::vector<std::string> *undeleted = nullptr);
// The two, one entry at a time, for recovery too: the undo of one change,
// and the keep's part of one (what JournalKeep does for it), false when a
// file it deletes is still there.
void JournalUndoEntry(const JournalEntry &entry);
bool JournalKeepEntry(const JournalEntry &entry);

#endif // GANTRY_INSTALLER_JOURNAL_JOURNAL_H
