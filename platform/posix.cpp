// posix.cpp: the platform layer the host tools ship on (gantry-pack,
// gantry-bench): the real POSIX calls and nothing more. It keeps no log and
// no bookkeeping that grows with the work done, so a tool's memory is what
// the engine itself asks for, whatever the size of the entries it decodes.
// The unit tests and fuzzers link the logging fake (fake.cpp) instead.
//
// Files are POSIX descriptors (posix_files.h). The heap is malloc; a movable
// block is one allocation, a small header then the data, so that the handle
// differs from the data address as on Win32 and GlobalHandle maps an address
// back without a table. The host has no window system, no Windows modules
// and no session to end: those calls fail as their Win32 counterparts do
// when they cannot be served (a null handle, 0), and touch nothing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/constants.h"
#include "platform/format_number.h"
#include "platform/platform.h"
#include "platform/posix_files.h"

namespace {

// The largest block the host hands out. The target is a 32-bit process that
// cannot get a contiguous block near 2 GB anyway; the bound keeps a size taken
// from bad data from exhausting the host instead of failing the allocation as
// the target would.
constexpr uint32_t kMaxBlock = 1u << 30;

// A movable block's header; the data follows it, aligned as malloc aligns.
struct alignas(std::max_align_t) GlobalHeader {
    uint32_t size;
};
static_assert(sizeof(GlobalHeader) % alignof(std::max_align_t) == 0,
              "the data after the header keeps malloc's alignment");

GlobalHeader *HeaderOf(PlatHandle block) { return static_cast<GlobalHeader *>(block); }

} // namespace

// ---- Kernel: the process ----------------------------------------------------

void PlatStartup(uint32_t) {}

// The host programs have their own entry points; these serve code that asks.
PlatHandle PlatGetModuleHandle() {
    static char module;
    return &module;
}

char *PlatGetCommandLine() {
    static char line[] = "";
    return line;
}

void PlatExitProcess(uint32_t status) { std::exit(static_cast<int>(status)); }

// ---- Kernel: files ---------------------------------------------------------

int32_t PlatFileOpen(const char *path, uint32_t mode) { return posix::FileOpen(path, mode); }

int32_t PlatFileOpenOwn(PlatHandle, const char *ansiPath) {
    return ansiPath != nullptr ? PlatFileOpen(ansiPath, OF_READ) : -1;
}
int32_t PlatFileCreate(const char *path, uint32_t) { return posix::FileCreate(path); }
int32_t PlatFileCreateNew(const char *path) { return posix::FileCreateNew(path); }
int32_t PlatFileRead(int32_t file, void *buffer, uint32_t count) {
    return posix::FileRead(file, buffer, count);
}
int32_t PlatFileWrite(int32_t file, const void *buffer, uint32_t count) {
    return posix::FileWrite(file, buffer, count);
}
int32_t PlatFileSeek(int32_t file, int32_t offset, uint32_t origin) {
    return posix::FileSeek(file, offset, origin);
}
void PlatFileClose(int32_t file) { posix::FileClose(file); }
int32_t PlatFileRemove(const char *path) { return posix::FileRemove(path); }
int32_t PlatFileAccess(const char *path, int32_t mode) { return posix::FileAccess(path, mode); }

// ---- Kernel: memory --------------------------------------------------------

PlatHandle PlatGlobalAlloc(uint32_t flags, uint32_t size) {
    if (size > kMaxBlock) return nullptr;
    size_t bytes = sizeof(GlobalHeader) + size;
    void *memory = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
    if (memory == nullptr) return nullptr;
    GlobalHeader *header = static_cast<GlobalHeader *>(memory);
    header->size = size;
    return header;
}

void *PlatGlobalLock(PlatHandle block) { return block == nullptr ? nullptr : HeaderOf(block) + 1; }

void PlatGlobalUnlock(PlatHandle) {}

void PlatGlobalFree(PlatHandle block) { std::free(block); }

// Only for an address PlatGlobalLock returned: the header sits just before
// it. (Win32 also answers null for other memory; the launcher never asks.)
PlatHandle PlatGlobalHandle(const void *address) {
    if (address == nullptr) return nullptr;
    return const_cast<GlobalHeader *>(static_cast<const GlobalHeader *>(address) - 1);
}

