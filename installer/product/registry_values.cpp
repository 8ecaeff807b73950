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
//
// A value that was there before the product first wrote it is kept in the
// record (its prior-value line, install_record.h) and put back instead of
// deleted: by the uninstaller, and by an upgrade that no longer writes it.
// An upgrade that writes it again carries the earlier version's line on,
// since the value it finds is the product's own. The name "@" is the key's
// default value, the registry's empty name.
#include "installer/install_run.h"
#include "installer/product/product.h"
#include "installer/rules/install_rules.h"

namespace {

// The longest expansion of a folder variable in a value's data: a path of
// MAX_PATH (260) characters.
constexpr size_t kFolderValueMax = kWindowsPathMax + 1;

std::string RootName(bool perUser) { return perUser ? "HKCU\\" : "HKLM\\"; }

// The name the registry calls take: "@" is the default value's empty name.
std::string SystemName(const std::string &name) { return name == "@" ? std::string() : name; }

bool SameValue(bool perUser, const std::string &key, const std::string &name, const RecordValue &value) {
    return value.perUser == perUser && SamePath(value.key, key) && SamePath(value.name, name);
}

// The record's earlier value of `key`'s `name`, or null.
const RecordPriorValue *FindPrior(const InstallRecord &record, bool perUser, const std::string &key,
                                  const std::string &name) {
    for (const RecordPriorValue &prior : record.priorValues)
        if (SameValue(perUser, key, name, RecordValue{prior.perUser, prior.key, prior.name})) return &prior;
    return nullptr;
}

// Notes in run.product.priorValues what manifest value `index` replaces in
// the open `key`, once per key and name: the earlier version's note when
// it wrote the value too, else the value found there. False when the value
// there cannot be read, or is too large to keep: refused rather than lost.
bool NotePrior(InstallRun &run, size_t index, RegistryKey key) {
    const Manifest &manifest = run.input.manifest;
    const ManifestRegistryValue &value = manifest.registry[index];
    const bool perUser = manifest.perUser;
    for (size_t i = 0; i < index; ++i)
        if (SamePath(manifest.registry[i].key, value.key) && SamePath(manifest.registry[i].name, value.name))
            return true; // noted with its first write
    const ProductState &product = run.product;
    if (product.hasPrevious) {
        bool earlier = false;
        for (const RecordValue &old : product.previous.values)
            earlier = earlier || SameValue(perUser, value.key, value.name, old);
        if (earlier) {
            const RecordPriorValue *prior = FindPrior(product.previous, perUser, value.key, value.name);
            if (prior != nullptr) run.product.priorValues.push_back(*prior);
            return true;
        }
    }
    RecordPriorValue prior{perUser, value.key, value.name, 0, std::string()};
    const int32_t result = SystemRegQueryRaw(key, SystemName(value.name), &prior.type, &prior.data);
    if (result == kRegistryNotFound) return true; // nothing to keep
    if (result != kRegistryOk || prior.data.size() > kPriorValueMax) return false;
    run.product.priorValues.push_back(prior);
    return true;
}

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
        return JournalSetValue(&run.journal, root, value.key, key, SystemName(value.name), kRegistryNumber,
                               std::string(), number);
    }
    return JournalSetValue(&run.journal, root, value.key, key, SystemName(value.name),
                           value.type == kRegistryExpand ? kRegistryExpandText : kRegistryText, data, 0);
}

} // namespace

bool WritesFileTypes(const Manifest &manifest) {
    for (const ManifestRegistryValue &value : manifest.registry)
        if (IsBelow(value.key, kClassesKey)) return true;
    return false;
}

ExitStatus WriteRegistryValues(InstallRun &run, std::string *failedPath) {
    const Manifest &manifest = run.input.manifest;
    run.product.createdValueKeys.clear();
    run.product.priorValues.clear();
    FolderValues values = run.product.folders;
    values.value[kFolderDest] = run.destination;
    for (size_t index = 0; index < manifest.registry.size(); ++index) {
        const ManifestRegistryValue &value = manifest.registry[index];
        *failedPath = RootName(manifest.perUser) + value.key + "\\" + value.name;
        std::string data = value.data;
        if (value.type != kRegistryDword &&
            ExpandFolderVariables(value.data, values, kRegistryDataMax + kFolderValueMax, &data) != kExpandOk)
            return kExitRegistration;
        RegistryKey key;
        if (OpenCreating(run, value.key, &key) != kRegistryOk) return kExitRegistration;
        const int32_t result = NotePrior(run, index, key) ? SetValue(run, key, value, data) : -1;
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
        const RecordPriorValue *prior = FindPrior(previous, old.perUser, old.key, old.name);
        if (result == kRegistryOk) {
            result = prior != nullptr
                         ? JournalSetRawValue(&run.journal, root, old.key, key, SystemName(old.name),
                                              prior->type, prior->data)
                         : JournalDeleteValue(&run.journal, root, old.key, key, SystemName(old.name));
            SystemRegCloseKey(key);
        }
        if (result == kRegistryNotFound) continue; // removed already
        if (result != kRegistryOk) return kExitRegistration;
        LogLine(&run.log, (prior != nullptr ? "restored " : "removed ") + *failedPath);
    }
    return kExitInstalled;
}

void RemoveRegistryValues(InstallRun &run, const InstallRecord &record) {
    const RegistryRoot root = RootOf(record.perUser);
    for (const ManifestRegistryValue &value : run.input.manifest.registry) {
        RegistryKey key;
        if (SystemRegOpenKey(root, value.key, true, &key) != kRegistryOk) continue; // gone already
        const RecordPriorValue *prior = FindPrior(record, record.perUser, value.key, value.name);
        const int32_t result = prior != nullptr
                                   ? SystemRegSetRaw(key, SystemName(value.name), prior->type, prior->data)
                                   : SystemRegDeleteValue(key, SystemName(value.name));
        SystemRegCloseKey(key);
        if (result == kRegistryOk)
            LogLine(&run.log, (prior != nullptr ? "restored " : "removed ") + RootName(record.perUser) +
                                  value.key + "\\" + value.name);
    }
    for (auto key = record.valueKeys.rbegin(); key != record.valueKeys.rend(); ++key)
        if (SystemRegKeyIsEmpty(root, key->key)) SystemRegDeleteKey(root, key->key);
    if (WritesFileTypes(run.input.manifest)) SystemNotifyAssociations();
}
