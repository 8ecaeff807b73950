// win32.cpp: the platform layer on the 32-bit Windows target.
//
// Each function makes the Win32 call it stands for and nothing more: no
// checks the callers do not rely on, no state. This is the only file of the
// launcher that includes <windows.h>. It is built freestanding like the rest
// of the stub: no C runtime, no exceptions, no standard library (only the
// compiler's memcpy, which the stub supplies). The calls the stub never makes
// are in win32_extra.cpp.
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

// ---- Layout checks ------------------------------------------------------------

static_assert(sizeof(void *) == 4, "the launcher is a 32-bit program");

// PlatRect is copied field by field to and from RECT (LONG and int32_t are
// distinct types to the compiler), but the two records must match so that a
// rectangle means the same on both sides.
static_assert(sizeof(PlatRect) == sizeof(RECT), "PlatRect matches RECT");
static_assert(offsetof(PlatRect, left) == offsetof(RECT, left) &&
                  offsetof(PlatRect, top) == offsetof(RECT, top) &&
                  offsetof(PlatRect, right) == offsetof(RECT, right) &&
                  offsetof(PlatRect, bottom) == offsetof(RECT, bottom),
              "PlatRect fields sit where RECT's do");

// The PAINTSTRUCT lives in PlatPaint::opaque between BeginPaint and EndPaint.
static_assert(sizeof(PAINTSTRUCT) <= sizeof(((PlatPaint *)nullptr)->opaque),
              "PAINTSTRUCT fits PlatPaint::opaque");

// PlatWindowClass carries the WNDCLASSA fields in the same order and widths.
static_assert(sizeof(PlatWindowClass) == sizeof(WNDCLASSA), "PlatWindowClass matches WNDCLASSA");
static_assert(sizeof(((PlatWindowClass *)nullptr)->style) == sizeof(UINT) &&
                  sizeof(((PlatWindowClass *)nullptr)->classExtra) == sizeof(int) &&
                  sizeof(((PlatWindowClass *)nullptr)->windowExtra) == sizeof(int),
              "window class integer fields match WNDCLASSA's");

// The launcher's window procedure is __stdcall with (void *, uint32_t,
// uintptr_t, intptr_t) returning intptr_t; on i686 these are WNDPROC's HWND,
// UINT, WPARAM, LPARAM and LRESULT, each 32 bits.
static_assert(sizeof(PlatHandle) == sizeof(HWND) && sizeof(uint32_t) == sizeof(UINT) &&
                  sizeof(uintptr_t) == sizeof(WPARAM) && sizeof(intptr_t) == sizeof(LPARAM) &&
                  sizeof(intptr_t) == sizeof(LRESULT),
              "PlatWindowProc's parameters match WNDPROC's");

namespace {

HWND W(PlatHandle handle) { return static_cast<HWND>(handle); }
HDC Dc(PlatHandle handle) { return static_cast<HDC>(handle); }

WNDPROC ToWndProc(PlatWindowProc proc) {
    // Through the generic function type: the two types agree in convention
    // and widths (checked above) but not in spelling.
    return reinterpret_cast<WNDPROC>(reinterpret_cast<void (*)()>(proc));
}

RECT ToRect(const PlatRect &rect) {
    RECT r;
    r.left = rect.left;
    r.top = rect.top;
    r.right = rect.right;
    r.bottom = rect.bottom;
    return r;
}

} // namespace

// ---- Kernel: start-up ------------------------------------------------------

// SetHandleCount is a no-op on Win32, kept from the handle-based file family.
void PlatStartup(uint32_t argument) { SetHandleCount(argument); }

