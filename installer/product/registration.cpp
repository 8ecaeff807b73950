// registration.cpp: the product's Add/Remove Programs entry, the key
// Software\Microsoft\Windows\CurrentVersion\Uninstall\<id> below HKLM (a
// per-machine install) or HKCU (a per-user one).
//
// Writing is undoable: every value is set through the run's journal, which
// keeps the value it replaces (or notes there was none, or that the key
// itself is new), so that a failed write, or a later failure of the same
// run, puts the registry back exactly as it was. Only the values below are
// ever written, and the key is deleted only when this run created it or an
// uninstall removes the product.
#include "installer/install_run.h"
#include "installer/product/product.h"

namespace {

// One value of the entry, set through the journal.
struct EntryValue {
    const char *name;
    uint32_t type; // kRegistryText or kRegistryNumber
    std::string text;
    uint32_t number;
};

} // namespace

bool RegisterProduct(InstallRun &run, const Registration &entry) {
    const Manifest &manifest = run.input.manifest;
    const RegistryRoot root = RootOf(manifest.perUser);
    const std::string path = RegistrationKey(manifest.id);
    RegistryKey key;
    if (JournalCreateKey(&run.journal, root, path, true, &key, nullptr) != kRegistryOk) return false;
    const std::string uninstaller = entry.destination + "\\" + kUninstallerName;
    std::vector<EntryValue> values = {
        {"DisplayName", kRegistryText, manifest.title, 0},
        {"InstallLocation", kRegistryText, entry.destination, 0},
        {"UninstallString", kRegistryText, "\"" + uninstaller + "\"", 0},
        {"QuietUninstallString", kRegistryText, "\"" + uninstaller + "\" /S", 0},
        {"DisplayIcon", kRegistryText, uninstaller, 0},
        {"EstimatedSize", kRegistryNumber, std::string(), entry.estimatedKilobytes},
        {"NoModify", kRegistryNumber, std::string(), 1},
        {"NoRepair", kRegistryNumber, std::string(), 1},
    };
    if (!manifest.version.empty()) values.push_back({"DisplayVersion", kRegistryText, manifest.version, 0});
    if (!manifest.publisher.empty()) values.push_back({"Publisher", kRegistryText, manifest.publisher, 0});
    bool ok = true;
    for (size_t i = 0; ok && i < values.size(); ++i)
        ok = JournalSetValue(&run.journal, root, path, key, values[i].name, values[i].type, values[i].text,
                             values[i].number) == kRegistryOk;
    SystemRegCloseKey(key);
    return ok;
}

bool FindRegistration(const std::string &id, bool perUser, std::string *installLocation) {
    RegistryKey key;
    if (SystemRegOpenKey(RootOf(perUser), RegistrationKey(id), false, &key) != kRegistryOk) return false;
    const bool found = SystemRegQueryText(key, "InstallLocation", installLocation);
    SystemRegCloseKey(key);
    return found && !installLocation->empty();
}

ExitStatus CheckDowngrade(InstallRun &run, std::string *installed) {
    const Manifest &manifest = run.input.manifest;
    installed->clear();
    if (manifest.id.empty() || manifest.version.empty() || manifest.allowDowngrade) return kExitInstalled;
    RegistryKey key;
    if (SystemRegOpenKey(RootOf(manifest.perUser), RegistrationKey(manifest.id), false, &key) != kRegistryOk)
        return kExitInstalled;
    const bool found = SystemRegQueryText(key, "DisplayVersion", installed);
    SystemRegCloseKey(key);
    if (!found || installed->empty() || CompareVersions(manifest.version, *installed) >= 0)
        return kExitInstalled;
    return kExitDowngrade;
}

bool RemoveRegistration(const RecordKey &entry) {
    const RegistryRoot root = RootOf(entry.perUser);
    const int32_t result = SystemRegDeleteKey(root, entry.key);
    if (result == kRegistryOk || result == kRegistryNotFound) return true;
    RegistryKey key; // gone already counts as removed
    if (SystemRegOpenKey(root, entry.key, false, &key) != kRegistryOk) return true;
    SystemRegCloseKey(key);
    return false;
}
