// main_entry.cpp: MainEntry of gantry-installer.dll, the standard installer
// library, and the run it drives from start to end.
//
// A run: read the manifest (the launcher's first entry), find where the
// files lie in the archive, choose the destination folder (the destination
// dialog, or in a silent run the "/D=" argument or the manifest's folder),
// install every file with the progress window open, and leave the run-after
// command for the launcher (in a silent run only when the setup was built to
// start it then too: a silent install must not wait on a program it
// started). An interactive run shows the licence page first when the setup
// has a licence (a silent one takes it as accepted), and the finish page
// last, whose "Run <label>" check box decides whether run-after starts. "/LOG=path" keeps a log of it all (run_log.cpp). The exit status
// is one of exit_codes.h:
//
//     0 installed   1 cancelled   2 an entry failed to extract or verify
//     3 a volume is missing   4 the destination is not writable
//     5 the manifest is missing or malformed   8 the registration cannot be written
//
// A setup with a product id also writes its uninstaller and install record
// and registers itself (finish_install.cpp); the uninstaller is this same
// library, run from uninstall.exe (uninstall.cpp, statuses 6 to 8 too).
// Anything but 0 leaves the disk as it was. The library never asks for a
// log-off or restart (restartFlag stays 1) and ignores scratch.
#include <windows.h>

#include "installer/install_rules.h"
#include "installer/installer.h"
#include "installer/log_argument.h"
#include "installer/run_after.h"
#include "installer/text_calls.h"

InstallContext *context = nullptr;
Manifest manifest;
int32_t filesBase = 0;
std::string destinationFolder;
bool interactive = false;
void *moduleInstance = nullptr;
bool uninstallRun = false;

