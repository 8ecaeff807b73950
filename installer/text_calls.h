// text_calls.h: the one place where the library's text, UTF-8 throughout
// (the manifest, the record, the log, every path and title it holds), meets
// the Windows calls that take text.
//
// On Windows NT every call goes to the wide (W) API with the text converted
// to UTF-16, so any name installs as written. Windows 9x has no working wide
// file, window or registry calls: there the text is converted to the ANSI
// code page, and a name the code page cannot hold exactly (no "best fit"
// stand-in, no default character) fails the call with
// ERROR_NO_UNICODE_TRANSLATION instead of reaching the disk under another
// name. A run checks its manifest's names up front (AnsiCheck), so on 9x
// such a setup is refused before anything is created.
//
// Each wrapper is the Windows call of the same job and nothing more; the
// results are the call's own (BOOL, HANDLE, LONG), with GetLastError set.
#ifndef GANTRY_INSTALLER_TEXT_CALLS_H
#define GANTRY_INSTALLER_TEXT_CALLS_H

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
// True when every text `count` names converts to the ANSI code page, or on
// Windows NT; otherwise *refused is the first one that does not.
bool AnsiCheck(const std::string *const *texts, size_t count, std::string *refused);

// ---- Files and folders ----
HANDLE TextCreateFile(const std::string &path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
DWORD TextFileAttributes(const std::string &path);
BOOL TextSetFileAttributes(const std::string &path, DWORD attributes);
BOOL TextCreateFolder(const std::string &path);
BOOL TextRemoveFolder(const std::string &path);
BOOL TextMoveFile(const std::string &from, const std::string &to);
// MoveFileEx with no new name (delete at the next restart).
BOOL TextDeleteAtRestart(const std::string &path);
BOOL TextDeleteFile(const std::string &path);
BOOL TextCopyFile(const std::string &from, const std::string &to, BOOL failIfExists);
// GetFullPathName: false when it fails or needs more than MAX_PATH.
bool TextFullPath(const std::string &path, std::string *out);
// GetModuleFileName of `module` (null: the program): false when it fails or is cut.
bool TextModulePath(HMODULE module, std::string *out);
// GetTempPath: false when it fails or needs more than MAX_PATH.
bool TextTempPath(std::string *out);
// Starts `program` hidden with the command line `line` in `folder`.
BOOL TextCreateProcess(const std::string &program, const std::string &line, const std::string &folder,
                       PROCESS_INFORMATION *process);
// Sets a file's last-write time to `fileTime` (100-ns ticks since
// 1601-01-01 UTC, FILETIME's own count); the handle needs write access.
BOOL SetModifiedTime(HANDLE file, uint64_t fileTime);

// ---- Windows and dialogs ----
// Dialogs are made wide on NT (so their controls keep UTF-16 text), ANSI on 9x.
INT_PTR TextDialogBox(HINSTANCE instance, int id, HWND owner, DLGPROC proc, LPARAM parameter);
HWND TextCreateDialog(HINSTANCE instance, int id, HWND owner, DLGPROC proc, LPARAM parameter);
BOOL TextSetWindow(HWND window, const std::string &text);
BOOL TextSetItem(HWND dialog, int item, const std::string &text);
// At most `limit` UTF-16 units of the item's text, as UTF-8.
std::string TextGetItem(HWND dialog, int item, int limit);
int TextMessageBox(HWND owner, const std::string &text, const std::string &caption, UINT type);
void TextDebugOutput(const std::string &text);
// DrawText of UTF-8 text.
int TextDraw(HDC dc, const std::string &text, RECT *area, UINT format);
// The message loop's three calls, wide on NT so that wide windows get their
// characters whole.
BOOL TextPeekMessage(MSG *message);
BOOL TextIsDialogMessage(HWND dialog, MSG *message);
void TextDispatchMessage(const MSG *message);

// ---- The registry ----
LONG TextRegCreateKey(HKEY root, const std::string &key, REGSAM access, HKEY *out, DWORD *disposition);
LONG TextRegOpenKey(HKEY root, const std::string &key, REGSAM access, HKEY *out);
LONG TextRegDeleteKey(HKEY root, const std::string &key);
LONG TextRegDeleteValue(HKEY key, const std::string &name);
// A REG_SZ or REG_EXPAND_SZ value from UTF-8 text.
LONG TextRegSetString(HKEY key, const std::string &name, DWORD type, const std::string &text);
LONG TextRegSetNumber(HKEY key, const std::string &name, DWORD number);
// A value's bytes as the calls of this platform give them, to be put back
// unchanged by TextRegSetRaw (the same width both ways).
LONG TextRegQueryRaw(HKEY key, const std::string &name, DWORD *type, std::string *data);
LONG TextRegSetRaw(HKEY key, const std::string &name, DWORD type, const std::string &data);
// A REG_SZ value as UTF-8 (at most MAX_PATH units); false when absent or of another type.
bool TextRegQueryString(HKEY key, const std::string &name, std::string *text);
// True when the key has neither subkeys nor values.
bool RegKeyIsEmpty(HKEY root, const std::string &key);

#endif // GANTRY_INSTALLER_TEXT_CALLS_H
