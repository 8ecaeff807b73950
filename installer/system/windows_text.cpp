// windows_text.cpp: the text of the Windows layer, UTF-8 to the wide or ANSI
// forms the calls take, and the window and dialog calls of the pages
// (contract in windows_text.h).
#include "installer/system/windows_text.h"

#include <string.h>

#include <vector>

namespace {

// GetVersion's high bit is set on Windows 9x (and Win32s).
constexpr DWORD kNot9xBit = 0x80000000u;

// WideCharToMultiByte's WC_NO_BEST_FIT_CHARS (so "é" is never written as
// "e") came with Windows 2000; where the flag is refused, the conversion is
// made without it and checked by a round trip instead.
bool ToAnsi(const std::wstring &wide, std::string *ansi) {
    // The output is cleared first so an early failure leaves it empty. A failure after the assign
    // below can leave converted bytes in it, so callers use it only when the result is true.
    ansi->clear();
    // Empty text counts as success here because the conversion call treats a zero length as an
    // error.
    if (wide.empty()) return true;
    const int units = static_cast<int>(wide.size());
    BOOL usedDefault = FALSE;
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    int size = WideCharToMultiByte(CP_ACP, flags, wide.data(), units, nullptr, 0, nullptr, &usedDefault);
    // The error code must be read straight after the failed call. Other failures skip the retry
    // and end at the size check.
    if (size == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        flags = 0;
        size = WideCharToMultiByte(CP_ACP, flags, wide.data(), units, nullptr, 0, nullptr, &usedDefault);
    }
    // usedDefault is set when a character has no ANSI form and the code page's default character
    // would stand in for it.
    if (size <= 0 || usedDefault) return false;
    ansi->assign(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_ACP, flags, wide.data(), units, &(*ansi)[0], size, nullptr, &usedDefault) !=
            size ||
        usedDefault)
        return false;
    // The round trip: the ANSI name must read back as the very same name.
    int back = MultiByteToWideChar(CP_ACP, 0, ansi->data(), size, nullptr, 0);
    // A length match alone proves little: "é" flattened to "e" is still one unit and passes here,
    // and only the comparison at the end rejects it.
    if (back != units) return false;
    std::wstring again(static_cast<size_t>(back), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi->data(), size, &again[0], back);
    return again == wide;
}

// The ANSI form of a path for a 9x call, or false with the error a caller sees.

} // namespace

// The wrappers below branch on this, since Windows 9x implements few of the wide calls.
bool WindowsNt() { return (GetVersion() & kNot9xBit) == 0; }

// One call measures and a second fills. The explicit byte count keeps embedded zeros and leaves
// the terminator out of the size: the two bytes C3 A9 give one unit, "é".
std::wstring WideText(const std::string &utf8) {
    if (utf8.empty()) return std::wstring();
    const int bytes = static_cast<int>(utf8.size());
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, nullptr, 0);
    if (units <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, &wide[0], units);
    return wide;
}

// The length is in UTF-16 units, not bytes, and the text needs no terminator. With length 0 the
// pointer is never read.
std::string Utf8Text(const wchar_t *text, size_t length) {
    if (length == 0) return std::string();
    const int units = static_cast<int>(length);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, units, &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

// The strict form, for names that must survive exactly: it returns false rather than alter a
// character.
bool AnsiText(const std::string &utf8, std::string *ansi) { return ToAnsi(WideText(utf8), ansi); }

// The lenient form, for text that is only displayed: characters outside the code page become a
// near match or the default character.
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

// Windows converts between code pages only by way of UTF-16, hence the two steps. A zero length
// yields zero units and so an empty string.
std::string Utf8FromAnsi(const char *text, size_t length) {
    const int bytes = static_cast<int>(length);
    const int units = MultiByteToWideChar(CP_ACP, 0, text, bytes, nullptr, 0);
    if (units <= 0) return std::string();
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, bytes, &wide[0], units);
    return Utf8Text(wide.data(), wide.size());
}

