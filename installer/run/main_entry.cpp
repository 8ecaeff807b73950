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
// last, whose "Run <label>" check box decides whether run-after starts.
// "/LOG=path" keeps a log of it all (log/run_log.h). The exit status is
// one of install_status.h:
//
//     0 installed   1 cancelled   2 an entry failed to extract or verify
//     3 a volume is missing   4 the destination is not writable
//     5 the manifest is missing or malformed   8 the registration cannot be written
//     9 a later version is installed (no --allow-downgrade)
//     10 this Windows is older than the manifest's min-windows
//     11 a 64-bit destination ($PROGRAMFILES64) on 32-bit Windows
//     3010 installed, an old file in use is deleted at the next restart
//
// A setup with a product id also writes its uninstaller and install record
// and registers itself (install_sequence.cpp, product/); the uninstaller is
// this same library, run from uninstall.exe (product/uninstall.cpp,
// statuses 6 to 8 too). The run's whole state is one InstallRun
// (install_run.h), made here and passed by reference.
// Anything but 0 and 3010 leaves the disk as it was. The library never asks for a
// log-off or restart (restartFlag stays 1) and ignores scratch.
#include "installer/files/install_files.h"
#include "installer/files/own_files.h"
#include "installer/install_run.h"
#include "installer/product/product.h"
#include "installer/rules/canonical_destination.h"
#include "installer/rules/install_rules.h"
#include "installer/rules/log_argument.h"
#include "installer/rules/run_after.h"
#include "installer/run/run.h"
#include "installer/ui/ui.h"

InstallRun *hookRun = nullptr;

