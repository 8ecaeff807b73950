// interrupted_runs.cpp: what a run that never reached its end left behind,
// taken care of at the start of the next (contract in run.h): its journal,
// undone or its commit finished, and the launcher's temporary library.
#include "format/install_record.h"
#include "installer/files/install_files.h"
#include "installer/install_run.h"
#include "installer/journal/recovery.h"
#include "installer/run/run.h"
#include "installer/ui/ui.h"

namespace {

// The launcher names its library "gantry<N>.dll" at the first N (a 16-bit
// counter) free in its folder, so the libraries of killed runs take the
// lowest numbers. The search ends after this many free numbers in a row.
constexpr uint32_t kLibraryCounterValues = 0x10000;
constexpr uint32_t kLibraryMissesAtEnd = 16;
// The largest library compared: the standard one is some hundreds of KB.
constexpr uint32_t kLibraryMaxBytes = 16u << 20;

void SweepFolder(InstallRun &run, std::string folder, const std::string &own, uint64_t ownTime,
                 const std::string &ownBytes) {
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    if (folder.empty()) return;
    uint32_t misses = 0;
    for (uint32_t n = 0; n < kLibraryCounterValues && misses < kLibraryMissesAtEnd; ++n) {
        const std::string path = folder + "\\gantry" + std::to_string(n) + ".dll";
        uint64_t written = 0;
        if (!SystemFileWriteTime(path, &written)) {
            ++misses;
            continue;
        }
        misses = 0;
        // This run's own, and any written since it began (a run started
        // beside this one), stay.
        if (SamePath(path, own) || written >= ownTime) continue;
        // Only a copy of this very library: a file another program put at
        // the name, or another setup's library, is not this run's to judge.
        std::string bytes;
        if (!ReadWholeFile(path, static_cast<uint32_t>(ownBytes.size()), &bytes) || bytes != ownBytes)
            continue;
        SystemClearAttributes(path);
        if (SystemDeleteFile(path)) LogLine(&run.log, "swept " + path);
    }
}

} // namespace

ExitStatus RecoverInterruptedRun(InstallRun &run) {
    const Manifest &manifest = run.input.manifest;
    const ExitStatus refused = run.input.uninstall ? kExitInUse : kExitNotWritable;
    const char *nothing = run.input.uninstall ? "\n\nNothing was removed." : "\n\nNothing was installed.";
    std::string path;
    if (manifest.id.empty() || !JournalPathFor(manifest.id, manifest.perUser, &path)) return kExitInstalled;
    JournalHeader found;
    const RecoveryOutcome outcome = JournalRecover(path, manifest.id, &found);
    const std::string what = found.uninstall ? "An uninstall of " : "A setup of ";
    switch (outcome) {
    case kRecoveryNothing: return kExitInstalled;
    case kRecoveryUndone:
        LogLine(&run.log, "recovered undone " + path + " " + found.destination);
        TellUser(run,
                 what + manifest.title + " in\n\n" + found.destination +
                     "\n\nwas interrupted before it ended. Setup has taken back what it had changed.",
                 kMessageInformation);
        return kExitInstalled;
    case kRecoveryFinished:
        LogLine(&run.log, "recovered finished " + path + " " + found.destination);
        TellUser(run,
                 what + manifest.title + " in\n\n" + found.destination +
                     "\n\nwas interrupted while it was finishing. Setup has finished it.",
                 kMessageInformation);
        return kExitInstalled;
    case kRecoveryUnreadable:
        LogLine(&run.log,
                "failure " + std::to_string(refused) + " " + path + ": a journal that cannot be read");
        TellUser(run,
                 "Setup found the file\n\n" + path + "\n\nwhere it keeps its record of changes for " +
                     manifest.title +
                     ", and cannot read it: another setup of it may be running. The file was left as it is." +
                     nothing,
                 kMessageError);
        return refused;
    case kRecoveryOtherProduct:
        LogLine(&run.log, "failure " + std::to_string(refused) + " " + path + ": the journal of " + found.id);
        TellUser(run,
                 "Setup found the file\n\n" + path + "\n\nwhere it keeps its record of changes for " +
                     manifest.title + ", but the file belongs to another product (" + found.id +
                     "). The file was left as it is." + nothing,
                 kMessageError);
        return refused;
    }
    return kExitInstalled;
}

void SweepLeftLibraries(InstallRun &run) {
    std::string own, folder, ownBytes;
    uint64_t ownTime = 0;
    if (!SystemLibraryPath(&own) || !SystemFileWriteTime(own, &ownTime) ||
        !ReadWholeFile(own, kLibraryMaxBytes, &ownBytes) || ownBytes.empty())
        return;
    if (SystemWindowsFolder(&folder)) SweepFolder(run, folder, own, ownTime, ownBytes);
    if (SystemTempFolder(&folder)) SweepFolder(run, folder, own, ownTime, ownBytes);
}
