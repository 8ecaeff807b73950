// system_win32.cpp: the real side of the installer's seam (contract in
// installer/system/system.h), each function the Windows call of the same
// job and nothing more: wide on Windows NT, ANSI on Windows 9x.
//
// The only other files of the installer that include <windows.h> are the
// rest of this folder (the text conversions, the loader) and the pages of
// ui/, and gantry-installer.dll links this file where the host tests link
// fake_system.cpp.
#include "installer/system/system.h"

#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <string.h>
#include <wchar.h>

#include "format/manifest.h"
#include "installer/system/loader.h"
#include "installer/system/windows_text.h"

// Carries out the installer's file, registry, process, thread, shortcut and shell-folder requests
// through Win32. The usual path is to ask WindowsNt() first, then convert the UTF-8 text to UTF-16
// for a W call or to the code page for an A call, where a failed conversion ends the request
// before Windows is reached. No state is kept here between calls: handles go out to the caller as
// integers, and the caller passes them back and closes them. Calls that come in pairs must be kept
// in pairs: open and close, start and join, SystemBeginLinks and SystemEndLinks. Shell functions
// are looked up in a library loaded for the one request, and it is freed only after their last
// use.
static_assert(kNoAttributes == INVALID_FILE_ATTRIBUTES, "GetFileAttributes's failure");
static_assert(kFolderAttribute == FILE_ATTRIBUTE_DIRECTORY, "a folder's attribute bit");
// SystemOpenArchive relies on this: a failed open yields INVALID_HANDLE_VALUE, which narrows to
// -1, so it becomes kNoArchive with no test of its own.
static_assert(kNoArchive == HFILE_ERROR, "the launcher's kind of handle has HFILE_ERROR for none");
// Windows results are returned to the callers untranslated, so these two constants must keep the
// Windows values.
static_assert(kRegistryOk == ERROR_SUCCESS && kRegistryNotFound == ERROR_FILE_NOT_FOUND,
              "the registry results the callers tell apart are the Windows ones");
// The type a caller passes to SystemRegSetText goes straight to RegSetValueEx, and the types read
// back are compared with REG_SZ and REG_EXPAND_SZ.
static_assert(kRegistryText == REG_SZ && kRegistryExpandText == REG_EXPAND_SZ && kRegistryNumber == REG_DWORD,
              "the value types are the Windows ones");
// The casts below lose nothing only while both widths agree, in a 32-bit build as in a 64-bit one.
static_assert(sizeof(SystemFile) == sizeof(HANDLE) && sizeof(RegistryKey) == sizeof(HKEY),
              "handles travel as integers of their width");

