// platform.h: the launcher's only door to the operating system.
//
// Every Win32 kernel, user and graphics service the launcher, the decoder and
// the backdrop use is one plain function here, with three implementations,
// each its own library (platform/CMakeLists.txt): win32.cpp makes the real
// Win32 calls and nothing more; posix.cpp makes the real POSIX calls the host
// tools ship on (files and memory; the host has no windows to make); fake.cpp,
// for unit tests and fuzzers only, keeps files and memory real and logs
// window, graphics, module and system calls so that tests can script and
// inspect them (see host_fake.h). No other file of the launcher includes a
// system header.
//
// Handles are opaque pointers (32 bits on the real target). File handles are
// the 32-bit handles of the handle-based file family: a negative value is a
// failure.
#ifndef GANTRY_PLATFORM_H
#define GANTRY_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#include "sdk/gantry.h"

#if defined(_WIN32) && !defined(_WIN64)
#define PLAT_CALLBACK __stdcall
#else
#define PLAT_CALLBACK
#endif

typedef void *PlatHandle; // window, device context, GDI object, module, memory block

typedef intptr_t(PLAT_CALLBACK *PlatWindowProc)(PlatHandle window, uint32_t message, uintptr_t wParam,
                                                intptr_t lParam);

// The window class record, fields in WNDCLASS order.
struct PlatWindowClass {
    uint32_t style;
    PlatWindowProc windowProc;
    int32_t classExtra;
    int32_t windowExtra;
    PlatHandle instance;
    PlatHandle icon;
    PlatHandle cursor;
    PlatHandle background;
    const char *menuName;
    const char *className;
};

struct PlatRect {
    int32_t left, top, right, bottom;
};

// Room for the platform's PAINTSTRUCT (64 bytes on the 32-bit target).
struct PlatPaint {
    PlatHandle dc;
    uint8_t opaque[64];
};

// ---- Kernel: the process ----------------------------------------------------
void PlatStartup(uint32_t argument); // the one start-up call, made with 4
// Before anything loads a library by name: libraries are then looked for in
// the system folder alone, where the platform can say so; elsewhere at least
// not in the current folder. The folder the program was started from (often
// a downloads folder) is then no source of a DLL that the system does not
// already know. Nothing to report: a platform that offers neither is left
// as it is.
void PlatRestrictLibrarySearch();
// For the program's entry point: its own module, its whole command line
// (program name included), and the end of the process.
PlatHandle PlatGetModuleHandle();
char *PlatGetCommandLine();
[[noreturn]] void PlatExitProcess(uint32_t status);

// ---- Kernel: handle-based files (the _lopen family) ------------------------
int32_t PlatFileOpen(const char *path, uint32_t mode); // OF_READ / OF_READWRITE
// The program's own file (module's), opened for reading as PlatFileOpen
// opens one with OF_READ: on Windows NT through the wide calls
// (GetModuleFileNameW, CreateFileW), so that a folder the ANSI code page
// cannot hold is opened too; where they fail (Windows 9x has only their
// stubs, or the name fills MAX_PATH) through PlatFileOpen(ansiPath), none
// when ansiPath is null. The host's sides have no wide path: they open
// ansiPath alone, the fake logging that as its FileOpen.
int32_t PlatFileOpenOwn(PlatHandle module, const char *ansiPath);
int32_t PlatFileCreate(const char *path, uint32_t attribute); // creates or empties
// Creates a file only where nothing exists yet (an existing file is never
// emptied, opened or reused) and returns it open for reading and writing,
// shared with no one until it is closed. -1 when something exists at the
// path or the file cannot be made there.
int32_t PlatFileCreateNew(const char *path);
int32_t PlatFileRead(int32_t file, void *buffer, uint32_t count);        // bytes, 0 at end, -1
int32_t PlatFileWrite(int32_t file, const void *buffer, uint32_t count); // bytes or -1
int32_t PlatFileSeek(int32_t file, int32_t offset, uint32_t origin);     // new position or -1
void PlatFileClose(int32_t file);
// The runtime's removal by path and existence test (mode 0): 0 when something
// exists at the path, nonzero when nothing does.
int32_t PlatFileRemove(const char *path);
int32_t PlatFileAccess(const char *path, int32_t mode);

