// registry_values.cpp: the manifest's registry values, written at install
// below HKLM (a per-machine install) or HKCU (a per-user one) and removed by
// the uninstaller; and, at an upgrade, the earlier version's values that
// this one does not write, taken out.
//
// Writing is undoable like the registration: each key is opened level by
// level from the root, so that every key this run creates is known (and
// recorded, parents first, for the uninstaller); each value replaced is kept
// first. RegistryValuesUndo puts back the old values newest first and
// deletes the keys it created, deepest first. An upgrade's removals are kept
// the same way (as values that existed), so the undo writes them back. The
// uninstaller deletes the
// values and then each recorded key that is left empty; a key that holds
// anything the install did not put there stays.
#include <windows.h>

#include "installer/installer.h"
#include "installer/text_calls.h"

namespace {

HKEY RootOf(bool perUser) { return perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

struct SavedRegistryValue {
    std::string key;
    std::string name;
    bool existed;
    DWORD type;
    std::string data;
};

// What WriteRegistryValues changed, for RegistryValuesUndo.
bool valuesPerUser = false;
std::vector<RecordKey> createdKeys;       // parents first
std::vector<SavedRegistryValue> replaced; // in the order written

// Opens `key` for setting values, creating every missing level and noting
// each one created. ERROR_SUCCESS or the failing call's result.
LONG OpenCreating(const std::string &key, HKEY *out) {
    HKEY parent = RootOf(valuesPerUser);
    size_t pos = 0;
    while (true) {
        size_t end = key.find('\\', pos);
        if (end == std::string::npos) end = key.size();
        const std::string path = key.substr(0, end);
        HKEY opened;
        DWORD disposition = 0;
        LONG result = TextRegCreateKey(RootOf(valuesPerUser), path,
                                       end == key.size() ? KEY_QUERY_VALUE | KEY_SET_VALUE : KEY_QUERY_VALUE,
                                       &opened, &disposition);
        if (parent != RootOf(valuesPerUser)) RegCloseKey(parent);
        if (result != ERROR_SUCCESS) return result;
        if (disposition == REG_CREATED_NEW_KEY) createdKeys.push_back(RecordKey{valuesPerUser, path});
        parent = opened;
        if (end == key.size()) break;
        pos = end + 1;
    }
    *out = parent;
    return ERROR_SUCCESS;
}

LONG SetValue(HKEY key, const ManifestRegistryValue &value, const std::string &data) {
    if (value.type == kRegistryDword) {
        DWORD number = 0;
        for (char c : data) number = number * 10 + static_cast<DWORD>(c - '0'); // checked by the reader
        return TextRegSetNumber(key, value.name, number);
    }
    return TextRegSetString(key, value.name, value.type == kRegistryExpand ? REG_EXPAND_SZ : REG_SZ, data);
}

} // namespace

ExitStatus WriteRegistryValues(std::string *failedPath) {
    valuesPerUser = manifest.perUser;
    createdKeys.clear();
    replaced.clear();
    FolderValues values = folderValues;
    values.value[kFolderDest] = destinationFolder;
    for (const ManifestRegistryValue &value : manifest.registry) {
        *failedPath = std::string(valuesPerUser ? "HKCU\\" : "HKLM\\") + value.key + "\\" + value.name;
        std::string data = value.data;
        if (value.type != kRegistryDword &&
            ExpandFolderVariables(value.data, values, kRegistryDataMax + MAX_PATH, &data) != kExpandOk) {
            RegistryValuesUndo();
            return kExitRegistration;
        }
        HKEY key;
        if (OpenCreating(value.key, &key) != ERROR_SUCCESS) {
            RegistryValuesUndo();
            return kExitRegistration;
        }
        SavedRegistryValue saved{value.key, value.name, false, 0, std::string()};
        const LONG query = TextRegQueryRaw(key, value.name, &saved.type, &saved.data);
        saved.existed = query == ERROR_SUCCESS;
        LONG result =
            query == ERROR_SUCCESS || query == ERROR_FILE_NOT_FOUND ? SetValue(key, value, data) : query;
        if (result == ERROR_SUCCESS) replaced.push_back(saved);
        RegCloseKey(key);
        if (result != ERROR_SUCCESS) {
            RegistryValuesUndo();
            return kExitRegistration;
        }
        LogLine("registry " + *failedPath);
    }
    return kExitInstalled;
}

ExitStatus RemoveOldRegistryValues(const InstallRecord &previous, std::string *failedPath) {
    for (const RecordValue &old : previous.values) {
        bool kept = old.perUser != valuesPerUser; // another root: not this install's to take
        for (const ManifestRegistryValue &value : manifest.registry)
            kept = kept || (SamePath(value.key, old.key) && SamePath(value.name, old.name));
        if (kept) continue;
        *failedPath = std::string(valuesPerUser ? "HKCU\\" : "HKLM\\") + old.key + "\\" + old.name;
        HKEY key;
        LONG result = TextRegOpenKey(RootOf(valuesPerUser), old.key, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
        if (result == ERROR_FILE_NOT_FOUND) continue; // the key is gone, and the value with it
        SavedRegistryValue saved{old.key, old.name, true, 0, std::string()};
        if (result == ERROR_SUCCESS) {
            result = TextRegQueryRaw(key, old.name, &saved.type, &saved.data);
            if (result == ERROR_SUCCESS) result = TextRegDeleteValue(key, old.name);
            RegCloseKey(key);
        }
        if (result == ERROR_FILE_NOT_FOUND) continue; // removed already
        if (result != ERROR_SUCCESS) {
            RegistryValuesUndo();
            return kExitRegistration;
        }
        replaced.push_back(saved);
        LogLine("removed " + *failedPath);
    }
    return kExitInstalled;
}

void RegistryValuesCreatedKeys(std::vector<RecordKey> *keys) { *keys = createdKeys; }

void RegistryValuesUndo() {
    const HKEY root = RootOf(valuesPerUser);
    for (auto value = replaced.rbegin(); value != replaced.rend(); ++value) {
        HKEY key;
        if (TextRegOpenKey(root, value->key, KEY_SET_VALUE, &key) != ERROR_SUCCESS) continue;
        if (value->existed) {
            TextRegSetRaw(key, value->name, value->type, value->data);
        } else {
            TextRegDeleteValue(key, value->name);
        }
        RegCloseKey(key);
    }
    for (auto key = createdKeys.rbegin(); key != createdKeys.rend(); ++key) TextRegDeleteKey(root, key->key);
    RegistryValuesKeep();
}

void RegistryValuesKeep() {
    createdKeys.clear();
    replaced.clear();
}

void RemoveRegistryValues(const InstallRecord &record) {
    const HKEY root = RootOf(record.perUser);
    for (const ManifestRegistryValue &value : manifest.registry) {
        HKEY key;
        if (TextRegOpenKey(root, value.key, KEY_SET_VALUE, &key) != ERROR_SUCCESS) continue; // gone already
        const LONG result = TextRegDeleteValue(key, value.name);
        RegCloseKey(key);
        if (result == ERROR_SUCCESS)
            LogLine(std::string("removed ") + (record.perUser ? "HKCU\\" : "HKLM\\") + value.key + "\\" +
                    value.name);
    }
    for (auto key = record.valueKeys.rbegin(); key != record.valueKeys.rend(); ++key)
        if (RegKeyIsEmpty(root, key->key)) TextRegDeleteKey(root, key->key);
}
