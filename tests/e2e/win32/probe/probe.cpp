// probe.cpp: the probe installer library of the end-to-end suite.
//
// A stand-in for a real installer library, built against sdk/gantry.h alone.
// It records what the launcher hands it and then does what a script tells it,
// so that the host tests can drive and observe the hand-off from the library's
// side:
//
//   GANTRY_PROBE_LOG     Windows path of the log file (appended to)
//   GANTRY_PROBE_SCRIPT  Windows path of the script (optional; one command a line)
//
// Log format, one line each, written with a single WriteFile so that nothing
// waits in a buffer of the process when it ends abruptly:
//   key=value            facts recorded at MainEntry (ctx.<field> read at the
//                        record's byte offsets, commandLine, restartFlag, ...)
//   event NAME k=v ...   something that happened (attach, hook calls, commands)
// Text values are escaped: a backslash is written twice, a byte below 32, DEL
// and bytes from 128 up as \xNN.
//
// Script commands (tokens separated by spaces; paths must not hold spaces):
//   extract POS STORED OUT [mem|file|hook] [source=-1|source=archive] [cap=N] [nocrc]
//       set readPosition to POS and extract STORED bytes: from the archive
//       file as it was at entry, sought to POS (source=archive, the default),
//       or from source -1 (the VolumeHook finds the volume). mem: into a
//       block of cap bytes (default 1 MiB; the entry must fit, the launcher
//       copies without a bound), then written to OUT; file (the default):
//       into OUT opened with _lcreat, through whatever writeHook the record
//       holds; hook: through this library's own WriteHook. nocrc: crcOut null.
//   volumes PATH START [PATH START ...]   further volumes for the VolumeHook,
//       each with the logical position at which it begins
//   restart N          *restartFlag = N
//   runafter TEXT      the rest of the line (at most 127 characters) into runAfter
//   runafterfull TEXT  all 128 bytes of runAfter: TEXT, then spaces, no zero
//   send|post MSG W L  SendMessage/PostMessage to mainWindow; W may be "main"
//   pump MS            run a message loop for MS milliseconds (ends early on WM_QUIT)
//   sleep MS           Sleep without dispatching
//   windowinfo         IsWindow, visibility, styles and rectangles of mainWindow
//   settimer ID MS     SetTimer on mainWindow
//   invalidate         InvalidateRect of mainWindow's whole client area, with erase
//   poke OFFSET VALUE [WIDTH]   write 1, 2 or 4 (default) bytes of the record
//   dumpctx            record the record's fields again
//   crc TEXT           crcUpdate over the rest of the line, after a reset
//   exists PATH        whether something is at PATH
//   return N           end the script; MainEntry returns N (default 0)
//   paintrect L T R B COLOUR [ramp] | paintrect off   from now on the PaintHook
//                      also fills that client rectangle with the COLORREF COLOUR
//                      on every paint (at most 16 rectangles, in order; off: none);
//                      ramp: with rampPalette selected and realised for the fill,
//                      so that PALETTEINDEX colours (0x0100NNNN) name its entries.
//                      It logs whether it found rampPalette selected.
//   sendonprogress N MSG W L   the ProgressHook sends MSG to mainWindow once, at
//                      its Nth call with the value 1 (1: before an entry's first
//                      block); W may be "main"
//   waitfile PATH MS   run a message loop until PATH exists, at most MS
//                      milliseconds (ends early on WM_QUIT)
//   ownwindow          create a hidden window of the probe's own, which logs the
//                      WM_CLOSE and private (from WM_USER up) messages it gets
//   closerequest send|post TARGET [L]   send/post 1224 to mainWindow with wParam
//                      the window TARGET (main, own or a number) and lParam L
//                      (default 525)
//   clientorigin       where mainWindow's client area begins on the screen
// Numbers are decimal or 0x-prefixed hexadecimal, optionally negative.
//
// Variants, each from this file with its own .def: PROBE_NO_MAIN (no
// MainEntry), PROBE_NO_WRITE (no WriteHook), PROBE_NO_VOLUME (no VolumeHook).
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/gantry.h"

#if defined(PROBE_NO_MAIN)
#define PROBE_VARIANT "nomain"
#elif defined(PROBE_NO_WRITE)
#define PROBE_VARIANT "nowrite"
#elif defined(PROBE_NO_VOLUME)
#define PROBE_VARIANT "novolume"
#else
#define PROBE_VARIANT "full"
#endif

