// fake.cpp: the logging platform of the unit tests and fuzzers (see
// host_fake.h); the tools ship on posix.cpp instead.
//
// Files are real POSIX files, through the same calls as posix.cpp
// (posix_files.h) with the script's overrides in front. Movable blocks and
// the heap are real allocations with the bookkeeping Win32 keeps (handle
// distinct from the data address, lock count, handle from address), plus
// fault injection from the script. Everything else answers from
// fake::script() and touches nothing. Every call, files and memory included,
// appends one entry to the call log, unless the script is quiet.
//
// What the call log holds: args hold the integer and handle arguments in call
// order; pointers to the caller's buffers (read and write buffers, output
// rectangles, paint records) are not logged, while the addresses that act
// as objects (GlobalHandle's and HeapFree's memory, CreateWindowEx's
// parameter) are. Records passed in are copied into bytes (the LOGPALETTE,
// InvalidateRect's rectangle).
//
// The fake dispatches no messages: CreateWindowEx, ShowWindow, UpdateWindow,
// InvalidateRect and PostMessage only log; tests call the window procedure
// themselves.
//
// Not thread-safe: one test at a time drives the fake.
#include "platform/host_fake.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/constants.h"
#include "platform/format_number.h"
#include "platform/posix_files.h"

namespace {

// ---- State -----------------------------------------------------------------

// A movable block: the handle is the address of this record, the data lives
// in a separate allocation so that the two addresses always differ.
struct GlobalBlock {
    uint32_t size;
    int32_t lockCount;
    uint8_t *data;
};

struct DcSelection {
    PlatHandle brush;
    PlatHandle palette;
};

// First value handed out for created objects (brushes, palettes, modules,
// icons, cursors); the fixed handles below stay under it. Step 16 keeps the
// values aligned like real handles.
constexpr uintptr_t kFirstCreatedHandle = 0x100000;
constexpr uintptr_t kHandleStep = 16;

struct State {
    std::vector<fake::Call> calls;
    fake::Script script;
    uintptr_t nextHandle = kFirstCreatedHandle;
    std::map<PlatHandle, DcSelection> selections;
    std::map<PlatHandle, std::string> loadedModules; // handle -> path
    std::set<GlobalBlock *> globalBlocks;
    std::map<const void *, GlobalBlock *> globalByData;
    std::set<void *> heapBlocks;
};

// Built on first use and never destroyed, so that tests' global objects may
// use the platform in any order.
State &S() {
    static State *state = new State;
    return *state;
}

// The fixed handles of fake::windowHandle() and friends; never dereferenced.
PlatHandle FixedHandle(uintptr_t value) { return reinterpret_cast<PlatHandle>(value); }
constexpr uintptr_t kWindow = 0x1000;
constexpr uintptr_t kScreenDc = 0x2000;
constexpr uintptr_t kWindowDc = 0x2010;
constexpr uintptr_t kPaintDc = 0x2020;
constexpr uintptr_t kStockBrush = 0x3000;
constexpr uintptr_t kDefaultBrush = 0x3010;
constexpr uintptr_t kDefaultPalette = 0x3020;
// Stock objects other than WHITE_BRUSH: kOtherStock + index * kHandleStep.
constexpr uintptr_t kOtherStock = 0x4000;
static_assert(kOtherStock + 64 * kHandleStep < kFirstCreatedHandle,
              "stock handles stay below the created ones");

PlatHandle NewHandle() {
    PlatHandle handle = reinterpret_cast<PlatHandle>(S().nextHandle);
    S().nextHandle += kHandleStep;
    return handle;
}

// ---- The call log ----------------------------------------------------------

// Quiet, nothing is logged; the calls made often then skip building the
// entry's arguments too.
bool Quiet() { return S().script.quiet; }

intptr_t H(const void *handle) { return reinterpret_cast<intptr_t>(handle); }

std::string Str(const char *text) { return text ? std::string(text) : std::string(); }

// Appends an entry and returns its index (SIZE_MAX, and no entry, when
// quiet), so that a call whose result depends on other calls (a read
// override) can fill in the result afterwards, through Entry.
size_t LogCall(const char *name, std::vector<intptr_t> args, std::string text = std::string(),
               intptr_t result = 0) {
    if (Quiet()) return SIZE_MAX;
    fake::Call call;
    call.name = name;
    call.args = std::move(args);
    call.text = std::move(text);
    call.result = result;
    S().calls.push_back(std::move(call));
    return S().calls.size() - 1;
}

// The entry LogCall returned, or null when there is none: quiet, LogCall
// makes no entry, and an override may have cleared the log in the meantime.
fake::Call *Entry(size_t index) { return index < S().calls.size() ? &S().calls[index] : nullptr; }

void SetResult(size_t index, intptr_t result) {
    if (fake::Call *call = Entry(index)) call->result = result;
}

std::string Join(const char *a, const char *b) { return Str(a) + "|" + Str(b); }

// A class name or window class may be an atom (a value below 0x10000, as
// MAKEINTATOM makes) rather than a string.
std::string NameOrAtom(const char *name) {
    uintptr_t value = reinterpret_cast<uintptr_t>(name);
    if (value != 0 && value < 0x10000) return "#" + std::to_string(value);
    return Str(name);
}

// ---- Memory ----------------------------------------------------------------

// Fill for memory that was not asked to be zeroed, so that nothing comes to
// rely on fresh memory being zero (the value MSVC's debug heap uses).
constexpr uint8_t kUninitialisedFill = 0xCD;

// The largest block the host hands out. The target is a 32-bit process that
// cannot get a contiguous block near 2 GB anyway; the bound keeps a size taken
// from bad data from exhausting the host (and the sanitizer's allocator from
// aborting) instead of failing the allocation as the target would.
constexpr uint32_t kMaxBlock = 1u << 30;

// One injected failure when the countdown reaches 0; the countdown then
// returns to -1 (never fail).
bool InjectedFailure(int32_t &countdown) {
    if (countdown < 0) return false;
    if (countdown == 0) {
        countdown = -1;
        return true;
    }
    --countdown;
    return false;
}

GlobalBlock *FindBlock(PlatHandle handle) {
    GlobalBlock *block = static_cast<GlobalBlock *>(handle);
    return S().globalBlocks.count(block) ? block : nullptr;
}

// Copies at most size-1 characters and a terminating zero; returns the
// characters copied.
uint32_t BoundedCopy(char *buffer, uint32_t size, const std::string &text) {
    if (buffer == nullptr || size == 0) return 0;
    size_t count = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<uint32_t>(count);
}

} // namespace

