// text_calls.cpp: the library's text calls, wide on Windows NT and ANSI on
// Windows 9x (contract in text_calls.h).
#include "installer/text_calls.h"

#include <string.h>

#include <vector>

namespace {

// GetVersion's high bit is set on Windows 9x (and Win32s).
constexpr DWORD kNot9xBit = 0x80000000u;

// WideCharToMultiByte's WC_NO_BEST_FIT_CHARS (so "é" is never written as
// "e") came with Windows 2000; where the flag is refused, the conversion is
// made without it and checked by a round trip instead.
bool ToAnsi(const std::wstring &wide, std::string *ansi) {
    ansi->clear();
    // An empty name counts as converted. WideCharToMultiByte treats a length of zero as an error,
    // so without this line empty text would be refused.
    if (wide.empty()) return true;
    const int units = static_cast<int>(wide.size());
    BOOL usedDefault = FALSE;
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    // This call only measures: with no output buffer it returns the bytes needed. The length is
    // passed explicitly, so no terminator is counted.
    int size = WideCharToMultiByte(CP_ACP, flags, wide.data(), units, nullptr, 0, nullptr, &usedDefault);
    if (size == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        flags = 0;
        size = WideCharToMultiByte(CP_ACP, flags, wide.data(), units, nullptr, 0, nullptr, &usedDefault);
    }
    // usedDefault is set when some character has no form in the code page, even though the call
    // itself succeeds, so both have to be tested.
    if (size <= 0 || usedDefault) return false;
    ansi->assign(static_cast<size_t>(size), '\0');
    // The second call has to use the flags that the measuring call settled on, or the two sizes
    // could differ. *ansi is a usable name only when the function returns true.
    if (WideCharToMultiByte(CP_ACP, flags, wide.data(), units, &(*ansi)[0], size, nullptr, &usedDefault) !=
            size ||
        usedDefault)
        return false;
    // The round trip: the ANSI name must read back as the very same name.
    int back = MultiByteToWideChar(CP_ACP, 0, ansi->data(), size, nullptr, 0);
    // units is above zero here, so a failed read-back (0) also ends here and &again[0] below
    // always has an element to point to.
    if (back != units) return false;
    std::wstring again(static_cast<size_t>(back), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi->data(), size, &again[0], back);
    // Comparing the text catches what the count cannot. On code page 1252 without the flag, "Ā"
    // may be written as "A", which reads back as one unit, as before, but not as the same one.
    return again == wide;
}

// The ANSI form of a path for a 9x call, or false with the error a caller sees.
bool AnsiPath(const std::string &utf8, std::string *ansi) {
    if (AnsiText(utf8, ansi)) return true;
    // A character replaced by the default one is no failure to Windows and sets no error, so the
    // code is set here, after the conversion calls that might change it.
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return false;
}

// Turns the result of a call that fills a buffer of MAX_PATH characters
// into text: false when it failed or would not fit.
bool FromBuffer(DWORD length, const wchar_t *wide, const char *ansi, std::string *out) {
    // On success these calls return the length without the terminator. When the buffer is too
    // small they return its size or the size needed, terminator included. With MAX_PATH at 260,
    // 259 characters is thus the longest result accepted.
    if (length == 0 || length >= MAX_PATH) return false;
    *out = wide != nullptr ? Utf8Text(wide, length) : std::string(ansi, length);
    return true;
}

} // namespace

bool WindowsNt() { return (GetVersion() & kNot9xBit) == 0; }

std::wstring WideText(const std::string &utf8) {
    if (utf8.empty()) return std::wstring();
    const int bytes = static_cast<int>(utf8.size());
    // Bytes and units differ, hence the measuring call: "é" is two bytes and one unit, while an
    // emoji of four bytes becomes two units, a surrogate pair.
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, nullptr, 0);
    if (units <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, &wide[0], units);
    return wide;
}

