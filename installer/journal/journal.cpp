// journal.cpp: noting every change of a run and taking it back (contract in
// journal.h).
#include "installer/journal/journal.h"

#include "installer/rules/install_rules.h"

namespace {

JournalEntry PathEntry(JournalKind kind, const std::string &path, const std::string &aside = std::string()) {
    return JournalEntry{kind, path, aside, kMachineRoot, std::string(), false, 0, std::string()};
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

void UndoValue(const JournalEntry &entry) {
    RegistryKey key;
    if (SystemRegOpenKey(entry.root, entry.path, true, &key) != kRegistryOk) return;
    if (entry.existed) {
        SystemRegSetRaw(key, entry.name, entry.type, entry.data);
    } else {
        SystemRegDeleteValue(key, entry.name);
    }
    SystemRegCloseKey(key);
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

} // namespace

void JournalBegin(Journal *journal, const Manifest *manifest, const std::string &destination) {
    journal->entries.clear();
    journal->manifest = manifest;
    journal->destination = destination;
    journal->knownFolder.clear();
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
                if (attributes != kNoAttributes || !SystemCreateFolder(part)) {
                    *failedPath = part;
                    return false;
                }
                journal->entries.push_back(PathEntry(kCreatedFolder, part));
            }
        }
        pos = end + 1;
    }
    journal->knownFolder = folder;
    return true;
}

void JournalCreatedFile(Journal *journal, const std::string &path) {
    journal->entries.push_back(PathEntry(kCreatedFile, path));
}

bool JournalSetAside(Journal *journal, const std::string &path) {
    for (uint32_t n = 0; n < kAsideTries; ++n) {
        std::string aside;
        if (!MakeAsidePath(path, n, &aside)) return false;
        if (journal->manifest != nullptr && IsInstallPath(*journal->manifest, journal->destination, aside))
            continue;
        if (SystemExists(aside)) continue;
        if (!SystemMoveFile(path, aside)) return false;
        journal->entries.push_back(PathEntry(kMovedAside, path, aside));
        return true;
    }
    return false;
}

bool JournalWriteFile(Journal *journal, const std::string &path, const std::string &data) {
    if (SystemExists(path) && !JournalSetAside(journal, path)) return false;
    const SystemFile file = SystemOpenFile(path, kCreateNewFile);
    if (file == kNoFile) return false;
    JournalCreatedFile(journal, path);
    const bool written = SystemWriteFile(file, data.data(), static_cast<uint32_t>(data.size()));
    return SystemCloseFile(file) && written;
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
    bool made = false;
    const int32_t result = SystemRegCreateKey(root, path, forWriting, out, &made);
    if (result == kRegistryOk && made) {
        JournalEntry entry = PathEntry(kCreatedKey, path);
        entry.root = root;
        journal->entries.push_back(entry);
    }
    if (created != nullptr) *created = result == kRegistryOk && made;
    return result;
}

int32_t JournalSetValue(Journal *journal, RegistryRoot root, const std::string &path, RegistryKey key,
                        const std::string &name, uint32_t type, const std::string &text, uint32_t number) {
    JournalEntry entry;
    int32_t result;
    if (!KeepValue(root, path, key, name, &entry, &result)) return result;
    result = type == kRegistryNumber ? SystemRegSetNumber(key, name, number)
                                     : SystemRegSetText(key, name, type, text);
    // A write that failed may still have changed the value: it is put back
    // with the rest all the same.
    journal->entries.push_back(entry);
    return result;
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
    result = SystemRegDeleteValue(key, name);
    if (result == kRegistryOk) journal->entries.push_back(entry);
    return result;
}

void JournalUndo(Journal *journal) {
    for (auto entry = journal->entries.rbegin(); entry != journal->entries.rend(); ++entry) {
        switch (entry->kind) {
        case kCreatedFile:
            SystemClearAttributes(entry->path);
            SystemDeleteFile(entry->path);
            break;
        case kMovedAside: SystemMoveFile(entry->aside, entry->path); break;
        case kCreatedFolder: SystemRemoveFolder(entry->path); break;
        case kCreatedKey: SystemRegDeleteKey(entry->root, entry->path); break;
        case kChangedValue: UndoValue(*entry); break;
        }
    }
    journal->entries.clear();
    journal->knownFolder.clear();
}

void JournalKeep(Journal *journal, std::vector<std::string> *undeleted) {
    for (const JournalEntry &entry : journal->entries) {
        if (entry.kind == kMovedAside) {
            SystemClearAttributes(entry.aside); // a read-only original
            if (!SystemDeleteFile(entry.aside) && SystemExists(entry.aside) && undeleted != nullptr)
                undeleted->push_back(entry.aside);
        }
    }
    journal->entries.clear();
    journal->knownFolder.clear();
}
