// host_fake.h: scripting and inspection of the logging host platform
// (fake.cpp, the library gantry_platform_fake), for unit tests and fuzzers
// only; the tools link the real POSIX layer (posix.cpp) and carry none of it.
//
// In the fake, files and memory are real (POSIX files, with '\' in a
// path taken as '/'; movable blocks with real handle and lock bookkeeping).
// Everything else (windows, graphics, modules, version, log-off and restart,
// command start, message boxes, debugger output) is a logging fake: each
// call appends one entry to an ordered log and answers from a script the test
// sets up.
//
// Not thread-safe: one test at a time drives the fake.
#ifndef GANTRY_PLATFORM_HOST_FAKE_H
#define GANTRY_PLATFORM_HOST_FAKE_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake {

// One platform call, an entry of the call log. args hold the integer and handle arguments in
// the order of the call; text holds the string arguments joined by '|'
// (message box text then caption, class names, paths, export names).
// bytes holds a copied record where one is passed (the LOGPALETTE of
// PlatCreatePalette, the class record's fields are in args).
struct Call {
    std::string name; // the platform function's name without "Plat", e.g. "PatBlt"
    std::vector<intptr_t> args;
    std::string text;
    std::vector<uint8_t> bytes;
    intptr_t result = 0;
};

// What the fake answers. Reset() restores these defaults.
struct Script {
    int32_t screenWidth = 1024;  // HORZRES
    int32_t screenHeight = 768;  // VERTRES
    int32_t bitsPerPixel = 24;   // BITSPIXEL
    int32_t planes = 1;          // PLANES
    int32_t clientWidth = 1024;  // GetClientRect right
    int32_t clientHeight = 768;  // GetClientRect bottom
    uint32_t classAtom = 0xC001; // RegisterClass result (0: failure)
    bool createWindowFails = false;
    bool createPaletteFails = false;
    uint32_t realizeResult = 96;           // RealizePalette result
    uint32_t platformId = 2;               // GetVersionEx dwPlatformId
    std::string moduleFileName;            // GetModuleFileName answer
    std::string windowsDirectory = "/tmp"; // GetWindowsDirectory answer
    // GetTempPath answer; empty by default, a query that fails, so that a
    // test that sets none sees the Windows directory alone.
    std::string tempPath;
    intptr_t defWindowProcResult = 0;
    // Heap and movable-memory allocations succeed until this many more have
    // been made; -1: never fail. A failing allocation returns null.
    int32_t heapFailAfter = -1;
    int32_t globalFailAfter = -1;
    // A movable block larger than this many bytes fails, as on a machine
    // without that much memory (a fuzzer's bound on sizes taken from input).
    uint32_t globalBlockLimit = UINT32_MAX;
    // When set, PlatFileRead / PlatFileWrite call these instead of the real
    // file functions (short reads, failing writes, tracing); `real` performs
    // the real operation.
    std::function<int32_t(int32_t file, void *buffer, uint32_t count,
                          const std::function<int32_t(uint32_t)> &real)>
        readOverride;
    std::function<int32_t(int32_t file, const void *buffer, uint32_t count)> writeOverride;
    // When set, PlatFileAccess answers from this instead of the file system
    // (0: something exists), e.g. to make every name of a search taken.
    std::function<int32_t(const char *path, int32_t mode)> accessOverride;
    // When set, PlatFileOpen answers from this (a handle, or -1) instead of
    // opening the file, e.g. to make a file that exists refuse to open.
    std::function<int32_t(const char *path, uint32_t mode)> openOverride;
    // When set, PlatFileCreateNew answers from this (a handle, or -1) instead
    // of creating the file, e.g. for a directory the test cannot write.
    std::function<int32_t(const char *path)> createNewOverride;
    // No call log, and heap blocks neither filled nor tracked
    // (liveHeapBlocks does not count them; PlatHeapFree releases any block),
    // for long runs that need neither. Calls that copy a record into their
    // entry (InvalidateRect, CreatePalette) copy nothing. Set once, before the
    // allocations it should cover; Reset() clears it.
    bool quiet = false;
    // Modules LoadLibrary can find: path -> export name -> address.
    std::map<std::string, std::map<std::string, void *>> modules;
};

Script &script();
void Reset(); // clears the log, restores the script's defaults, closes nothing

const std::vector<Call> &calls();
std::vector<std::string> callNames(); // names only, in order
// The calls whose name is one of the given names, in order.
std::vector<Call> callsNamed(std::initializer_list<const char *> names);
void ClearCalls();

// Handles the fake gives out, so tests can compare arguments with them.
PlatHandle windowHandle(); // the window PlatCreateWindowEx returns
PlatHandle screenDc();     // GetDC(null)
PlatHandle windowDc();     // GetDC(window)
PlatHandle paintDc();      // BeginPaint's device context
PlatHandle stockBrush();   // GetStockObject(WHITE_BRUSH)
// The fake tracks, per device context, the selected brush and palette:
// SelectObject and SelectPalette return what was selected before, which
// starts as these defaults.
PlatHandle defaultBrush();
PlatHandle defaultPalette();
// What is selected into a device context now (the defaults above if nothing
// was selected since Reset()), e.g. to check that a painter restored the DC.
PlatHandle selectedBrush(PlatHandle dc);
PlatHandle selectedPalette(PlatHandle dc);
// Handles made by CreateSolidBrush / CreatePalette / LoadLibrary are
// distinct non-null values, logged as the call's result.

// Live bookkeeping, for leak checks in tests.
int32_t liveHeapBlocks();
int32_t liveGlobalBlocks();
// A live movable block's lock count, -1 for a handle that is not live.
int32_t globalLockCount(PlatHandle block);

} // namespace fake

#endif // GANTRY_PLATFORM_HOST_FAKE_H
