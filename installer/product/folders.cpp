// folders.cpp: the values of the folder variables on this machine
// ($PROGRAMFILES, $LOCALAPPDATA, ...; names and rules in
// format/folder_variables.h), from the shell's folder queries.
//
// The shell's folder queries are the seam's (SystemShellFolders).
// Windows 95 and 98 may have none of them, or no local application data
// folder at all; each variable then falls back to what such a system uses
// (C:\Windows\Application Data, the Program Files folder the registry
// names, ...), so every variable asked for always has a value; one not
// asked for stays empty (unknown). Nothing is created:
// a folder that does not exist is made by the install, and recorded.
#include "installer/product/product.h"
#include "installer/system/system.h"

namespace {

constexpr const char *kCurrentVersionKey = "Software\\Microsoft\\Windows\\CurrentVersion";

// A folder without its trailing separator (but "C:\" stays a root).
std::string Trimmed(std::string folder) {
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    return folder;
}

// The programs folder as Windows 95 and later record it, or the Windows
// folder's drive with "\Program Files".
std::string ProgramFilesFallback(const std::string &windows) {
    RegistryKey key;
    if (SystemRegOpenKey(kMachineRoot, kCurrentVersionKey, false, &key) == kRegistryOk) {
        std::string value;
        const bool found = SystemRegQueryText(key, "ProgramFilesDir", &value);
        SystemRegCloseKey(key);
        if (found && !value.empty()) return Trimmed(value);
    }
    return windows.substr(0, 2) + "\\Program Files";
}

} // namespace

void ResolveFolders(bool perUser, uint32_t needed, FolderValues *values) {
    const auto wanted = [needed](FolderVariable variable) { return (needed & (1u << variable)) != 0; };
    // The shell (shell32 and what it loads) only for a folder that only the
    // shell knows; the common desktop and Start menu only for a per-machine
    // install.
    bool ask[kShellFolderCount] = {};
    ask[kShellProgramFiles] = wanted(kFolderProgramFiles);
    ask[kShellAppData] = wanted(kFolderAppData) || wanted(kFolderLocalAppData);
    ask[kShellLocalAppData] = wanted(kFolderLocalAppData);
    ask[kShellDesktop] = wanted(kFolderDesktop);
    ask[kShellCommonDesktop] = wanted(kFolderDesktop) && !perUser;
    ask[kShellStartMenu] = wanted(kFolderStartMenu);
    ask[kShellCommonStartMenu] = wanted(kFolderStartMenu) && !perUser;
    std::string shell[kShellFolderCount];
    SystemShellFolders(ask, shell);

    std::string windows;
    windows = SystemWindowsFolder(&windows) ? Trimmed(windows) : std::string("C:\\Windows");
    std::string temp;
    temp = SystemTempFolder(&temp) ? Trimmed(temp) : windows + "\\Temp";

    std::string programFiles, appData, localAppData, desktop, startMenu;
    if (wanted(kFolderProgramFiles)) {
        programFiles = shell[kShellProgramFiles];
        if (programFiles.empty()) programFiles = ProgramFilesFallback(windows);
    }
    if (wanted(kFolderAppData) || wanted(kFolderLocalAppData)) {
        appData = shell[kShellAppData];
        if (appData.empty()) appData = windows + "\\Application Data";
    }
    if (wanted(kFolderLocalAppData)) {
        localAppData = shell[kShellLocalAppData];
        if (localAppData.empty()) localAppData = appData; // Windows 9x keeps no local one
    }
    // A per-machine install puts its desktop and menu items where every
    // user sees them; Windows 9x without profiles has only the one.
    if (wanted(kFolderDesktop)) {
        desktop = shell[kShellCommonDesktop];
        if (desktop.empty()) desktop = shell[kShellDesktop];
        if (desktop.empty()) desktop = windows + "\\Desktop";
    }
    if (wanted(kFolderStartMenu)) {
        startMenu = shell[kShellCommonStartMenu];
        if (startMenu.empty()) startMenu = shell[kShellStartMenu];
        if (startMenu.empty()) startMenu = windows + "\\Start Menu";
    }

    values->value[kFolderProgramFiles] = programFiles;
    values->value[kFolderLocalAppData] = localAppData;
    values->value[kFolderAppData] = wanted(kFolderAppData) ? appData : std::string();
    values->value[kFolderDesktop] = desktop;
    values->value[kFolderStartMenu] = startMenu;
    values->value[kFolderWindows] = windows;
    values->value[kFolderTemp] = temp;
    // 64-bit Windows names its 64-bit folders in the environment of every
    // process, a 32-bit one included; 32-bit Windows has neither.
    std::string folder;
    if (wanted(kFolderProgramFiles64) && SystemEnvironmentValue("ProgramW6432", &folder))
        values->value[kFolderProgramFiles64] = Trimmed(folder);
    if (wanted(kFolderCommonFiles64) && SystemEnvironmentValue("CommonProgramW6432", &folder))
        values->value[kFolderCommonFiles64] = Trimmed(folder);
    values->value[kFolderDest].clear(); // known once the destination is chosen
}
