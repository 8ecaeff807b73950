// runner.cpp: runner.exe, the end-to-end suite's watcher on the Windows side.
//
// It starts one command line, watches the started process's message boxes
// while it runs, answers them, and writes what it saw as one JSON object. The
// host harness (tests/e2e/harness.py) runs it inside a Wine virtual desktop,
// because from outside Wine neither the full 32-bit exit status nor the
// windows of a process can be read.
//
//   runner.exe --out RESULTFILE [--timeout-ms N] [--keep-boxes]
//              [--command-file FILE] [-- COMMAND LINE...]
//
// The command line is the rest of runner's own command line after the "--"
// token, taken verbatim (no quotes removed), or the whole content of
// --command-file (UTF-8) when the line must hold what a shell cannot pass.
//
// The result, rewritten (atomically, by rename) whenever a new box appears
// and once more at the end:
//   {"status": <exit code, unsigned 32-bit>, "timedOut": bool,
//    "finished": bool, "startError": <GetLastError of CreateProcess, 0 if it
//    started>, "boxes": [{"caption", "text", "owned", "ownerClass",
//    "ownerHandle", "dismissed"}], "version": {...}, "display": {...}}
// "version" is what GetVersionEx reports to runner (the prefix's Windows
// version), "display" the screen's GetDeviceCaps values.
//
// A message box is a visible top-level window of class "#32770", belonging to
// the watched process, that holds the message text control (id 0xFFFF). Other
// dialogs are left alone. Each box is recorded once and, unless --keep-boxes
// holds it, answered with its OK button (WM_CLOSE when it has none).
// --keep-boxes leaves boxes open until the file RESULTFILE.release appears (the
// harness makes it once it has looked at the screen), then answers them all.
// On timeout the process is terminated (exit code kTimeoutExitCode).
//
// Exit status of runner itself: kRunnerOk when the result was written (the
// watched process's own status is in the file), kRunnerUsage for bad options,
// kRunnerStartFailed when the command did not start (a result with
// "startError" is still written), kRunnerWriteFailed when the result file
// cannot be written.
//
// Actions on windows other than message boxes (pressing a named button of a
// named window) belong in HandleTopLevelWindow, which sees every top-level
// window of the process once per poll.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRunnerOk = 0;
constexpr int kRunnerUsage = 1;
constexpr int kRunnerStartFailed = 2;
constexpr int kRunnerWriteFailed = 3;

constexpr DWORD kDefaultTimeoutMs = 60000;       // a whole install run in the slowest CI
constexpr DWORD kPollMs = 50;                    // boxes wait for the user; 50 ms is only latency
constexpr UINT kTimeoutExitCode = 0xC0DE0001;    // no Windows program exits with it by chance
constexpr int kMessageTextId = 0xFFFF;           // the static control that holds a message box's text
constexpr UINT kTextTimeoutMs = 2000;            // a hung target must not hang the runner
constexpr DWORD kMaxCommandFileBytes = 1u << 20; // a command line is at most 32767 UTF-16 units

struct Options {
    std::wstring outPath;
    std::wstring releasePath; // outPath + ".release"
    DWORD timeoutMs = kDefaultTimeoutMs;
    bool keepBoxes = false;
    std::wstring commandLine;
};

struct Box {
    HWND window;
    std::wstring caption;
    std::wstring text;
    HWND owner;
    std::wstring ownerClass;
    const char *dismissed; // "ok", "close" or nullptr while it is kept open
};

struct Watch {
    const Options *options;
    DWORD processId;
    bool holding;           // --keep-boxes and not yet released
    std::vector<Box> boxes; // every box seen, in order of appearance
    std::vector<HWND> open; // boxes seen and still existing (not recorded twice)
    bool changed;           // a box was recorded or answered since the last write
};

// --- command line ---------------------------------------------------------

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

const wchar_t *SkipBlanks(const wchar_t *p) {
    while (IsBlank(*p)) ++p;
    return p;
}