// ---- Kernel: memory --------------------------------------------------------
PlatHandle PlatGlobalAlloc(uint32_t flags, uint32_t size); // movable block, or null
void *PlatGlobalLock(PlatHandle block);
void PlatGlobalUnlock(PlatHandle block);
void PlatGlobalFree(PlatHandle block);
PlatHandle PlatGlobalHandle(const void *address);
void *PlatHeapAlloc(uint32_t size); // general-purpose heap, or null
void PlatHeapFree(void *memory);

// ---- Kernel: modules and system -------------------------------------------
uint32_t PlatGetModuleFileName(PlatHandle module, char *buffer, uint32_t size);
// A library by its full path; its own imports are looked for in its folder
// first, then (under the search above) in the system folder.
PlatHandle PlatLoadLibrary(const char *path);
void *PlatGetProcAddress(PlatHandle module, const char *name);
void PlatFreeLibrary(PlatHandle module);
uint32_t PlatGetWindowsDirectory(char *buffer, uint32_t size);
// The user's temporary folder, ending in a backslash (GetTempPath); the
// length as GetWindowsDirectory gives it.
uint32_t PlatGetTempPath(char *buffer, uint32_t size);
uint32_t PlatGetVersionPlatformId(); // as GetVersionEx's dwPlatformId: 0 Win32s, 1 9x, 2 NT
uint32_t PlatWinExec(const char *commandLine, uint32_t showCommand);
int32_t PlatExitWindowsEx(uint32_t flags, uint32_t reserved);
// wsprintf with one 32-bit argument; returns the characters written.
int32_t PlatFormatNumber(char *destination, const char *pattern, uint32_t value);
// A message for a debugger, if one listens (OutputDebugString); the run goes
// on the same whether or not anyone reads it.
void PlatOutputDebugString(const char *text);

// ---- User: windows and messages -------------------------------------------
int32_t PlatMessageBox(PlatHandle owner, const char *text, const char *caption, uint32_t type);
uint32_t PlatRegisterClass(const PlatWindowClass *windowClass); // the atom, 0 on failure
PlatHandle PlatLoadIcon(PlatHandle instance, uint32_t resourceId);
PlatHandle PlatLoadCursor(PlatHandle instance, uint32_t cursorId);
PlatHandle PlatGetStockObject(int32_t index);
PlatHandle PlatCreateWindowEx(uint32_t exStyle, const char *className, const char *title, uint32_t style,
                              int32_t x, int32_t y, int32_t width, int32_t height, PlatHandle parent,
                              PlatHandle menu, PlatHandle instance, void *parameter);
int32_t PlatSetWindowPos(PlatHandle window, PlatHandle insertAfter, int32_t x, int32_t y, int32_t width,
                         int32_t height, uint32_t flags);
int32_t PlatShowWindow(PlatHandle window, int32_t command);
int32_t PlatUpdateWindow(PlatHandle window);
int32_t PlatGetClientRect(PlatHandle window, PlatRect *rect);
int32_t PlatInvalidateRect(PlatHandle window, const PlatRect *rect, int32_t erase);
intptr_t PlatDefWindowProc(PlatHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PlatPostQuitMessage(int32_t exitCode);
int32_t PlatPostMessage(PlatHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---- Graphics ---------------------------------------------------------------
PlatHandle PlatGetDC(PlatHandle window); // null window: the screen
int32_t PlatReleaseDC(PlatHandle window, PlatHandle dc);
int32_t PlatGetDeviceCaps(PlatHandle dc, int32_t index);
PlatHandle PlatBeginPaint(PlatHandle window, PlatPaint *paint);
void PlatEndPaint(PlatHandle window, const PlatPaint *paint);
PlatHandle PlatCreateSolidBrush(uint32_t colour);
PlatHandle PlatSelectObject(PlatHandle dc, PlatHandle object);
int32_t PlatPatBlt(PlatHandle dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop);
int32_t PlatDeleteObject(PlatHandle object);
PlatHandle PlatCreatePalette(const void *logPalette); // a LOGPALETTE record
PlatHandle PlatSelectPalette(PlatHandle dc, PlatHandle palette, int32_t forceBackground);
uint32_t PlatRealizePalette(PlatHandle dc);

#endif // GANTRY_PLATFORM_H
