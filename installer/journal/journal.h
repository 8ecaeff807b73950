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
// Every call goes through the seam (installer/system/system.h), so the
// host's tests run the journal against a disk and registry that fail.
#ifndef GANTRY_INSTALLER_JOURNAL_JOURNAL_H
#define GANTRY_INSTALLER_JOURNAL_JOURNAL_H

#include <stdint.h>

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
};

// Starts an empty journal for an install of `manifest` into `destination`
// (null and "" for an uninstall).
void JournalBegin(Journal *journal, const Manifest *manifest, const std::string &destination);

// ---- Files and folders ----
// Creates `folder` and every missing folder above it, each noted. False,
// *failedPath naming the folder, when one cannot be made (or a file is in
// the way).
bool JournalCreateFolders(Journal *journal, const std::string &folder, std::string *failedPath);
// Notes a file this run created (deleted when the run is undone).
void JournalCreatedFile(Journal *journal, const std::string &path);
// Renames the existing file `path` aside in its own folder, to a free name
// that no file of the install is written to: deleted when the run is kept,
// renamed back when it is undone. False when it cannot be moved (in use, or
// no free name).
bool JournalSetAside(Journal *journal, const std::string &path);
// Creates `path` (setting an existing file aside first) and writes `data`
// into it. False when either cannot be done; what was made is noted.
bool JournalWriteFile(Journal *journal, const std::string &path, const std::string &data);
// The folders (parents first) and files the run has created so far.
void JournalCreatedPaths(const Journal &journal, std::vector<std::string> *folders,
                         std::vector<std::string> *files);

// ---- The registry ----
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
// Undoes every change, newest first; or keeps them all (deleting what was
// set aside). Either empties the journal. A file set aside that cannot be
// deleted (a program still holds it open) stays under its aside name, which
// JournalKeep adds to *undeleted when given, for the caller to leave to the
// next restart.
void JournalUndo(Journal *journal);
void JournalKeep(Journal *journal, std::vector<std::string> *undeleted = nullptr);

#endif // GANTRY_INSTALLER_JOURNAL_JOURNAL_H