std::string Utf8Text(const wchar_t *text, size_t length) {
    // Returns before `text` is touched, so the pointer doesn't matter when length is 0. Otherwise
    // exactly `length` units are read and no terminator is needed.
    if (length == 0) return std::string();
    const int units = static_cast<int>(length);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, units, &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

// UTF-16 is the step between, since Windows converts code pages to and from UTF-16 and not
// directly into each other.
bool AnsiText(const std::string &utf8, std::string *ansi) { return ToAnsi(WideText(utf8), ansi); }

std::string AnsiShown(const std::string &utf8) {
    const std::wstring wide = WideText(utf8);
    if (wide.empty()) return std::string();
    const int units = static_cast<int>(wide.size());
    int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string ansi(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), units, &ansi[0], size, nullptr, nullptr);
    return ansi;
}

bool AnsiCheck(const std::string *const *texts, size_t count, std::string *refused) {
    // On NT the texts aren't looked at and *refused is left as it was. On 9x it is written only
    // when a text fails.
    if (WindowsNt()) return true;
    // Scratch space for every conversion; only whether each one succeeds matters here.
    std::string ansi;
    for (size_t i = 0; i < count; ++i) {
        if (!AnsiText(*texts[i], &ansi)) {
            *refused = *texts[i];
            return false;
        }
    }
    return true;
}

// ---- Files and folders -------------------------------------------------------