// The program name, as the C runtime splits it: a quoted name up to its
// closing quote, otherwise up to the first blank. Returns what follows it.
const wchar_t *SkipProgramName(const wchar_t *p) {
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        if (*p == L'"') ++p;
    } else {
        while (*p && !IsBlank(*p)) ++p;
    }
    return p;
}

// One argument by the C runtime's rules (2n backslashes + quote: n
// backslashes and a quote toggle; 2n+1: n backslashes and a literal quote).
// Returns the position after it, or nullptr at the end of the line.
const wchar_t *NextArgument(const wchar_t *p, std::wstring &out) {
    p = SkipBlanks(p);
    if (!*p) return nullptr;
    out.clear();
    bool quoted = false;
    while (*p && (quoted || !IsBlank(*p))) {
        size_t slashes = 0;
        while (*p == L'\\') {
            ++slashes;
            ++p;
        }
        if (*p == L'"') {
            out.append(slashes / 2, L'\\');
            if (slashes % 2) {
                out.push_back(L'"');
            } else if (quoted && p[1] == L'"') {
                out.push_back(L'"'); // "" inside quotes is one quote
                ++p;
            } else {
                quoted = !quoted;
            }
            ++p;
        } else {
            out.append(slashes, L'\\');
            if (*p && (quoted || !IsBlank(*p))) out.push_back(*p++);
        }
    }
    return p;
}

bool ReadCommandFile(const std::wstring &path, std::wstring &line) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(file, nullptr);
    bool ok = size != INVALID_FILE_SIZE && size <= kMaxCommandFileBytes;
    std::string bytes(ok ? size : 0, '\0');
    DWORD got = 0;
    if (ok && size) ok = ReadFile(file, &bytes[0], size, &got, nullptr) && got == size;
    CloseHandle(file);
    if (!ok) return false;
    int units = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    line.assign(static_cast<size_t>(units), L'\0');
    if (units) MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &line[0], units);
    return true;
}

bool ParseOptions(const wchar_t *line, Options &options) {
    const wchar_t *p = SkipProgramName(line);
    std::wstring arg, value;
    bool haveCommand = false;
    while ((p = NextArgument(p, arg)) != nullptr) {
        if (arg == L"--") {
            options.commandLine = SkipBlanks(p);
            haveCommand = true;
            break;
        }
        if (arg == L"--keep-boxes") {
            options.keepBoxes = true;
            continue;
        }
        if (arg != L"--out" && arg != L"--timeout-ms" && arg != L"--command-file") {
            fwprintf(stderr, L"runner: unknown option %ls\n", arg.c_str());
            return false;
        }
        const wchar_t *next = NextArgument(p, value);
        if (!next) {
            fwprintf(stderr, L"runner: %ls needs a value\n", arg.c_str());
            return false;
        }
        p = next;
        if (arg == L"--out") {
            options.outPath = value;
        } else if (arg == L"--timeout-ms") {
            wchar_t *end = nullptr;
            unsigned long ms = wcstoul(value.c_str(), &end, 10);
            if (value.empty() || *end || ms == 0 || ms > 0x7FFFFFFFul) {
                fwprintf(stderr, L"runner: bad --timeout-ms %ls\n", value.c_str());
                return false;
            }
            options.timeoutMs = static_cast<DWORD>(ms);
        } else {
            if (!ReadCommandFile(value, options.commandLine)) {
                fwprintf(stderr, L"runner: cannot read the command file %ls\n", value.c_str());
                return false;
            }
            haveCommand = true;
        }
    }
    if (options.outPath.empty() || !haveCommand || options.commandLine.empty()) {
        fwprintf(stderr, L"usage: runner.exe --out RESULTFILE [--timeout-ms N] [--keep-boxes]"
                         L" [--command-file FILE] [-- COMMAND LINE...]\n");
        return false;
    }
    options.releasePath = options.outPath + L".release";
    return true;
}

