// planted.cpp: a DLL that stands for one planted beside a setup program, in
// the folder it was started from, under the name of a system library that
// the system does not treat as known (built as uxtheme.dll). Loaded, it
// leaves "planted-loaded.txt" beside itself and refuses to load, so that the
// program that loaded it carries on as without it; the end-to-end test looks
// for that file.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    static const char kMarker[] = "planted-loaded.txt";
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
    if (length == 0 || length + sizeof kMarker > MAX_PATH) return FALSE;
    DWORD nameAt = length;
    while (nameAt > 0 && path[nameAt - 1] != '\\') --nameAt;
    lstrcpyA(path + nameAt, kMarker);
    HANDLE marker = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    return FALSE;
}