namespace {

constexpr size_t kLineRoom = 4096;               // one log line; longer text is cut
constexpr DWORD kMaxScriptBytes = 64 * 1024;     // a script is a few dozen lines
constexpr uint32_t kDefaultMemoryCap = 1u << 20; // test entries decode to far less
constexpr uint32_t kCrcNotWritten = 0xDEADBEEFu; // crcOut preset: shows "not written"
constexpr uint32_t kRecordSize = 192;
constexpr int32_t kVolumeRefused = 1;

static_assert(sizeof(InstallContext) == kRecordSize, "the record is 192 bytes");

HMODULE selfModule;
HANDLE logFile = INVALID_HANDLE_VALUE;
bool logOpened;
InstallContext *context; // set at MainEntry; hooks run only after it

struct Volume {
    std::string path; // empty for the archive file as it was at entry
    int32_t start;
    int32_t handle; // -1 until opened
};
std::vector<Volume> volumes; // volumes[0]: the archive at entry

// ---- log -------------------------------------------------------------------

void OpenLog() {
    logOpened = true;
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("GANTRY_PROBE_LOG", path, sizeof path);
    if (length == 0 || length >= sizeof path) return;
    logFile = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void LogLine(const std::string &line) {
    if (!logOpened) OpenLog();
    if (logFile == INVALID_HANDLE_VALUE) return;
    std::string text = line.size() > kLineRoom ? line.substr(0, kLineRoom) : line;
    text.push_back('\n');
    DWORD written = 0;
    WriteFile(logFile, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string Format(const char *format, ...) {
    char buffer[kLineRoom];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string Escaped(const char *text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            out += Format("\\x%02X", c);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string Escaped(const char *text) { return Escaped(text, strlen(text)); }

} // namespace

// ---- actions the script arms for the hooks ---------------------------------
namespace {

constexpr size_t kMaxPaintRects = 16; // a test draws a few reference fills
struct PaintRect {                    // paintrect
    RECT rect;
    COLORREF colour;
    bool underRamp; // fill with rampPalette selected
};
PaintRect paintRects[kMaxPaintRects];
size_t paintRectCount;

struct ProgressSend { // sendonprogress
    bool armed;
    int32_t at;    // fires at this count of progress(1) calls
    int32_t calls; // progress(1) calls seen since it was armed
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
ProgressSend progressSend;

// Fills the armed rectangles over the ramp and says whether the ramp palette
// was still selected in the paint device context when the hook began.
void PaintRectangle(HDC dc) {
    if (paintRectCount == 0) return;
    HGDIOBJ palette = GetCurrentObject(dc, OBJ_PAL);
    HPALETTE rampPalette = context ? static_cast<HPALETTE>(context->rampPalette) : nullptr;
    int filled = 0;
    for (size_t i = 0; i < paintRectCount; ++i) {
        const PaintRect &paint = paintRects[i];
        HPALETTE kept = nullptr;
        if (paint.underRamp && rampPalette) {
            kept = SelectPalette(dc, rampPalette, FALSE);
            RealizePalette(dc);
        }
        HBRUSH brush = CreateSolidBrush(paint.colour);
        if (FillRect(dc, &paint.rect, brush)) ++filled;
        DeleteObject(brush);
        if (kept) SelectPalette(dc, kept, TRUE);
    }
    const bool ramp = rampPalette && palette == rampPalette;
    LogLine(Format("event paintrect-drawn count=%u filled=%d palette=%s",
                   static_cast<unsigned>(paintRectCount), filled, ramp ? "ramp" : "other"));
}

void ProgressSendStep(int32_t reason) {
    if (!progressSend.armed || reason != 1 || !context) return;
    if (++progressSend.calls != progressSend.at) return;
    progressSend.armed = false;
    LRESULT result = SendMessageA(static_cast<HWND>(context->mainWindow), progressSend.message,
                                  progressSend.wParam, progressSend.lParam);
    LogLine(Format("event progress-sent msg=%u result=%d abortRequested=%d", progressSend.message,
                   static_cast<int>(result), context->abortRequested));
}

} // namespace

// ---- exports: hooks ---------------------------------------------------------

extern "C" {

void GANTRY_CALL ProgressHook(int32_t reason) {
    LogLine(Format("event progress value=%d", reason));
    ProgressSendStep(reason);
}

void GANTRY_CALL PaintHook(void *window, void *deviceContext) {
    LogLine(Format("event paint window=%u dc=%u", static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)),
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(deviceContext))));
    PaintRectangle(static_cast<HDC>(deviceContext));
}

#ifndef PROBE_NO_VOLUME
// Makes the volume that holds readPosition current: the listed volume with the
// largest start not beyond it.
int32_t GANTRY_CALL VolumeHook(int32_t remaining, int32_t requested) {
    int32_t result = kVolumeRefused;
    int chosen = -1;
    int32_t position = context ? context->readPosition : 0;
    for (size_t i = 0; i < volumes.size(); ++i)
        if (volumes[i].start <= position && (chosen < 0 || volumes[i].start >= volumes[chosen].start))
            chosen = static_cast<int>(i);
    if (chosen >= 0 && context) {
        Volume &volume = volumes[chosen];
        if (volume.handle < 0) volume.handle = _lopen(volume.path.c_str(), OF_READ);
        if (volume.handle >= 0) {
            context->archiveFile = volume.handle;
            context->volumeBase = volume.start;
            result = 0;
        }
    }
    LogLine(Format("event volume remaining=%d requested=%d readPosition=%d chosen=%d result=%d", remaining,
                   requested, position, chosen, result));
    return result;
}
#endif

#ifndef PROBE_NO_WRITE
int32_t GANTRY_CALL WriteHook(int32_t handle, const void *buffer, int32_t count) {
    UINT written = _lwrite(handle, static_cast<LPCCH>(buffer), static_cast<UINT>(count));
    LogLine(
        Format("event write handle=%d count=%d written=%d", handle, count, static_cast<int32_t>(written)));
    return static_cast<int32_t>(written);
}
#endif

void GANTRY_CALL MessageHook(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    LogLine(Format("event message msg=%u wparam=%u lparam=%d", message, static_cast<unsigned>(wParam),
                   static_cast<int>(lParam)));
}

} // extern "C"

// Everything below serves MainEntry alone.
#ifndef PROBE_NO_MAIN
namespace {

std::string Hex(const uint8_t *bytes, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += Format("%02x", bytes[i]);
    return out;
}

// ---- where addresses lie ------------------------------------------------------

bool InModule(HMODULE module, uintptr_t address) {
    if (!module) return false;
    auto base = reinterpret_cast<const uint8_t *>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    uintptr_t start = reinterpret_cast<uintptr_t>(base);
    return address >= start && address < start + nt->OptionalHeader.SizeOfImage;
}

// "null", "probe" (this library), "launcher" (the launcher's image) or "other".
const char *Where(uintptr_t address) {
    if (address == 0) return "null";
    if (InModule(selfModule, address)) return "probe";
    if (InModule(GetModuleHandleA(nullptr), address)) return "launcher";
    return "other";
}

// ---- the record, read at its byte offsets ------------------------------------

struct Field {
    const char *name;
    uint32_t offset;
    uint32_t width; // bytes: 1, 2 or 4
    bool isSigned;
    bool isSlot; // a code address: also say where it lies
};

// The record's layout as the launcher and every library know it: little-endian,
// 32-bit handles and pointers, 192 bytes.
constexpr Field kFields[] = {
    {"mainWindow", 0, 4, false, false},       {"instance", 4, 4, false, false},
    {"readPosition", 8, 4, true, false},      {"volumeBase", 12, 4, true, false},
    {"payloadBase", 16, 4, true, false},      {"bytesWritten", 20, 4, false, false},
    {"archiveFile", 24, 4, true, false},      {"abortRequested", 28, 4, true, false},
    {"errorCode", 32, 1, false, false},       {"reserved33", 33, 1, false, false},
    {"reserved34", 34, 1, false, false},      {"reserved35", 35, 1, false, false},
    {"areaWidth", 36, 4, true, false},        {"areaHeight", 40, 4, true, false},
    {"delayPending", 44, 4, false, false},    {"silent", 48, 4, false, false},
    {"headerFlags", 52, 4, false, false},     {"displayFlags", 56, 4, false, false},
    {"libraryPalette", 60, 4, false, false},  {"firstEntryBlock", 128, 4, false, false},
    {"firstEntryData", 132, 4, false, false}, {"memoryTarget", 136, 4, false, false},
    {"extractEntry", 140, 4, false, true},    {"crcUpdate", 144, 4, false, true},
    {"reservedSlot1", 148, 4, false, false},  {"paintHook", 152, 4, false, true},
    {"progressHook", 156, 4, false, true},    {"writeHook", 160, 4, false, true},
    {"rampPalette", 164, 4, false, false},    {"messageHook", 168, 4, false, true},
    {"reservedSlot2", 172, 4, false, false},  {"mainEntry", 188, 4, false, true},
};
constexpr uint32_t kSizeTableOffset = 64;    // 14 x 32-bit
constexpr uint32_t kHeaderExtraOffset = 120; // 8 bytes
constexpr uint32_t kColourRampOffset = 176;  // 6 x signed 16-bit
static_assert(kSizeTableOffset + 4 * GANTRY_SIZE_SLOTS == kHeaderExtraOffset,
              "sizeTable ends at headerExtra");
static_assert(kColourRampOffset + 2 * GANTRY_RAMP_VALUES == 188, "colourRamp ends at mainEntry");

uint32_t ReadUnsigned(const uint8_t *record, uint32_t offset, uint32_t width) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(record[offset + i]) << (8 * i);
    return value;
}

int32_t ReadSigned(const uint8_t *record, uint32_t offset, uint32_t width) {
    uint32_t value = ReadUnsigned(record, offset, width);
    uint32_t shift = 32 - 8 * width;
    return static_cast<int32_t>(value << shift) >> shift;
}

void LogRecord(const void *address) {
    auto record = static_cast<const uint8_t *>(address);
    for (const Field &field : kFields) {
        if (field.isSigned) {
            LogLine(Format("ctx.%s=%d", field.name, ReadSigned(record, field.offset, field.width)));
        } else {
            LogLine(Format("ctx.%s=%u", field.name, ReadUnsigned(record, field.offset, field.width)));
        }
        if (field.isSlot)
            LogLine(Format("slot.%s=%s", field.name, Where(ReadUnsigned(record, field.offset, field.width))));
    }
    for (uint32_t i = 0; i < GANTRY_SIZE_SLOTS; ++i)
        LogLine(Format("ctx.sizeTable.%u=%u", i, ReadUnsigned(record, kSizeTableOffset + 4 * i, 4)));
    LogLine("ctx.headerExtra=" + Hex(record + kHeaderExtraOffset, GANTRY_HEADER_EXTRA));
    for (uint32_t i = 0; i < GANTRY_RAMP_VALUES; ++i)
        LogLine(Format("ctx.colourRamp.%u=%d", i, ReadSigned(record, kColourRampOffset + 2 * i, 2)));
}

// ---- numbers and tokens --------------------------------------------------------

bool ParseNumber(const std::string &text, int64_t &value) {
    const char *p = text.c_str();
    bool negative = *p == '-';
    if (negative) ++p;
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (!*p) return false;
    char *end = nullptr;
    unsigned long long magnitude = strtoull(p, &end, base);
    if (*end) return false;
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

int32_t Number(const std::string &text) {
    int64_t value = 0;
    if (!ParseNumber(text, value)) LogLine("event error bad-number=" + Escaped(text.c_str()));
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

std::vector<std::string> Tokens(const std::string &line) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// What follows the command word, spaces after it removed, otherwise verbatim.
std::string RestOfLine(const std::string &line) {
    size_t i = line.find(' ');
    if (i == std::string::npos) return std::string();
    while (i < line.size() && line[i] == ' ') ++i;
    return line.substr(i);
}

bool Exists(const char *path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// ---- script ------------------------------------------------------------------------

struct Run {
    int32_t *restartFlag;
    char *runAfter;
    int32_t result = 0;
    bool done = false;
};

HWND MainWindow() { return static_cast<HWND>(context->mainWindow); }

void CommandExtract(const std::vector<std::string> &args) {
    if (args.size() < 4) {
        LogLine("event error extract-needs=POS,STORED,OUT");
        return;
    }
    const int32_t position = Number(args[1]);
    const uint32_t storedSize = static_cast<uint32_t>(Number(args[2]));
    const std::string &out = args[3];
    std::string mode = "file";
    bool fromVolumes = false;
    bool wantCrc = true;
    uint32_t cap = kDefaultMemoryCap;
    for (size_t i = 4; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "mem" || a == "file" || a == "hook")
            mode = a;
        else if (a == "source=-1")
            fromVolumes = true;
        else if (a == "source=archive")
            fromVolumes = false;
        else if (a == "nocrc")
            wantCrc = false;
        else if (a.compare(0, 4, "cap=") == 0)
            cap = static_cast<uint32_t>(Number(a.substr(4)));
        else
            LogLine("event error extract-option=" + Escaped(a.c_str()));
    }
#ifdef PROBE_NO_WRITE
    if (mode == "hook") {
        LogLine("event error extract-no-write-hook");
        return;
    }
#endif

    int32_t source = -1;
    context->readPosition = position;
    if (!fromVolumes) {
        // The archive as it was at entry, even after a volume switch.
        context->archiveFile = volumes[0].handle;
        context->volumeBase = volumes[0].start;
        source = volumes[0].handle;
        _llseek(source, position - volumes[0].start, FILE_BEGIN);
    }

    uint32_t crc = kCrcNotWritten;
    uint32_t *crcOut = wantCrc ? &crc : nullptr;
    int32_t result = 0;
    uint32_t bytes = 0;
    std::string sink = Where(reinterpret_cast<uintptr_t>(context->writeHook));
    if (mode == "mem") {
        auto memory = static_cast<uint8_t *>(VirtualAlloc(nullptr, cap, MEM_COMMIT, PAGE_READWRITE));
        context->memoryTarget = memory;
        result = context->extractEntry(source, 0, storedSize, crcOut);
        bytes = static_cast<uint32_t>(context->memoryTarget - memory);
        context->memoryTarget = nullptr;
        sink = "memory";
        HANDLE file = CreateFileA(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        if (file != INVALID_HANDLE_VALUE) {
            WriteFile(file, memory, bytes <= cap ? bytes : cap, &written, nullptr);
            CloseHandle(file);
        }
        VirtualFree(memory, 0, MEM_RELEASE);
    } else {
        HFILE file = _lcreat(out.c_str(), 0);
        GantryWriteHook saved = context->writeHook;
#ifndef PROBE_NO_WRITE
        if (mode == "hook") {
            context->writeHook = WriteHook;
            sink = "probe";
        }
#endif
        result = context->extractEntry(source, file, storedSize, crcOut);
        context->writeHook = saved;
        if (file != HFILE_ERROR) {
            bytes = static_cast<uint32_t>(_llseek(file, 0, FILE_END));
            _lclose(file);
        }
    }
    LogLine(Format("event extract result=%d errorCode=%u abortRequested=%d crcOut=%u crcWritten=%d bytes=%u "
                   "readPosition=%d sink=%s",
                   result, context->errorCode, context->abortRequested, crc, crc != kCrcNotWritten ? 1 : 0,
                   bytes, context->readPosition, sink.c_str()));
}

void CommandVolumes(const std::vector<std::string> &args) {
    for (size_t i = 1; i + 1 < args.size(); i += 2)
        volumes.push_back(Volume{args[i], Number(args[i + 1]), -1});
    LogLine(Format("event volumes count=%u", static_cast<unsigned>(volumes.size())));
}

void CommandMessage(const std::vector<std::string> &args, bool send) {
    if (args.size() < 4) {
        LogLine("event error message-needs=MSG,W,L");
        return;
    }
    UINT message = static_cast<UINT>(Number(args[1]));
    WPARAM wParam = args[2] == "main" ? reinterpret_cast<WPARAM>(MainWindow())
                                      : static_cast<WPARAM>(static_cast<uint32_t>(Number(args[2])));
    LPARAM lParam = static_cast<LPARAM>(Number(args[3]));
    LRESULT result = send ? SendMessageA(MainWindow(), message, wParam, lParam)
                          : PostMessageA(MainWindow(), message, wParam, lParam);
    LogLine(Format("event %s msg=%u result=%d", send ? "send" : "post", message, static_cast<int>(result)));
}

void CommandPump(DWORD milliseconds) {
    const DWORD started = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                LogLine(Format("event quit code=%d", static_cast<int>(message.wParam)));
                return;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        DWORD elapsed = GetTickCount() - started;
        if (elapsed >= milliseconds) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
    }
    LogLine(Format("event pumped ms=%u", static_cast<unsigned>(milliseconds)));
}

void CommandWindowInfo() {
    HWND window = MainWindow();
    RECT rect = {0, 0, 0, 0};
    RECT client = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    GetClientRect(window, &client);
    char className[256] = "";
    GetClassNameA(window, className, sizeof className);
    LogLine(Format("event windowinfo isWindow=%d visible=%d style=%u exStyle=%u rect=%ld,%ld,%ld,%ld "
                   "client=%ld,%ld,%ld,%ld screen=%d,%d class=%s",
                   IsWindow(window) ? 1 : 0, IsWindowVisible(window) ? 1 : 0,
                   static_cast<unsigned>(GetWindowLongA(window, GWL_STYLE)),
                   static_cast<unsigned>(GetWindowLongA(window, GWL_EXSTYLE)), rect.left, rect.top,
                   rect.right, rect.bottom, client.left, client.top, client.right, client.bottom,
                   GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), Escaped(className).c_str()));
}

void CommandPoke(const std::vector<std::string> &args) {
    if (args.size() < 3) {
        LogLine("event error poke-needs=OFFSET,VALUE");
        return;
    }
    uint32_t offset = static_cast<uint32_t>(Number(args[1]));
    uint32_t value = static_cast<uint32_t>(Number(args[2]));
    uint32_t width = args.size() > 3 ? static_cast<uint32_t>(Number(args[3])) : 4;
    if ((width != 1 && width != 2 && width != 4) || offset > kRecordSize - width) {
        LogLine("event error poke-out-of-record");
        return;
    }
    auto record = reinterpret_cast<uint8_t *>(context);
    for (uint32_t i = 0; i < width; ++i) record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    LogLine(Format("event poke offset=%u value=%u width=%u", offset, value, width));
}

// ---- commands for the backdrop's tests ----------------------------------------

constexpr DWORD kWaitPollMs = 20; // waitfile looks for its file this often
const char kOwnWindowClass[] = "GantryProbeWindow";
HWND ownWindow; // ownwindow

LRESULT CALLBACK OwnWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE || message >= WM_USER)
        LogLine(Format("event ownmsg msg=%u wparam=%u lparam=%d", message, static_cast<unsigned>(wParam),
                       static_cast<int>(lParam)));
    return DefWindowProcA(window, message, wParam, lParam);
}

// "main", "own" or a number: a window handle for a command's argument.
HWND WindowArgument(const std::string &text) {
    if (text == "main") return MainWindow();
    if (text == "own") return ownWindow;
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(Number(text))));
}

