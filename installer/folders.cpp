// folders.cpp: the values of the folder variables on this machine
// ($PROGRAMFILES, $LOCALAPPDATA, ...; names and rules in
// format/folder_variables.h), from the shell's folder queries.
//
// The shell's functions are looked up at run time, from the system folder
// only (never a DLL planted beside the setup), in the order Windows grew
// them: SHGetFolderPathA of shell32 (Windows 2000, ME and later), the same
// function of shfolder.dll (the redistributable for older systems), then
// SHGetSpecialFolderPathA of shell32 (4.71, with Internet Explorer 4).
// Windows 95 and 98 may have none of them, or no local application data
// folder at all; each variable then falls back to what such a system uses
// (C:\Windows\Application Data, the Program Files folder the registry
// names, ...), so every variable asked for always has a value; one not
// asked for stays empty (unknown). Nothing is created:
// a folder that does not exist is made by the install, and recorded.
#include <windows.h>

#include <string.h>
#include <wchar.h>

#include "installer/installer.h"
#include "installer/text_calls.h"

namespace {

// CSIDL values of shlobj.h, kept here so the library needs no shell header.
constexpr int kCsidlDesktopDirectory = 0x0010;
constexpr int kCsidlStartMenu = 0x000b;
constexpr int kCsidlAppData = 0x001a;
constexpr int kCsidlLocalAppData = 0x001c;
constexpr int kCsidlCommonStartMenu = 0x0016;
constexpr int kCsidlCommonDesktopDirectory = 0x0019;
constexpr int kCsidlProgramFiles = 0x0026;

typedef HRESULT(WINAPI *GetFolderPathFunction)(HWND, int, HANDLE, DWORD, LPSTR);
typedef HRESULT(WINAPI *GetFolderPathWideFunction)(HWND, int, HANDLE, DWORD, LPWSTR);
typedef BOOL(WINAPI *GetSpecialFolderPathFunction)(HWND, LPSTR, int, BOOL);

struct ShellQueries {
    HMODULE shell32 = nullptr;
    HMODULE shfolder = nullptr;
    GetFolderPathWideFunction shellFolderPathWide = nullptr; // Windows NT: names in any script
    GetFolderPathFunction shellFolderPath = nullptr;
    GetFolderPathFunction shfolderFolderPath = nullptr;
    GetSpecialFolderPathFunction specialFolderPath = nullptr;
};

// A folder without its trailing separator (but "C:\" stays a root), from
// an ANSI answer.
std::string Trimmed(const char *text) {
    std::string folder = Utf8FromAnsi(text, strlen(text));
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    return folder;
}

// The shell's answer for one folder, or "" when no query knows it.
std::string QueryFolder(const ShellQueries &shell, int csidl) {
    wchar_t wide[MAX_PATH] = {};
    if (shell.shellFolderPathWide != nullptr &&
        shell.shellFolderPathWide(nullptr, csidl, nullptr, 0, wide) == S_OK && wide[0] != L'\0') {
        std::string folder = Utf8Text(wide, wcslen(wide));
        while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
        return folder;
    }
    char path[MAX_PATH] = {};
    if (shell.shellFolderPath != nullptr && shell.shellFolderPath(nullptr, csidl, nullptr, 0, path) == S_OK &&
        path[0] != '\0')
        return Trimmed(path);
    path[0] = '\0';
    if (shell.shfolderFolderPath != nullptr &&
        shell.shfolderFolderPath(nullptr, csidl, nullptr, 0, path) == S_OK && path[0] != '\0')
        return Trimmed(path);
    path[0] = '\0';
    if (shell.specialFolderPath != nullptr && shell.specialFolderPath(nullptr, path, csidl, FALSE) &&
        path[0] != '\0')
        return Trimmed(path);
    return std::string();
}

// The programs folder as Windows 95 and later record it, or the Windows
// folder's drive with "\Program Files".
std::string ProgramFilesFallback(const std::string &windows) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_QUERY_VALUE,
                      &key) == ERROR_SUCCESS) {
        char value[MAX_PATH] = {};
        DWORD size = sizeof(value) - 1, type = 0;
        LONG result =
            RegQueryValueExA(key, "ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE *>(value), &size);
        RegCloseKey(key);
        if (result == ERROR_SUCCESS && type == REG_SZ && value[0] != '\0') return Trimmed(value);
    }
    return windows.substr(0, 2) + "\\Program Files";
}

} // namespace

