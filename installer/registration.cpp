// registration.cpp: the product's Add/Remove Programs entry, the key
// Software\Microsoft\Windows\CurrentVersion\Uninstall\<id> below HKLM (a
// per-machine install) or HKCU (a per-user one).
//
// Writing is undoable: before it sets a value, RegisterProduct keeps the
// value it replaces (or notes there was none, or that the key itself is
// new), so that a failed write, or a later failure of the same run, puts
// the registry back exactly as it was. Only the values below are ever
// written, and the key is deleted only when this run created it or an
// uninstall removes the product.
#include <windows.h>

#include <vector>

#include "format/install_record.h"
#include "installer/installer.h"
#include "installer/text_calls.h"

namespace {

struct SavedValue {
    std::string name;
    bool existed;
    DWORD type;
    std::string data; // as the platform's calls give it, to be put back the same way
};

HKEY RootOf(bool perUser) { return perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// What RegisterProduct changed, for RegistrationUndo.
bool changed = false;
bool createdKey = false;
bool savedPerUser = false;
std::string savedKey;
std::vector<SavedValue> saved;

bool SaveValue(HKEY key, const char *name) {
    SavedValue value;
    value.name = name;
    value.type = 0;
    LONG result = TextRegQueryRaw(key, name, &value.type, &value.data);
    value.existed = result == ERROR_SUCCESS;
    if (!value.existed && result != ERROR_FILE_NOT_FOUND) return false;
    saved.push_back(value);
    return true;
}

bool SetText(HKEY key, const char *name, const std::string &text) {
    if (!SaveValue(key, name)) return false;
    return TextRegSetString(key, name, REG_SZ, text) == ERROR_SUCCESS;
}

bool SetNumber(HKEY key, const char *name, DWORD number) {
    if (!SaveValue(key, name)) return false;
    return TextRegSetNumber(key, name, number) == ERROR_SUCCESS;
}

} // namespace

bool RegisterProduct(const Registration &entry) {
    changed = true;
    createdKey = false;
    savedPerUser = manifest.perUser;
    savedKey = RegistrationKey(manifest.id);
    saved.clear();
    HKEY key;
    DWORD disposition = 0;
    if (TextRegCreateKey(RootOf(savedPerUser), savedKey, KEY_QUERY_VALUE | KEY_SET_VALUE, &key,
                         &disposition) != ERROR_SUCCESS) {
        changed = false;
        return false;
    }
    createdKey = disposition == REG_CREATED_NEW_KEY;
    const std::string uninstaller = entry.destination + "\\" + kUninstallerName;
    bool ok = SetText(key, "DisplayName", manifest.title) &&
              SetText(key, "InstallLocation", entry.destination) &&
              SetText(key, "UninstallString", "\"" + uninstaller + "\"") &&
              SetText(key, "QuietUninstallString", "\"" + uninstaller + "\" /S") &&
              SetText(key, "DisplayIcon", uninstaller) &&
              SetNumber(key, "EstimatedSize", entry.estimatedKilobytes) && SetNumber(key, "NoModify", 1) &&
              SetNumber(key, "NoRepair", 1);
    if (ok && !manifest.version.empty()) ok = SetText(key, "DisplayVersion", manifest.version);
    if (ok && !manifest.publisher.empty()) ok = SetText(key, "Publisher", manifest.publisher);
    RegCloseKey(key);
    if (!ok) RegistrationUndo();
    return ok;
}

void RegistrationUndo() {
    if (!changed) return;
    changed = false;
    HKEY root = RootOf(savedPerUser);
    if (createdKey) {
        TextRegDeleteKey(root, savedKey);
        return;
    }
    HKEY key;
    if (TextRegOpenKey(root, savedKey, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    for (auto value = saved.rbegin(); value != saved.rend(); ++value) {
        if (value->existed) {
            TextRegSetRaw(key, value->name, value->type, value->data);
        } else {
            TextRegDeleteValue(key, value->name);
        }
    }
    RegCloseKey(key);
}

void RegistrationKeep() { changed = false; }

bool FindRegistration(const std::string &id, bool perUser, std::string *installLocation) {
    HKEY key;
    if (TextRegOpenKey(RootOf(perUser), RegistrationKey(id), KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const bool found = TextRegQueryString(key, "InstallLocation", installLocation);
    RegCloseKey(key);
    return found && !installLocation->empty();
}

bool RemoveRegistration(const RecordKey &entry) {
    HKEY root = RootOf(entry.perUser);
    LONG result = TextRegDeleteKey(root, entry.key);
    if (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND) return true;
    HKEY key; // gone already counts as removed
    if (TextRegOpenKey(root, entry.key, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return true;
    RegCloseKey(key);
    return false;
}