// ---- Kernel: start-up ------------------------------------------------------

void PlatStartup(uint32_t argument) { LogCall("Startup", {static_cast<intptr_t>(argument)}); }

// The host has no library search to narrow; the call is logged.
void PlatRestrictLibrarySearch() { LogCall("RestrictLibrarySearch", {}); }

// The host has no stub entry point; these serve a test that drives one.
PlatHandle PlatGetModuleHandle() {
    static char module;
    LogCall("GetModuleHandle", {});
    return &module;
}

char *PlatGetCommandLine() {
    static char line[] = "setup.exe";
    LogCall("GetCommandLine", {});
    return line;
}

void PlatExitProcess(uint32_t status) {
    LogCall("ExitProcess", {static_cast<intptr_t>(status)});
    std::exit(static_cast<int>(status));
}

// ---- Kernel: files ---------------------------------------------------------

int32_t PlatFileOpen(const char *path, uint32_t mode) {
    int32_t file;
    if (S().script.openOverride) {
        auto hook = S().script.openOverride; // a copy: the override may reset the script
        file = hook(path, mode);
        if (file < 0) file = -1;
    } else {
        file = posix::FileOpen(path, mode);
    }
    LogCall("FileOpen", {static_cast<intptr_t>(mode)}, Str(path), file);
    return file;
}

// The host has no wide path: the script's FileOpen answers, logged as such.
int32_t PlatFileOpenOwn(PlatHandle, const char *ansiPath) {
    return ansiPath != nullptr ? PlatFileOpen(ansiPath, OF_READ) : -1;
}

int32_t PlatFileCreate(const char *path, uint32_t attribute) {
    int32_t file = posix::FileCreate(path);
    LogCall("FileCreate", {static_cast<intptr_t>(attribute)}, Str(path), file);
    return file;
}

