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

HMODULE LoadSystemLibrary(const char *name) {
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, sizeof(path));
    if (length == 0 || length + 1 + lstrlenA(name) >= sizeof(path)) return nullptr;
    lstrcatA(path, "\\");
    lstrcatA(path, name);
    return LoadLibraryA(path);
}