void CommandPaintRect(const std::vector<std::string> &args) {
    if (args.size() == 2 && args[1] == "off") {
        paintRectCount = 0;
        LogLine("event paintrect off");
        return;
    }
    if (args.size() < 6 || paintRectCount == kMaxPaintRects) {
        LogLine("event error paintrect-needs=L,T,R,B,COLOUR,room");
        return;
    }
    PaintRect &paint = paintRects[paintRectCount++];
    paint.rect = RECT{Number(args[1]), Number(args[2]), Number(args[3]), Number(args[4])};
    paint.colour = static_cast<COLORREF>(Number(args[5]));
    paint.underRamp = args.size() > 6 && args[6] == "ramp";
    LogLine(Format("event paintrect rect=%ld,%ld,%ld,%ld colour=%u ramp=%d", paint.rect.left, paint.rect.top,
                   paint.rect.right, paint.rect.bottom, static_cast<unsigned>(paint.colour),
                   paint.underRamp ? 1 : 0));
}

void CommandSendOnProgress(const std::vector<std::string> &args) {
    if (args.size() < 5) {
        LogLine("event error sendonprogress-needs=N,MSG,W,L");
        return;
    }
    progressSend.at = Number(args[1]);
    progressSend.calls = 0;
    progressSend.message = static_cast<UINT>(Number(args[2]));
    progressSend.wParam = reinterpret_cast<WPARAM>(WindowArgument(args[3]));
    progressSend.lParam = static_cast<LPARAM>(Number(args[4]));
    progressSend.armed = true;
    LogLine(Format("event sendonprogress at=%d msg=%u", progressSend.at, progressSend.message));
}