int32_t PlatFileCreateNew(const char *path) {
    int32_t file = -1;
    if (S().script.createNewOverride) {
        auto hook = S().script.createNewOverride; // a copy: the override may reset the script
        file = hook(path);
    } else if (path != nullptr) {
        file = posix::FileCreateNew(path);
    }
    if (file < 0) file = -1;
    LogCall("FileCreateNew", {}, Str(path), file);
    return file;
}

int32_t PlatFileRead(int32_t file, void *buffer, uint32_t count) {
    size_t entry = Quiet() ? SIZE_MAX : LogCall("FileRead", {file, static_cast<intptr_t>(count)});
    int32_t result;
    if (S().script.readOverride) {
        // The override may read less than asked but never more than count.
        std::function<int32_t(uint32_t)> real = [file, buffer, count](uint32_t n) {
            return posix::FileRead(file, buffer, n < count ? n : count);
        };
        auto hook = S().script.readOverride; // a copy: the override may reset the script
        result = hook(file, buffer, count, real);
    } else {
        result = posix::FileRead(file, buffer, count);
    }
    SetResult(entry, result);
    return result;
}

int32_t PlatFileWrite(int32_t file, const void *buffer, uint32_t count) {
    size_t entry = Quiet() ? SIZE_MAX : LogCall("FileWrite", {file, static_cast<intptr_t>(count)});
    int32_t result;
    if (S().script.writeOverride) {
        auto hook = S().script.writeOverride;
        result = hook(file, buffer, count);
    } else {
        result = posix::FileWrite(file, buffer, count);
    }
    SetResult(entry, result);
    return result;
}

int32_t PlatFileSeek(int32_t file, int32_t offset, uint32_t origin) {
    int32_t result = posix::FileSeek(file, offset, origin);
    if (!Quiet()) LogCall("FileSeek", {file, offset, static_cast<intptr_t>(origin)}, std::string(), result);
    return result;
}

void PlatFileClose(int32_t file) {
    posix::FileClose(file);
    LogCall("FileClose", {file});
}

int32_t PlatFileRemove(const char *path) {
    int32_t result = posix::FileRemove(path);
    LogCall("FileRemove", {}, Str(path), result);
    return result;
}

int32_t PlatFileAccess(const char *path, int32_t mode) {
    int32_t result;
    if (S().script.accessOverride) {
        auto hook = S().script.accessOverride; // a copy: the override may reset the script
        result = hook(path, mode);
    } else {
        result = posix::FileAccess(path, mode);
    }
    LogCall("FileAccess", {mode}, Str(path), result);
    return result;
}

// ---- Kernel: memory --------------------------------------------------------

PlatHandle PlatGlobalAlloc(uint32_t flags, uint32_t size) {
    GlobalBlock *block = nullptr;
    if (!InjectedFailure(S().script.globalFailAfter) && size <= kMaxBlock &&
        size <= S().script.globalBlockLimit) {
        // A zero-size block still gets its own data address.
        uint8_t *data = static_cast<uint8_t *>(std::malloc(size ? size : 1));
        if (data != nullptr) {
            std::memset(data, (flags & GMEM_ZEROINIT) ? 0 : kUninitialisedFill, size);
            block = new GlobalBlock{size, 0, data};
            S().globalBlocks.insert(block);
            S().globalByData[data] = block;
        }
    }
    LogCall("GlobalAlloc", {static_cast<intptr_t>(flags), static_cast<intptr_t>(size)}, std::string(),
            H(block));
    return block;
}

void *PlatGlobalLock(PlatHandle handle) {
    GlobalBlock *block = FindBlock(handle);
    void *data = nullptr;
    if (block != nullptr) {
        ++block->lockCount;
        data = block->data;
    }
    LogCall("GlobalLock", {H(handle)}, std::string(), H(data));
    return data;
}

void PlatGlobalUnlock(PlatHandle handle) {
    GlobalBlock *block = FindBlock(handle);
    if (block != nullptr && block->lockCount > 0) --block->lockCount;
    LogCall("GlobalUnlock", {H(handle)});
}