void *PlatHeapAlloc(uint32_t size) {
    if (size > kMaxBlock) return nullptr;
    return std::malloc(size ? size : 1); // a zero-size block is still a distinct block
}

void PlatHeapFree(void *memory) { std::free(memory); }

// ---- Kernel: modules and system -------------------------------------------

uint32_t PlatGetModuleFileName(PlatHandle, char *buffer, uint32_t size) {
    // As GetModuleFileName: the path, cut to size-1 characters and a zero;
    // the characters copied.
    if (buffer == nullptr || size == 0) return 0;
    ssize_t length = ::readlink("/proc/self/exe", buffer, size - 1);
    if (length < 0) length = 0;
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}

void PlatRestrictLibrarySearch() {} // the host loads no library by name
PlatHandle PlatLoadLibrary(const char *) { return nullptr; }
void *PlatGetProcAddress(PlatHandle, const char *) { return nullptr; }
void PlatFreeLibrary(PlatHandle) {}
uint32_t PlatGetWindowsDirectory(char *, uint32_t) { return 0; }
uint32_t PlatGetTempPath(char *, uint32_t) { return 0; }
uint32_t PlatGetVersionPlatformId() { return VER_PLATFORM_WIN32_NT; }
uint32_t PlatWinExec(const char *, uint32_t) { return 0; } // 0: out of resources
int32_t PlatExitWindowsEx(uint32_t, uint32_t) { return 0; }
void PlatOutputDebugString(const char *) {} // no debugger channel on the host

int32_t PlatFormatNumber(char *destination, const char *pattern, uint32_t value) {
    return posix::FormatNumber(destination, pattern, value);
}

// ---- User: windows and messages -------------------------------------------

int32_t PlatMessageBox(PlatHandle, const char *, const char *, uint32_t) { return 0; }
uint32_t PlatRegisterClass(const PlatWindowClass *) { return 0; }
PlatHandle PlatLoadIcon(PlatHandle, uint32_t) { return nullptr; }
PlatHandle PlatLoadCursor(PlatHandle, uint32_t) { return nullptr; }
PlatHandle PlatGetStockObject(int32_t) { return nullptr; }
PlatHandle PlatCreateWindowEx(uint32_t, const char *, const char *, uint32_t, int32_t, int32_t, int32_t,
                              int32_t, PlatHandle, PlatHandle, PlatHandle, void *) {
    return nullptr;
}
int32_t PlatSetWindowPos(PlatHandle, PlatHandle, int32_t, int32_t, int32_t, int32_t, uint32_t) { return 0; }
int32_t PlatShowWindow(PlatHandle, int32_t) { return 0; }
int32_t PlatUpdateWindow(PlatHandle) { return 0; }
int32_t PlatGetClientRect(PlatHandle, PlatRect *) { return 0; }
int32_t PlatInvalidateRect(PlatHandle, const PlatRect *, int32_t) { return 0; }
intptr_t PlatDefWindowProc(PlatHandle, uint32_t, uintptr_t, intptr_t) { return 0; }
void PlatPostQuitMessage(int32_t) {}
int32_t PlatPostMessage(PlatHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

// ---- Graphics ---------------------------------------------------------------

PlatHandle PlatGetDC(PlatHandle) { return nullptr; }
int32_t PlatReleaseDC(PlatHandle, PlatHandle) { return 0; }
int32_t PlatGetDeviceCaps(PlatHandle, int32_t) { return 0; }
PlatHandle PlatBeginPaint(PlatHandle, PlatPaint *) { return nullptr; }
void PlatEndPaint(PlatHandle, const PlatPaint *) {}
PlatHandle PlatCreateSolidBrush(uint32_t) { return nullptr; }
PlatHandle PlatSelectObject(PlatHandle, PlatHandle) { return nullptr; }
int32_t PlatPatBlt(PlatHandle, int32_t, int32_t, int32_t, int32_t, uint32_t) { return 0; }
int32_t PlatDeleteObject(PlatHandle) { return 0; }
PlatHandle PlatCreatePalette(const void *) { return nullptr; }
PlatHandle PlatSelectPalette(PlatHandle, PlatHandle, int32_t) { return nullptr; }
uint32_t PlatRealizePalette(PlatHandle) { return 0; }
