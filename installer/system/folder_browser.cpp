// folder_browser.cpp: the destination page's Browse button: the shell's
// folder browser (SHBrowseForFolder), opened on the folder typed so far.
//
// The shell's functions are looked up at run time in shell32.dll of the
// system folder, as the shell's folder queries are: the wide ones on NT, the
// ANSI ones on Windows 9x (whose wide SHBrowseForFolderW does nothing),
// with the text converted as windows_text.h does for every other call. The
// item list the browser returns is freed with the shell's own allocator.
#include <windows.h>
#include <shlobj.h>

#include "installer/system/folder_browser.h"
#include "installer/system/loader.h"
#include "installer/system/system.h"
#include "installer/system/windows_text.h"

namespace {

typedef LPITEMIDLIST(WINAPI *BrowseWideFunction)(LPBROWSEINFOW);
typedef LPITEMIDLIST(WINAPI *BrowseAnsiFunction)(LPBROWSEINFOA);
typedef BOOL(WINAPI *PathWideFunction)(LPCITEMIDLIST, LPWSTR);
typedef BOOL(WINAPI *PathAnsiFunction)(LPCITEMIDLIST, LPSTR);
typedef HRESULT(WINAPI *MallocFunction)(IMalloc **);

// The deepest folder of `typed` that exists: where the browser opens.
std::string ExistingFolder(std::string typed) {
    while (typed.size() > 3) {
        if (SystemIsFolder(typed)) break;
        const size_t slash = typed.find_last_of("\\/");
        if (slash == std::string::npos || slash < 2) return std::string();
        typed.resize(slash == 2 ? 3 : slash); // "C:\" stays a root
    }
    return typed;
}

// The browser's callback: once it is up, select the starting folder (in
// the form, wide or ANSI, that lpData carries).
int CALLBACK OnBrowserEvent(HWND window, UINT message, LPARAM parameter, LPARAM data) {
    (void)parameter;
    if (message == BFFM_INITIALIZED && data != 0)
        SendMessage(window, WindowsNt() ? BFFM_SETSELECTIONW : BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

void FreeItemList(HMODULE shell, LPITEMIDLIST items) {
    MallocFunction getMalloc = LookUp<MallocFunction>(shell, "SHGetMalloc");
    IMalloc *allocator = nullptr;
    if (getMalloc == nullptr || getMalloc(&allocator) != S_OK || allocator == nullptr) return;
    allocator->Free(items);
    allocator->Release();
}

} // namespace

bool BrowseForFolder(void *window, const std::string &prompt, const std::string &typed, std::string *chosen) {
    HWND owner = static_cast<HWND>(window);
    HMODULE shell = LoadSystemLibrary("shell32.dll");
    if (shell == nullptr) return false;
    const std::string start = ExistingFolder(typed);
    LPITEMIDLIST items = nullptr;
    bool found = false;
    if (WindowsNt()) {
        BrowseWideFunction browse = LookUp<BrowseWideFunction>(shell, "SHBrowseForFolderW");
        PathWideFunction toPath = LookUp<PathWideFunction>(shell, "SHGetPathFromIDListW");
        if (browse != nullptr && toPath != nullptr) {
            const std::wstring title = WideText(prompt), first = WideText(start);
            wchar_t name[MAX_PATH] = {};
            BROWSEINFOW info = {};
            info.hwndOwner = owner;
            info.pszDisplayName = name;
            info.lpszTitle = title.c_str();
            info.ulFlags = BIF_RETURNONLYFSDIRS;
            info.lpfn = OnBrowserEvent;
            info.lParam = first.empty() ? 0 : reinterpret_cast<LPARAM>(first.c_str());
            items = browse(&info);
            wchar_t path[MAX_PATH] = {};
            if (items != nullptr && toPath(items, path) && path[0] != L'\0') {
                *chosen = Utf8Text(path, lstrlenW(path));
                found = true;
            }
        }
    } else {
        BrowseAnsiFunction browse = LookUp<BrowseAnsiFunction>(shell, "SHBrowseForFolderA");
        PathAnsiFunction toPath = LookUp<PathAnsiFunction>(shell, "SHGetPathFromIDListA");
        if (browse != nullptr && toPath != nullptr) {
            const std::string title = AnsiShown(prompt);
            std::string first;
            if (!AnsiText(start, &first)) first.clear(); // opens at the top instead
            char name[MAX_PATH] = {};
            BROWSEINFOA info = {};
            info.hwndOwner = owner;
            info.pszDisplayName = name;
            info.lpszTitle = title.c_str();
            info.ulFlags = BIF_RETURNONLYFSDIRS;
            info.lpfn = OnBrowserEvent;
            info.lParam = first.empty() ? 0 : reinterpret_cast<LPARAM>(first.c_str());
            items = browse(&info);
            char path[MAX_PATH] = {};
            if (items != nullptr && toPath(items, path) && path[0] != '\0') {
                *chosen = Utf8FromAnsi(path, lstrlenA(path));
                found = true;
            }
        }
    }
    if (items != nullptr) FreeItemList(shell, items);
    FreeLibrary(shell);
    return found;
}