namespace {

// True when a product's manifest names, at the top of the destination, the
// uninstaller or its record, which the install writes itself.
bool NamesInstallerFile() {
    if (manifest.id.empty()) return false;
    for (const ManifestFile &file : manifest.files) {
        if (SamePath(file.path, kUninstallerName) || SamePath(file.path, kRecordName)) return true;
    }
    return false;
}

// Windows 9x takes names in its ANSI code page only: a manifest name it
// cannot hold exactly would be created as another name (or not at all), so
// such a setup is refused before anything is made. *refused is the name.
bool NamesFitCodePage(std::string *refused) {
    std::vector<const std::string *> texts = {&manifest.title, &manifest.destination, &manifest.runAfter,
                                              &manifest.publisher, &manifest.version};
    for (const ManifestFile &file : manifest.files) texts.push_back(&file.path);
    for (const std::string &folder : manifest.folders) texts.push_back(&folder);
    for (const ManifestRegistryValue &value : manifest.registry) {
        texts.push_back(&value.key);
        texts.push_back(&value.name);
        texts.push_back(&value.data);
    }
    for (const ManifestShortcut &shortcut : manifest.shortcuts) {
        for (const std::string *text : {&shortcut.link, &shortcut.target, &shortcut.arguments,
                                        &shortcut.workingFolder, &shortcut.iconPath, &shortcut.description})
            texts.push_back(text);
    }
    return AnsiCheck(texts.data(), texts.size(), refused);
}

uint64_t TotalSize() {
    uint64_t total = 0;
    for (const ManifestFile &file : manifest.files) total += file.size;
    return total;
}

// A silent run has no one to tell; the debugger output is all it gets.
void Report(const std::string &text, UINT type) {
    LogLine("message " + text);
    if (interactive) {
        ShowInstallerMessage(text, type);
    } else {
        TextDebugOutput("gantry-installer: " + text + "\n");
    }
}

void ReportFailure(ExitStatus status, const std::string &path) {
    LogLine("failure " + std::to_string(status) + " " + path + ": " + ExitStatusName(status));
    LogLine("undone every change of this run was taken back");
    const char *kNothingLeft = "\n\nNothing was installed.";
    switch (status) {
    case kExitBadEntry:
        Report("The setup data for\n\n" + path + "\n\nis damaged." + kNothingLeft, MB_OK | MB_ICONERROR);
        break;
    case kExitNotWritable:
        Report("Setup could not create or write\n\n" + path +
                   "\n\nCheck that the folder can be written to and the disk has room." + kNothingLeft,
               MB_OK | MB_ICONERROR);
        break;
    case kExitInstalled:
    case kExitCancelled:     // the user knows
    case kExitVolumeMissing: // the user was asked already, and declined
    case kExitBadManifest:   // told where it is found
    case kExitBadRecord:     // the uninstaller's own, told there
    case kExitInUse: break;
    case kExitRegistration:
        Report("Setup could not write its registration\n\n" + path + "\n\n" +
                   (manifest.perUser ? "" : "Installing for all users needs an administrator.") +
                   kNothingLeft,
               MB_OK | MB_ICONERROR);
        break;
    }
}

// Leaves the run-after command, its folder variables ($DEST among them)
// replaced and the words holding one quoted, for the launcher; a command that does not fit its 127 characters
// is left out whole, never cut. A silent run leaves it only when the setup
// asks for that: whatever it starts could wait for a user who is not there.
void LeaveRunAfter(char *runAfter, bool chosen) {
    if (!manifest.hasRunAfter || runAfter == nullptr) return;
    if (!interactive && !manifest.runAfterSilent) {
        LogLine("run-after skipped: a silent run (the setup was not built with --run-after-silent)");
        return;
    }
    if (!chosen) {
        LogLine("run-after skipped: unchecked on the finish page");
        return;
    }
    FolderValues values = folderValues;
    values.value[kFolderDest] = destinationFolder;
    const std::string command = QuoteFolderWords(manifest.runAfter, values);
    FolderVariable missing = kFolderDest;
    const ExpandResult expanded = ExpandRunAfter(command, values, runAfter, GANTRY_RUN_AFTER_SIZE, &missing);
    if (expanded == kExpandOk) {
        LogLine(std::string("run-after ") + runAfter);
    } else if (expanded == kExpandUnresolved) {
        LogLine(std::string("run-after skipped: ") + FolderVariableName(missing) + " is not known here");
        Report("The program to start after setup was not started: its command line names " +
                   std::string(FolderVariableName(missing)) + ", which this computer does not have.",
               MB_OK | MB_ICONWARNING);
    } else {
        LogLine("run-after skipped: longer than 127 characters");
        Report("The program to start after setup was not started: its command line is longer "
               "than 127 characters.",
               MB_OK | MB_ICONWARNING);
    }
}

// The folder variables this run may expand. Only a silent first install
// knows them ahead (FolderVariablesNamed): its destination is the /D= folder
// or the manifest's; an upgrade takes an earlier record whose links lie in
// the shell's folders, and pages take what the user types.
uint32_t FoldersThisRunNeeds(const char *commandLine) {
    if (interactive || context->sizeTable[kUninstallerSlot] == kUninstallerMark) return kEveryFolderVariable;
    std::string previous;
    if (!manifest.id.empty() && FindRegistration(manifest.id, manifest.perUser, &previous))
        return kEveryFolderVariable;
    std::string destination = manifest.destination;
    FindDestinationArgument(commandLine, &destination);
    return FolderVariablesNamed(manifest, destination);
}

ExitStatus ChooseDestination(const char *commandLine, std::string *failedPath) {
    std::string proposed = manifest.destination;
    std::string argument, previous;
    if (FindPreviousInstall(&previous)) proposed = previous; // an upgrade stays where it was
    if (FindDestinationArgument(commandLine, &argument)) proposed = argument;
    // Folder variables ($PROGRAMFILES, $LOCALAPPDATA, ...) take this
    // machine's folders; an unknown or unresolved one leaves the text as it
    // is, which no absolute folder matches.
    std::string expanded = proposed;
    ExpandFolderVariables(proposed, folderValues, kDestinationMax, &expanded);
    proposed = expanded;
    *failedPath = proposed;
    std::string folder;
    bool valid = NormalizeDestination(proposed, &folder) && CanonicalDestination(folder, &folder);
    if (!interactive) {
        if (!valid) return kExitNotWritable;
        destinationFolder = folder;
        return kExitInstalled;
    }
    if (!valid) folder = proposed; // shown as it is, for the user to correct
    // The licence comes first; a silent run takes its acceptance as given
    // (whoever runs /S has agreed to it), as other installers' silent modes do.
    // The destination page's Back shows the licence page again, as it was
    // left, and its Next the destination page with the folder as typed.
    const bool licensed = !manifest.license.empty();
    bool accepted = false;
    for (;;) {
        if (licensed && !AskLicense(&accepted)) return kExitCancelled;
        const PageAnswer answer = AskDestination(&folder, licensed);
        if (answer == kPageCancel) return kExitCancelled;
        if (answer == kPageNext) break;
    }
    if (licensed) LogLine("license accepted");
    destinationFolder = folder;
    return kExitInstalled;
}

ExitStatus Run(const char *commandLine, char *runAfter) {
    VolumesBegin(context->archiveFile);
    uint32_t line = 0;
    ManifestResult parsed =
        context->firstEntryData == nullptr
            ? kManifestEmpty
            : ParseManifest(context->firstEntryData, context->sizeTable[GANTRY_SIZE_FIRST_DECODED], &manifest,
                            &line);
    if (parsed != kManifestOk ||
        !ComputeFilesBase(manifest, context->payloadBase, context->sizeTable[GANTRY_SIZE_FIRST_STORED],
                          context->sizeTable[GANTRY_SIZE_LIBRARY_STORED], &filesBase)) {
        std::string reason =
            parsed != kManifestOk ? ManifestResultText(parsed) : "its positions lie outside the archive";
        if (line != 0) reason += " (line " + std::to_string(line) + ")";
        manifest = Manifest(); // no title from a manifest that was refused
        LogLine("failure " + std::to_string(kExitBadManifest) + " manifest: " + reason);
        Report("The setup data is damaged: " + reason + ".", MB_OK | MB_ICONERROR);
        return kExitBadManifest;
    }
    if (context->mainWindow != nullptr) {
        InvalidateRect(static_cast<HWND>(context->mainWindow), nullptr, FALSE); // paint the title
    }
    LogLine("title " + manifest.title);
    std::string refused;
    if (!NamesFitCodePage(&refused)) {
        LogLine("failure " + std::to_string(kExitBadManifest) + " " + refused +
                ": a name outside this system's code page");
        Report("This setup holds the name\n\n" + refused +
                   "\n\nwhich this version of Windows cannot write "
                   "in its character set (code page " +
                   std::to_string(GetACP()) + ").\n\nNothing was installed.",
               MB_OK | MB_ICONERROR);
        return kExitBadManifest;
    }
    ResolveFolders(manifest.perUser, FoldersThisRunNeeds(commandLine), &folderValues);
    if (context->sizeTable[kUninstallerSlot] == kUninstallerMark) {
        uninstallRun = true;
        if (interactive) UiInit();
        PumpMessages();
        return RunUninstaller(commandLine);
    }
    if (NamesInstallerFile()) {
        LogLine("failure " + std::to_string(kExitBadManifest) +
                " manifest: a file takes the uninstaller's name");
        Report("The setup data is damaged: a file takes the name of the uninstaller or its record.",
               MB_OK | MB_ICONERROR);
        return kExitBadManifest;
    }
    LogLine("files " + std::to_string(manifest.files.size()) + " " + std::to_string(TotalSize()));
    if (interactive) UiInit();
    PumpMessages();
    if (context->abortRequested) return kExitCancelled;

    std::string failedPath;
    ExitStatus status = ChooseDestination(commandLine, &failedPath);
    if (status == kExitInstalled) {
        LogLine("destination " + destinationFolder);
        if (interactive) ProgressOpen(TotalSize());
        status = InstallFiles(&failedPath);
        VolumesEnd();
        ProgressClose();
    }
    if (status == kExitInstalled) {
        // Interactive, the finish page's check box decides; silent, the setup's build did.
        const bool run = interactive ? ShowFinish() : true;
        LeaveRunAfter(runAfter, run);
    } else {
        ReportFailure(status, failedPath);
    }
    return status;
}

} // namespace

bool CanonicalDestination(const std::string &folder, std::string *out) {
    std::string full;
    return TextFullPath(folder, &full) && NormalizeDestination(full, out);
}

extern "C" int32_t GANTRY_CALL MainEntry(InstallContext *record, char *commandLine, int32_t *restartFlag,
                                         char *runAfter, void *scratch) {
    (void)restartFlag;
    (void)scratch;
    RestrictLibrarySearch(); // before any dialog or control loads a library by name
    if (record == nullptr) return kExitBadManifest;
    context = record;
    interactive = record->silent == 0;
    // The other arguments are read from the line without /LOG=, so that
    // "/D=", which takes the rest of the line, never takes the log's path.
    std::string logPath, arguments;
    if (TakeLogArgument(commandLine, &logPath, &arguments)) LogOpen(logPath);
    LogLine("gantry-installer-log 1");
    LogLine(std::string("command-line ") + (commandLine != nullptr ? commandLine : ""));
    LogLine(interactive ? "mode interactive" : "mode silent");
    const ExitStatus status = Run(arguments.c_str(), runAfter);
    LogLine("status " + std::to_string(status) + " " + ExitStatusName(status));
    LogClose();
    return status;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        moduleInstance = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