void PlatGlobalFree(PlatHandle handle) {
    GlobalBlock *block = FindBlock(handle);
    if (block != nullptr) {
        S().globalByData.erase(block->data);
        S().globalBlocks.erase(block);
        std::free(block->data);
        delete block;
    }
    LogCall("GlobalFree", {H(handle)});
}

PlatHandle PlatGlobalHandle(const void *address) {
    auto found = S().globalByData.find(address);
    PlatHandle handle = found == S().globalByData.end() ? nullptr : found->second;
    LogCall("GlobalHandle", {H(address)}, std::string(), H(handle));
    return handle;
}

void *PlatHeapAlloc(uint32_t size) {
    void *memory = nullptr;
    if (!InjectedFailure(S().script.heapFailAfter) && size <= kMaxBlock) {
        memory = std::malloc(size ? size : 1);
        if (memory != nullptr) {
            if (!S().script.quiet) {
                std::memset(memory, kUninitialisedFill, size);
                S().heapBlocks.insert(memory);
            }
        }
    }
    if (!Quiet()) LogCall("HeapAlloc", {static_cast<intptr_t>(size)}, std::string(), H(memory));
    return memory;
}

void PlatHeapFree(void *memory) {
    // Only blocks this heap handed out are released; anything else is left
    // alone, as HeapFree refuses it. Quiet, blocks are not tracked: every
    // non-null block is released.
    if (Quiet()) {
        std::free(memory);
        return;
    }
    if (memory != nullptr && S().heapBlocks.erase(memory)) std::free(memory);
    LogCall("HeapFree", {H(memory)});
}

// ---- Kernel: modules and system -------------------------------------------

uint32_t PlatGetModuleFileName(PlatHandle module, char *buffer, uint32_t size) {
    uint32_t copied = BoundedCopy(buffer, size, S().script.moduleFileName);
    LogCall("GetModuleFileName", {H(module), static_cast<intptr_t>(size)}, std::string(), copied);
    return copied;
}

PlatHandle PlatLoadLibrary(const char *path) {
    PlatHandle module = nullptr;
    if (path != nullptr && S().script.modules.count(path)) {
        module = NewHandle();
        S().loadedModules[module] = path;
    }
    LogCall("LoadLibrary", {}, Str(path), H(module));
    return module;
}

void *PlatGetProcAddress(PlatHandle module, const char *name) {
    void *address = nullptr;
    auto loaded = S().loadedModules.find(module);
    // An export asked for by ordinal (a value below 0x10000) is never found.
    bool byName = reinterpret_cast<uintptr_t>(name) >= 0x10000;
    if (loaded != S().loadedModules.end() && byName) {
        auto found = S().script.modules.find(loaded->second);
        if (found != S().script.modules.end()) {
            auto symbol = found->second.find(name);
            if (symbol != found->second.end()) address = symbol->second;
        }
    }
    LogCall("GetProcAddress", {H(module)}, NameOrAtom(name), H(address));
    return address;
}

void PlatFreeLibrary(PlatHandle module) {
    S().loadedModules.erase(module);
    LogCall("FreeLibrary", {H(module)});
}

namespace {

// As GetWindowsDirectory and GetTempPath: the length without the zero when
// it fits, else the size needed (zero included) and the buffer untouched; an
// empty answer is a query that failed (0).
uint32_t DirectoryAnswer(const std::string &directory, char *buffer, uint32_t size) {
    if (directory.empty()) return 0;
    if (buffer != nullptr && directory.size() < size) return BoundedCopy(buffer, size, directory);
    return static_cast<uint32_t>(directory.size() + 1);
}

} // namespace

uint32_t PlatGetWindowsDirectory(char *buffer, uint32_t size) {
    const uint32_t result = DirectoryAnswer(S().script.windowsDirectory, buffer, size);
    LogCall("GetWindowsDirectory", {static_cast<intptr_t>(size)}, std::string(), result);
    return result;
}

uint32_t PlatGetTempPath(char *buffer, uint32_t size) {
    const uint32_t result = DirectoryAnswer(S().script.tempPath, buffer, size);
    LogCall("GetTempPath", {static_cast<intptr_t>(size)}, std::string(), result);
    return result;
}

