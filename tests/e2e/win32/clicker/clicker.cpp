// clicker.cpp: clicker.exe, the end-to-end suite's stand-in for a user at a
// setup's windows.
//
// It runs beside the program under test in the same Wine virtual desktop
// (the harness starts it as a second run) and performs a list of steps in
// order: wait for a window by its title, press a button of it by the
// button's text, type into its edit box, send the close command to a window
// found by its class, wait for a file, make a file. Windows are found among
// every top-level window of the desktop, whatever process owns them, and
// only while visible: a dialog that exists but is not shown yet cannot be
// driven.
//
//   clicker.exe [--timeout-ms N] [--log FILE] STEP...
//
//   wait TITLE             until a window titled TITLE is shown
//   gone TITLE             until no window titled TITLE is shown
//   click TITLE BUTTON     press the enabled button whose text is BUTTON ("&"
//                          markers ignored) in the window titled TITLE
//   type TITLE TEXT        set the text of the first edit box of that window
//   check TITLE BOX on|off check or clear the check box whose text is BOX, and
//                          tell the dialog as a click would (BN_CLICKED)
//   expect TITLE CONTROL STATE
//                          until the button or check box CONTROL of that window is
//                          STATE: enabled, disabled, checked or unchecked
//   key TITLE enter|escape|alt-X
//                          press the key in that window: posted to the control
//                          that has the focus there (or the window), where the
//                          dialog manager's message loop takes it as a typed key;
//                          alt-X (X one letter) posts the WM_SYSCHAR that Alt+X
//                          gives, which the dialog manager takes as the access
//                          key of the control whose text marks X with "&"
//   fits TITLE             until that window lies wholly on the screen
//   close-class CLASS      send WM_SYSCOMMAND SC_CLOSE to the shown window of
//                          class CLASS, as the system menu's Close does
//   wait-file PATH         until PATH exists (a file or a folder)
//   signal PATH            create the empty file PATH
//   sleep MS               wait MS milliseconds
//   hold PATH              open the file PATH for reading, sharing only reading, and keep it
//                          open until the clicker ends (a program that has a file in use)
//   release PATH           close the file PATH that an earlier hold step opened (the
//                          program lets go of it)
//   volatile-key KEY       create KEY below HKEY_CURRENT_USER as a volatile key, which
//                          only volatile keys may be made under (a registry key in which
//                          a setup cannot make its lasting keys); it lives until Wine's
//                          server, or Windows, ends
//
// Every waiting step gives up after the timeout (default kDefaultTimeoutMs),
// counted from the step's own start. Buttons are pressed by posting the
// dialog the WM_COMMAND a click would send, so the press works across
// processes and needs no focus or mouse.
//
// Exit status: kClickerOk when every step was done; kClickerUsage for a bad
// command line; kClickerStepFailed + i when step i (1-based) failed or timed
// out. The log (--log) gets one line per step, with the milliseconds since
// the start, so that a failing test can show how far the steps came.
#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kClickerOk = 0;
constexpr int kClickerUsage = 1;
constexpr int kClickerStepFailed = 10;     // + the failed step's 1-based number
constexpr DWORD kDefaultTimeoutMs = 30000; // a setup's window appears within seconds under Wine
constexpr DWORD kPollMs = 5;               // short: a cancel test acts while extraction runs
constexpr UINT kMessageTimeoutMs = 2000;   // a hung target must not hang the clicker
constexpr int kTextChars = 512;            // window titles and button texts are far shorter

struct Step {
    std::wstring verb;
    std::vector<std::wstring> args;
};

struct Options {
    DWORD timeoutMs = kDefaultTimeoutMs;
    std::wstring logPath;
    std::vector<Step> steps;
};

DWORD startTick = 0;
FILE *logFile = nullptr;

// The files the hold steps keep open, for the release steps.
struct HeldFile {
    std::wstring path;
    HANDLE handle;
};
std::vector<HeldFile> heldFiles;

void Log(const wchar_t *format, const std::wstring &a, const std::wstring &b = std::wstring()) {
    if (logFile == nullptr) return;
    fwprintf(logFile, L"%6lu ms  ", static_cast<unsigned long>(GetTickCount() - startTick));
    fwprintf(logFile, format, a.c_str(), b.c_str());
    fputwc(L'\n', logFile);
    fflush(logFile);
}

// Arguments each verb takes.
int ArgumentCount(const std::wstring &verb) {
    if (verb == L"check" || verb == L"expect") return 3;
    if (verb == L"click" || verb == L"type" || verb == L"key") return 2;
    if (verb == L"fits") return 1;
    if (verb == L"wait" || verb == L"gone" || verb == L"close-class" || verb == L"wait-file" ||
        verb == L"signal" || verb == L"sleep" || verb == L"hold" || verb == L"release" ||
        verb == L"volatile-key")
        return 1;
    return -1;
}