// ---- Windows and dialogs -----------------------------------------------------

INT_PTR TextDialogBox(HINSTANCE instance, int id, HWND owner, DLGPROC proc, LPARAM parameter) {
    if (WindowsNt()) return DialogBoxParamW(instance, MAKEINTRESOURCEW(id), owner, proc, parameter);
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(id), owner, proc, parameter);
}

// Unlike the modal form above, this returns at once, so the dialog's keyboard handling depends on
// the caller's message loop using TextIsDialogMessage.
HWND TextCreateDialog(HINSTANCE instance, int id, HWND owner, DLGPROC proc, LPARAM parameter) {
    if (WindowsNt()) return CreateDialogParamW(instance, MAKEINTRESOURCEW(id), owner, proc, parameter);
    return CreateDialogParamA(instance, MAKEINTRESOURCEA(id), owner, proc, parameter);
}

BOOL TextSetWindow(HWND window, const std::string &text) {
    // The temporary string lives until the call returns, so its c_str() stays valid throughout.
    if (WindowsNt()) return SetWindowTextW(window, WideText(text).c_str());
    return SetWindowTextA(window, AnsiShown(text).c_str());
}

BOOL TextSetItem(HWND dialog, int item, const std::string &text) {
    // If the dialog has no such item, GetDlgItem gives a null handle and the call returns FALSE.
    return TextSetWindow(GetDlgItem(dialog, item), text);
}

std::string TextGetItem(HWND dialog, int item, int limit) {
    if (limit <= 0) return std::string();
    if (WindowsNt()) {
        // The extra unit holds the terminator: a limit of 10 gives an 11-unit buffer and at most
        // 10 units of text.
        std::vector<wchar_t> text(static_cast<size_t>(limit) + 1);
        UINT length = GetDlgItemTextW(dialog, item, text.data(), limit + 1);
        return Utf8Text(text.data(), length);
    }
    std::vector<char> text(static_cast<size_t>(limit) * 2 + 1); // a double-byte code page's worst case
    UINT length = GetDlgItemTextA(dialog, item, text.data(), static_cast<int>(text.size()));
    return Utf8FromAnsi(text.data(), length);
}

int TextMessageBox(HWND owner, const std::string &text, const std::string &caption, UINT type) {
    if (WindowsNt()) return MessageBoxW(owner, WideText(text).c_str(), WideText(caption).c_str(), type);
    return MessageBoxA(owner, AnsiShown(text).c_str(), AnsiShown(caption).c_str(), type);
}

int TextDraw(HDC dc, const std::string &text, RECT *area, UINT format) {
    if (WindowsNt()) {
        const std::wstring wide = WideText(text);
        // The explicit count means DrawText does not look for a terminator. With DT_CALCRECT in
        // the format it resizes the area instead of drawing.
        return DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), area, format);
    }
    const std::string ansi = AnsiShown(text);
    return DrawTextA(dc, ansi.c_str(), static_cast<int>(ansi.size()), area, format);
}

// Never waits: FALSE means the queue is empty. WM_QUIT also comes back as TRUE, so the caller has
// to look for it in the message.
BOOL TextPeekMessage(MSG *message) {
    if (WindowsNt()) return PeekMessageW(message, nullptr, 0, 0, PM_REMOVE);
    return PeekMessageA(message, nullptr, 0, 0, PM_REMOVE);
}

// A nonzero result means the message has been handled and must not be dispatched again.
BOOL TextIsDialogMessage(HWND dialog, MSG *message) {
    if (WindowsNt()) return IsDialogMessageW(dialog, message);
    return IsDialogMessageA(dialog, message);
}

// Uses the same wide or ANSI choice as TextPeekMessage, so character messages are dispatched in
// the form they were fetched in.
void TextDispatchMessage(const MSG *message) {
    if (WindowsNt()) {
        DispatchMessageW(message);
    } else {
        DispatchMessageA(message);
    }
}