namespace {

HANDLE HandleOf(SystemFile file) { return reinterpret_cast<HANDLE>(file); }
// INVALID_HANDLE_VALUE is all ones, so a failed CreateFile turns into kNoFile by this cast alone.
SystemFile FileOf(HANDLE handle) { return reinterpret_cast<SystemFile>(handle); }
HKEY KeyOf(RegistryKey key) { return reinterpret_cast<HKEY>(key); }
// Whatever is not kUserRoot selects the machine's hive, so a new RegistryRoot value would need its
// own case here.
HKEY RootKey(RegistryRoot root) { return root == kUserRoot ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// The ANSI form of a path for a 9x call, or false with the error a caller sees.
bool AnsiPath(const std::string &utf8, std::string *ansi) {
    if (AnsiText(utf8, ansi)) return true;
    // The name never reaches Windows in this case, so no call sets the error; without this line
    // GetLastError would still report some earlier, unrelated failure.
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return false;
}

// Turns the result of a call that fills a buffer of MAX_PATH characters
// into text: false when it failed or would not fit.
bool FromBuffer(DWORD length, const wchar_t *wide, const char *ansi, std::string *out) {
    // On success the length leaves out the ending zero, so 259 is the longest that fits. A path
    // that is too long gives either the size needed, zero included (260 or more), or, from
    // GetModuleFileName, the full 260 of a cut name. Both are refused by the one comparison.
    if (length == 0 || length >= MAX_PATH) return false;
    *out = wide != nullptr ? Utf8Text(wide, length) : std::string(ansi, length);
    // The ANSI branch copies the bytes as they are, still in the code page; SystemFullPath, which
    // uses it, converts them afterwards.
    return true;
}

// A 9x call's answer of at most MAX_PATH characters, as UTF-8.
bool FromAnsiBuffer(DWORD length, const char *ansi, std::string *out) {
    // The same bounds as FromBuffer: 0 is a failure, and 260 or more is a cut or unfitting answer.
    if (length == 0 || length >= MAX_PATH) return false;
    *out = Utf8FromAnsi(ansi, length);
    return true;
}

// The one place where files are opened by name, for SystemOpenFile, SystemSameFile and
// SystemOpenArchive. The null security attributes also mean that a child process does not inherit
// the handle.
HANDLE CreateFileText(const std::string &path, DWORD access, DWORD share, DWORD disposition) {
    if (WindowsNt())
        return CreateFileW(WideText(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    std::string ansi;
    // A name the code page cannot hold looks like any other failed open to the callers, with the
    // reason left in GetLastError by AnsiPath.
    if (!AnsiPath(path, &ansi)) return INVALID_HANDLE_VALUE;
    return CreateFileA(ansi.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

// ---- Text ----------------------------------------------------------------------

bool SystemWindowsNt() { return WindowsNt(); }

// Gives one comparable number: 6.1 becomes 6 * 100 + 1 = 601, and 10.0 becomes 1000. The minor
// version has to stay below 100 for the order to hold.
uint32_t SystemWindowsVersion() {
    // RTL_OSVERSIONINFOW's first fields, as ntdll fills them.
    struct VersionInfo {
        ULONG size, major, minor, build, platform;
        // Keeps the structure at its full size although the text is not read: RtlGetVersion writes
        // to this field too, and would write past a shorter structure.
        WCHAR servicePack[128];
    };
    typedef LONG(WINAPI * GetVersionCall)(VersionInfo *);
    if (WindowsNt()) {
        const HMODULE ntdll = GetModuleHandleA("ntdll.dll"); // always loaded in an NT process
        const GetVersionCall call =
            ntdll != nullptr ? LookUp<GetVersionCall>(ntdll, "RtlGetVersion") : nullptr;
        VersionInfo info = {};
        // The structure states its own size, as Windows expects of a version structure passed in.
        info.size = sizeof(info);
        // 0 is STATUS_SUCCESS. Any other result, or a missing function, falls through to
        // GetVersion.
        if (call != nullptr && call(&info) == 0) return info.major * 100 + info.minor;
    }
    // GetVersion packs the major version in the lowest byte and the minor in the next: for 4.10
    // the low word is 0x0A04, which gives 4 * 100 + 10 = 410.
    const DWORD version = GetVersion();
    return (version & 0xFF) * 100 + ((version >> 8) & 0xFF);
}

// *refused is written only when the answer is false, and the check stops there, so a caller learns
// of one name at a time. A count of 0 passes.
bool SystemAnsiCheck(const std::string *const *texts, size_t count, std::string *refused) {
    if (WindowsNt()) return true;
    std::string ansi;
    for (size_t i = 0; i < count; ++i) {
        if (!AnsiText(*texts[i], &ansi)) {
            *refused = *texts[i];
            return false;
        }
    }
    return true;
}

uint32_t SystemCodePage() { return GetACP(); }

void SystemDebugOutput(const std::string &text) {
    if (WindowsNt()) {
        OutputDebugStringW(WideText(text).c_str());
    } else {
        // AnsiShown gives text for display and, unlike AnsiText, reports no failure, so a message
        // is still put out when the code page lacks some of its characters.
        OutputDebugStringA(AnsiShown(text).c_str());
    }
}

// ---- Files and folders -------------------------------------------------------

SystemFile SystemOpenFile(const std::string &path, FileOpening opening) {
    switch (opening) {
    // CREATE_NEW makes the test for an existing name and the creation one step, so no other
    // process can slip a file in between. The share mode 0 keeps others out until the handle is
    // closed.
    case kCreateNewFile: return FileOf(CreateFileText(path, GENERIC_WRITE, 0, CREATE_NEW));
    case kOpenForReading: return FileOf(CreateFileText(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    // CREATE_ALWAYS empties an existing file, so the former contents are gone as soon as the open
    // succeeds.
    case kCreateOrEmpty: return FileOf(CreateFileText(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS));
    }
    // Reached only with a value outside the enumeration.
    return kNoFile;
}

// Continues after a partial write: if 100 bytes are asked for and 60 go out, the next turn writes
// the remaining 40 from bytes + 60. A count of 0 succeeds without a call. After a failure, part of
// the data may already be in the file.
bool SystemWriteFile(SystemFile file, const void *data, uint32_t count) {
    const char *bytes = static_cast<const char *>(data);
    while (count > 0) {
        DWORD done = 0;
        // A call that reports success but writes nothing counts as a failure; otherwise count
        // would never fall and the loop would not end.
        if (!WriteFile(HandleOf(file), bytes, count, &done, nullptr) || done == 0) return false;
        bytes += done;
        count -= done;
    }
    return true;
}

bool SystemReadFile(SystemFile file, void *data, uint32_t count) {
    DWORD done = 0;
    // One read is enough for a file on disk, which comes up short only at its end. A short read
    // still moves the file position and leaves its bytes in the buffer, so the buffer must not be
    // used after false.
    return count == 0 || (ReadFile(HandleOf(file), data, count, &done, nullptr) && done == count);
}

bool SystemFileSize(SystemFile file, uint32_t *size) {
    DWORD high = 0;
    const DWORD low = GetFileSize(HandleOf(file), &high);
    // INVALID_FILE_SIZE is 0xFFFFFFFF, the same low half as a file of exactly 4 GB less one byte,
    // so that size is refused along with real failures. A nonzero high half means 4 GB or more.
    if (low == INVALID_FILE_SIZE || high != 0) return false;
    *size = low;
    return true;
}

bool SystemSetFileTime(SystemFile file, uint64_t fileTime) {
    FILETIME written;
    // FILETIME holds the 64-bit count in two halves: 0x0000000100000002 is stored as high 1 and
    // low 2. SystemFileWriteTime puts them together the same way, so a time read there can be
    // written here unchanged.
    written.dwLowDateTime = static_cast<DWORD>(fileTime);
    written.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
    // The two nulls leave the creation and last-access times as they are.
    return SetFileTime(HandleOf(file), nullptr, nullptr, &written) != FALSE;
}

bool SystemCloseFile(SystemFile file) { return CloseHandle(HandleOf(file)) != FALSE; }

bool SystemFlushFile(SystemFile file) { return FlushFileBuffers(HandleOf(file)) != FALSE; }

// FindFirstFile, which every Windows has (GetFileAttributesEx came with 98
// and NT 4).
bool SystemFileWriteTime(const std::string &path, uint64_t *fileTime) {
    FILETIME written;
    if (WindowsNt()) {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW(WideText(path).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return false;
        // The time is already in `found`, so the search handle can go at once; kept open, it would
        // leak, as nothing hands it to the caller.
        FindClose(search);
        written = found.ftLastWriteTime;
    } else {
        std::string ansi;
        if (!AnsiPath(path, &ansi)) return false;
        WIN32_FIND_DATAA found;
        const HANDLE search = FindFirstFileA(ansi.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return false;
        FindClose(search);
        written = found.ftLastWriteTime;
    }
    *fileTime = (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return true;
}

// Both failures, a name that does not convert and a path Windows cannot answer for, give the value
// of kNoAttributes, so SystemExists, SystemIsFolder and SystemIsLink are false for them. The
// existence test therefore does not tell an absent file from one that cannot be queried.
uint32_t SystemFileAttributes(const std::string &path) {
    if (WindowsNt()) return GetFileAttributesW(WideText(path).c_str());
    std::string ansi;
    if (!AnsiPath(path, &ansi)) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesA(ansi.c_str());
}

bool SystemClearAttributes(const std::string &path) {
    if (WindowsNt()) return SetFileAttributesW(WideText(path).c_str(), FILE_ATTRIBUTE_NORMAL) != FALSE;
    std::string ansi;
    return AnsiPath(path, &ansi) && SetFileAttributesA(ansi.c_str(), FILE_ATTRIBUTE_NORMAL);
}

bool SystemCreateFolder(const std::string &path) {
    // Only the last folder of the path is created: the one above it must exist already. A folder
    // that is already there gives false, with ERROR_ALREADY_EXISTS in GetLastError.
    if (WindowsNt()) return CreateDirectoryW(WideText(path).c_str(), nullptr) != FALSE;
    std::string ansi;
    return AnsiPath(path, &ansi) && CreateDirectoryA(ansi.c_str(), nullptr);
}

bool SystemRemoveFolder(const std::string &path) {
    if (WindowsNt()) return RemoveDirectoryW(WideText(path).c_str()) != FALSE;
    std::string ansi;
    return AnsiPath(path, &ansi) && RemoveDirectoryA(ansi.c_str());
}

bool SystemMoveFile(const std::string &from, const std::string &to) {
    // With no flags, an existing target is not replaced, and a file is not copied to another
    // volume. The 9x branch uses MoveFileA because Windows 9x does not implement MoveFileEx.
    if (WindowsNt()) return MoveFileExW(WideText(from).c_str(), WideText(to).c_str(), 0) != FALSE;
    std::string a, b;
    return AnsiPath(from, &a) && AnsiPath(to, &b) && MoveFileA(a.c_str(), b.c_str());
}

bool SystemDeleteFile(const std::string &path) {
    if (WindowsNt()) return DeleteFileW(WideText(path).c_str()) != FALSE;
    std::string ansi;
    // The conversion comes first in the condition, so a name that would change in the code page
    // never gets as far as deleting some other file.
    return AnsiPath(path, &ansi) && DeleteFileA(ansi.c_str());
}

bool SystemCopyNewFile(const std::string &from, const std::string &to) {
    // TRUE is bFailIfExists, which keeps the copy from overwriting an existing target.
    if (WindowsNt()) return CopyFileW(WideText(from).c_str(), WideText(to).c_str(), TRUE) != FALSE;
    std::string a, b;
    return AnsiPath(from, &a) && AnsiPath(to, &b) && CopyFileA(a.c_str(), b.c_str(), TRUE);
}

bool SystemSameFile(const std::string &a, const std::string &b) {
    BY_HANDLE_FILE_INFORMATION info[2];
    const std::string *paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        // Access 0 asks for the file's information and not its contents, and the full sharing lets
        // the open succeed beside other users of the file. Links are followed, so a link and its
        // target compare as one file.
        HANDLE file = CreateFileText(*paths[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     OPEN_EXISTING);
        // A path that cannot be opened gives false, so false also covers "could not tell". Folders
        // end here on Windows NT, where CreateFile opens them only with a flag that CreateFileText
        // does not pass.
        if (file == INVALID_HANDLE_VALUE) return false;
        BOOL ok = GetFileInformationByHandle(file, &info[i]);
        // Closed before the result is tested, so that the failing path does not leak the handle.
        CloseHandle(file);
        if (!ok) return false;
    }
    // The index is unique only within one volume, hence the serial number in the comparison.
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

bool SystemFullPath(const std::string &path, std::string *out) {
    if (WindowsNt()) {
        wchar_t full[MAX_PATH];
        // GetFullPathName works on the text and the current folder alone, so success does not mean
        // that the path exists.
        return FromBuffer(GetFullPathNameW(WideText(path).c_str(), MAX_PATH, full, nullptr), full, nullptr,
                          out);
    }
    std::string ansi;
    char full[MAX_PATH];
    if (!AnsiPath(path, &ansi)) return false;
    // `ansi` is the input and then the output: the call has finished reading it by the time
    // FromBuffer overwrites it with the full path, still in the code page.
    if (!FromBuffer(GetFullPathNameA(ansi.c_str(), MAX_PATH, full, nullptr), nullptr, full, &ansi))
        return false;
    *out = Utf8FromAnsi(ansi.data(), ansi.size());
    // A conversion that yields nothing is reported as a failure, so that true comes with a usable
    // path.
    return !out->empty();
}

// For the line "C:\My Files\setup.exe" /S, with the program quoted, the quoted name is passed
// over, then the space, and *out is /S. A line with the program's name alone gives true and an
// empty text. Spaces at the end of the arguments are kept.
bool SystemWideCommandLine(std::string *out) {
    if (!WindowsNt()) return false;
    const wchar_t *line = GetCommandLineW();
    if (line == nullptr) return false;
    // The program's name, as the launcher skips it (launcher/stub_entry.cpp).
    if (*line == L'"') {
        // Inside quotes only the closing quote ends the name, so that spaces in the program's path
        // do not cut it short.
        ++line;
        while (*line != 0 && *line != L'"') ++line;
        // The closing quote may be missing; the test keeps the pointer from stepping past the
        // ending zero.
        if (*line == L'"') ++line;
    } else {
        while (*line > L' ') ++line;
    }
    while (*line != 0 && *line <= L' ') ++line;
    // Counted by hand, since the text may end at the mark before the string's own zero; Utf8Text
    // is given the length for that reason.
    size_t length = 0;
    while (line[length] != 0 && line[length] != 0x7F) ++length; // the payload redirection mark
    *out = Utf8Text(line, length);
    return true;
}

bool SystemProgramPath(std::string *out) {
    // A null module means the running program, not this DLL; SystemLibraryPath passes the DLL's
    // instance instead.
    if (WindowsNt()) {
        wchar_t path[MAX_PATH];
        return FromBuffer(GetModuleFileNameW(nullptr, path, MAX_PATH), path, nullptr, out);
    }
    char path[MAX_PATH];
    return FromAnsiBuffer(GetModuleFileNameA(nullptr, path, MAX_PATH), path, out);
}

bool SystemTempFolder(std::string *out) {
    if (WindowsNt()) {
        wchar_t path[MAX_PATH];
        return FromBuffer(GetTempPathW(MAX_PATH, path), path, nullptr, out);
    }
    char path[MAX_PATH];
    return FromAnsiBuffer(GetTempPathA(MAX_PATH, path), path, out);
}

bool SystemSystemFolder(std::string *out) {
    if (WindowsNt()) {
        wchar_t path[MAX_PATH];
        return FromBuffer(GetSystemDirectoryW(path, MAX_PATH), path, nullptr, out);
    }
    char path[MAX_PATH];
    return FromAnsiBuffer(GetSystemDirectoryA(path, MAX_PATH), path, out);
}

bool SystemWindowsFolder(std::string *out) {
    char path[MAX_PATH] = {};
    return FromAnsiBuffer(GetWindowsDirectoryA(path, MAX_PATH), path, out);
}

// ---- At the next restart -----------------------------------------------------------

bool SystemDeleteAtRestart(const std::string &path) {
    // Success means that the request was recorded; the file is still there until the restart, so a
    // caller must not take true as "deleted".
    if (WindowsNt())
        return MoveFileExW(WideText(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
    std::string ansi;
    return AnsiPath(path, &ansi) && MoveFileExA(ansi.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

bool SystemDeleteAtStartUp9x(const std::string &path) {
    char shortPath[MAX_PATH];
    DWORD length = GetShortPathNameA(AnsiShown(path).c_str(), shortPath, sizeof(shortPath));
    if (length == 0 || length >= sizeof(shortPath)) return false;
    return WritePrivateProfileStringA("rename", "NUL", shortPath, "wininit.ini") != FALSE;
}

// ---- The archive's volumes --------------------------------------------------------------

int32_t SystemOpenArchive(const std::string &path) {
    // A Win32 HFILE is the file's handle, so a file opened by name in
    // either width serves _lread and _llseek as _lopen's would.
    HANDLE opened = CreateFileText(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    // Win32 handle values fit in 32 bits even in a 64-bit process, so the narrowing keeps them
    // whole, and INVALID_HANDLE_VALUE stays -1.
    return static_cast<HFILE>(reinterpret_cast<intptr_t>(opened));
}

bool SystemSeekArchive(int32_t archive, int32_t offset) {
    // _llseek returns the new position, so only an exact match with the offset asked for counts as
    // success. Offsets are from the start of the file.
    return _llseek(archive, offset, FILE_BEGIN) == offset;
}

int32_t SystemReadArchive(int32_t archive, void *data, uint32_t count) {
    const UINT got = _lread(archive, data, count);
    // _lread reports an error as HFILE_ERROR in an unsigned result, so the test comes before the
    // cast. A short count is not an error here, unlike in SystemReadFile: the caller must loop
    // until it has enough or gets 0.
    return got == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int32_t>(got);
}

void SystemCloseArchive(int32_t archive) { _lclose(archive); }

// ---- Processes and time ------------------------------------------------------------------

bool SystemStartHidden(const std::string &program, const std::string &line, const std::string &folder) {
    PROCESS_INFORMATION process = {};
    BOOL started = FALSE;
    if (WindowsNt()) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        // Without this flag Windows ignores wShowWindow, and the program's window would be shown
        // as usual.
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        std::wstring buffer = WideText(line); // CreateProcessW may write into its command line
        // No handles are inherited, so the new program does not keep the installer's open files in
        // use. The converted texts are temporaries that live until the call returns, which is long
        // enough for CreateProcess.
        started = CreateProcessW(WideText(program).c_str(), &buffer[0], nullptr, nullptr, FALSE, 0, nullptr,
                                 WideText(folder).c_str(), &startup, &process);
    } else {
        std::string a, b, c;
        // All three texts must convert before anything is started; a program run with an altered
        // argument could act on another file.
        if (!AnsiPath(program, &a) || !AnsiPath(line, &b) || !AnsiPath(folder, &c)) return false;
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        started = CreateProcessA(a.c_str(), &b[0], nullptr, nullptr, FALSE, 0, nullptr, c.c_str(), &startup,
                                 &process);
    }
    if (!started) return false;
    // Closing the two handles does not end the program; it only gives up the means to wait for it
    // or read its exit code. Left open, they would leak on each start.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void SystemSleep(uint32_t milliseconds) { Sleep(milliseconds); }

// Take differences in uint32_t, which stay right across the wrap: from 0xFFFFFF00 to 0x00000100 is
// 0x200, or 512 ms.
uint32_t SystemTicks() { return GetTickCount(); }

// ---- Threads, for the files' writer ----------------------------------------------------------

uint32_t SystemProcessorCount() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwNumberOfProcessors;
}

SystemEvent SystemCreateEvent() {
    // The first FALSE makes the event reset itself when it releases a waiter, the second makes it
    // start unset. Setting it twice before anyone waits releases one wait, not two, so it signals
    // "look again" and does not count. CreateEvent's null on failure becomes the 0 callers test
    // for.
    return reinterpret_cast<SystemEvent>(CreateEventA(nullptr, FALSE, FALSE, nullptr));
}

void SystemSetEvent(SystemEvent event) { SetEvent(reinterpret_cast<HANDLE>(event)); }

// There is no time limit: if no thread sets the event, this does not return.
void SystemWaitEvent(SystemEvent event) { WaitForSingleObject(reinterpret_cast<HANDLE>(event), INFINITE); }

void SystemCloseEvent(SystemEvent event) { CloseHandle(reinterpret_cast<HANDLE>(event)); }

namespace {

// A thread's start: CreateThread's procedure and its argument, the caller's.
struct ThreadStart {
    // CreateThread wants a WINAPI procedure returning a DWORD, while callers supply a plain void
    // function; this pair carries the caller's function and argument across to ThreadMain.
    void (*main)(void *);
    void *argument;
};

// Owns `start` from the moment the thread runs, and frees it when the caller's function returns.
// The `argument` inside stays the caller's and must outlive the thread's use of it.
DWORD WINAPI ThreadMain(void *start) {
    ThreadStart *begun = static_cast<ThreadStart *>(start);
    begun->main(begun->argument);
    delete begun;
    return 0;
}

} // namespace

SystemThread SystemStartThread(void (*main)(void *), void *argument) {
    // On the heap because SystemStartThread may return before the new thread has read it; a local
    // variable would be gone by then.
    ThreadStart *start = new ThreadStart{main, argument};
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, ThreadMain, start, 0, &id);
    // With no thread, ThreadMain never runs, so the block is freed here. After a successful start
    // it must not be touched, as the thread may have deleted it already.
    if (thread == nullptr) delete start;
    return reinterpret_cast<SystemThread>(thread);
}

// Call once for each started thread: the handle is closed here and is no longer valid afterwards.
// A thread must not join itself, since the wait would never end.
void SystemJoinThread(SystemThread thread) {
    WaitForSingleObject(reinterpret_cast<HANDLE>(thread), INFINITE);
    CloseHandle(reinterpret_cast<HANDLE>(thread));
}

// With a null address, MEM_COMMIT reserves the range as well. Sizes are rounded up to whole pages,
// so this suits large buffers rather than many small ones.
void *SystemAllocate(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_COMMIT, PAGE_READWRITE); }

// MEM_RELEASE requires a size of 0 and the very address SystemAllocate returned; a pointer into
// the middle of the block is refused.
void SystemFree(void *memory) { VirtualFree(memory, 0, MEM_RELEASE); }

// ---- The registry ------------------------------------------------------------

namespace {

// A registry name for a 9x call; *ok false (and the call then refused)
// when the code page cannot hold it.
std::string AnsiName(const std::string &utf8, bool *ok) {
    std::string ansi;
    *ok = AnsiText(utf8, &ansi);
    return ansi;
}

// The rights cover values only, not listing subkeys. SystemRegSetText, SystemRegSetNumber,
// SystemRegSetRaw and SystemRegDeleteValue need a key opened with forWriting; on a read-only key
// Windows NT answers access denied.
REGSAM AccessOf(bool forWriting) { return forWriting ? KEY_QUERY_VALUE | KEY_SET_VALUE : KEY_QUERY_VALUE; }

} // namespace

int32_t SystemRegCreateKey(RegistryRoot root, const std::string &path, bool forWriting, RegistryKey *out,
                           bool *created) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    LONG result;
    if (WindowsNt()) {
        // Missing keys along the path are created too, but `disposition` tells only about the last
        // one. A non-volatile key survives a restart.
        result = RegCreateKeyExW(RootKey(root), WideText(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 AccessOf(forWriting), nullptr, &key, &disposition);
    } else {
        bool ok;
        const std::string ansi = AnsiName(path, &ok);
        if (!ok) return ERROR_NO_UNICODE_TRANSLATION;
        result = RegCreateKeyExA(RootKey(root), ansi.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 AccessOf(forWriting), nullptr, &key, &disposition);
    }
    // Neither *out nor *created is written on failure, so a caller must look at the result before
    // using or closing the key.
    if (result != ERROR_SUCCESS) return result;
    *out = reinterpret_cast<RegistryKey>(key);
    if (created != nullptr) *created = disposition == REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
}

int32_t SystemRegOpenKey(RegistryRoot root, const std::string &path, bool forWriting, RegistryKey *out) {
    HKEY key = nullptr;
    LONG result;
    if (WindowsNt()) {
        result = RegOpenKeyExW(RootKey(root), WideText(path).c_str(), 0, AccessOf(forWriting), &key);
    } else {
        bool ok;
        const std::string ansi = AnsiName(path, &ok);
        // Distinct from kRegistryNotFound, so a name that cannot be expressed is not mistaken for
        // an absent key.
        if (!ok) return ERROR_NO_UNICODE_TRANSLATION;
        result = RegOpenKeyExA(RootKey(root), ansi.c_str(), 0, AccessOf(forWriting), &key);
    }
    if (result == ERROR_SUCCESS) *out = reinterpret_cast<RegistryKey>(key);
    return result;
}

void SystemRegCloseKey(RegistryKey key) { RegCloseKey(KeyOf(key)); }

int32_t SystemRegDeleteKey(RegistryRoot root, const std::string &path) {
    if (WindowsNt()) return RegDeleteKeyW(RootKey(root), WideText(path).c_str());
    bool ok;
    const std::string ansi = AnsiName(path, &ok);
    if (!ok) return ERROR_NO_UNICODE_TRANSLATION;
    return RegDeleteKeyA(RootKey(root), ansi.c_str());
}

int32_t SystemRegDeleteValue(RegistryKey key, const std::string &name) {
    if (WindowsNt()) return RegDeleteValueW(KeyOf(key), WideText(name).c_str());
    bool ok;
    const std::string ansi = AnsiName(name, &ok);
    if (!ok) return ERROR_NO_UNICODE_TRANSLATION;
    return RegDeleteValueA(KeyOf(key), ansi.c_str());
}

int32_t SystemRegSetText(RegistryKey key, const std::string &name, uint32_t type, const std::string &text) {
    if (WindowsNt()) {
        const std::wstring wide = WideText(text);
        // REG_SZ data includes its ending zero and is measured in bytes: the four characters C:\X
        // give (4 + 1) * 2 = 10 bytes here, and 5 in the ANSI branch.
        const DWORD bytes = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
        return RegSetValueExW(KeyOf(key), WideText(name).c_str(), 0, type,
                              reinterpret_cast<const BYTE *>(wide.c_str()), bytes);
    }
    bool ok, textOk;
    const std::string ansi = AnsiName(name, &ok), value = AnsiName(text, &textOk);
    // Both conversions are checked before the write, so neither an altered name nor an altered
    // value is stored.
    if (!ok || !textOk) return ERROR_NO_UNICODE_TRANSLATION;
    return RegSetValueExA(KeyOf(key), ansi.c_str(), 0, type, reinterpret_cast<const BYTE *>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
}

int32_t SystemRegSetNumber(RegistryKey key, const std::string &name, uint32_t number) {
    const DWORD value = number;
    // A REG_DWORD is the number's four bytes in memory order, so 1 is stored as 01 00 00 00. It
    // has no text to convert, and only the name goes through SystemRegSetRaw's wide or ANSI
    // choice.
    return SystemRegSetRaw(key, name, REG_DWORD,
                           std::string(reinterpret_cast<const char *>(&value), sizeof(value)));
}

// Asks twice: first without a buffer for the type and size, then for the bytes. The bytes are not
// interpreted, so text keeps its ending zeros and, on Windows NT, its UTF-16 form. *data is to be
// used only when the result is kRegistryOk.
int32_t SystemRegQueryRaw(RegistryKey key, const std::string &name, uint32_t *type, std::string *data) {
    const std::wstring wideName = WideText(name);
    bool ok = true;
    const std::string ansiName = WindowsNt() ? std::string() : AnsiName(name, &ok);
    if (!ok) return ERROR_NO_UNICODE_TRANSLATION;
    DWORD valueType = 0;
    // Both passes go through this one lambda, so they are bound to use the same width; a size from
    // the W call would not fit the bytes of the A call.
    auto query = [&](BYTE *bytes, DWORD *size) {
        return WindowsNt() ? RegQueryValueExW(KeyOf(key), wideName.c_str(), nullptr, &valueType, bytes, size)
                           : RegQueryValueExA(KeyOf(key), ansiName.c_str(), nullptr, &valueType, bytes, size);
    };
    DWORD size = 0;
    LONG result = query(nullptr, &size);
    data->clear();
    *type = valueType;
    // An existing value with no data returns here with ERROR_SUCCESS and an empty *data, which
    // also avoids taking the address of the first byte of an empty string.
    if (result != ERROR_SUCCESS || size == 0) return result;
    data->assign(size, '\0');
    result = query(reinterpret_cast<BYTE *>(&(*data)[0]), &size);
    // The second call may report fewer bytes than the first promised; the resize drops the unused
    // filler so that it is not taken for data.
    data->resize(size);
    *type = valueType;
    return result;
}

// Adds no ending zero: for text types it must already be in `data`, as it is in what
// SystemRegQueryRaw returned. Empty data writes an empty value.
int32_t SystemRegSetRaw(RegistryKey key, const std::string &name, uint32_t type, const std::string &data) {
    const BYTE *bytes = reinterpret_cast<const BYTE *>(data.data());
    const DWORD size = static_cast<DWORD>(data.size());
    if (WindowsNt()) return RegSetValueExW(KeyOf(key), WideText(name).c_str(), 0, type, bytes, size);
    bool ok;
    const std::string ansi = AnsiName(name, &ok);
    if (!ok) return ERROR_NO_UNICODE_TRANSLATION;
    return RegSetValueExA(KeyOf(key), ansi.c_str(), 0, type, bytes, size);
}

bool SystemRegQueryText(RegistryKey key, const std::string &name, std::string *text) {
    uint32_t type = 0;
    std::string data;
    if (SystemRegQueryRaw(key, name, &type, &data) != ERROR_SUCCESS || type != REG_SZ) return false;
    // 260 * 2 = 520 bytes, the ending zero included. On Windows NT that is at most 259 characters
    // with their zero; a longer value is refused whole rather than cut.
    if (data.size() > MAX_PATH * sizeof(wchar_t)) return false;
    if (WindowsNt()) {
        // The bytes are copied into a wide string instead of being read in place through a cast
        // pointer. An odd last byte is dropped by the division. The zeros at the end are then
        // removed, as the registry may hold none, one or several of them.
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

bool SystemEnvironmentValue(const std::string &name, std::string *value) {
    constexpr DWORD kValueMax = 32767; // the environment's own limit
    if (WindowsNt()) {
        // One more than the limit, for the ending zero. The buffer of 32768 characters is on the
        // heap, as it would take 64 KB of stack.
        std::wstring text(kValueMax + 1, L'\0');
        const DWORD length = GetEnvironmentVariableW(WideText(name).c_str(), &text[0], kValueMax + 1);
        // On success the length leaves out the zero, so it is at most 32767; a greater one would
        // be the size needed for a value that did not fit. An empty variable and an unset one both
        // give 0.
        if (length == 0 || length > kValueMax) return false;
        *value = Utf8Text(text.data(), length);
        return true;
    }
    std::string text(kValueMax + 1, '\0');
    const DWORD length = GetEnvironmentVariableA(name.c_str(), &text[0], kValueMax + 1);
    if (length == 0 || length > kValueMax) return false;
    *value = Utf8FromAnsi(text.data(), length);
    return true;
}

// The current folder belongs to the whole process, so relative paths used by other threads, and
// later calls of SystemFullPath, change their meaning with it.
bool SystemSetCurrentFolder(const std::string &folder) {
    if (WindowsNt()) return SetCurrentDirectoryW(WideText(folder).c_str()) != 0;
    bool ok = true;
    const std::string ansi = AnsiName(folder, &ok);
    return ok && SetCurrentDirectoryA(ansi.c_str()) != 0;
}

// *type is set even when the answer is kRegistryOtherType, so the caller can see what was there.
// Variables in a REG_EXPAND_SZ text are left unexpanded, so that it can be written back as it was.
int32_t SystemRegQueryLongText(RegistryKey key, const std::string &name, uint32_t *type, std::string *text) {
    std::string data;
    const int32_t result = SystemRegQueryRaw(key, name, type, &data);
    if (result != ERROR_SUCCESS) return result;
    if (*type != REG_SZ && *type != REG_EXPAND_SZ) return kRegistryOtherType;
    // The limit is applied to the stored bytes, before conversion: 1048576 bytes are 524288 UTF-16
    // units on Windows NT.
    if (data.size() > kLongTextMax) return ERROR_MORE_DATA;
    if (WindowsNt()) {
        std::wstring wide(data.size() / sizeof(wchar_t), L'\0');
        if (!wide.empty()) memcpy(&wide[0], data.data(), wide.size() * sizeof(wchar_t));
        while (!wide.empty() && wide.back() == L'\0') wide.pop_back();
        *text = Utf8Text(wide.data(), wide.size());
    } else {
        while (!data.empty() && data.back() == '\0') data.pop_back();
        *text = Utf8FromAnsi(data.data(), data.size());
    }
    return ERROR_SUCCESS;
}

void SystemNotifyAssociations() {
    typedef void(WINAPI * ChangeNotify)(LONG, UINT, LPCVOID, LPCVOID);
    const HMODULE shell32 = LoadSystemLibrary("shell32.dll");
    if (shell32 == nullptr) return;
    const ChangeNotify notify = LookUp<ChangeNotify>(shell32, "SHChangeNotify");
    // This event concerns no single item, so both item pointers are null. The call must come
    // before FreeLibrary, since `notify` points into the library.
    if (notify != nullptr) notify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    FreeLibrary(shell32);
}

// Blocks the calling thread. The time limit is for each window, not the whole broadcast, so two
// windows that are slow to answer can take up to 10 seconds together.
void SystemBroadcastEnvironment() {
    constexpr UINT kWaitMs = 5000; // each window's answer; a hung one is skipped at once
    DWORD_PTR answer = 0;
    if (WindowsNt())
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                            SMTO_ABORTIFHUNG, kWaitMs, &answer);
    else
        SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("Environment"),
                            SMTO_ABORTIFHUNG, kWaitMs, &answer);
}

// An absent key and one that cannot be opened both give false, so a caller that deletes on true
// acts only on a key that was seen to be empty.
bool SystemRegKeyIsEmpty(RegistryRoot root, const std::string &path) {
    RegistryKey opened;
    if (SystemRegOpenKey(root, path, false, &opened) != ERROR_SUCCESS) return false;
    // Starting from 1 means "not empty" until the query says otherwise. The query asks for counts
    // only, no names, so the A form serves on every Windows.
    DWORD subkeys = 1, values = 1;
    LONG result = RegQueryInfoKeyA(KeyOf(opened), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                   &values, nullptr, nullptr, nullptr, nullptr);
    // Closed before the answer is worked out, so an open handle does not stand in the way of
    // deleting the key next.
    RegCloseKey(KeyOf(opened));
    return result == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

// ---- Shell links ----------------------------------------------------------------

// The manifest's bounds are the shell's own.
static_assert(kShortcutPathMax + 1 == MAX_PATH, "a link's paths fit MAX_PATH with the zero");
// The + 1 is for the ending zero, here as in the line above; raising a manifest limit stops the
// build instead of letting the shell cut a text.
static_assert(kShortcutArgumentsMax + 1 == INFOTIPSIZE, "the arguments fit the shell's INFOTIPSIZE");
static_assert(kShortcutIconIndexMax == 0x7FFFFFFF, "an icon index fits SetIconLocation's int");

namespace {

// The shell link's class and the interfaces used, as the Windows SDK
// defines them (kept here so that the library needs no GUID library).
constexpr CLSID kShellLinkClass = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// The interface asked for must match the pointer type SystemSaveLink casts to: with the wrong one,
// the A and W methods would read each other's text.
constexpr IID kShellLinkWide = {0x000214F9, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kShellLinkAnsi = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Sets the link's fields and saves it through `link` (IShellLinkW or
// IShellLinkA), whose texts `Convert` gives as `Text` (std::wstring or
// std::string); an empty optional text is left unset.
template <typename Link, typename Text>
HRESULT SaveLink(Link *link, const LinkTexts &texts, bool (*convert)(const std::string &, Text *)) {
    // All five texts are converted before the link is touched, so a text that does not fit the
    // code page stops the work with no file written.
    Text target, arguments, folder, icon, description;
    if (!convert(texts.target, &target) || !convert(texts.arguments, &arguments) ||
        !convert(texts.workingFolder, &folder) || !convert(texts.iconPath, &icon) ||
        !convert(texts.description, &description))
        return E_INVALIDARG;
    // The target is set without a test for empty, as it is the one text that is not optional. Each
    // later setter runs only while `result` is still a success, so the first failure is the one
    // returned. The icon index is dropped when there is no icon path.
    HRESULT result = link->SetPath(target.c_str());
    if (SUCCEEDED(result) && !arguments.empty()) result = link->SetArguments(arguments.c_str());
    if (SUCCEEDED(result) && !folder.empty()) result = link->SetWorkingDirectory(folder.c_str());
    if (SUCCEEDED(result) && !icon.empty()) result = link->SetIconLocation(icon.c_str(), texts.iconIndex);
    if (SUCCEEDED(result) && !description.empty()) result = link->SetDescription(description.c_str());
    if (FAILED(result)) return result;
    IPersistFile *file = nullptr;
    result = link->QueryInterface(kPersistFile, reinterpret_cast<void **>(&file));
    if (FAILED(result)) return result;
    // IPersistFile takes the file's name in UTF-16 on every system; on 9x
    // the name has passed the code-page check, so it converts back exactly.
    result = file->Save(WideText(texts.path).c_str(), TRUE);
    // Gives back the reference QueryInterface added, whether the save succeeded or not. `link`
    // itself is released by SystemSaveLink.
    file->Release();
    return result;
}

// Gives WideText the shape SaveLink expects of its converter, from which the template also takes
// Text as std::wstring. It reports no failure, unlike AnsiOf.
bool WideOf(const std::string &utf8, std::wstring *out) {
    *out = WideText(utf8);
    return true;
}

bool AnsiOf(const std::string &utf8, std::string *out) { return AnsiText(utf8, out); }

} // namespace

bool SystemBeginLinks(bool *started) {
    // A thread that has COM already in the other apartment model
    // (RPC_E_CHANGED_MODE) can make links all the same, and keeps it.
    const HRESULT com = CoInitialize(nullptr);
    *started = SUCCEEDED(com);
    // With RPC_E_CHANGED_MODE the answer is true but *started is false, so SystemEndLinks leaves
    // alone a COM that this call did not start. S_FALSE, for a thread already initialised the same
    // way, counts as a success and does need its CoUninitialize.
    return SUCCEEDED(com) || com == RPC_E_CHANGED_MODE;
}

void SystemEndLinks(bool started) {
    // Must run on the thread that called SystemBeginLinks, because COM is initialised for each
    // thread separately.
    if (started) CoUninitialize();
}

bool SystemSaveLink(const LinkTexts &texts) {
    const bool nt = WindowsNt();
    void *object = nullptr;
    // COM must be running on this thread, through SystemBeginLinks, or this fails. On failure
    // there is no object, so nothing needs releasing.
    if (FAILED(CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER,
                                nt ? kShellLinkWide : kShellLinkAnsi, &object)))
        return false;
    HRESULT result;
    if (nt) {
        IShellLinkW *link = static_cast<IShellLinkW *>(object);
        result = SaveLink(link, texts, WideOf);
        link->Release();
    } else {
        IShellLinkA *link = static_cast<IShellLinkA *>(object);
        result = SaveLink(link, texts, AnsiOf);
        link->Release();
    }
    return SUCCEEDED(result);
}

// ---- The shell's folders ------------------------------------------------------------
//
// The shell's functions are looked up at run time, from the system folder
// only (never a DLL planted beside the setup), in the order Windows grew
// them: SHGetFolderPathW/A of shell32 (Windows 2000, ME and later), the same
// function of shfolder.dll (the redistributable for older systems), then
// SHGetSpecialFolderPathA of shell32 (4.71, with Internet Explorer 4).

namespace {

// CSIDL values of shlobj.h, in the order of ShellFolder.
constexpr int kCsidlOf[kShellFolderCount] = {
    0x0026, // kShellProgramFiles: CSIDL_PROGRAM_FILES
    0x001a, // kShellAppData: CSIDL_APPDATA
    0x001c, // kShellLocalAppData: CSIDL_LOCAL_APPDATA
    0x0010, // kShellDesktop: CSIDL_DESKTOPDIRECTORY
    0x0019, // kShellCommonDesktop: CSIDL_COMMON_DESKTOPDIRECTORY
    0x000b, // kShellStartMenu: CSIDL_STARTMENU
    0x0016, // kShellCommonStartMenu: CSIDL_COMMON_STARTMENU
    0x0023, // kShellCommonAppData: CSIDL_COMMON_APPDATA
};

// The A form from shell32.dll and the one from shfolder.dll share this type, as both libraries
// export SHGetFolderPathA with the same parameters.
typedef HRESULT(WINAPI *GetFolderPathFunction)(HWND, int, HANDLE, DWORD, LPSTR);
typedef HRESULT(WINAPI *GetFolderPathWideFunction)(HWND, int, HANDLE, DWORD, LPWSTR);
typedef BOOL(WINAPI *GetSpecialFolderPathFunction)(HWND, LPSTR, int, BOOL);

// A null member means that the library or function is not there, and QueryFolder passes over it.
// The function pointers are valid only while the two modules stay loaded.
struct ShellQueries {
    HMODULE shell32 = nullptr;
    HMODULE shfolder = nullptr;
    GetFolderPathWideFunction shellFolderPathWide = nullptr; // Windows NT: names in any script
    GetFolderPathFunction shellFolderPath = nullptr;
    GetFolderPathFunction shfolderFolderPath = nullptr;
    GetSpecialFolderPathFunction specialFolderPath = nullptr;
};

// A folder without its trailing separator (but "C:\" stays a root).
std::string Trimmed(std::string folder) {
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    return folder;
}

// The shell's answer for one folder, or "" when no query knows it.
std::string QueryFolder(const ShellQueries &shell, int csidl) {
    // Each query is tried only when those before it gave nothing usable. Only S_OK counts: S_FALSE
    // means that the folder does not exist, and an empty path is no answer either.
    wchar_t wide[MAX_PATH] = {};
    if (shell.shellFolderPathWide != nullptr &&
        shell.shellFolderPathWide(nullptr, csidl, nullptr, 0, wide) == S_OK && wide[0] != L'\0')
        return Trimmed(Utf8Text(wide, wcslen(wide)));
    char path[MAX_PATH] = {};
    if (shell.shellFolderPath != nullptr && shell.shellFolderPath(nullptr, csidl, nullptr, 0, path) == S_OK &&
        path[0] != '\0')
        return Trimmed(Utf8FromAnsi(path, strlen(path)));
    // Cleared before the next query, so that text left by a failed one cannot pass for its answer.
    path[0] = '\0';
    if (shell.shfolderFolderPath != nullptr &&
        shell.shfolderFolderPath(nullptr, csidl, nullptr, 0, path) == S_OK && path[0] != '\0')
        return Trimmed(Utf8FromAnsi(path, strlen(path)));
    path[0] = '\0';
    // This older function returns a BOOL, so the test is for nonzero, not for S_OK. FALSE asks it
    // not to create the folder.
    if (shell.specialFolderPath != nullptr && shell.specialFolderPath(nullptr, path, csidl, FALSE) &&
        path[0] != '\0')
        return Trimmed(Utf8FromAnsi(path, strlen(path)));
    return std::string();
}

} // namespace

void SystemShellFolders(const bool (&wanted)[kShellFolderCount], std::string (&answers)[kShellFolderCount]) {
    bool any = false;
    for (bool want : wanted) any = any || want;
    // Every slot is cleared, wanted or not, so that an old answer does not survive and an empty
    // text means "not asked or not known".
    for (std::string &answer : answers) answer.clear();
    // With nothing wanted, neither library is loaded.
    if (!any) return;
    ShellQueries shell;
    shell.shell32 = LoadSystemLibrary("shell32.dll");
    // Often missing on systems that do not need it; a null here only removes one of the fallbacks.
    shell.shfolder = LoadSystemLibrary("shfolder.dll");
    if (shell.shell32 != nullptr) {
        // The wide function is looked up on Windows NT only. Elsewhere the pointer stays null, and
        // QueryFolder starts with the ANSI one.
        if (WindowsNt())
            shell.shellFolderPathWide = LookUp<GetFolderPathWideFunction>(shell.shell32, "SHGetFolderPathW");
        shell.shellFolderPath = LookUp<GetFolderPathFunction>(shell.shell32, "SHGetFolderPathA");
        shell.specialFolderPath =
            LookUp<GetSpecialFolderPathFunction>(shell.shell32, "SHGetSpecialFolderPathA");
    }
    if (shell.shfolder != nullptr)
        shell.shfolderFolderPath = LookUp<GetFolderPathFunction>(shell.shfolder, "SHGetFolderPathA");
    // Uses the enumeration's value as the index into three arrays at once, so kCsidlOf must keep
    // the order of ShellFolder.
    for (int folder = 0; folder < kShellFolderCount; ++folder)
        if (wanted[folder]) answers[folder] = QueryFolder(shell, kCsidlOf[folder]);
    // Freed only after the last query, because the pointers in `shell` lead into these libraries.
    if (shell.shfolder != nullptr) FreeLibrary(shell.shfolder);
    if (shell.shell32 != nullptr) FreeLibrary(shell.shell32);
}

// ---- The library ------------------------------------------------------------------

void SystemRestrictLibrarySearch() { RestrictLibrarySearch(); }

// The allocation that holds this function's code is the DLL's image, whose
// base is its module instance: found so at MainEntry rather than kept from
// DllMain, on every Windows from 95 on.
void *SystemModuleInstance() {
    MEMORY_BASIC_INFORMATION region = {};
    // VirtualQuery returns the number of bytes it filled in, so 0 is its failure, and `region`
    // then tells nothing.
    if (VirtualQuery(reinterpret_cast<const void *>(&SystemModuleInstance), &region, sizeof(region)) == 0)
        return nullptr;
    return region.AllocationBase;
}

bool SystemLibraryPath(std::string *out) {
    const HMODULE module = static_cast<HMODULE>(SystemModuleInstance());
    // Needed because GetModuleFileName takes a null module to mean the program: without this test,
    // a failure would return the launcher's path as the DLL's own.
    if (module == nullptr) return false;
    if (WindowsNt()) {
        wchar_t path[MAX_PATH];
        return FromBuffer(GetModuleFileNameW(module, path, MAX_PATH), path, nullptr, out);
    }
    char path[MAX_PATH];
    return FromAnsiBuffer(GetModuleFileNameA(module, path, MAX_PATH), path, out);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    // Windows then no longer calls DllMain when a thread starts or ends, which nothing here makes
    // use of. Little else belongs in this function: it runs under the loader's lock, where loading
    // a library or waiting for a thread can deadlock.
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