// SetDefaultDllDirectories exists from Windows 8 (Vista and 7 with update
// KB2533623), SetDllDirectoryA from XP SP1: both are looked up, so that the
// stub still starts where they are missing. The first narrows every search
// by name to the system folder; the second only takes the current folder out
// (the program's folder stays first in the classic order, which no call of
// those systems can change).
void PlatRestrictLibrarySearch() {
    HMODULE kernel = GetModuleHandleA("kernel32");
    typedef BOOL(WINAPI * SetDefaultDirectories)(DWORD);
    typedef BOOL(WINAPI * SetDirectory)(LPCSTR);
    FARPROC found = GetProcAddress(kernel, "SetDefaultDllDirectories");
    if (found && reinterpret_cast<SetDefaultDirectories>(reinterpret_cast<void (*)()>(found))(
                     LOAD_LIBRARY_SEARCH_SYSTEM32))
        return;
    found = GetProcAddress(kernel, "SetDllDirectoryA");
    if (found) reinterpret_cast<SetDirectory>(reinterpret_cast<void (*)()>(found))("");
}

PlatHandle PlatGetModuleHandle() { return GetModuleHandleA(nullptr); }

char *PlatGetCommandLine() { return GetCommandLineA(); }

void PlatExitProcess(uint32_t status) { ExitProcess(status); }

// ---- Kernel: handle-based files ----------------------------------------------

int32_t PlatFileOpen(const char *path, uint32_t mode) { return _lopen(path, static_cast<int>(mode)); }

// _lopen's OF_READ shares the file for reading and writing, as this does.
int32_t PlatFileOpenOwn(PlatHandle module, const char *ansiPath) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(module), path, MAX_PATH);
    if (length != 0 && length < MAX_PATH) {
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return static_cast<int32_t>(reinterpret_cast<intptr_t>(file));
    }
    return ansiPath != nullptr ? PlatFileOpen(ansiPath, OF_READ) : -1;
}

// The file handles of the handle-based family are Win32 file handles on every
// Win32 platform, so the other functions here take this one; its failure,
// INVALID_HANDLE_VALUE, is -1. Share mode 0: no one else opens the file,
// for reading or writing, until the launcher closes it.
int32_t PlatFileCreateNew(const char *path) {
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(file));
}

// _lread and _lwrite return HFILE_ERROR (0xFFFFFFFF) on failure: -1 here.
int32_t PlatFileRead(int32_t file, void *buffer, uint32_t count) {
    return static_cast<int32_t>(_lread(file, buffer, count));
}

int32_t PlatFileWrite(int32_t file, const void *buffer, uint32_t count) {
    return static_cast<int32_t>(_lwrite(file, static_cast<LPCCH>(buffer), count));
}

int32_t PlatFileSeek(int32_t file, int32_t offset, uint32_t origin) {
    return _llseek(file, offset, static_cast<int>(origin));
}

void PlatFileClose(int32_t file) { _lclose(file); }

int32_t PlatFileRemove(const char *path) { return DeleteFileA(path) ? 0 : -1; }

int32_t PlatFileAccess(const char *path, int32_t mode) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
    // The runtime's write test (mode bit 2) fails on a read-only file.
    constexpr int32_t kWriteMode = 2;
    if ((mode & kWriteMode) && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return 0;
}

// ---- Kernel: memory --------------------------------------------------------

PlatHandle PlatGlobalAlloc(uint32_t flags, uint32_t size) { return GlobalAlloc(flags, size); }
void *PlatGlobalLock(PlatHandle block) { return GlobalLock(block); }
void PlatGlobalUnlock(PlatHandle block) { GlobalUnlock(block); }
void PlatGlobalFree(PlatHandle block) { GlobalFree(block); }
void *PlatHeapAlloc(uint32_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }
void PlatHeapFree(void *memory) { HeapFree(GetProcessHeap(), 0, memory); }

// ---- Kernel: modules and system -------------------------------------------

uint32_t PlatGetModuleFileName(PlatHandle module, char *buffer, uint32_t size) {
    DWORD copied = GetModuleFileNameA(static_cast<HMODULE>(module), buffer, size);
    // A path that does not fit comes back as `size` characters, not
    // terminated on Windows XP: cut it to size-1 and a zero so that the
    // buffer always holds a string.
    if (size != 0 && copied >= size) {
        buffer[size - 1] = '\0';
        copied = size - 1;
    }
    return copied;
}