// The letter of a key step's "alt-X" (X a letter, either case), else 0.
wchar_t AltLetter(const std::wstring &word) {
    if (word.size() != 5 || word.compare(0, 4, L"alt-") != 0) return 0;
    const wchar_t letter = word[4];
    const bool isLetter = (letter >= L'a' && letter <= L'z') || (letter >= L'A' && letter <= L'Z');
    return isLetter ? letter : 0;
}

// The verbs whose last argument is one of a few words.
bool WordsAllowed(const Step &step) {
    const std::wstring &word = step.args.empty() ? std::wstring() : step.args.back();
    if (step.verb == L"check") return word == L"on" || word == L"off";
    if (step.verb == L"key") return word == L"enter" || word == L"escape" || AltLetter(word) != 0;
    if (step.verb == L"expect")
        return word == L"enabled" || word == L"disabled" || word == L"checked" || word == L"unchecked";
    return true;
}

bool ParseOptions(int argc, wchar_t **argv, Options &options) {
    int i = 1;
    for (; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"--timeout-ms" && i + 1 < argc) {
            wchar_t *end = nullptr;
            unsigned long ms = wcstoul(argv[++i], &end, 10);
            if (*end != L'\0' || ms == 0 || ms > 0x7FFFFFFFul) return false;
            options.timeoutMs = static_cast<DWORD>(ms);
        } else if (arg == L"--log" && i + 1 < argc) {
            options.logPath = argv[++i];
        } else {
            break;
        }
    }
    while (i < argc) {
        Step step;
        step.verb = argv[i++];
        int count = ArgumentCount(step.verb);
        if (count < 0 || i + count > argc) return false;
        for (int k = 0; k < count; ++k) step.args.push_back(argv[i++]);
        if (!WordsAllowed(step)) return false;
        options.steps.push_back(step);
    }
    return !options.steps.empty();
}

// --- windows --------------------------------------------------------------

std::wstring ClassName(HWND window) {
    wchar_t name[256]; // window class names are at most 256 characters
    int length = GetClassNameW(window, name, 256);
    return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

// WM_GETTEXT works across processes; empty when the window does not answer.
std::wstring WindowText(HWND window) {
    wchar_t text[kTextChars];
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, kTextChars, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                             kMessageTimeoutMs, &copied))
        return std::wstring();
    return std::wstring(text, copied < static_cast<DWORD_PTR>(kTextChars) ? copied : kTextChars - 1);
}

// A button's text as read, without the "&" that marks its access key
// ("&&" stands for one "&").
std::wstring WithoutAccessMarks(const std::wstring &text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        out.push_back(text[i]);
    }
    return out;
}

struct Search {
    const std::wstring *title;     // match the window text, or
    const std::wstring *className; // match the class name
    HWND found;
};

BOOL CALLBACK MatchTopLevel(HWND window, LPARAM param) {
    Search *search = reinterpret_cast<Search *>(param);
    if (!IsWindowVisible(window)) return TRUE;
    bool match = search->title != nullptr ? WindowText(window) == *search->title
                                          : ClassName(window) == *search->className;
    if (!match) return TRUE;
    search->found = window;
    return FALSE;
}