void CommandWaitFile(const std::vector<std::string> &args) {
    if (args.size() < 3) {
        LogLine("event error waitfile-needs=PATH,MS");
        return;
    }
    const DWORD limit = static_cast<DWORD>(Number(args[2]));
    const DWORD started = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                LogLine(Format("event quit code=%d", static_cast<int>(message.wParam)));
                return;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        const DWORD elapsed = GetTickCount() - started;
        const bool found = Exists(args[1].c_str());
        if (found || elapsed >= limit) {
            LogLine(Format("event waitfile found=%d ms=%u", found ? 1 : 0, static_cast<unsigned>(elapsed)));
            return;
        }
        const DWORD left = limit - elapsed;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, left < kWaitPollMs ? left : kWaitPollMs, QS_ALLINPUT);
    }
}

// The own window's procedure lies in this library: the window goes when the
// library is released (static destruction runs before it is unmapped), so
// that nothing calls into an unloaded image afterwards.
struct OwnWindowKeeper {
    ~OwnWindowKeeper() {
        if (ownWindow && IsWindow(ownWindow)) DestroyWindow(ownWindow);
    }
};
OwnWindowKeeper ownWindowKeeper;

void CommandOwnWindow() {
    if (!ownWindow) {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = OwnWindowProc;
        windowClass.hInstance = selfModule;
        windowClass.lpszClassName = kOwnWindowClass;
        RegisterClassA(&windowClass);
        ownWindow = CreateWindowExA(0, kOwnWindowClass, "", WS_OVERLAPPED, 0, 0, 16, 16, nullptr, nullptr,
                                    selfModule, nullptr);
    }
    LogLine(
        Format("event ownwindow handle=%u", static_cast<unsigned>(reinterpret_cast<uintptr_t>(ownWindow))));
}

