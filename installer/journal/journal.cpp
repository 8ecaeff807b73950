// journal.cpp: noting every change of a run, in memory and in the journal's
// file, and taking it back or keeping it (contract in journal.h).
#include "installer/journal/journal.h"

#include "installer/journal/journal_record.h"
#include "installer/rules/install_rules.h"

namespace {

JournalEntry PathEntry(JournalKind kind, const std::string &path, const std::string &aside = std::string()) {
    return JournalEntry{kind, path, aside, kMachineRoot, std::string(), false, 0, std::string()};
}

// Whether a record must be on the disk before its change: a change whose
// undo would be lost with it (a file set aside, a value written over) is
// flushed; a name made new costs at most a leftover and is only written,
// which a killed process never loses.
enum Durability : int32_t { kWritten, kFlushed };

// Appends `entry`'s record to the journal's file (none for a journal in
// memory), then notes it in memory. False, fileFailed set, when it cannot be
// written: the caller then makes no change.
bool Note(Journal *journal, const JournalEntry &entry, Durability durability) {
    if (journal->file != kNoFile) {
        const std::string record = EncodeJournalEntry(entry);
        if (journal->fileFailed ||
            !SystemWriteFile(journal->file, record.data(), static_cast<uint32_t>(record.size())) ||
            (durability == kFlushed && !SystemFlushFile(journal->file))) {
            journal->fileFailed = true;
            return false;
        }
    }
    journal->entries.push_back(entry);
    return true;
}

// Removes the folders JournalOpenFile made for the file, deepest first,
// each only when empty.
void RemoveMadeFolders(Journal *journal) {
    for (auto folder = journal->fileFolders.rbegin(); folder != journal->fileFolders.rend(); ++folder)
        SystemRemoveFolder(*folder);
    journal->fileFolders.clear();
}

// Closes and deletes the journal's file, and its folder when that is empty:
// the run is over, kept or undone.
void CloseFile(Journal *journal) {
    if (journal->file == kNoFile) return;
    SystemCloseFile(journal->file);
    journal->file = kNoFile;
    SystemDeleteFile(journal->filePath);
    RemoveMadeFolders(journal);
}

void Clear(Journal *journal) {
    journal->entries.clear();
    journal->knownFolder.clear();
    journal->nextName.clear();
    CloseFile(journal);
}

// The length of the longest folder path that begins `folder` and is
// knownFolder or one of the folders above it; all of `folder` when it is
// one of those itself.
size_t KnownPrefixLength(const std::string &knownFolder, const std::string &folder) {
    const size_t limit = folder.size() < knownFolder.size() ? folder.size() : knownFolder.size();
    size_t shared = 0;
    for (size_t n = 0; n <= limit; ++n) {
        const bool folderEnds = n == folder.size() || folder[n] == '\\';
        const bool knownEnds = n == knownFolder.size() || knownFolder[n] == '\\';
        if (folderEnds && knownEnds) shared = n;
        if (n == limit || folder[n] != knownFolder[n]) break;
    }
    return shared;
}

// Keeps the value `name` of `key` as it is now in *entry; false when it
// can be read neither as a value nor as no value.
bool KeepValue(RegistryRoot root, const std::string &path, RegistryKey key, const std::string &name,
               JournalEntry *entry, int32_t *result) {
    *entry = JournalEntry{kChangedValue, path, std::string(), root, name, false, 0, std::string()};
    *result = SystemRegQueryRaw(key, name, &entry->type, &entry->data);
    entry->existed = *result == kRegistryOk;
    return *result == kRegistryOk || *result == kRegistryNotFound;
}

// The folder of `path` and the kind of name, folded, as nextName's key.
std::string NameCounterKey(const std::string &path, char kind) {
    const size_t slash = path.rfind('\\');
    std::string key(1, kind);
    for (size_t i = 0; i < (slash == std::string::npos ? 0 : slash); ++i)
        key += path[i] >= 'A' && path[i] <= 'Z' ? static_cast<char>(path[i] - 'A' + 'a') : path[i];
    return key;
}

// A free name of the kind MakeName makes for `path`, which no file of the
// install takes; the folder's counter stands past it afterwards. False when
// the folder's names are all taken.
bool FreeName(Journal *journal, const std::string &path, char kind,
              bool (*MakeName)(const std::string &, uint32_t, std::string *), std::string *name) {
    uint32_t &next = journal->nextName[NameCounterKey(path, kind)];
    for (; next < kAsideTries; ++next) {
        if (!MakeName(path, next, name)) return false;
        if (journal->manifest != nullptr && IsInstallPath(*journal->manifest, journal->destination, *name))
            continue;
        if (SystemExists(*name)) continue;
        ++next;
        return true;
    }
    return false;
}

} // namespace

void JournalBegin(Journal *journal, const Manifest *manifest, const std::string &destination) {
    Clear(journal);
    journal->manifest = manifest;
    journal->destination = destination;
    journal->filePath.clear();
    journal->fileFailed = false;
}