void ResolveFolders(bool perUser, uint32_t needed, FolderValues *values) {
    // The shell (shell32 and what it loads) only for a folder that only the
    // shell knows.
    constexpr uint32_t kShellFolders = (1u << kFolderProgramFiles) | (1u << kFolderLocalAppData) |
                                       (1u << kFolderAppData) | (1u << kFolderDesktop) |
                                       (1u << kFolderStartMenu);
    ShellQueries shell;
    if ((needed & kShellFolders) != 0) {
        shell.shell32 = LoadSystemLibrary("shell32.dll");
        shell.shfolder = LoadSystemLibrary("shfolder.dll");
    }
    if (shell.shell32 != nullptr) {
        if (WindowsNt())
            shell.shellFolderPathWide = LookUp<GetFolderPathWideFunction>(shell.shell32, "SHGetFolderPathW");
        shell.shellFolderPath = LookUp<GetFolderPathFunction>(shell.shell32, "SHGetFolderPathA");
        shell.specialFolderPath =
            LookUp<GetSpecialFolderPathFunction>(shell.shell32, "SHGetSpecialFolderPathA");
    }
    if (shell.shfolder != nullptr) {
        shell.shfolderFolderPath = LookUp<GetFolderPathFunction>(shell.shfolder, "SHGetFolderPathA");
    }
    const auto wanted = [needed](FolderVariable variable) { return (needed & (1u << variable)) != 0; };

    char buffer[MAX_PATH] = {};
    UINT length = GetWindowsDirectoryA(buffer, sizeof(buffer));
    std::string windows =
        length > 0 && length < sizeof(buffer) ? Trimmed(buffer) : std::string("C:\\Windows");
    std::string temp;
    if (TextTempPath(&temp)) {
        while (temp.size() > 3 && temp.back() == '\\') temp.pop_back();
    } else {
        temp = windows + "\\Temp";
    }

    std::string programFiles, appData, localAppData, desktop, startMenu;
    if (wanted(kFolderProgramFiles)) {
        programFiles = QueryFolder(shell, kCsidlProgramFiles);
        if (programFiles.empty()) programFiles = ProgramFilesFallback(windows);
    }
    if (wanted(kFolderAppData) || wanted(kFolderLocalAppData)) {
        appData = QueryFolder(shell, kCsidlAppData);
        if (appData.empty()) appData = windows + "\\Application Data";
    }
    if (wanted(kFolderLocalAppData)) {
        localAppData = QueryFolder(shell, kCsidlLocalAppData);
        if (localAppData.empty()) localAppData = appData; // Windows 9x keeps no local one
    }
    // A per-machine install puts its desktop and menu items where every
    // user sees them; Windows 9x without profiles has only the one.
    if (wanted(kFolderDesktop)) {
        desktop = perUser ? std::string() : QueryFolder(shell, kCsidlCommonDesktopDirectory);
        if (desktop.empty()) desktop = QueryFolder(shell, kCsidlDesktopDirectory);
        if (desktop.empty()) desktop = windows + "\\Desktop";
    }
    if (wanted(kFolderStartMenu)) {
        startMenu = perUser ? std::string() : QueryFolder(shell, kCsidlCommonStartMenu);
        if (startMenu.empty()) startMenu = QueryFolder(shell, kCsidlStartMenu);
        if (startMenu.empty()) startMenu = windows + "\\Start Menu";
    }

    values->value[kFolderProgramFiles] = programFiles;
    values->value[kFolderLocalAppData] = localAppData;
    values->value[kFolderAppData] = wanted(kFolderAppData) ? appData : std::string();
    values->value[kFolderDesktop] = desktop;
    values->value[kFolderStartMenu] = startMenu;
    values->value[kFolderWindows] = windows;
    values->value[kFolderTemp] = temp;
    values->value[kFolderDest].clear(); // known once the destination is chosen

    if (shell.shfolder != nullptr) FreeLibrary(shell.shfolder);
    if (shell.shell32 != nullptr) FreeLibrary(shell.shell32);
}