void CommandClientOrigin() {
    POINT origin = {0, 0};
    BOOL done = ClientToScreen(MainWindow(), &origin);
    LogLine(Format("event clientorigin done=%d x=%ld y=%ld", done ? 1 : 0, origin.x, origin.y));
}

void CommandCloseRequest(const std::vector<std::string> &args) {
    if (args.size() < 3 || (args[1] != "send" && args[1] != "post")) {
        LogLine("event error closerequest-needs=send|post,TARGET");
        return;
    }
    const bool send = args[1] == "send";
    HWND target = WindowArgument(args[2]);
    LPARAM lParam = args.size() > 3 ? static_cast<LPARAM>(Number(args[3])) : GANTRY_CLOSE_REQUEST_KEY;
    WPARAM wParam = reinterpret_cast<WPARAM>(target);
    LRESULT result = send ? SendMessageA(MainWindow(), GANTRY_MSG_CLOSE_REQUEST, wParam, lParam)
                          : PostMessageA(MainWindow(), GANTRY_MSG_CLOSE_REQUEST, wParam, lParam);
    LogLine(Format("event closerequest mode=%s target=%u lparam=%d result=%d", args[1].c_str(),
                   static_cast<unsigned>(wParam), static_cast<int>(lParam), static_cast<int>(result)));
}