uint32_t PlatGetVersionPlatformId() {
    uint32_t id = S().script.platformId;
    LogCall("GetVersionPlatformId", {}, std::string(), id);
    return id;
}

uint32_t PlatWinExec(const char *commandLine, uint32_t showCommand) {
    constexpr uint32_t kStarted = 33; // any value above 31 means success
    LogCall("WinExec", {static_cast<intptr_t>(showCommand)}, Str(commandLine), kStarted);
    return kStarted;
}

int32_t PlatExitWindowsEx(uint32_t flags, uint32_t reserved) {
    LogCall("ExitWindowsEx", {static_cast<intptr_t>(flags), static_cast<intptr_t>(reserved)}, std::string(),
            1);
    return 1;
}

int32_t PlatFormatNumber(char *destination, const char *pattern, uint32_t value) {
    int32_t written = posix::FormatNumber(destination, pattern, value);
    LogCall("FormatNumber", {static_cast<intptr_t>(value)}, Str(pattern), written);
    return written;
}

void PlatOutputDebugString(const char *text) { LogCall("OutputDebugString", {}, Str(text)); }

// ---- User: windows and messages -------------------------------------------

int32_t PlatMessageBox(PlatHandle owner, const char *text, const char *caption, uint32_t type) {
    constexpr int32_t kIdOk = 1;
    LogCall("MessageBox", {H(owner), static_cast<intptr_t>(type)}, Join(text, caption), kIdOk);
    return kIdOk;
}

uint32_t PlatRegisterClass(const PlatWindowClass *windowClass) {
    if (windowClass == nullptr) {
        LogCall("RegisterClass", {}, std::string(), 0);
        return 0;
    }
    uint32_t atom = S().script.classAtom;
    LogCall("RegisterClass",
            {static_cast<intptr_t>(windowClass->style), reinterpret_cast<intptr_t>(windowClass->windowProc),
             windowClass->classExtra, windowClass->windowExtra, H(windowClass->instance),
             H(windowClass->icon), H(windowClass->cursor), H(windowClass->background)},
            NameOrAtom(windowClass->menuName) + "|" + NameOrAtom(windowClass->className), atom);
    return atom;
}

PlatHandle PlatLoadIcon(PlatHandle instance, uint32_t resourceId) {
    PlatHandle icon = NewHandle();
    LogCall("LoadIcon", {H(instance), static_cast<intptr_t>(resourceId)}, std::string(), H(icon));
    return icon;
}

PlatHandle PlatLoadCursor(PlatHandle instance, uint32_t cursorId) {
    PlatHandle cursor = NewHandle();
    LogCall("LoadCursor", {H(instance), static_cast<intptr_t>(cursorId)}, std::string(), H(cursor));
    return cursor;
}

PlatHandle PlatGetStockObject(int32_t index) {
    PlatHandle object = nullptr;
    if (index == static_cast<int32_t>(WHITE_BRUSH))
        object = FixedHandle(kStockBrush);
    else if (index > 0 && index < 64)
        object = FixedHandle(kOtherStock + static_cast<uintptr_t>(index) * kHandleStep);
    LogCall("GetStockObject", {index}, std::string(), H(object));
    return object;
}

PlatHandle PlatCreateWindowEx(uint32_t exStyle, const char *className, const char *title, uint32_t style,
                              int32_t x, int32_t y, int32_t width, int32_t height, PlatHandle parent,
                              PlatHandle menu, PlatHandle instance, void *parameter) {
    PlatHandle window = S().script.createWindowFails ? nullptr : FixedHandle(kWindow);
    LogCall("CreateWindowEx",
            {static_cast<intptr_t>(exStyle), static_cast<intptr_t>(style), x, y, width, height, H(parent),
             H(menu), H(instance), H(parameter)},
            NameOrAtom(className) + "|" + Str(title), H(window));
    return window;
}

int32_t PlatSetWindowPos(PlatHandle window, PlatHandle insertAfter, int32_t x, int32_t y, int32_t width,
                         int32_t height, uint32_t flags) {
    LogCall("SetWindowPos", {H(window), H(insertAfter), x, y, width, height, static_cast<intptr_t>(flags)},
            std::string(), 1);
    return 1;
}

