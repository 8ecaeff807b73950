// windows_text.h: where the installer's text, UTF-8 throughout (the manifest,
// the record, the log, every path and title it holds), meets the Windows
// calls that take text: the conversions, for the real side of the seam
// (system_win32.cpp), and the window and dialog calls of the pages (ui/).
//
// On Windows NT every call goes to the wide (W) API with the text converted
// to UTF-16; on Windows 9x to the ANSI code page (the rules in
// installer/system/system.h). Each wrapper is the Windows call of the same
// job and nothing more; the results are the call's own, with GetLastError
// set. Windows only: the logic includes installer/system/system.h instead.
#ifndef GANTRY_INSTALLER_SYSTEM_WINDOWS_TEXT_H
#define GANTRY_INSTALLER_SYSTEM_WINDOWS_TEXT_H

#include <windows.h>

#include <stdint.h>

#include <string>

// True on Windows NT (GetVersion's high bit clear), where the wide calls are used.
bool WindowsNt();

// UTF-8 to UTF-16. Malformed UTF-8 (which the manifest's reader has refused
// already) becomes U+FFFD.
std::wstring WideText(const std::string &utf8);
// UTF-16 to UTF-8.
std::string Utf8Text(const wchar_t *text, size_t length);
// UTF-8 to the ANSI code page: false when a character has no exact form in
// it (the name would reach the disk as something else).
bool AnsiText(const std::string &utf8, std::string *ansi);
// ANSI text from a 9x call (or an ANSI-only query), as UTF-8.
std::string Utf8FromAnsi(const char *text, size_t length);
// The same for text only shown: a character without an ANSI form becomes "?".
std::string AnsiShown(const std::string &utf8);

// ---- Windows and dialogs ----
// Dialogs are made wide on NT (so their controls keep UTF-16 text), ANSI on 9x.
INT_PTR TextDialogBox(HINSTANCE instance, int id, HWND owner, DLGPROC proc, LPARAM parameter);
HWND TextCreateDialog(HINSTANCE instance, int id, HWND owner, DLGPROC proc, LPARAM parameter);
BOOL TextSetWindow(HWND window, const std::string &text);
BOOL TextSetItem(HWND dialog, int item, const std::string &text);
// At most `limit` UTF-16 units of the item's text, as UTF-8.
std::string TextGetItem(HWND dialog, int item, int limit);
int TextMessageBox(HWND owner, const std::string &text, const std::string &caption, UINT type);
// DrawText of UTF-8 text.
int TextDraw(HDC dc, const std::string &text, RECT *area, UINT format);
// The message loop's three calls, wide on NT so that wide windows get their
// characters whole.
BOOL TextPeekMessage(MSG *message);
BOOL TextIsDialogMessage(HWND dialog, MSG *message);
void TextDispatchMessage(const MSG *message);

#endif // GANTRY_INSTALLER_SYSTEM_WINDOWS_TEXT_H