void RunCommand(Run &run, const std::string &line) {
    std::vector<std::string> args = Tokens(line);
    if (args.empty() || args[0][0] == '#') return;
    const std::string &name = args[0];
    auto arg = [&](size_t i) { return i < args.size() ? Number(args[i]) : 0; };
    if (name == "extract") {
        CommandExtract(args);
    } else if (name == "volumes") {
        CommandVolumes(args);
    } else if (name == "restart") {
        *run.restartFlag = arg(1);
        LogLine(Format("event restart value=%d", *run.restartFlag));
    } else if (name == "runafter") {
        std::string text = RestOfLine(line);
        size_t length = text.size() < GANTRY_RUN_AFTER_SIZE - 1 ? text.size() : GANTRY_RUN_AFTER_SIZE - 1;
        memcpy(run.runAfter, text.data(), length);
        run.runAfter[length] = 0;
        LogLine("event runafter command=" + Escaped(run.runAfter));
    } else if (name == "runafterfull") {
        std::string text = RestOfLine(line);
        text.resize(GANTRY_RUN_AFTER_SIZE, ' ');
        memcpy(run.runAfter, text.data(), GANTRY_RUN_AFTER_SIZE);
        LogLine("event runafter command=" + Escaped(run.runAfter, GANTRY_RUN_AFTER_SIZE));
    } else if (name == "send" || name == "post") {
        CommandMessage(args, name == "send");
    } else if (name == "pump") {
        CommandPump(static_cast<DWORD>(arg(1)));
    } else if (name == "sleep") {
        Sleep(static_cast<DWORD>(arg(1)));
    } else if (name == "windowinfo") {
        CommandWindowInfo();
    } else if (name == "settimer") {
        UINT_PTR timer =
            SetTimer(MainWindow(), static_cast<UINT_PTR>(arg(1)), static_cast<UINT>(arg(2)), nullptr);
        LogLine(Format("event settimer id=%d result=%u", arg(1), static_cast<unsigned>(timer)));
    } else if (name == "invalidate") {
        BOOL done = InvalidateRect(MainWindow(), nullptr, TRUE);
        LogLine(Format("event invalidate result=%d", done ? 1 : 0));
    } else if (name == "poke") {
        CommandPoke(args);
    } else if (name == "dumpctx") {
        LogLine("event dumpctx");
        LogRecord(context);
    } else if (name == "crc") {
        std::string text = RestOfLine(line);
        context->crcUpdate(nullptr, 0);
        uint32_t crc = context->crcUpdate(text.data(), static_cast<uint32_t>(text.size()));
        LogLine(Format("event crc value=%u length=%u", crc, static_cast<unsigned>(text.size())));
    } else if (name == "exists") {
        LogLine(Format("event exists value=%d path=", args.size() > 1 && Exists(args[1].c_str()) ? 1 : 0) +
                (args.size() > 1 ? Escaped(args[1].c_str()) : std::string()));
    } else if (name == "paintrect") {
        CommandPaintRect(args);
    } else if (name == "sendonprogress") {
        CommandSendOnProgress(args);
    } else if (name == "waitfile") {
        CommandWaitFile(args);
    } else if (name == "ownwindow") {
        CommandOwnWindow();
    } else if (name == "closerequest") {
        CommandCloseRequest(args);
    } else if (name == "clientorigin") {
        CommandClientOrigin();
    } else if (name == "return") {
        run.result = arg(1);
        run.done = true;
    } else {
        LogLine("event error unknown-command=" + Escaped(name.c_str()));
    }
}