namespace {

// True when a product's manifest names, at the top of the destination, the
// uninstaller or its record, which the install writes itself.
bool NamesInstallerFile(const Manifest &manifest) {
    if (manifest.id.empty()) return false;
    for (const ManifestFile &file : manifest.files) {
        if (SamePath(file.path, kUninstallerName) || SamePath(file.path, kRecordName)) return true;
    }
    return false;
}

// Windows 9x takes names in its ANSI code page only: a manifest name it
// cannot hold exactly would be created as another name (or not at all), so
// such a setup is refused before anything is made. *refused is the name.
bool NamesFitCodePage(const Manifest &manifest, std::string *refused) {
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
    return SystemAnsiCheck(texts.data(), texts.size(), refused);
}

uint64_t TotalSize(const Manifest &manifest) {
    uint64_t total = 0;
    for (const ManifestFile &file : manifest.files) total += file.size;
    return total;
}

void ReportFailure(InstallRun &run, ExitStatus status, const std::string &path) {
    LogLine(&run.log,
            "failure " + std::to_string(status) + " " + path + ": " + ExitStatusName(status, false));
    LogLine(&run.log, "undone every change of this run was taken back");
    // An upgrade that fails leaves the earlier version as it was, which the
    // user should not be told is gone.
    const std::string kNothingLeft =
        run.product.hasPrevious ? "\n\nNothing was changed: the version installed before is still installed."
                                : "\n\nNothing was installed.";
    switch (status) {
    case kExitBadEntry:
        TellUser(run, "The setup data for\n\n" + path + "\n\nis damaged." + kNothingLeft, kMessageError);
        break;
    case kExitNotWritable:
        TellUser(run,
                 "Setup could not create or write\n\n" + path +
                     "\n\nIt may be in use: close the program that uses it. Check too that the folder can be "
                     "written to and the disk has room." +
                     kNothingLeft,
                 kMessageError);
        break;
    case kExitInstalled:
    case kExitRestartNeeded:
    case kExitCancelled:     // the user knows
    case kExitVolumeMissing: // the user was asked already, and declined
    case kExitBadManifest:   // told where it is found
    case kExitBadRecord:     // the uninstaller's own, told there
    case kExitInUse: break;
    case kExitNeeds64Bit:
        TellUser(run,
                 run.input.manifest.title +
                     " is a 64-bit program, which this 32-bit version of Windows cannot run.\n\nNothing was "
                     "changed.",
                 kMessageError);
        break;
    case kExitOldWindows:
        TellUser(run,
                 run.input.manifest.title + " needs Windows " +
                     WindowsVersionText(run.input.manifest.minWindows) + " or later; this is Windows " +
                     path + ".\n\nNothing was changed.",
                 kMessageError);
        break;
    case kExitDowngrade:
        TellUser(run,
                 run.input.manifest.title + " " + path +
                     " is installed, which is later than this setup's version " + run.input.manifest.version +
                     ".\n\nNothing was changed.",
                 kMessageError);
        break;
    case kExitRegistration:
        TellUser(run,
                 "Setup could not write its registration\n\n" + path + "\n\n" +
                     (run.input.manifest.perUser ? "" : "Installing for all users needs an administrator.") +
                     kNothingLeft,
                 kMessageError);
        break;
    }
}

// Leaves the run-after command, its folder variables ($DEST among them)
// replaced and the words holding one quoted, for the launcher; a command that does not fit its 127 characters
// is left out whole, never cut. A silent run leaves it only when the setup
// asks for that: whatever it starts could wait for a user who is not there.
void LeaveRunAfter(InstallRun &run, char *runAfter, bool chosen) {
    const Manifest &manifest = run.input.manifest;
    if (!manifest.hasRunAfter || runAfter == nullptr) return;
    if (!run.input.interactive && !manifest.runAfterSilent) {
        LogLine(&run.log,
                "run-after skipped: a silent run (the setup was not built with --run-after-silent)");
        return;
    }
    if (!chosen) {
        LogLine(&run.log, "run-after skipped: unchecked on the finish page");
        return;
    }
    FolderValues values = run.product.folders;
    values.value[kFolderDest] = run.destination;
    const std::string command = QuoteFolderWords(manifest.runAfter, values);
    FolderVariable missing = kFolderDest;
    const ExpandResult expanded = ExpandRunAfter(command, values, runAfter, GANTRY_RUN_AFTER_SIZE, &missing);
    if (expanded == kExpandOk) {
        LogLine(&run.log, std::string("run-after ") + runAfter);
        // The program starts in the folder the setup names, by default the
        // destination: never in whatever folder the setup was started from.
        std::string folder = run.destination;
        if (!manifest.runAfterFolder.empty() &&
            ExpandFolderVariables(manifest.runAfterFolder, values, kWindowsPathMax, &folder) != kExpandOk)
            folder = run.destination;
        if (SystemSetCurrentFolder(folder)) LogLine(&run.log, "run-after-folder " + folder);
    } else if (expanded == kExpandUnresolved) {
        LogLine(&run.log,
                std::string("run-after skipped: ") + FolderVariableName(missing) + " is not known here");
        TellUser(run,
                 "The program to start after setup was not started: its command line names " +
                     std::string(FolderVariableName(missing)) + ", which this computer does not have.",
                 kMessageWarning);
    } else {
        LogLine(&run.log, "run-after skipped: longer than 127 characters");
        TellUser(run,
                 "The program to start after setup was not started: its command line is longer "
                 "than 127 characters.",
                 kMessageWarning);
    }
}

// The folder variables this run may expand. Only a silent first install
// knows them ahead (FolderVariablesNamed): its destination is the /D= folder
// or the manifest's; an upgrade takes an earlier record whose links lie in
// the shell's folders, and pages take what the user types.
uint32_t FoldersThisRunNeeds(const InstallRun &run, const char *commandLine) {
    const Manifest &manifest = run.input.manifest;
    if (run.input.interactive || run.input.uninstall) return kEveryFolderVariable;
    std::string previous;
    if (!manifest.id.empty() && FindRegistration(manifest.id, manifest.perUser, &previous))
        return kEveryFolderVariable;
    std::string destination = manifest.destination;
    FindDestinationArgument(commandLine, &destination);
    return FolderVariablesNamed(manifest, destination);
}

ExitStatus ChooseDestination(InstallRun &run, const char *commandLine, std::string *failedPath) {
    const Manifest &manifest = run.input.manifest;
    std::string proposed = manifest.destination;
    std::string argument, previous;
    if (FindPreviousInstall(run, &previous)) proposed = previous; // an upgrade stays where it was
    if (FindDestinationArgument(commandLine, &argument)) proposed = argument;
    // Folder variables ($PROGRAMFILES, $LOCALAPPDATA, ...) take this
    // machine's folders; an unknown or unresolved one leaves the text as it
    // is, which no absolute folder matches.
    std::string expanded = proposed;
    FolderVariable missing = kFolderDest;
    if (ExpandFolderVariables(proposed, run.product.folders, kDestinationMax, &expanded, &missing) ==
            kExpandUnresolved &&
        (missing == kFolderProgramFiles64 || missing == kFolderCommonFiles64)) {
        *failedPath = proposed;
        return kExitNeeds64Bit; // 32-bit Windows: no folder for a 64-bit program
    }
    proposed = expanded;
    *failedPath = proposed;
    std::string folder;
    bool valid = NormalizeDestination(proposed, &folder) && CanonicalDestination(folder, &folder);
    if (!run.input.interactive) {
        if (!valid) return kExitNotWritable;
        run.destination = folder;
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
        if (licensed && !AskLicense(run, &accepted)) return kExitCancelled;
        const PageAnswer answer = AskDestination(run, &folder, licensed);
        if (answer == kPageCancel) return kExitCancelled;
        if (answer == kPageNext) break;
    }
    if (licensed) LogLine(&run.log, "license accepted");
    run.destination = folder;
    return kExitInstalled;
}

ExitStatus Run(InstallRun &run, const char *commandLine, char *runAfter) {
    InstallContext *context = run.input.context;
    Manifest &manifest = run.input.manifest;
    VolumesBegin(run, context->archiveFile);
    SweepLeftLibraries(run);
    uint32_t line = 0;
    ManifestResult parsed =
        context->firstEntryData == nullptr
            ? kManifestEmpty
            : ParseManifest(context->firstEntryData, context->sizeTable[GANTRY_SIZE_FIRST_DECODED], &manifest,
                            &line);
    if (parsed != kManifestOk ||
        !ComputeFilesBase(manifest, context->payloadBase, context->sizeTable[GANTRY_SIZE_FIRST_STORED],
                          context->sizeTable[GANTRY_SIZE_LIBRARY_STORED], &run.input.filesBase)) {
        std::string reason =
            parsed != kManifestOk ? ManifestResultText(parsed) : "its positions lie outside the archive";
        if (line != 0) reason += " (line " + std::to_string(line) + ")";
        manifest = Manifest(); // no title from a manifest that was refused
        LogLine(&run.log, "failure " + std::to_string(kExitBadManifest) + " manifest: " + reason);
        TellUser(run, "The setup data is damaged: " + reason + ".", kMessageError);
        return kExitBadManifest;
    }
    ShowTitle(run);
    LogLine(&run.log, "title " + manifest.title);
    std::string refused;
    if (!NamesFitCodePage(manifest, &refused)) {
        LogLine(&run.log, "failure " + std::to_string(kExitBadManifest) + " " + refused +
                              ": a name outside this system's code page");
        TellUser(run,
                 "This setup holds the name\n\n" + refused +
                     "\n\nwhich this version of Windows cannot write "
                     "in its character set (code page " +
                     std::to_string(SystemCodePage()) + ").\n\nNothing was installed.",
                 kMessageError);
        return kExitBadManifest;
    }
    run.input.uninstall = context->sizeTable[kUninstallerSlot] == kUninstallerMark;
    ResolveFolders(manifest.perUser, FoldersThisRunNeeds(run, commandLine), &run.product.folders);
    if (run.input.uninstall) {
        if (run.input.interactive) UiInit();
        PumpMessages(run);
        // The uninstaller's copy that deletes it runs after the uninstall
        // has ended, its journal gone.
        if (!IsCleanupRun(commandLine)) {
            const ExitStatus recovered = RecoverInterruptedRun(run);
            if (recovered != kExitInstalled) return recovered;
        }
        return RunUninstaller(run, commandLine);
    }
    if (NamesInstallerFile(manifest)) {
        LogLine(&run.log, "failure " + std::to_string(kExitBadManifest) +
                              " manifest: a file takes the uninstaller's name");
        TellUser(run, "The setup data is damaged: a file takes the name of the uninstaller or its record.",
                 kMessageError);
        return kExitBadManifest;
    }
    LogLine(&run.log,
            "files " + std::to_string(manifest.files.size()) + " " + std::to_string(TotalSize(manifest)));
    if (run.input.interactive) UiInit();
    PumpMessages(run);
    if (context->abortRequested) return kExitCancelled;
    const ExitStatus recovered = RecoverInterruptedRun(run);
    if (recovered != kExitInstalled) return recovered;

    std::string failedPath;
    ExitStatus status = kExitInstalled;
    const uint32_t windows = SystemWindowsVersion();
    if (manifest.minWindows != 0 && windows < manifest.minWindows) {
        status = kExitOldWindows;
        failedPath = WindowsVersionText(windows);
    }
    if (status == kExitInstalled) status = CheckDowngrade(run, &failedPath);
    if (status == kExitInstalled) status = ChooseDestination(run, commandLine, &failedPath);
    if (status == kExitInstalled) {
        LogLine(&run.log, "destination " + run.destination);
        if (run.input.interactive) ProgressOpen(run, TotalSize(manifest));
        status = InstallProduct(run, &failedPath);
        ProgressClose(run);
    }
    if (Installed(status)) {
        // Interactive, the finish page's check box decides; silent, the setup's build did.
        const bool chosen = run.input.interactive ? ShowFinish(run) : true;
        LeaveRunAfter(run, runAfter, chosen);
    } else {
        ReportFailure(run, status, failedPath);
    }
    return status;
}

} // namespace