int32_t PlatShowWindow(PlatHandle window, int32_t command) {
    LogCall("ShowWindow", {H(window), command}, std::string(), 0); // 0: was hidden
    return 0;
}

int32_t PlatUpdateWindow(PlatHandle window) {
    LogCall("UpdateWindow", {H(window)}, std::string(), 1);
    return 1;
}

int32_t PlatGetClientRect(PlatHandle window, PlatRect *rect) {
    int32_t result = 0;
    if (rect != nullptr) {
        *rect = PlatRect{0, 0, S().script.clientWidth, S().script.clientHeight};
        result = 1;
    }
    LogCall("GetClientRect", {H(window)}, std::string(), result);
    return result;
}

int32_t PlatInvalidateRect(PlatHandle window, const PlatRect *rect, int32_t erase) {
    fake::Call *entry = Entry(LogCall("InvalidateRect", {H(window), erase}, std::string(), 1));
    if (entry != nullptr && rect != nullptr) {
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(rect);
        entry->bytes.assign(bytes, bytes + sizeof(PlatRect));
    }
    return 1;
}

intptr_t PlatDefWindowProc(PlatHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    intptr_t result = S().script.defWindowProcResult;
    LogCall("DefWindowProc",
            {H(window), static_cast<intptr_t>(message), static_cast<intptr_t>(wParam), lParam}, std::string(),
            result);
    return result;
}

void PlatPostQuitMessage(int32_t exitCode) { LogCall("PostQuitMessage", {exitCode}); }

int32_t PlatPostMessage(PlatHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    LogCall("PostMessage", {H(window), static_cast<intptr_t>(message), static_cast<intptr_t>(wParam), lParam},
            std::string(), 1);
    return 1;
}

// ---- Graphics ---------------------------------------------------------------

namespace {

DcSelection &SelectionOf(PlatHandle dc) {
    auto found = S().selections.find(dc);
    if (found == S().selections.end())
        found =
            S().selections.emplace(dc, DcSelection{FixedHandle(kDefaultBrush), FixedHandle(kDefaultPalette)})
                .first;
    return found->second;
}

} // namespace

PlatHandle PlatGetDC(PlatHandle window) {
    PlatHandle dc = window == nullptr ? FixedHandle(kScreenDc) : FixedHandle(kWindowDc);
    LogCall("GetDC", {H(window)}, std::string(), H(dc));
    return dc;
}

int32_t PlatReleaseDC(PlatHandle window, PlatHandle dc) {
    LogCall("ReleaseDC", {H(window), H(dc)}, std::string(), 1);
    return 1;
}

int32_t PlatGetDeviceCaps(PlatHandle dc, int32_t index) {
    const fake::Script &script = S().script;
    int32_t value = 0;
    switch (static_cast<uint32_t>(index)) {
    case HORZRES: value = script.screenWidth; break;
    case VERTRES: value = script.screenHeight; break;
    case BITSPIXEL: value = script.bitsPerPixel; break;
    case PLANES: value = script.planes; break;
    default: break;
    }
    LogCall("GetDeviceCaps", {H(dc), index}, std::string(), value);
    return value;
}

PlatHandle PlatBeginPaint(PlatHandle window, PlatPaint *paint) {
    PlatHandle dc = nullptr;
    if (paint != nullptr) {
        dc = FixedHandle(kPaintDc);
        paint->dc = dc;
        std::memset(paint->opaque, 0, sizeof paint->opaque);
    }
    LogCall("BeginPaint", {H(window)}, std::string(), H(dc));
    return dc;
}

void PlatEndPaint(PlatHandle window, const PlatPaint *paint) {
    LogCall("EndPaint", {H(window), H(paint ? paint->dc : nullptr)});
}

PlatHandle PlatCreateSolidBrush(uint32_t colour) {
    PlatHandle brush = NewHandle();
    LogCall("CreateSolidBrush", {static_cast<intptr_t>(colour)}, std::string(), H(brush));
    return brush;
}

PlatHandle PlatSelectObject(PlatHandle dc, PlatHandle object) {
    // Every object the launcher selects is a brush.
    PlatHandle previous = nullptr;
    if (dc != nullptr && object != nullptr) {
        DcSelection &selection = SelectionOf(dc);
        previous = selection.brush;
        selection.brush = object;
    }
    LogCall("SelectObject", {H(dc), H(object)}, std::string(), H(previous));
    return previous;
}

