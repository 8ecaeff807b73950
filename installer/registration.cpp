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

#include "installer/install_record.h"
#include "installer/installer.h"

namespace {

struct SavedValue {
    std::string name;
    bool existed;
    DWORD type;
    std::vector<BYTE> data;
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
    DWORD size = 0;
    LONG result = RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size);
    value.existed = result == ERROR_SUCCESS;
    if (value.existed && size > 0) {
        value.data.resize(size);
        if (RegQueryValueExA(key, name, nullptr, &value.type, value.data.data(), &size) != ERROR_SUCCESS)
            return false;
        value.data.resize(size);
    }
    saved.push_back(value);
    return true;
}

bool SetText(HKEY key, const char *name, const std::string &text) {
    if (!SaveValue(key, name)) return false;
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

bool SetNumber(HKEY key, const char *name, DWORD number) {
    if (!SaveValue(key, name)) return false;
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), sizeof(number)) ==
           ERROR_SUCCESS;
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
    if (RegCreateKeyExA(RootOf(savedPerUser), savedKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, &disposition) != ERROR_SUCCESS) {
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
        RegDeleteKeyA(root, savedKey.c_str());
        return;
    }
    HKEY key;
    if (RegOpenKeyExA(root, savedKey.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    for (auto value = saved.rbegin(); value != saved.rend(); ++value) {
        if (value->existed) {
            RegSetValueExA(key, value->name.c_str(), 0, value->type, value->data.data(),
                           static_cast<DWORD>(value->data.size()));
        } else {
            RegDeleteValueA(key, value->name.c_str());
        }
    }
    RegCloseKey(key);
}

void RegistrationKeep() { changed = false; }

bool FindRegistration(const std::string &id, bool perUser, std::string *installLocation) {
    HKEY key;
    if (RegOpenKeyExA(RootOf(perUser), RegistrationKey(id).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    char value[MAX_PATH] = {};
    DWORD size = sizeof(value) - 1, type = 0;
    LONG result =
        RegQueryValueExA(key, "InstallLocation", nullptr, &type, reinterpret_cast<BYTE *>(value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) return false;
    *installLocation = value;
    return !installLocation->empty();
}

bool RemoveRegistration(const RecordKey &entry) {
    HKEY root = RootOf(entry.perUser);
    LONG result = RegDeleteKeyA(root, entry.key.c_str());
    if (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND) return true;
    HKEY key; // gone already counts as removed
    if (RegOpenKeyExA(root, entry.key.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return true;
    RegCloseKey(key);
    return false;
}