// --- windows --------------------------------------------------------------

std::wstring ClassName(HWND window) {
    wchar_t name[256]; // window class names are at most 256 characters
    int length = GetClassNameW(window, name, 256);
    return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

// The window's text through WM_GETTEXT, which works across processes; empty
// when the window does not answer within kTextTimeoutMs.
std::wstring WindowText(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTextTimeoutMs, &length))
        return std::wstring();
    std::vector<wchar_t> text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, kTextTimeoutMs, &copied))
        return std::wstring();
    return std::wstring(text.data(), copied < text.size() ? copied : text.size() - 1);
}

bool IsMessageBox(HWND window) {
    return ClassName(window) == L"#32770" && GetDlgItem(window, kMessageTextId) != nullptr;
}

// Answers a box as a user would: its OK button, or closing it when it has none.
const char *Dismiss(HWND box) {
    HWND ok = GetDlgItem(box, IDOK);
    if (ok) {
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
        return "ok";
    }
    PostMessageW(box, WM_CLOSE, 0, 0);
    return "close";
}

bool Contains(const std::vector<HWND> &list, HWND window) {
    for (HWND w : list)
        if (w == window) return true;
    return false;
}

void HandleTopLevelWindow(Watch &watch, HWND window) {
    if (!IsWindowVisible(window) || !IsMessageBox(window) || Contains(watch.open, window)) return;
    Box box;
    box.window = window;
    box.caption = WindowText(window);
    box.text = WindowText(GetDlgItem(window, kMessageTextId));
    box.owner = GetWindow(window, GW_OWNER);
    box.ownerClass = box.owner ? ClassName(box.owner) : std::wstring();
    box.dismissed = watch.holding ? nullptr : Dismiss(window);
    watch.boxes.push_back(box);
    watch.open.push_back(window);
    watch.changed = true;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
    auto *found = reinterpret_cast<std::pair<DWORD, std::vector<HWND>> *>(param);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == found->first) found->second.push_back(window);
    return TRUE;
}

void PollWindows(Watch &watch) {
    // Forget boxes that are gone, so that a handle the system hands out again
    // is recorded as the new box it is.
    std::vector<HWND> still;
    for (HWND w : watch.open)
        if (IsWindow(w)) still.push_back(w);
    watch.open.swap(still);

    if (watch.holding && GetFileAttributesW(watch.options->releasePath.c_str()) != INVALID_FILE_ATTRIBUTES) {
        watch.holding = false;
        for (Box &box : watch.boxes) {
            if (!box.dismissed && IsWindow(box.window)) {
                box.dismissed = Dismiss(box.window);
                watch.changed = true;
            }
        }
    }

    std::pair<DWORD, std::vector<HWND>> found(watch.processId, std::vector<HWND>());
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&found));
    for (HWND window : found.second) HandleTopLevelWindow(watch, window);
}

// --- result ---------------------------------------------------------------

void AppendJsonString(std::string &out, const std::wstring &text) {
    std::string utf8;
    if (!text.empty()) {
        int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
        utf8.assign(static_cast<size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], size, nullptr,
                            nullptr);
    }
    out.push_back('"');
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            char escape[8]; // \u00XX and its terminator
            snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
}

void AppendNumber(std::string &out, const char *name, unsigned long long value, bool comma = true) {
    char text[48]; // a quoted name of at most 20 characters, a 20-digit number, separators
    snprintf(text, sizeof text, "\"%s\": %llu%s", name, value, comma ? ", " : "");
    out += text;
}

