// shortcuts.cpp: the manifest's shortcuts, shell links (.lnk) made at
// install in the Start menu or on the desktop (the common folders for a
// per-machine install, the user's for a per-user one) and listed in the
// install record for the uninstaller.
//
// A link is made by the shell's own link object (SystemSaveLink, COM
// started for the call and ended after it); on Windows 9x its texts are
// the ones the run has checked against the code page before anything was
// made. Every change goes through the run's journal as a file does: the
// folders made for a link, the link itself, and a link that was at its
// path before, which is set aside and put back when the run is undone. So
// a failed or cancelled install takes its links with it. The manifest's
// bounds of a link's texts are the shell's own (asserted where the shell's
// call is made, system_win32.cpp).
#include "installer/install_run.h"
#include "installer/product/product.h"
#include "installer/rules/install_rules.h"
#include "installer/rules/link_walk.h"

namespace {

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
    out->iconIndex = static_cast<int32_t>(shortcut.iconIndex); // at most kShortcutIconIndexMax
    return true;
}

// Makes one link: its folders, a link that was there set aside, the file.
ExitStatus CreateShortcut(InstallRun &run, const LinkTexts &texts, std::string *failedPath) {
    *failedPath = texts.path;
    if (!JournalCreateFolders(&run.journal, texts.path.substr(0, texts.path.rfind('\\')), failedPath))
        return kExitNotWritable;
    // No link below the Start menu or the desktop is written through.
    for (const std::string &top :
         {run.product.folders.value[kFolderStartMenu], run.product.folders.value[kFolderDesktop]})
        if (!top.empty() && PassesThroughLink(top, texts.path, failedPath)) return kExitNotWritable;
    const uint32_t attributes = SystemFileAttributes(texts.path);
    if (attributes != kNoAttributes) {
        if ((attributes & kFolderAttribute) != 0 || !JournalSetAside(&run.journal, texts.path))
            return kExitNotWritable;
    }
    // Noted before it exists: whatever a failed save leaves is deleted.
    if (!JournalCreatedFile(&run.journal, texts.path) || !SystemSaveLink(texts)) return kExitNotWritable;
    run.product.createdLinks.push_back(texts.path);
    LogLine(&run.log, "shortcut " + texts.path);
    return kExitInstalled;
}

} // namespace

ExitStatus CreateShortcuts(InstallRun &run, std::string *failedPath) {
    const Manifest &manifest = run.input.manifest;
    run.product.createdLinks.clear();
    if (manifest.shortcuts.empty()) return kExitInstalled;
    FolderValues values = run.product.folders;
    values.value[kFolderDest] = run.destination;
    // Every link's texts first: one that does not fit stops the run before
    // any link is made.
    std::vector<LinkTexts> links(manifest.shortcuts.size());
    for (size_t i = 0; i < links.size(); ++i) {
        if (!Expand(manifest.shortcuts[i], values, &links[i])) {
            *failedPath = manifest.shortcuts[i].link;
            return kExitNotWritable;
        }
    }
    bool started = false;
    const bool usable = SystemBeginLinks(&started);
    ExitStatus status = usable ? kExitInstalled : kExitNotWritable;
    if (!usable) *failedPath = links.front().path;
    for (size_t i = 0; status == kExitInstalled && i < links.size(); ++i)
        status = CreateShortcut(run, links[i], failedPath);
    SystemEndLinks(started);
    return status;
}

void ShortcutLinkPaths(const InstallRun &run, std::vector<std::string> *links) {
    links->clear();
    for (const ManifestShortcut &shortcut : run.input.manifest.shortcuts) {
        FolderVariable base = kFolderStartMenu;
        std::string below, path;
        if (CheckShortcutLink(shortcut.link, nullptr, &base, &below) != kLinkOk) continue;
        const std::string &folder = run.product.folders.value[base];
        if (!folder.empty() && JoinDestinationPath(folder, below, &path)) links->push_back(path);
    }
}

void ShortcutFolders(const InstallRun &run, std::vector<std::string> *folders) {
    folders->clear();
    for (FolderVariable variable : {kFolderStartMenu, kFolderDesktop})
        if (!run.product.folders.value[variable].empty())
            folders->push_back(run.product.folders.value[variable]);
}
