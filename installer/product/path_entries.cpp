// path_entries.cpp: the manifest's PATH entries: folders appended to the
// environment's PATH list (the machine's, below HKLM, for a per-machine
// install; the user's, below HKCU, for a per-user one) and removed alone at
// uninstall, each change told to the running programs.
//
// The list is the value Path of the environment key, entries apart by ";".
// An entry is compared as Windows finds programs: ASCII letters folded and a
// final "\" ignored. The install appends an entry the list does not hold
// yet, through the journal (so a failed run puts the list back), and records
// it; an entry the list held before the product is neither appended nor
// recorded, so no uninstall takes away what another program put there. An
// upgrade keeps the earlier version's entries it still names and takes out
// the others. The uninstaller takes out just the recorded entries, wherever
// they now lie in the list, and leaves every other entry as it finds it: the
// list may have changed since the install, so it is never written back
// whole from the record.
#include <string>
#include <vector>

#include "installer/install_run.h"
#include "installer/product/product.h"
#include "installer/rules/install_rules.h"

namespace {

constexpr const char *kMachineEnvironment =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char *kUserEnvironment = "Environment";
constexpr const char *kPathName = "Path";

const char *EnvironmentKey(bool perUser) { return perUser ? kUserEnvironment : kMachineEnvironment; }

std::string Trimmed(const std::string &entry) {
    std::string out = entry;
    while (out.size() > 3 && out.back() == '\\') out.pop_back();
    return out;
}

bool SameEntry(const std::string &a, const std::string &b) { return SamePath(Trimmed(a), Trimmed(b)); }

std::vector<std::string> Entries(const std::string &list) {
    std::vector<std::string> entries;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        entries.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

bool Holds(const std::string &list, const std::string &entry) {
    for (const std::string &e : Entries(list))
        if (SameEntry(e, entry)) return true;
    return false;
}

// The list without its first entry equal to `entry`; the rest, empty
// entries among them, kept as they are.
std::string Without(const std::string &list, const std::string &entry) {
    std::string out;
    bool removed = false, first = true;
    for (const std::string &e : Entries(list)) {
        if (!removed && SameEntry(e, entry)) {
            removed = true;
            continue;
        }
        if (!first) out += ';';
        out += e;
        first = false;
    }
    return out;
}

std::string With(const std::string &list, const std::string &entry) {
    if (list.empty()) return entry;
    return list + (list.back() == ';' ? "" : ";") + entry;
}

bool Listed(const std::vector<RecordKey> &entries, bool perUser, const std::string &entry) {
    for (const RecordKey &e : entries)
        if (e.perUser == perUser && SameEntry(e.key, entry)) return true;
    return false;
}

// The manifest's entries with their folder variables expanded (`dest` for
// $DEST); an entry that does not expand is left out.
std::vector<std::string> Expanded(const InstallRun &run, const std::string &dest) {
    FolderValues values = run.product.folders;
    values.value[kFolderDest] = dest;
    std::vector<std::string> out;
    for (const std::string &entry : run.input.manifest.pathEntries) {
        std::string expanded;
        if (ExpandFolderVariables(entry, values, kPathEntryMax, &expanded) == kExpandOk &&
            IsPathEntry(expanded))
            out.push_back(expanded);
    }
    return out;
}

} // namespace

ExitStatus WritePathEntries(InstallRun &run, std::string *failedPath) {
    const Manifest &manifest = run.input.manifest;
    const bool perUser = manifest.perUser;
    ProductState &product = run.product;
    product.pathEntries.clear();
    const std::vector<std::string> wanted = Expanded(run, run.destination);
    std::vector<RecordKey> dropped;
    if (product.hasPrevious)
        for (const RecordKey &old : product.previous.pathEntries)
            if (old.perUser == perUser) {
                bool still = false;
                for (const std::string &entry : wanted) still = still || SameEntry(entry, old.key);
                if (!still) dropped.push_back(old);
            }
    if (wanted.empty() && dropped.empty()) return kExitInstalled;
    const RegistryRoot root = RootOf(perUser);
    const std::string keyPath = EnvironmentKey(perUser);
    *failedPath = std::string(perUser ? "HKCU\\" : "HKLM\\") + keyPath + "\\" + kPathName;
    RegistryKey key;
    bool created = false;
    if (JournalCreateKey(&run.journal, root, keyPath, true, &key, &created) != kRegistryOk)
        return kExitRegistration;
    uint32_t type = kRegistryExpandText; // a new list may hold %...% entries
    std::string list;
    int32_t result = SystemRegQueryLongText(key, kPathName, &type, &list);
    if (result == kRegistryNotFound) {
        type = kRegistryExpandText;
        list.clear();
    } else if (result != kRegistryOk) {
        SystemRegCloseKey(key);
        return kExitRegistration;
    }
    const std::string before = list;
    for (const std::string &entry : wanted) {
        if (Listed(product.pathEntries, perUser, entry)) continue; // named twice
        if (!Holds(list, entry)) {
            list = With(list, entry);
        } else if (!product.hasPrevious || !Listed(product.previous.pathEntries, perUser, entry)) {
            LogLine(&run.log, "path-entry " + entry + " was there already: left to whoever put it there");
            continue;
        }
        product.pathEntries.push_back(RecordKey{perUser, entry});
        LogLine(&run.log, "path-entry " + entry);
    }
    for (const RecordKey &old : dropped) {
        list = Without(list, old.key);
        LogLine(&run.log, "removed path-entry " + old.key);
    }
    result = kRegistryOk;
    if (list != before) {
        result = JournalSetValue(&run.journal, root, keyPath, key, kPathName, type, list, 0);
        product.environmentChanged = true;
    }
    SystemRegCloseKey(key);
    return result == kRegistryOk ? kExitInstalled : kExitRegistration;
}

void RemovePathEntries(InstallRun &run, const InstallRecord &record) {
    // Only the entries this uninstaller's own manifest makes for the
    // record's folder: a record cannot name another program's entry.
    const std::vector<std::string> own = Expanded(run, record.destination);
    std::vector<std::string> removed;
    for (const RecordKey &entry : record.pathEntries) {
        bool mine = false;
        for (const std::string &e : own) mine = mine || SameEntry(e, entry.key);
        if (mine && entry.perUser == record.perUser) removed.push_back(entry.key);
    }
    if (removed.empty()) return;
    RegistryKey key;
    if (SystemRegOpenKey(RootOf(record.perUser), EnvironmentKey(record.perUser), true, &key) != kRegistryOk)
        return;
    uint32_t type = 0;
    std::string list;
    if (SystemRegQueryLongText(key, kPathName, &type, &list) == kRegistryOk) {
        const std::string before = list;
        for (const std::string &entry : removed) {
            list = Without(list, entry);
            LogLine(&run.log, "removed path-entry " + entry);
        }
        if (list != before && SystemRegSetText(key, kPathName, type, list) == kRegistryOk)
            run.product.environmentChanged = true;
    }
    SystemRegCloseKey(key);
    if (run.product.environmentChanged) SystemBroadcastEnvironment();
}