int32_t PlatPatBlt(PlatHandle dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop) {
    LogCall("PatBlt", {H(dc), x, y, width, height, static_cast<intptr_t>(rop)}, std::string(), 1);
    return 1;
}

int32_t PlatDeleteObject(PlatHandle object) {
    int32_t result = object != nullptr ? 1 : 0;
    LogCall("DeleteObject", {H(object)}, std::string(), result);
    return result;
}

PlatHandle PlatCreatePalette(const void *logPalette) {
    // LOGPALETTE: uint16 palVersion, uint16 palNumEntries, then 4-byte
    // PALETTEENTRY records.
    constexpr size_t kHeaderBytes = 4;
    constexpr size_t kEntryBytes = 4;
    constexpr size_t kCountOffset = 2;
    PlatHandle palette = nullptr;
    std::vector<uint8_t> bytes;
    if (logPalette != nullptr) {
        const uint8_t *record = static_cast<const uint8_t *>(logPalette);
        uint16_t entries;
        std::memcpy(&entries, record + kCountOffset, sizeof entries);
        bytes.assign(record, record + kHeaderBytes + kEntryBytes * entries);
        if (!S().script.createPaletteFails) palette = NewHandle();
    }
    if (fake::Call *entry = Entry(LogCall("CreatePalette", {}, std::string(), H(palette))))
        entry->bytes = std::move(bytes);
    return palette;
}

PlatHandle PlatSelectPalette(PlatHandle dc, PlatHandle palette, int32_t forceBackground) {
    PlatHandle previous = nullptr;
    if (dc != nullptr && palette != nullptr) {
        DcSelection &selection = SelectionOf(dc);
        previous = selection.palette;
        selection.palette = palette;
    }
    LogCall("SelectPalette", {H(dc), H(palette), forceBackground}, std::string(), H(previous));
    return previous;
}

uint32_t PlatRealizePalette(PlatHandle dc) {
    uint32_t result = S().script.realizeResult;
    LogCall("RealizePalette", {H(dc)}, std::string(), result);
    return result;
}

// ---- The fake's own interface ----------------------------------------------

namespace fake {

Script &script() { return S().script; }

void Reset() {
    State &state = S();
    state.calls.clear();
    state.script = Script{};
    state.nextHandle = kFirstCreatedHandle;
    state.selections.clear();
    state.loadedModules.clear();
}

const std::vector<Call> &calls() { return S().calls; }

std::vector<std::string> callNames() {
    std::vector<std::string> names;
    for (const Call &call : S().calls) names.push_back(call.name);
    return names;
}

std::vector<Call> callsNamed(std::initializer_list<const char *> names) {
    std::vector<Call> found;
    for (const Call &call : S().calls)
        for (const char *name : names)
            if (call.name == name) {
                found.push_back(call);
                break;
            }
    return found;
}

void ClearCalls() { S().calls.clear(); }

PlatHandle windowHandle() { return FixedHandle(kWindow); }
PlatHandle screenDc() { return FixedHandle(kScreenDc); }
PlatHandle windowDc() { return FixedHandle(kWindowDc); }
PlatHandle paintDc() { return FixedHandle(kPaintDc); }
PlatHandle stockBrush() { return FixedHandle(kStockBrush); }
PlatHandle defaultBrush() { return FixedHandle(kDefaultBrush); }
PlatHandle defaultPalette() { return FixedHandle(kDefaultPalette); }

PlatHandle selectedBrush(PlatHandle dc) { return SelectionOf(dc).brush; }
PlatHandle selectedPalette(PlatHandle dc) { return SelectionOf(dc).palette; }

int32_t liveHeapBlocks() { return static_cast<int32_t>(S().heapBlocks.size()); }
int32_t liveGlobalBlocks() { return static_cast<int32_t>(S().globalBlocks.size()); }

int32_t globalLockCount(PlatHandle block) {
    GlobalBlock *found = FindBlock(block);
    return found ? found->lockCount : -1;
}

} // namespace fake