HANDLE TextCreateFile(const std::string &path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    if (WindowsNt())
        return CreateFileW(WideText(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
    std::string ansi;
    // CreateFile's own failure value, which isn't null, so a caller needs one test for a refused
    // name and a failed call alike.
    if (!AnsiPath(path, &ansi)) return INVALID_HANDLE_VALUE;
    return CreateFileA(ansi.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

DWORD TextFileAttributes(const std::string &path) {
    if (WindowsNt()) return GetFileAttributesW(WideText(path).c_str());
    std::string ansi;
    if (!AnsiPath(path, &ansi)) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesA(ansi.c_str());
}

BOOL TextSetFileAttributes(const std::string &path, DWORD attributes) {
    if (WindowsNt()) return SetFileAttributesW(WideText(path).c_str(), attributes);
    std::string ansi;
    // When the conversion fails, && skips the Windows call, so the error AnsiPath set is still the
    // one GetLastError gives.
    return AnsiPath(path, &ansi) && SetFileAttributesA(ansi.c_str(), attributes);
}

BOOL TextCreateFolder(const std::string &path) {
    if (WindowsNt()) return CreateDirectoryW(WideText(path).c_str(), nullptr);
    std::string ansi;
    return AnsiPath(path, &ansi) && CreateDirectoryA(ansi.c_str(), nullptr);
}

BOOL TextRemoveFolder(const std::string &path) {
    if (WindowsNt()) return RemoveDirectoryW(WideText(path).c_str());
    std::string ansi;
    return AnsiPath(path, &ansi) && RemoveDirectoryA(ansi.c_str());
}

BOOL TextMoveFile(const std::string &from, const std::string &to) {
    // With flags of 0 an existing target makes the move fail instead of being replaced, as
    // MoveFileA does on the other branch.
    if (WindowsNt()) return MoveFileExW(WideText(from).c_str(), WideText(to).c_str(), 0);
    std::string a, b;
    // Both names are converted before the move, so a target that cannot be written in ANSI leaves
    // the source where it was.
    return AnsiPath(from, &a) && AnsiPath(to, &b) && MoveFileA(a.c_str(), b.c_str());
}

BOOL TextDeleteAtRestart(const std::string &path) {
    // Success means that the deletion has been scheduled; the file is still there until the
    // restart.
    if (WindowsNt()) return MoveFileExW(WideText(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    std::string ansi;
    return AnsiPath(path, &ansi) && MoveFileExA(ansi.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

BOOL TextDeleteFile(const std::string &path) {
    if (WindowsNt()) return DeleteFileW(WideText(path).c_str());
    std::string ansi;
    return AnsiPath(path, &ansi) && DeleteFileA(ansi.c_str());
}

BOOL TextCopyFile(const std::string &from, const std::string &to, BOOL failIfExists) {
    if (WindowsNt()) return CopyFileW(WideText(from).c_str(), WideText(to).c_str(), failIfExists);
    std::string a, b;
    return AnsiPath(from, &a) && AnsiPath(to, &b) && CopyFileA(a.c_str(), b.c_str(), failIfExists);
}

bool TextFullPath(const std::string &path, std::string *out) {
    if (WindowsNt()) {
        wchar_t full[MAX_PATH];
        // GetFullPathName works on the text alone and doesn't check that the path exists, so
        // success says nothing about the disk.
        return FromBuffer(GetFullPathNameW(WideText(path).c_str(), MAX_PATH, full, nullptr), full, nullptr,
                          out);
    }
    std::string ansi;
    char full[MAX_PATH];
    if (!AnsiPath(path, &ansi)) return false;
    // `ansi` first holds the path given and now receives the full one. The call has already
    // finished with it and wrote to the separate `full`, so the reuse is harmless. The null wide
    // pointer makes FromBuffer take the narrow text.
    if (!FromBuffer(GetFullPathNameA(ansi.c_str(), MAX_PATH, full, nullptr), nullptr, full, &ansi))
        return false;
    const int units = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units > 0 ? units : 0), L'\0');
    if (units > 0)
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], units);
    *out = Utf8Text(wide.data(), wide.size());
    // A full path is never empty, so an empty result here means that a conversion failed.
    return !out->empty();
}

std::string Utf8FromAnsi(const char *text, size_t length) {
    const int bytes = static_cast<int>(length);
    const int units = MultiByteToWideChar(CP_ACP, 0, text, bytes, nullptr, 0);
    // Covers empty input as well: a length of zero makes the measuring call return 0, which gives
    // an empty string.
    if (units <= 0) return std::string();
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, bytes, &wide[0], units);
    return Utf8Text(wide.data(), wide.size());
}

bool TextModulePath(HMODULE module, std::string *out) {
    if (WindowsNt()) {
        wchar_t path[MAX_PATH];
        return FromBuffer(GetModuleFileNameW(module, path, MAX_PATH), path, nullptr, out);
    }
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    // A result equal to MAX_PATH means the path was cut to fit the buffer; a cut path would name
    // some other file, so it is refused.
    if (length == 0 || length >= MAX_PATH) return false;
    *out = Utf8FromAnsi(path, length);
    return true;
}

bool TextTempPath(std::string *out) {
    if (WindowsNt()) {
        wchar_t path[MAX_PATH];
        // GetTempPath's result ends with a backslash, so a file name can be appended to it
        // directly. The folder itself isn't checked for existence.
        return FromBuffer(GetTempPathW(MAX_PATH, path), path, nullptr, out);
    }
    char path[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, path);
    if (length == 0 || length >= MAX_PATH) return false;
    *out = Utf8FromAnsi(path, length);
    return true;
}

BOOL TextCreateProcess(const std::string &program, const std::string &line, const std::string &folder,
                       PROCESS_INFORMATION *process) {
    if (WindowsNt()) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        // wShowWindow is ignored unless this flag is set, so the two lines belong together.
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        std::wstring buffer = WideText(line); // CreateProcessW may write into its command line
        // FALSE keeps this process's handles from being inherited, and the null environment passes
        // on its own. On success the caller owns the process and thread handles in *process and
        // has to close both.
        return CreateProcessW(WideText(program).c_str(), &buffer[0], nullptr, nullptr, FALSE, 0, nullptr,
                              WideText(folder).c_str(), &startup, process);
    }
    std::string a, b, c;
    // One text that cannot be converted stops the start altogether, and *process is then left
    // unwritten.
    if (!AnsiPath(program, &a) || !AnsiPath(line, &b) || !AnsiPath(folder, &c)) return FALSE;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    return CreateProcessA(a.c_str(), &b[0], nullptr, nullptr, FALSE, 0, nullptr, c.c_str(), &startup,
                          process);
}

BOOL SetModifiedTime(HANDLE file, uint64_t fileTime) {
    FILETIME written;
    // FILETIME keeps the count as two 32-bit halves: 0x123456789 becomes low 0x23456789 and high
    // 0x1.
    written.dwLowDateTime = static_cast<DWORD>(fileTime);
    written.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
    // The two null pointers leave the creation and last-access times as they are.
    return SetFileTime(file, nullptr, nullptr, &written);
}

// ---- Windows and dialogs -----------------------------------------------------

INT_PTR TextDialogBox(HINSTANCE instance, int id, HWND owner, DLGPROC proc, LPARAM parameter) {
    // Modal: the call returns once the dialog procedure calls EndDialog, with the value given
    // there, or -1 when the dialog could not be made.
    if (WindowsNt()) return DialogBoxParamW(instance, MAKEINTRESOURCEW(id), owner, proc, parameter);
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(id), owner, proc, parameter);
}

HWND TextCreateDialog(HINSTANCE instance, int id, HWND owner, DLGPROC proc, LPARAM parameter) {
    // Modeless: it returns at once, so the caller has to run the message loop, pass messages
    // through TextIsDialogMessage for the keyboard to work, and end the window with DestroyWindow.
    if (WindowsNt()) return CreateDialogParamW(instance, MAKEINTRESOURCEW(id), owner, proc, parameter);
    return CreateDialogParamA(instance, MAKEINTRESOURCEA(id), owner, proc, parameter);
}

BOOL TextSetWindow(HWND window, const std::string &text) {
    if (WindowsNt()) return SetWindowTextW(window, WideText(text).c_str());
    // Window text goes through AnsiShown, so a character outside the code page spoils one letter
    // instead of failing the call.
    return SetWindowTextA(window, AnsiShown(text).c_str());
}

BOOL TextSetItem(HWND dialog, int item, const std::string &text) {
    return TextSetWindow(GetDlgItem(dialog, item), text);
}

std::string TextGetItem(HWND dialog, int item, int limit) {
    if (limit <= 0) return std::string();
    if (WindowsNt()) {
        std::vector<wchar_t> text(static_cast<size_t>(limit) + 1);
        // The count passed includes the terminator, hence the extra unit: a limit of 259 needs
        // room for 260.
        UINT length = GetDlgItemTextW(dialog, item, text.data(), limit + 1);
        return Utf8Text(text.data(), length);
    }
    std::vector<char> text(static_cast<size_t>(limit) * 2 + 1); // a double-byte code page's worst case
    // Here the count is in bytes: a limit of 259 gives 519, enough for 259 two-byte characters and
    // the terminator.
    UINT length = GetDlgItemTextA(dialog, item, text.data(), static_cast<int>(text.size()));
    return Utf8FromAnsi(text.data(), length);
}

int TextMessageBox(HWND owner, const std::string &text, const std::string &caption, UINT type) {
    if (WindowsNt()) return MessageBoxW(owner, WideText(text).c_str(), WideText(caption).c_str(), type);
    return MessageBoxA(owner, AnsiShown(text).c_str(), AnsiShown(caption).c_str(), type);
}

void TextDebugOutput(const std::string &text) {
    if (WindowsNt()) {
        OutputDebugStringW(WideText(text).c_str());
    } else {
        OutputDebugStringA(AnsiShown(text).c_str());
    }
}

int TextDraw(HDC dc, const std::string &text, RECT *area, UINT format) {
    if (WindowsNt()) {
        const std::wstring wide = WideText(text);
        // The length is passed, so the text needn't be measured again. With DT_CALCRECT in
        // `format` nothing is drawn and *area is resized to fit the text.
        return DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), area, format);
    }
    const std::string ansi = AnsiShown(text);
    return DrawTextA(dc, ansi.c_str(), static_cast<int>(ansi.size()), area, format);
}