std::string ReadScript() {
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("GANTRY_PROBE_SCRIPT", path, sizeof path);
    if (length == 0 || length >= sizeof path) return std::string();
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        LogLine("event error script-missing=" + Escaped(path));
        return std::string();
    }
    std::string text(kMaxScriptBytes, '\0');
    DWORD got = 0;
    ReadFile(file, &text[0], kMaxScriptBytes, &got, nullptr);
    CloseHandle(file);
    text.resize(got);
    return text;
}

void LogEntryFacts(char *commandLine, int32_t *restartFlag, char *runAfter, void *scratch) {
    LogLine("event mainentry");
    LogRecord(context);
    LogLine("commandLine=" + Escaped(commandLine));
    LogLine(Format("commandLineLength=%u", static_cast<unsigned>(strlen(commandLine))));
    LogLine(Format("restartFlag=%d", *restartFlag));
    LogLine(Format("runAfter0=%u", static_cast<unsigned char>(runAfter[0])));
    LogLine(Format("scratchNonNull=%d", scratch ? 1 : 0));

    char path[MAX_PATH] = "";
    GetModuleFileNameA(selfModule, path, sizeof path);
    LogLine("modulePath=" + Escaped(path));
    LogLine(Format("moduleExists=%d", Exists(path) ? 1 : 0));
    GetModuleFileNameA(nullptr, path, sizeof path);
    LogLine("exePath=" + Escaped(path));
    LogLine(Format("exeModule=%u",
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)))));
    GetWindowsDirectoryA(path, sizeof path);
    LogLine("windowsDirectory=" + Escaped(path));
    GetSystemDirectoryA(path, sizeof path);
    LogLine("systemDirectory=" + Escaped(path));

    OSVERSIONINFOA version;
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    LogLine(Format("platformId=%u", static_cast<unsigned>(version.dwPlatformId)));
    LogLine(Format("pid=%u", static_cast<unsigned>(GetCurrentProcessId())));
    LogLine(Format("isWindow=%d", IsWindow(MainWindow()) ? 1 : 0));

    // The first entry as decoded by the launcher, through its own CRC service.
    const uint32_t decoded = context->sizeTable[GANTRY_SIZE_FIRST_DECODED];
    if (context->firstEntryData && context->crcUpdate) {
        context->crcUpdate(nullptr, 0);
        LogLine(Format("firstEntry.crc=%u", context->crcUpdate(context->firstEntryData, decoded)));
        LogLine("firstEntry.head=" + Hex(context->firstEntryData, decoded < 16 ? decoded : 16));
    }
}

} // namespace

