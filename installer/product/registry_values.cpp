// registry_values.cpp: the manifest's registry values, written at install
// below HKLM (a per-machine install) or HKCU (a per-user one) and removed by
// the uninstaller; and, at an upgrade, the earlier version's values that
// this one does not write, taken out.
//
// Every change goes through the run's journal: each key is opened level by
// level from the root, so that every key this run creates is known (and
// recorded, parents first, for the uninstaller); each value replaced is
// kept first, and so is each value an upgrade deletes, so the journal's
// undo writes them back. The uninstaller deletes the values and then each
// recorded key that is left empty; a key that holds anything the install
// did not put there stays.
#include "installer/install_run.h"
#include "installer/product/product.h"
#include "installer/rules/install_rules.h"

namespace {

// The longest expansion of a folder variable in a value's data: a path of
// MAX_PATH (260) characters.
constexpr size_t kFolderValueMax = kWindowsPathMax + 1;

std::string RootName(bool perUser) { return perUser ? "HKCU\\" : "HKLM\\"; }

// Opens `key` for setting values, creating every missing level and noting
// each one created. kRegistryOk or the failing call's result.
int32_t OpenCreating(InstallRun &run, const std::string &key, RegistryKey *out) {
    const bool perUser = run.input.manifest.perUser;
    const RegistryRoot root = RootOf(perUser);
    RegistryKey parent = 0;
    size_t pos = 0;
    while (true) {
        size_t end = key.find('\\', pos);
        if (end == std::string::npos) end = key.size();
        const std::string path = key.substr(0, end);
        RegistryKey opened;
        bool created = false;
        const int32_t result =
            JournalCreateKey(&run.journal, root, path, end == key.size(), &opened, &created);
        if (parent != 0) SystemRegCloseKey(parent);
        if (result != kRegistryOk) return result;
        if (created) run.product.createdValueKeys.push_back(RecordKey{perUser, path});
        parent = opened;
        if (end == key.size()) break;
        pos = end + 1;
    }
    *out = parent;
    return kRegistryOk;
}

int32_t SetValue(InstallRun &run, RegistryKey key, const ManifestRegistryValue &value,
                 const std::string &data) {
    const RegistryRoot root = RootOf(run.input.manifest.perUser);
    if (value.type == kRegistryDword) {
        uint32_t number = 0;
        for (char c : data) number = number * 10 + static_cast<uint32_t>(c - '0'); // checked by the reader
        return JournalSetValue(&run.journal, root, value.key, key, value.name, kRegistryNumber, std::string(),
                               number);
    }
    return JournalSetValue(&run.journal, root, value.key, key, value.name,
                           value.type == kRegistryExpand ? kRegistryExpandText : kRegistryText, data, 0);
}

} // namespace

ExitStatus WriteRegistryValues(InstallRun &run, std::string *failedPath) {
    const Manifest &manifest = run.input.manifest;
    run.product.createdValueKeys.clear();
    FolderValues values = run.product.folders;
    values.value[kFolderDest] = run.destination;
    for (const ManifestRegistryValue &value : manifest.registry) {
        *failedPath = RootName(manifest.perUser) + value.key + "\\" + value.name;
        std::string data = value.data;
        if (value.type != kRegistryDword &&
            ExpandFolderVariables(value.data, values, kRegistryDataMax + kFolderValueMax, &data) != kExpandOk)
            return kExitRegistration;
        RegistryKey key;
        if (OpenCreating(run, value.key, &key) != kRegistryOk) return kExitRegistration;
        const int32_t result = SetValue(run, key, value, data);
        SystemRegCloseKey(key);
        if (result != kRegistryOk) return kExitRegistration;
        LogLine(&run.log, "registry " + *failedPath);
    }
    return kExitInstalled;
}

ExitStatus RemoveOldRegistryValues(InstallRun &run, const InstallRecord &previous, std::string *failedPath) {
    const Manifest &manifest = run.input.manifest;
    const RegistryRoot root = RootOf(manifest.perUser);
    for (const RecordValue &old : previous.values) {
        bool kept = old.perUser != manifest.perUser; // another root: not this install's to take
        for (const ManifestRegistryValue &value : manifest.registry)
            kept = kept || (SamePath(value.key, old.key) && SamePath(value.name, old.name));
        if (kept) continue;
        *failedPath = RootName(manifest.perUser) + old.key + "\\" + old.name;
        RegistryKey key;
        int32_t result = SystemRegOpenKey(root, old.key, true, &key);
        if (result == kRegistryNotFound) continue; // the key is gone, and the value with it
        if (result == kRegistryOk) {
            result = JournalDeleteValue(&run.journal, root, old.key, key, old.name);
            SystemRegCloseKey(key);
        }
        if (result == kRegistryNotFound) continue; // removed already
        if (result != kRegistryOk) return kExitRegistration;
        LogLine(&run.log, "removed " + *failedPath);
    }
    return kExitInstalled;
}

void RemoveRegistryValues(InstallRun &run, const InstallRecord &record) {
    const RegistryRoot root = RootOf(record.perUser);
    for (const ManifestRegistryValue &value : run.input.manifest.registry) {
        RegistryKey key;
        if (SystemRegOpenKey(root, value.key, true, &key) != kRegistryOk) continue; // gone already
        const int32_t result = SystemRegDeleteValue(key, value.name);
        SystemRegCloseKey(key);
        if (result == kRegistryOk)
            LogLine(&run.log, "removed " + RootName(record.perUser) + value.key + "\\" + value.name);
    }
    for (auto key = record.valueKeys.rbegin(); key != record.valueKeys.rend(); ++key)
        if (SystemRegKeyIsEmpty(root, key->key)) SystemRegDeleteKey(root, key->key);
}
