// shortcuts.cpp: the manifest's shortcuts, shell links (.lnk) made at
// install in the Start menu or on the desktop (the common folders for a
// per-machine install, the user's for a per-user one) and listed in the
// install record for the uninstaller.
//
// A link is made by the shell's own link object, IShellLink with its
// IPersistFile, from ole32 (COM is started for the call and ended after
// it); the wide interface on Windows NT, the ANSI one on Windows 9x, whose
// texts the run has checked against the code page before anything was
// made. Every change goes through the run's journal (extract.cpp) as a file
// does: the folders made for a link, the link itself, and a link that was
// at its path before, which is set aside and put back when the run is
// undone. So a failed or cancelled install takes its links with it.
#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include "installer/install_rules.h"
#include "installer/installer.h"
#include "installer/text_calls.h"

namespace {

// The shell link's class and the interfaces used, as the Windows SDK
// defines them (kept here so that the library needs no GUID library).
constexpr CLSID kShellLinkClass = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kShellLinkWide = {0x000214F9, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kShellLinkAnsi = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The manifest's bounds are the shell's own.
static_assert(kShortcutPathMax + 1 == MAX_PATH, "a link's paths fit MAX_PATH with the zero");
static_assert(kShortcutArgumentsMax + 1 == INFOTIPSIZE, "the arguments fit the shell's INFOTIPSIZE");
static_assert(kShortcutIconIndexMax == 0x7FFFFFFF, "an icon index fits SetIconLocation's int");

// A shortcut with every folder variable replaced: the texts as the link
// holds them.
struct LinkTexts {
    std::string path; // the .lnk file, absolute
    std::string target, arguments, workingFolder, iconPath, description;
    int iconIndex;
};

std::vector<std::string> created; // the links the last CreateShortcuts made, in order

// Fills *out from `shortcut`; false when a text does not fit once expanded.
bool Expand(const ManifestShortcut &shortcut, const FolderValues &values, LinkTexts *out) {
    FolderVariable base = kFolderStartMenu;
    std::string below;
    if (CheckShortcutLink(shortcut.link, nullptr, &base, &below) != kLinkOk) return false; // read so already
    const std::string &folder = values.value[base];
    if (folder.empty() || !FitsUnderDestination(folder, below) ||
        !JoinDestinationPath(folder, below, &out->path))
        return false;
    const struct {
        const std::string *text;
        std::string *out;
        size_t bound;
    } fields[] = {
        {&shortcut.target, &out->target, kShortcutPathMax},
        {&shortcut.arguments, &out->arguments, kShortcutArgumentsMax},
        {&shortcut.workingFolder, &out->workingFolder, kShortcutPathMax},
        {&shortcut.iconPath, &out->iconPath, kShortcutPathMax},
        {&shortcut.description, &out->description, kShortcutDescriptionMax},
    };
    for (const auto &field : fields)
        if (ExpandFolderVariables(*field.text, values, field.bound, field.out) != kExpandOk) return false;
    out->iconIndex = static_cast<int>(shortcut.iconIndex); // at most kShortcutIconIndexMax
    return true;
}

// Sets the link's fields and saves it through `link` (IShellLinkW or
// IShellLinkA), whose texts `Convert` gives as `Text` (std::wstring or
// std::string); an empty optional text is left unset.
template <typename Link, typename Text>
HRESULT SaveLink(Link *link, const LinkTexts &texts, bool (*convert)(const std::string &, Text *)) {
    Text target, arguments, folder, icon, description;
    if (!convert(texts.target, &target) || !convert(texts.arguments, &arguments) ||
        !convert(texts.workingFolder, &folder) || !convert(texts.iconPath, &icon) ||
        !convert(texts.description, &description))
        return E_INVALIDARG;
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
    file->Release();
    return result;
}

bool WideOf(const std::string &utf8, std::wstring *out) {
    *out = WideText(utf8);
    return true;
}

bool AnsiOf(const std::string &utf8, std::string *out) { return AnsiText(utf8, out); }

// Writes the link file `texts.path` (which must not exist). COM is started
// for this thread by the caller.
bool WriteLink(const LinkTexts &texts) {
    const bool nt = WindowsNt();
    void *object = nullptr;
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

// Makes one link: its folders, a link that was there set aside, the file.
ExitStatus CreateShortcut(const LinkTexts &texts, std::string *failedPath) {
    *failedPath = texts.path;
    if (!JournalCreateFolders(texts.path.substr(0, texts.path.rfind('\\')), failedPath))
        return kExitNotWritable;
    const DWORD attributes = TextFileAttributes(texts.path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !JournalSetAside(texts.path))
            return kExitNotWritable;
    }
    // Noted before it exists: whatever a failed save leaves is deleted.
    JournalCreatedFile(texts.path);
    if (!WriteLink(texts)) return kExitNotWritable;
    created.push_back(texts.path);
    LogLine("shortcut " + texts.path);
    return kExitInstalled;
}

} // namespace

ExitStatus CreateShortcuts(std::string *failedPath) {
    created.clear();
    if (manifest.shortcuts.empty()) return kExitInstalled;
    FolderValues values = folderValues;
    values.value[kFolderDest] = destinationFolder;
    // Every link's texts first: one that does not fit stops the run before
    // any link is made.
    std::vector<LinkTexts> links(manifest.shortcuts.size());
    for (size_t i = 0; i < links.size(); ++i) {
        if (!Expand(manifest.shortcuts[i], values, &links[i])) {
            *failedPath = manifest.shortcuts[i].link;
            return kExitNotWritable;
        }
    }
    // COM for this call; a thread that has it already in the other
    // apartment model (RPC_E_CHANGED_MODE) can make links all the same, and
    // keeps it.
    const HRESULT com = CoInitialize(nullptr);
    const bool usable = SUCCEEDED(com) || com == RPC_E_CHANGED_MODE;
    ExitStatus status = usable ? kExitInstalled : kExitNotWritable;
    if (!usable) *failedPath = links.front().path;
    for (size_t i = 0; status == kExitInstalled && i < links.size(); ++i)
        status = CreateShortcut(links[i], failedPath);
    if (SUCCEEDED(com)) CoUninitialize();
    return status;
}

void CreatedShortcuts(std::vector<std::string> *links) { *links = created; }

void ShortcutFolders(std::vector<std::string> *folders) {
    folders->clear();
    for (FolderVariable variable : {kFolderStartMenu, kFolderDesktop})
        if (!folderValues.value[variable].empty()) folders->push_back(folderValues.value[variable]);
}