std::string SystemJson() {
    std::string out;
    OSVERSIONINFOW version;
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(&version);
    out += "\"version\": {";
    AppendNumber(out, "major", version.dwMajorVersion);
    AppendNumber(out, "minor", version.dwMinorVersion);
    AppendNumber(out, "build", version.dwBuildNumber);
    AppendNumber(out, "platformId", version.dwPlatformId, false);
    out += "}, \"display\": {";
    HDC screen = GetDC(nullptr);
    AppendNumber(out, "width", static_cast<unsigned>(GetDeviceCaps(screen, HORZRES)));
    AppendNumber(out, "height", static_cast<unsigned>(GetDeviceCaps(screen, VERTRES)));
    AppendNumber(out, "bitsPixel", static_cast<unsigned>(GetDeviceCaps(screen, BITSPIXEL)));
    AppendNumber(out, "palette", (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) ? 1 : 0);
    AppendNumber(out, "sizePalette", static_cast<unsigned>(GetDeviceCaps(screen, SIZEPALETTE)), false);
    ReleaseDC(nullptr, screen);
    out += "}";
    return out;
}

std::string ResultJson(const Watch &watch, DWORD status, bool timedOut, bool finished, DWORD startError,
                       const std::string &system) {
    std::string out = "{";
    AppendNumber(out, "status", status);
    out += timedOut ? "\"timedOut\": true, " : "\"timedOut\": false, ";
    out += finished ? "\"finished\": true, " : "\"finished\": false, ";
    AppendNumber(out, "startError", startError);
    out += "\"boxes\": [";
    for (size_t i = 0; i < watch.boxes.size(); ++i) {
        const Box &box = watch.boxes[i];
        out += i ? ", {\"caption\": " : "{\"caption\": ";
        AppendJsonString(out, box.caption);
        out += ", \"text\": ";
        AppendJsonString(out, box.text);
        out += box.owner ? ", \"owned\": true, \"ownerClass\": " : ", \"owned\": false, \"ownerClass\": ";
        AppendJsonString(out, box.ownerClass);
        out += ", ";
        AppendNumber(out, "ownerHandle", reinterpret_cast<uintptr_t>(box.owner));
        out += "\"dismissed\": ";
        out += box.dismissed ? std::string("\"") + box.dismissed + "\"" : std::string("null");
        out += "}";
    }
    out += "], ";
    out += system;
    out += "}\n";
    return out;
}

// Writes beside the result and renames over it, so that a reader never sees
// half a file.
bool WriteResult(const std::wstring &path, const std::string &json) {
    std::wstring temporary = path + L".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, json.data(), static_cast<DWORD>(json.size()), &written, nullptr) &&
              written == json.size();
    ok = CloseHandle(file) && ok;
    return ok && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

} // namespace

int main() {
    Options options;
    if (!ParseOptions(GetCommandLineW(), options)) return kRunnerUsage;
    const std::string system = SystemJson();

    Watch watch{&options, 0, options.keepBoxes, {}, {}, false};
    std::vector<wchar_t> line(options.commandLine.begin(), options.commandLine.end());
    line.push_back(L'\0'); // CreateProcessW may write into the line
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        DWORD error = GetLastError();
        fwprintf(stderr, L"runner: cannot start %ls (error %lu)\n", options.commandLine.c_str(), error);
        WriteResult(options.outPath, ResultJson(watch, 0, false, true, error, system));
        return kRunnerStartFailed;
    }
    CloseHandle(process.hThread);
    watch.processId = process.dwProcessId;

    const DWORD started = GetTickCount();
    bool timedOut = false;
    for (;;) {
        DWORD waited = WaitForSingleObject(process.hProcess, kPollMs);
        if (waited != WAIT_TIMEOUT) break;
        PollWindows(watch);
        if (watch.changed) {
            watch.changed = false;
            if (!WriteResult(options.outPath, ResultJson(watch, 0, false, false, 0, system)))
                return kRunnerWriteFailed;
        }
        if (GetTickCount() - started >= options.timeoutMs) { // unsigned difference survives wrap-around
            timedOut = true;
            TerminateProcess(process.hProcess, kTimeoutExitCode);
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    return WriteResult(options.outPath, ResultJson(watch, status, timedOut, true, 0, system))
               ? kRunnerOk
               : kRunnerWriteFailed;
}
