// loader.cpp: narrowing where the standard installer's process looks
// for DLLs loaded by name.
//
// The launcher narrows the search itself at start-up, but a library cannot
// count on every launcher doing so, and what it loads later (the common
// controls' theming, the dialogs' helpers) is loaded by name. The setup's
// own folder, typically the user's downloads, must be no source of such a
// DLL.
#include <windows.h>

#include "installer/system/loader.h"

namespace {

// LOAD_LIBRARY_SEARCH_SYSTEM32, which the headers declare only for newer
// targets than this library's.
constexpr DWORD kSearchSystemFolder = 0x800;

typedef BOOL(WINAPI *SetDefaultDirectories)(DWORD);
typedef BOOL(WINAPI *SetDirectory)(LPCSTR);
typedef BOOL(WINAPI *FindSectionString)(DWORD, const GUID *, ULONG, LPCSTR, PACTCTX_SECTION_KEYED_DATA);

// True when the active activation context (the setup's manifest, which
// names the common controls 6) redirects a load of `name` to a
// side-by-side assembly. FindActCtxSectionStringA is looked up at run time:
// Windows before XP has no activation contexts.
bool RedirectedBySideBySide(const char *name) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return false;
    FARPROC found = GetProcAddress(kernel, "FindActCtxSectionStringA");
    if (found == nullptr) return false;
    ACTCTX_SECTION_KEYED_DATA data;
    ZeroMemory(&data, sizeof(data));
    data.cbSize = sizeof(data);
    return reinterpret_cast<FindSectionString>(reinterpret_cast<void (*)()>(found))(
               0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, name, &data) != FALSE;
}

} // namespace

// SetDefaultDllDirectories (Windows 8; Vista and 7 with update KB2533623)
// narrows every search by name to the system folder; where it is missing,
// SetDllDirectoryA("") (XP SP1 and later) at least takes the current folder
// out. Both are looked up at run time, so that the library loads where
// neither exists.
void RestrictLibrarySearch() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return;
    FARPROC found = GetProcAddress(kernel, "SetDefaultDllDirectories");
    if (found != nullptr &&
        reinterpret_cast<SetDefaultDirectories>(reinterpret_cast<void (*)()>(found))(kSearchSystemFolder))
        return;
    found = GetProcAddress(kernel, "SetDllDirectoryA");
    if (found != nullptr) reinterpret_cast<SetDirectory>(reinterpret_cast<void (*)()>(found))("");
}

// A DLL that the activation context redirects is loaded by name, so that the
// redirection applies (a full path is never redirected): the common controls
// 6 of the setup's manifest, from the side-by-side store, not the search
// path. Any other is loaded from the system folder by its full path.
HMODULE LoadSystemLibrary(const char *name) {
    if (RedirectedBySideBySide(name)) {
        HMODULE redirected = LoadLibraryA(name);
        if (redirected != nullptr) return redirected;
    }
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, sizeof(path));
    if (length == 0 || length + 1 + lstrlenA(name) >= sizeof(path)) return nullptr;
    lstrcatA(path, "\\");
    lstrcatA(path, name);
    return LoadLibraryA(path);
}