BOOL TextPeekMessage(MSG *message) {
    // Takes messages for any window of this thread and returns at once when there are none.
    // WM_QUIT counts as a message and gives a nonzero result, unlike with GetMessage, so the loop
    // has to look for it itself.
    if (WindowsNt()) return PeekMessageW(message, nullptr, 0, 0, PM_REMOVE);
    return PeekMessageA(message, nullptr, 0, 0, PM_REMOVE);
}

BOOL TextIsDialogMessage(HWND dialog, MSG *message) {
    // A nonzero result means the message has been dealt with and must not be translated or
    // dispatched again.
    if (WindowsNt()) return IsDialogMessageW(dialog, message);
    return IsDialogMessageA(dialog, message);
}

void TextDispatchMessage(const MSG *message) {
    if (WindowsNt()) {
        DispatchMessageW(message);
    } else {
        DispatchMessageA(message);
    }
}

// ---- The registry ------------------------------------------------------------

namespace {

// A registry name for a 9x call; *ok false (and the call then refused)
// when the code page cannot hold it.
std::string AnsiName(const std::string &utf8, bool *ok) {
    // Uses AnsiText and not AnsiPath because registry calls return their error code directly,
    // without the last error. The string returned may be used only when *ok is true.
    std::string ansi;
    *ok = AnsiText(utf8, &ansi);
    return ansi;
}

} // namespace

