// versionreader.cpp: prints what Windows itself reads of a program's
// resources, for the end-to-end tests of a setup's own resources.
//
//     versionreader.exe PROGRAM...
//     versionreader.exe --window TITLE OUT
//
// For each PROGRAM, as UTF-8 lines after a line naming it:
//
//     program <path as given>
//     fixed <file version a.b.c.d> <product version a.b.c.d>
//     string <key> <value>          one per string of the table 040904B0
//     icons <count>                 ExtractIconEx's count of icon groups
//     icon-size <width> <height>    the first group's large icon, as loaded
//     comctl <major>.<minor> <path> the common controls a process started
//                                   from PROGRAM gets: its manifest's
//                                   activation context activated, then
//                                   DllGetVersion of comctl32.dll and the
//                                   file it was loaded from
//
// With --window, the line "comctl-loaded <path>" into the file OUT: the
// comctl32.dll that the process owning the top-level window TITLE has loaded
// (the common controls its dialogs are made of), or "error ..." when there
// is none. It runs in the window's desktop, under the harness's runner,
// whose report has its exit status but not its output.
//
// GetFileVersionInfoW and VerQueryValueW read the version information, as
// Explorer's Properties does. A field that cannot be read prints
// "error <what>"; the exit status is 0 when every program was found, 1 when
// one was not, 2 without a PROGRAM.
#include <windows.h>

#include <psapi.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t *text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], length, nullptr, nullptr);
    out.pop_back(); // the zero
    return out;
}

// Raw UTF-8 bytes to standard output, which the harness reads from a pipe.
void Print(const std::string &line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
}

std::string Dotted(DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
           std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

// The version information's fixed part and strings.
void PrintVersion(const wchar_t *path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) {
        Print("error version information");
        return;
    }
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(path, 0, size, data.data())) {
        Print("error version information");
        return;
    }
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed)
        Print("fixed " + Dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS) + " " +
              Dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
    static const wchar_t *const keys[] = {L"CompanyName",    L"FileDescription", L"FileVersion",
                                          L"LegalCopyright", L"ProductName",     L"ProductVersion"};
    for (const wchar_t *key : keys) {
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
        wchar_t *value = nullptr;
        if (VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void **>(&value), &length) && value)
            Print("string " + Utf8(key) + " " + Utf8(value));
    }
}

void PrintIcons(const wchar_t *path) {
    const UINT groups = ExtractIconExW(path, -1, nullptr, nullptr, 0);
    Print("icons " + std::to_string(groups));
    HICON large = nullptr;
    if (groups == 0 || ExtractIconExW(path, 0, &large, nullptr, 1) == 0 || large == nullptr) return;
    ICONINFO info = {};
    if (GetIconInfo(large, &info)) {
        BITMAP bitmap = {};
        if (GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap))
            Print("icon-size " + std::to_string(bitmap.bmWidth) + " " +
                  std::to_string(info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2));
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
    DestroyIcon(large);
}

// The common controls' version under the program's own manifest (resource 1).
void PrintCommonControls(const wchar_t *path) {
    ACTCTXW context = {};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = path;
    context.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE handle = CreateActCtxW(&context);
    ULONG_PTR cookie = 0;
    const bool active = handle != INVALID_HANDLE_VALUE && ActivateActCtx(handle, &cookie);
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    DLLVERSIONINFO version = {};
    version.cbSize = sizeof version;
    auto get = comctl ? reinterpret_cast<DLLGETVERSIONPROC>(
                            reinterpret_cast<void *>(GetProcAddress(comctl, "DllGetVersion")))
                      : nullptr;
    wchar_t loaded[MAX_PATH] = L"";
    if (comctl) GetModuleFileNameW(comctl, loaded, MAX_PATH);
    if (get && SUCCEEDED(get(&version)))
        Print("comctl " + std::to_string(version.dwMajorVersion) + "." +
              std::to_string(version.dwMinorVersion) + (active ? " " : " (no manifest) ") + Utf8(loaded));
    else
        Print("error common controls");
    if (comctl) FreeLibrary(comctl);
    if (active) DeactivateActCtx(0, cookie);
    if (handle != INVALID_HANDLE_VALUE) ReleaseActCtx(handle);
}

// The comctl32.dll loaded by the process of the window titled `title`.
int PrintLoadedCommonControls(const wchar_t *title) {
    HWND window = FindWindowW(nullptr, title);
    DWORD process = 0;
    if (window == nullptr || GetWindowThreadProcessId(window, &process) == 0) {
        Print("error no window " + Utf8(title));
        return 1;
    }
    HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process);
    if (handle == nullptr) {
        Print("error cannot open the window's process");
        return 1;
    }
    HMODULE modules[512];
    DWORD needed = 0;
    int status = 1;
    if (EnumProcessModules(handle, modules, sizeof modules, &needed)) {
        const DWORD count = needed / sizeof(HMODULE) < 512 ? needed / sizeof(HMODULE) : 512;
        for (DWORD i = 0; i < count; ++i) {
            wchar_t path[MAX_PATH] = L"";
            if (!GetModuleFileNameExW(handle, modules[i], path, MAX_PATH)) continue;
            const wchar_t *name = wcsrchr(path, L'\\');
            if (name && lstrcmpiW(name + 1, L"comctl32.dll") == 0) {
                Print("comctl-loaded " + Utf8(path));
                status = 0;
            }
        }
    }
    if (status) Print("error no comctl32.dll in the window's process");
    CloseHandle(handle);
    return status;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc == 4 && lstrcmpW(argv[1], L"--window") == 0) {
        HANDLE out =
            CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE) return 2;
        SetStdHandle(STD_OUTPUT_HANDLE, out);
        const int status = PrintLoadedCommonControls(argv[2]);
        CloseHandle(out);
        return status;
    }
    if (argc < 2) {
        Print("usage: versionreader.exe PROGRAM...");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        Print("program " + Utf8(argv[i]));
        if (GetFileAttributesW(argv[i]) == INVALID_FILE_ATTRIBUTES) {
            Print("error not found");
            status = 1;
            continue;
        }
        PrintVersion(argv[i]);
        PrintIcons(argv[i]);
        PrintCommonControls(argv[i]);
    }
    return status;
}
