// linkreader.cpp: prints what shortcut files hold, as the shell reads them,
// for the end-to-end tests of the installer's shortcuts.
//
//     linkreader.exe LINK...
//
// Each LINK is loaded through IPersistFile into the shell's link object
// (IShellLinkW), the same interface the installer writes with, and printed
// as UTF-8 lines, one field each, after a line naming the link:
//
//     link <path as given>
//     target <path>
//     arguments <text>
//     working-folder <folder>
//     icon <index> <path>
//     description <text>
//
// An empty field prints its key alone. Exit status 0 when every link was
// read, 1 when one could not be (an "error <path>: <reason>" line says
// which), 2 without a LINK.
#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

namespace {

constexpr int kTextUnits = INFOTIPSIZE; // the longest field, the arguments, with its zero

std::string Utf8(const wchar_t *text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], length, nullptr, nullptr);
    out.pop_back(); // the zero
    return out;
}

// Raw UTF-8 bytes to standard output, which the harness reads from a pipe.
void Print(const std::string &line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
}

void Field(const char *key, const wchar_t *value) {
    const std::string text = Utf8(value);
    Print(std::string(key) + (text.empty() ? "" : " " + text));
}

// Loads and prints one link; false (with an error line) when it cannot.
bool ReadLink(const wchar_t *path) {
    Print("link " + Utf8(path));
    IShellLinkW *link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void **>(&link));
    if (FAILED(result)) {
        Print("error " + Utf8(path) + ": no shell link object");
        return false;
    }
    IPersistFile *file = nullptr;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file));
    if (SUCCEEDED(result)) {
        result = file->Load(path, STGM_READ);
        file->Release();
    }
    if (FAILED(result)) {
        link->Release();
        Print("error " + Utf8(path) + ": the link cannot be loaded");
        return false;
    }
    wchar_t text[kTextUnits];
    int index = 0;
    text[0] = L'\0';
    link->GetPath(text, kTextUnits, nullptr, SLGP_RAWPATH);
    Field("target", text);
    text[0] = L'\0';
    link->GetArguments(text, kTextUnits);
    Field("arguments", text);
    text[0] = L'\0';
    link->GetWorkingDirectory(text, kTextUnits);
    Field("working-folder", text);
    text[0] = L'\0';
    link->GetIconLocation(text, kTextUnits, &index);
    Print("icon " + std::to_string(index) + (text[0] != L'\0' ? " " + Utf8(text) : std::string()));
    text[0] = L'\0';
    link->GetDescription(text, kTextUnits);
    Field("description", text);
    link->Release();
    return true;
}

} // namespace

int main() {
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count < 2) {
        Print("usage: linkreader.exe LINK...");
        return 2;
    }
    if (FAILED(CoInitialize(nullptr))) return 1;
    bool ok = true;
    for (int i = 1; i < count; ++i) ok = ReadLink(arguments[i]) && ok;
    CoUninitialize();
    LocalFree(arguments);
    return ok ? 0 : 1;
}