LONG TextRegCreateKey(HKEY root, const std::string &key, REGSAM access, HKEY *out, DWORD *disposition) {
    if (WindowsNt())
        return RegCreateKeyExW(root, WideText(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                               nullptr, out, disposition);
    bool ok;
    const std::string ansi = AnsiName(key, &ok);
    if (!ok) return ERROR_NO_UNICODE_TRANSLATION;
    return RegCreateKeyExA(root, ansi.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, out,
                           disposition);
}

LONG TextRegOpenKey(HKEY root, const std::string &key, REGSAM access, HKEY *out) {
    if (WindowsNt()) return RegOpenKeyExW(root, WideText(key).c_str(), 0, access, out);
    bool ok;
    const std::string ansi = AnsiName(key, &ok);
    if (!ok) return ERROR_NO_UNICODE_TRANSLATION;
    return RegOpenKeyExA(root, ansi.c_str(), 0, access, out);
}

LONG TextRegDeleteKey(HKEY root, const std::string &key) {
    // NT refuses to delete a key that has subkeys, whereas RegDeleteKeyA on 9x removes them along
    // with it. A caller that must keep them has to look first, for example with RegKeyIsEmpty.
    if (WindowsNt()) return RegDeleteKeyW(root, WideText(key).c_str());
    bool ok;
    const std::string ansi = AnsiName(key, &ok);
    if (!ok) return ERROR_NO_UNICODE_TRANSLATION;
    return RegDeleteKeyA(root, ansi.c_str());
}

LONG TextRegDeleteValue(HKEY key, const std::string &name) {
    if (WindowsNt()) return RegDeleteValueW(key, WideText(name).c_str());
    bool ok;
    const std::string ansi = AnsiName(name, &ok);
    if (!ok) return ERROR_NO_UNICODE_TRANSLATION;
    return RegDeleteValueA(key, ansi.c_str());
}

LONG TextRegSetString(HKEY key, const std::string &name, DWORD type, const std::string &text) {
    if (WindowsNt()) {
        const std::wstring wide = WideText(text);
        // The registry wants a size in bytes that includes the terminator: "abc" is (3 + 1) * 2 =
        // 8 here, and 4 in the ANSI branch.
        const DWORD bytes = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
        return RegSetValueExW(key, WideText(name).c_str(), 0, type,
                              reinterpret_cast<const BYTE *>(wide.c_str()), bytes);
    }
    bool ok, textOk;
    const std::string ansi = AnsiName(name, &ok), value = AnsiName(text, &textOk);
    // Name and text are both tested before the write, so a value is never stored under a doubtful
    // name or with altered text.
    if (!ok || !textOk) return ERROR_NO_UNICODE_TRANSLATION;
    return RegSetValueExA(key, ansi.c_str(), 0, type, reinterpret_cast<const BYTE *>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
}

LONG TextRegSetNumber(HKEY key, const std::string &name, DWORD number) {
    // The number's bytes are stored as they lie in memory, low byte first, which is REG_DWORD's
    // order: 1 becomes 01 00 00 00.
    return TextRegSetRaw(key, name, REG_DWORD,
                         std::string(reinterpret_cast<const char *>(&number), sizeof(number)));
}

LONG TextRegQueryRaw(HKEY key, const std::string &name, DWORD *type, std::string *data) {
    const std::wstring wideName = WideText(name);
    bool ok = true;
    const std::string ansiName = WindowsNt() ? std::string() : AnsiName(name, &ok);
    if (!ok) return ERROR_NO_UNICODE_TRANSLATION;
    // One lambda makes both calls, so the size and the data come from the same API. Mixing them
    // would give a size of the wrong width for string values.
    auto query = [&](BYTE *bytes, DWORD *size) {
        return WindowsNt() ? RegQueryValueExW(key, wideName.c_str(), nullptr, type, bytes, size)
                           : RegQueryValueExA(key, ansiName.c_str(), nullptr, type, bytes, size);
    };
    DWORD size = 0;
    LONG result = query(nullptr, &size);
    data->clear();
    // A value with no data is a success with empty *data, and stopping here keeps &(*data)[0] from
    // being taken on an empty string.
    if (result != ERROR_SUCCESS || size == 0) return result;
    data->assign(size, '\0');
    result = query(reinterpret_cast<BYTE *>(&(*data)[0]), &size);
    // The call put the actual byte count into size, so a value that became shorter between the two
    // calls loses the surplus zero bytes.
    data->resize(size);
    return result;
}

LONG TextRegSetRaw(HKEY key, const std::string &name, DWORD type, const std::string &data) {
    const BYTE *bytes = reinterpret_cast<const BYTE *>(data.data());
    const DWORD size = static_cast<DWORD>(data.size());
    // The name is converted but the data isn't, and no terminator is added: string data has to
    // bring its own, as bytes from TextRegQueryRaw do when the stored value had one.
    if (WindowsNt()) return RegSetValueExW(key, WideText(name).c_str(), 0, type, bytes, size);
    bool ok;
    const std::string ansi = AnsiName(name, &ok);
    if (!ok) return ERROR_NO_UNICODE_TRANSLATION;
    return RegSetValueExA(key, ansi.c_str(), 0, type, bytes, size);
}

bool TextRegQueryString(HKEY key, const std::string &name, std::string *text) {
    DWORD type = 0;
    std::string data;
    if (TextRegQueryRaw(key, name, &type, &data) != ERROR_SUCCESS || type != REG_SZ) return false;
    // The limit is 260 * 2 = 520 bytes on both platforms and includes any stored terminator. *text
    // is left unchanged when the value is refused.
    if (data.size() > MAX_PATH * sizeof(wchar_t)) return false;
    if (WindowsNt()) {
        // The division drops an odd last byte: 7 bytes give 3 units. A registry string may be
        // stored with no terminator, one or several, so the zeros at its end are stripped
        // afterwards.
        std::wstring wide(data.size() / sizeof(wchar_t), L'\0');
        if (!wide.empty()) memcpy(&wide[0], data.data(), wide.size() * sizeof(wchar_t));
        while (!wide.empty() && wide.back() == L'\0') wide.pop_back();
        *text = Utf8Text(wide.data(), wide.size());
    } else {
        while (!data.empty() && data.back() == '\0') data.pop_back();
        *text = Utf8FromAnsi(data.data(), data.size());
    }
    return true;
}

bool RegKeyIsEmpty(HKEY root, const std::string &key) {
    HKEY opened;
    // A key that is absent or cannot be opened counts as not empty, so true is returned only for a
    // key that was really looked at.
    if (TextRegOpenKey(root, key, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return false;
    // Starting at 1 makes the key look occupied until the query writes real counts.
    DWORD subkeys = 1, values = 1;
    // The ANSI call serves both platforms because only counts are asked for and no text crosses
    // over.
    LONG result = RegQueryInfoKeyA(opened, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                   nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(opened);
    return result == ERROR_SUCCESS && subkeys == 0 && values == 0;
}