extern "C" int32_t GANTRY_CALL MainEntry(InstallContext *record, char *commandLine, int32_t *restartFlag,
                                         char *runAfter, void *scratch) {
    context = record;
    volumes.push_back(Volume{std::string(), record->volumeBase, record->archiveFile});
    LogEntryFacts(commandLine, restartFlag, runAfter, scratch);

    Run run;
    run.restartFlag = restartFlag;
    run.runAfter = runAfter;
    std::string script = ReadScript();
    size_t at = 0;
    while (!run.done && at < script.size()) {
        size_t end = script.find('\n', at);
        if (end == std::string::npos) end = script.size();
        std::string line = script.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = end + 1;
        LogLine("event command line=" + Escaped(line.c_str()));
        RunCommand(run, line);
    }
    LogLine(Format("event return value=%d", run.result));
    return run.result;
}
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        selfModule = instance;
        char path[MAX_PATH] = "";
        GetModuleFileNameA(instance, path, sizeof path);
        LogLine("event attach variant=" PROBE_VARIANT " path=" + Escaped(path));
    } else if (reason == DLL_PROCESS_DETACH) {
        LogLine("event detach");
        if (logFile != INVALID_HANDLE_VALUE) CloseHandle(logFile);
        logFile = INVALID_HANDLE_VALUE;
    }
    return TRUE;
}