bool JournalOpenFile(Journal *journal, const std::string &path, const JournalHeader &header) {
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos) return false;
    // Its folder and any missing above it (a profile whose application
    // data folder was never made), each made here noted to go with it.
    journal->fileFolders.clear();
    for (size_t end = path.find('\\', DestinationRootLength(path)); end != std::string::npos && end <= slash;
         end = path.find('\\', end + 1)) {
        const std::string folder = path.substr(0, end);
        if (SystemIsFolder(folder)) continue;
        if (!SystemCreateFolder(folder)) {
            RemoveMadeFolders(journal);
            return false;
        }
        journal->fileFolders.push_back(folder);
    }
    const SystemFile file = SystemOpenFile(path, kCreateNewFile);
    if (file == kNoFile) {
        RemoveMadeFolders(journal);
        return false;
    }
    const std::string record = EncodeJournalHeader(header);
    if (!SystemWriteFile(file, record.data(), static_cast<uint32_t>(record.size())) ||
        !SystemFlushFile(file)) {
        SystemCloseFile(file);
        SystemDeleteFile(path);
        RemoveMadeFolders(journal);
        return false;
    }
    journal->file = file;
    journal->filePath = path;
    return true;
}

bool JournalCreateFolders(Journal *journal, const std::string &folder, std::string *failedPath) {
    const size_t known = KnownPrefixLength(journal->knownFolder, folder);
    if (known == folder.size()) return true;
    const size_t root = DestinationRootLength(folder);
    size_t pos = known > root ? known + 1 : root;
    while (pos <= folder.size()) {
        size_t end = folder.find('\\', pos);
        if (end == std::string::npos) end = folder.size();
        if (end > pos) {
            std::string part = folder.substr(0, end);
            const uint32_t attributes = SystemFileAttributes(part);
            if (attributes == kNoAttributes || (attributes & kFolderAttribute) == 0) {
                if (attributes != kNoAttributes ||
                    !Note(journal, PathEntry(kCreatedFolder, part), kWritten) || !SystemCreateFolder(part)) {
                    *failedPath = part;
                    return false;
                }
            }
        }
        pos = end + 1;
    }
    journal->knownFolder = folder;
    return true;
}

bool JournalCreatedFile(Journal *journal, const std::string &path) {
    return Note(journal, PathEntry(kCreatedFile, path), kWritten);
}

bool JournalSetAside(Journal *journal, const std::string &path) {
    std::string aside;
    if (!FreeName(journal, path, 's', MakeAsidePath, &aside)) return false;
    return Note(journal, PathEntry(kMovedAside, path, aside), kFlushed) && SystemMoveFile(path, aside);
}

SystemFile JournalCreateTemp(Journal *journal, const std::string &path, std::string *temp) {
    if (!FreeName(journal, path, 'n', MakeTempPath, temp) ||
        !Note(journal, PathEntry(kTempFile, *temp), kWritten))
        return kNoFile;
    return SystemOpenFile(*temp, kCreateNewFile);
}

bool JournalPlaceFile(Journal *journal, const std::string &temp, const std::string &path) {
    const uint32_t attributes = SystemFileAttributes(path);
    if (attributes != kNoAttributes && (attributes & kFolderAttribute) != 0) return false;
    if (attributes != kNoAttributes && !JournalSetAside(journal, path)) return false;
    return JournalCreatedFile(journal, path) && SystemMoveFile(temp, path);
}

bool JournalWriteFile(Journal *journal, const std::string &path, const std::string &data) {
    std::string temp;
    const SystemFile file = JournalCreateTemp(journal, path, &temp);
    if (file == kNoFile) return false;
    const bool written = SystemWriteFile(file, data.data(), static_cast<uint32_t>(data.size()));
    return SystemCloseFile(file) && written && JournalPlaceFile(journal, temp, path);
}

void JournalCreatedPaths(const Journal &journal, std::vector<std::string> *folders,
                         std::vector<std::string> *files) {
    for (const JournalEntry &entry : journal.entries) {
        if (entry.kind == kCreatedFolder) folders->push_back(entry.path);
        if (entry.kind == kCreatedFile) files->push_back(entry.path);
    }
}