// The library's own imports are searched from its folder, not from the folder
// the setup program was started from (often a downloads folder, where anyone
// may have left a DLL of a system name). The search flags name the library's
// folder and the system folder, which the search narrowed at start-up would
// otherwise leave out; a system without them refuses the flags, and there
// LOAD_WITH_ALTERED_SEARCH_PATH, which every Win32 platform has, does the
// same within the classic order.
PlatHandle PlatLoadLibrary(const char *path) {
    HMODULE module =
        LoadLibraryExA(path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module;
}

void *PlatGetProcAddress(PlatHandle module, const char *name) {
    FARPROC proc = GetProcAddress(static_cast<HMODULE>(module), name);
    return reinterpret_cast<void *>(proc);
}

void PlatFreeLibrary(PlatHandle module) { FreeLibrary(static_cast<HMODULE>(module)); }

uint32_t PlatGetWindowsDirectory(char *buffer, uint32_t size) { return GetWindowsDirectoryA(buffer, size); }

uint32_t PlatGetTempPath(char *buffer, uint32_t size) { return GetTempPathA(size, buffer); }

// GetVersion gives the same answer as GetVersionEx's dwPlatformId without its
// 148-byte record (about 30 bytes of the stub's code): bit 31 is clear on the
// NT family and set on the others, where a major version below 4 (the low
// byte) is Win32s.
uint32_t PlatGetVersionPlatformId() {
    const DWORD version = GetVersion();
    if ((version & 0x80000000u) == 0) return VER_PLATFORM_WIN32_NT;
    return LOBYTE(version) < 4 ? VER_PLATFORM_WIN32s : VER_PLATFORM_WIN32_WINDOWS;
}

uint32_t PlatWinExec(const char *commandLine, uint32_t showCommand) {
    return WinExec(commandLine, showCommand);
}

int32_t PlatExitWindowsEx(uint32_t flags, uint32_t reserved) { return ExitWindowsEx(flags, reserved); }

int32_t PlatFormatNumber(char *destination, const char *pattern, uint32_t value) {
    return wsprintfA(destination, pattern, value);
}

void PlatOutputDebugString(const char *text) { OutputDebugStringA(text); }

// ---- User: windows and messages -------------------------------------------

int32_t PlatMessageBox(PlatHandle owner, const char *text, const char *caption, uint32_t type) {
    return MessageBoxA(W(owner), text, caption, type);
}

uint32_t PlatRegisterClass(const PlatWindowClass *windowClass) {
    WNDCLASSA record;
    record.style = windowClass->style;
    record.lpfnWndProc = ToWndProc(windowClass->windowProc);
    record.cbClsExtra = windowClass->classExtra;
    record.cbWndExtra = windowClass->windowExtra;
    record.hInstance = static_cast<HINSTANCE>(windowClass->instance);
    record.hIcon = static_cast<HICON>(windowClass->icon);
    record.hCursor = static_cast<HCURSOR>(windowClass->cursor);
    record.hbrBackground = static_cast<HBRUSH>(windowClass->background);
    record.lpszMenuName = windowClass->menuName;
    record.lpszClassName = windowClass->className;
    return RegisterClassA(&record);
}

PlatHandle PlatLoadIcon(PlatHandle instance, uint32_t resourceId) {
    return LoadIconA(static_cast<HINSTANCE>(instance), MAKEINTRESOURCEA(resourceId));
}

PlatHandle PlatLoadCursor(PlatHandle instance, uint32_t cursorId) {
    return LoadCursorA(static_cast<HINSTANCE>(instance), MAKEINTRESOURCEA(cursorId));
}

PlatHandle PlatGetStockObject(int32_t index) { return GetStockObject(index); }

PlatHandle PlatCreateWindowEx(uint32_t exStyle, const char *className, const char *title, uint32_t style,
                              int32_t x, int32_t y, int32_t width, int32_t height, PlatHandle parent,
                              PlatHandle menu, PlatHandle instance, void *parameter) {
    return CreateWindowExA(exStyle, className, title, style, x, y, width, height, W(parent),
                           static_cast<HMENU>(menu), static_cast<HINSTANCE>(instance), parameter);
}

int32_t PlatSetWindowPos(PlatHandle window, PlatHandle insertAfter, int32_t x, int32_t y, int32_t width,
                         int32_t height, uint32_t flags) {
    return SetWindowPos(W(window), W(insertAfter), x, y, width, height, flags);
}

int32_t PlatShowWindow(PlatHandle window, int32_t command) { return ShowWindow(W(window), command); }

int32_t PlatUpdateWindow(PlatHandle window) { return UpdateWindow(W(window)); }

int32_t PlatGetClientRect(PlatHandle window, PlatRect *rect) {
    RECT r;
    BOOL ok = GetClientRect(W(window), &r);
    if (ok) {
        rect->left = r.left;
        rect->top = r.top;
        rect->right = r.right;
        rect->bottom = r.bottom;
    }
    return ok;
}

int32_t PlatInvalidateRect(PlatHandle window, const PlatRect *rect, int32_t erase) {
    if (rect == nullptr) return InvalidateRect(W(window), nullptr, erase);
    RECT r = ToRect(*rect);
    return InvalidateRect(W(window), &r, erase);
}

intptr_t PlatDefWindowProc(PlatHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return DefWindowProcA(W(window), message, wParam, lParam);
}

void PlatPostQuitMessage(int32_t exitCode) { PostQuitMessage(exitCode); }

int32_t PlatPostMessage(PlatHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return PostMessageA(W(window), message, wParam, lParam);
}

// ---- Graphics ---------------------------------------------------------------

PlatHandle PlatGetDC(PlatHandle window) { return GetDC(W(window)); }

int32_t PlatReleaseDC(PlatHandle window, PlatHandle dc) { return ReleaseDC(W(window), Dc(dc)); }

int32_t PlatGetDeviceCaps(PlatHandle dc, int32_t index) { return GetDeviceCaps(Dc(dc), index); }

// The PAINTSTRUCT is built in PlatPaint::opaque itself, which is aligned for
// it (checked below): copies into and out of a record of its own cost the stub
// about 25 bytes of code. Only the system reads and writes those bytes.
static_assert(offsetof(PlatPaint, opaque) % alignof(PAINTSTRUCT) == 0 &&
                  alignof(PlatPaint) >= alignof(PAINTSTRUCT),
              "PlatPaint::opaque is aligned for a PAINTSTRUCT");

PlatHandle PlatBeginPaint(PlatHandle window, PlatPaint *paint) {
    __builtin_memset(paint->opaque, 0, sizeof(PAINTSTRUCT));
    HDC dc = BeginPaint(W(window), reinterpret_cast<PAINTSTRUCT *>(paint->opaque));
    paint->dc = dc; // ps.hdc on success; null, not whatever ps held, on failure
    return dc;
}

void PlatEndPaint(PlatHandle window, const PlatPaint *paint) {
    EndPaint(W(window), reinterpret_cast<const PAINTSTRUCT *>(paint->opaque));
}

PlatHandle PlatCreateSolidBrush(uint32_t colour) { return CreateSolidBrush(colour); }

PlatHandle PlatSelectObject(PlatHandle dc, PlatHandle object) { return SelectObject(Dc(dc), object); }

int32_t PlatPatBlt(PlatHandle dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop) {
    return PatBlt(Dc(dc), x, y, width, height, rop);
}

int32_t PlatDeleteObject(PlatHandle object) { return DeleteObject(object); }

PlatHandle PlatCreatePalette(const void *logPalette) {
    return CreatePalette(static_cast<const LOGPALETTE *>(logPalette));
}

PlatHandle PlatSelectPalette(PlatHandle dc, PlatHandle palette, int32_t forceBackground) {
    return SelectPalette(Dc(dc), static_cast<HPALETTE>(palette), forceBackground);
}

uint32_t PlatRealizePalette(PlatHandle dc) { return RealizePalette(Dc(dc)); }