extern "C" int32_t GANTRY_CALL MainEntry(InstallContext *record, char *commandLine, int32_t *restartFlag,
                                         char *runAfter, void *scratch) {
    (void)restartFlag;
    (void)scratch;
    SystemRestrictLibrarySearch(); // before any dialog or control loads a library by name
    if (record == nullptr) return kExitBadManifest;
    InstallRun run;
    run.input.context = record;
    run.input.moduleInstance = SystemModuleInstance();
    run.input.interactive = record->silent == 0;
    hookRun = &run;
    // The other arguments are read from the line without /LOG=, so that
    // "/D=", which takes the rest of the line, never takes the log's path.
    // A log that would replace one of the setup's own files (a volume not
    // yet read, the program, the record) is refused before it is opened,
    // with a message; the run goes on without it.
    // The wide line on Windows NT, so that a folder the ANSI code page
    // cannot hold reaches /D= and /LOG= as typed; the launcher's otherwise.
    std::string wideLine;
    if (commandLine != nullptr && SystemWideCommandLine(&wideLine)) commandLine = &wideLine[0];
    std::string logPath, arguments, ownFile;
    const bool logAsked = TakeLogArgument(commandLine, &logPath, &arguments);
    const bool logRefused = logAsked && IsOwnFile(logPath, &ownFile);
    if (logAsked && !logRefused) LogOpen(&run.log, logPath);
    if (logRefused)
        TellUser(run,
                 "The log file\n\n" + logPath + "\n\nis this setup's own file " + ownFile +
                     ".\n\nSetup goes on without a log.",
                 kMessageWarning);
    LogLine(&run.log, "gantry-installer-log 1");
    LogLine(&run.log, std::string("command-line ") + (commandLine != nullptr ? commandLine : ""));
    LogLine(&run.log, run.input.interactive ? "mode interactive" : "mode silent");
    const ExitStatus status = Run(run, arguments.c_str(), runAfter);
    LogLine(&run.log, "status " + std::to_string(status) + " " + ExitStatusName(status, run.input.uninstall));
    LogClose(&run.log);
    hookRun = nullptr;
    return status;
}