int32_t JournalCreateKey(Journal *journal, RegistryRoot root, const std::string &path, bool forWriting,
                         RegistryKey *out, bool *created) {
    if (created != nullptr) *created = false;
    // A journal with a file notes a key before it is made, and so only one
    // that is not there; otherwise what the creation reports is noted.
    bool noted = false;
    if (journal->file != kNoFile) {
        RegistryKey existing;
        const int32_t opened = SystemRegOpenKey(root, path, false, &existing);
        if (opened == kRegistryOk) SystemRegCloseKey(existing);
        // Only a key known to be absent is noted ahead: one that could not
        // be opened for another reason may be there, and must never be
        // deleted by an undo.
        if (opened == kRegistryNotFound) {
            JournalEntry entry = PathEntry(kCreatedKey, path);
            entry.root = root;
            if (!Note(journal, entry, kWritten)) return kJournalNotWritten;
            noted = true;
        }
    }
    bool made = false;
    const int32_t result = SystemRegCreateKey(root, path, forWriting, out, &made);
    if (result == kRegistryOk && made && !noted) {
        // Noted after the fact: in the file too when it can be, in memory
        // always, for this run's own undo.
        JournalEntry entry = PathEntry(kCreatedKey, path);
        entry.root = root;
        if (!Note(journal, entry, kWritten)) journal->entries.push_back(entry);
    }
    if (created != nullptr) *created = result == kRegistryOk && made;
    return result;
}

int32_t JournalSetValue(Journal *journal, RegistryRoot root, const std::string &path, RegistryKey key,
                        const std::string &name, uint32_t type, const std::string &text, uint32_t number) {
    JournalEntry entry;
    int32_t result;
    if (!KeepValue(root, path, key, name, &entry, &result)) return result;
    // A write that fails may still have changed the value: it is put back
    // with the rest all the same, so the record comes first whatever follows.
    if (!Note(journal, entry, kFlushed)) return kJournalNotWritten;
    return type == kRegistryNumber ? SystemRegSetNumber(key, name, number)
                                   : SystemRegSetText(key, name, type, text);
}

int32_t JournalSetRawValue(Journal *journal, RegistryRoot root, const std::string &path, RegistryKey key,
                           const std::string &name, uint32_t type, const std::string &data) {
    JournalEntry entry;
    int32_t result;
    if (!KeepValue(root, path, key, name, &entry, &result)) return result;
    result = SystemRegSetRaw(key, name, type, data);
    journal->entries.push_back(entry); // as JournalSetValue: a failed write is put back too
    return result;
}

int32_t JournalDeleteValue(Journal *journal, RegistryRoot root, const std::string &path, RegistryKey key,
                           const std::string &name) {
    JournalEntry entry;
    int32_t result;
    if (!KeepValue(root, path, key, name, &entry, &result) || !entry.existed) return result;
    if (!Note(journal, entry, kFlushed)) return kJournalNotWritten;
    return SystemRegDeleteValue(key, name);
}

void JournalUndoEntry(const JournalEntry &entry) {
    switch (entry.kind) {
    case kCreatedFile:
    case kTempFile:
        SystemClearAttributes(entry.path);
        SystemDeleteFile(entry.path);
        break;
    case kMovedAside:
        // Noted before the rename: only a file that went aside comes back.
        // Whatever holds its name now, the run put there once the name was
        // free (a placement whose own record a lost power took with it).
        if (!SystemExists(entry.aside)) break;
        if (SystemExists(entry.path) && !SystemIsFolder(entry.path)) {
            SystemClearAttributes(entry.path);
            SystemDeleteFile(entry.path);
        }
        SystemMoveFile(entry.aside, entry.path);
        break;
    case kCreatedFolder: SystemRemoveFolder(entry.path); break;
    case kCreatedKey: SystemRegDeleteKey(entry.root, entry.path); break;
    case kChangedValue: {
        RegistryKey key;
        if (SystemRegOpenKey(entry.root, entry.path, true, &key) != kRegistryOk) return;
        if (entry.existed) {
            SystemRegSetRaw(key, entry.name, entry.type, entry.data);
        } else {
            SystemRegDeleteValue(key, entry.name);
        }
        SystemRegCloseKey(key);
        break;
    }
    }
}

bool JournalKeepEntry(const JournalEntry &entry) {
    // What was set aside goes; a temporary name is empty by now, unless the
    // commit was reached another way, when its file is no one's.
    if (entry.kind != kMovedAside && entry.kind != kTempFile) return true;
    const std::string &path = entry.kind == kMovedAside ? entry.aside : entry.path;
    if (!SystemExists(path)) return true;
    SystemClearAttributes(path); // a read-only original
    return SystemDeleteFile(path) || !SystemExists(path);
}

bool JournalCommit(Journal *journal) {
    if (journal->file == kNoFile) return true;
    const std::string record = EncodeJournalCommit();
    if (journal->fileFailed ||
        !SystemWriteFile(journal->file, record.data(), static_cast<uint32_t>(record.size())) ||
        !SystemFlushFile(journal->file)) {
        journal->fileFailed = true;
        return false;
    }
    return true;
}

void JournalUndo(Journal *journal) {
    for (auto entry = journal->entries.rbegin(); entry != journal->entries.rend(); ++entry)
        JournalUndoEntry(*entry);
    Clear(journal);
}

void JournalKeep(Journal *journal, std::vector<std::string> *undeleted) {
    for (const JournalEntry &entry : journal->entries)
        if (!JournalKeepEntry(entry) && entry.kind == kMovedAside && undeleted != nullptr)
            undeleted->push_back(entry.aside);
    Clear(journal);
}