HWND FindShownWindow(const std::wstring *title, const std::wstring *className) {
    Search search{title, className, nullptr};
    EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct ChildSearch {
    const std::wstring *buttonText; // a button by text, or (null) the first edit box
    HWND found;
};

BOOL CALLBACK MatchChild(HWND child, LPARAM param) {
    ChildSearch *search = reinterpret_cast<ChildSearch *>(param);
    std::wstring cls = ClassName(child);
    bool match = search->buttonText != nullptr
                     ? _wcsicmp(cls.c_str(), L"Button") == 0 &&
                           WithoutAccessMarks(WindowText(child)) == *search->buttonText
                     : _wcsicmp(cls.c_str(), L"Edit") == 0;
    if (!match) return TRUE;
    search->found = child;
    return FALSE;
}

HWND FindChild(HWND window, const std::wstring *buttonText) {
    ChildSearch search{buttonText, nullptr};
    EnumChildWindows(window, MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool FileExists(const std::wstring &path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// --- steps ----------------------------------------------------------------

// One attempt at a step: true when it is done. A step that cannot be done
// yet (its window not shown, its button disabled) is tried again until the
// timeout.
bool TryStep(const Step &step) {
    const std::wstring &verb = step.verb;
    if (verb == L"wait") return FindShownWindow(&step.args[0], nullptr) != nullptr;
    if (verb == L"gone") return FindShownWindow(&step.args[0], nullptr) == nullptr;
    if (verb == L"wait-file") return FileExists(step.args[0]);
    if (verb == L"close-class") {
        HWND window = FindShownWindow(nullptr, &step.args[0]);
        return window != nullptr && PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    HWND window = FindShownWindow(&step.args[0], nullptr);
    if (window == nullptr) return false;
    if (verb == L"fits") {
        RECT rect;
        return GetWindowRect(window, &rect) && rect.left >= 0 && rect.top >= 0 &&
               rect.right <= GetSystemMetrics(SM_CXSCREEN) && rect.bottom <= GetSystemMetrics(SM_CYSCREEN);
    }
    if (verb == L"key") {
        GUITHREADINFO info = {};
        info.cbSize = sizeof(info);
        HWND target = window;
        if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus != nullptr &&
            IsChild(window, info.hwndFocus))
            target = info.hwndFocus;
        if (const wchar_t letter = AltLetter(step.args[1])) {
            // Repeat count 1 and the context bit (29): the key came with Alt held.
            constexpr LPARAM kAltHeld = 0x20000001;
            return PostMessageW(target, WM_SYSCHAR, letter, kAltHeld);
        }
        const WPARAM key = step.args[1] == L"enter" ? VK_RETURN : VK_ESCAPE;
        return PostMessageW(target, WM_KEYDOWN, key, 1) && PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    }
    if (verb == L"expect") {
        HWND control = FindChild(window, &step.args[1]);
        if (control == nullptr) return false;
        const std::wstring &state = step.args[2];
        DWORD_PTR checked = 0;
        if (state == L"enabled" || state == L"disabled")
            return (IsWindowEnabled(control) != FALSE) == (state == L"enabled");
        return SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs,
                                   &checked) &&
               (checked == BST_CHECKED) == (state == L"checked");
    }
    if (verb == L"check") {
        HWND box = FindChild(window, &step.args[1]);
        if (box == nullptr || !IsWindowEnabled(box) || !IsWindowVisible(box)) return false;
        DWORD_PTR ignored = 0;
        const WPARAM mark = step.args[2] == L"on" ? BST_CHECKED : BST_UNCHECKED;
        return SendMessageTimeoutW(box, BM_SETCHECK, mark, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs,
                                   &ignored) &&
               PostMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), BN_CLICKED),
                            reinterpret_cast<LPARAM>(box));
    }
    if (verb == L"click") {
        HWND button = FindChild(window, &step.args[1]);
        if (button == nullptr || !IsWindowEnabled(button) || !IsWindowVisible(button)) return false;
        int id = GetDlgCtrlID(button);
        return PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    }
    // type
    HWND edit = FindChild(window, nullptr);
    DWORD_PTR result = 0;
    return edit != nullptr &&
           SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(step.args[1].c_str()),
                               SMTO_ABORTIFHUNG, kMessageTimeoutMs, &result) &&
           result == TRUE;
}

bool RunStep(const Step &step, DWORD timeoutMs) {
    if (step.verb == L"sleep") {
        Sleep(static_cast<DWORD>(wcstoul(step.args[0].c_str(), nullptr, 10)));
        return true;
    }
    if (step.verb == L"hold") {
        // Closed by a release step, or else by the process's end.
        const HANDLE file = CreateFileW(step.args[0].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        heldFiles.push_back({step.args[0], file});
        return true;
    }
    if (step.verb == L"release") {
        for (size_t i = 0; i < heldFiles.size(); ++i) {
            if (heldFiles[i].path != step.args[0]) continue;
            CloseHandle(heldFiles[i].handle);
            heldFiles.erase(heldFiles.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        return false; // nothing held under that path
    }
    if (step.verb == L"volatile-key") {
        HKEY key;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, step.args[0].c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    if (step.verb == L"signal") {
        HANDLE file = CreateFileW(step.args[0].c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        CloseHandle(file);
        return true;
    }
    const DWORD started = GetTickCount();
    for (;;) {
        if (TryStep(step)) return true;
        if (GetTickCount() - started >= timeoutMs) return false; // unsigned: survives wrap-around
        Sleep(kPollMs);
    }
}

} // namespace

int main() {
    startTick = GetTickCount();
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    Options options;
    if (argv == nullptr || !ParseOptions(argc, argv, options)) {
        fwprintf(
            stderr,
            L"usage: clicker.exe [--timeout-ms N] [--log FILE] STEP...\n"
            L"steps: wait TITLE | gone TITLE | click TITLE BUTTON | type TITLE TEXT |\n"
            L"       close-class CLASS | wait-file PATH | signal PATH | sleep MS | hold PATH | release PATH "
            L"|\n"
            L"       check TITLE BOX on|off | expect TITLE CONTROL STATE | key TITLE enter|escape|alt-X |\n"
            L"       fits TITLE | volatile-key KEY\n");
        return kClickerUsage;
    }
    if (!options.logPath.empty()) logFile = _wfopen(options.logPath.c_str(), L"w");
    for (size_t i = 0; i < options.steps.size(); ++i) {
        const Step &step = options.steps[i];
        std::wstring what = step.verb;
        for (const std::wstring &arg : step.args) what += L" \"" + arg + L"\"";
        Log(L"step %ls", what);
        if (!RunStep(step, options.timeoutMs)) {
            Log(L"failed: %ls", what);
            if (logFile != nullptr) fclose(logFile);
            return kClickerStepFailed + static_cast<int>(i) + 1;
        }
        Log(L"done: %ls", what);
    }
    if (logFile != nullptr) fclose(logFile);
    return kClickerOk;
}
