// uninstall.cpp: a run of the library as the uninstaller, the program an
// install with a product id leaves in its destination ("uninstall.exe").
//
// The run reads the install record beside the program and holds it to the
// record's scope rule (install_record.h) before it touches anything. Then,
// after a confirmation (interactive) or at once (/S), it removes the
// record's files and links all or nothing: each is first renamed aside in
// its own folder, through the journal, so that a file held open stops the
// uninstall with everything put back (status 7) instead of half a product.
// Then the registration goes (when it cannot, everything is put back,
// status 8), the set-aside files are deleted, the record, and the recorded
// folders that are now empty, parents last. Files the install did not
// create are never touched, so a folder holding one stays.
//
// The program cannot delete its own file while it runs. It copies itself
// into the temporary folder and starts the copy with
// "/S /GANTRY-CLEANUP=<n> <path>": the copy checks that <path> is an
// uninstaller of its own bytes, waits until the program has ended, deletes it and the n recorded folders that held it (the program's
// own folder and those above it, each only when empty), and leaves the copy
// itself to be deleted at the next restart (see DeleteAtRestart). When no
// copy can be started, the program and its folders are left to the restart
// the same way. The exit status is the uninstall's; the program's own file
// goes a moment after it ends.
#include <string.h>

#include "installer/files/install_files.h"
#include "installer/install_run.h"
#include "installer/journal/journal_record.h"
#include "installer/journal/recovery.h"
#include "installer/product/product.h"
#include "installer/rules/install_rules.h"
#include "installer/rules/link_walk.h"
#include "installer/rules/record_owned.h"
#include "installer/ui/ui.h"

namespace {

constexpr const char *kCleanupArgument = "/GANTRY-CLEANUP=";
constexpr uint32_t kCleanupWaitMs = 60000; // the uninstaller ends within moments; a minute at most
constexpr uint32_t kCleanupPollMs = 100;
constexpr unsigned kCopyTries = 10000; // "~guNNNN.exe": four decimal digits

// "~guNNNN.exe", the name of cleanup copy `n` in the temporary folder.
std::string CopyName(unsigned n) {
    std::string name = "~gu0000.exe";
    for (size_t digit = 6; digit >= 3; --digit, n /= 10) name[digit] = static_cast<char>('0' + n % 10);
    return name;
}

std::string FolderOf(const std::string &path) {
    size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool OwnPath(std::string *path) { return SystemProgramPath(path); }

// The longest path the cleanup copy takes: MAX_PATH (260) characters of up
// to three UTF-8 bytes each.
constexpr size_t kCleanupPathMax = (kWindowsPathMax + 1) * 3;

// The program's path travels to the cleanup copy as the hex digits of its
// UTF-8 bytes: the launcher hands the library its command line in the ANSI
// code page, which may not hold the folder's name.
std::string HexText(const std::string &text) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return hex;
}

bool FromHexText(const char *hex, std::string *text) {
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    text->clear();
    for (; hex[0] != '\0'; hex += 2) {
        if (digit(hex[0]) < 0 || digit(hex[1]) < 0) return false;
        text->push_back(static_cast<char>(digit(hex[0]) * 16 + digit(hex[1])));
    }
    return !text->empty() && text->size() < kCleanupPathMax;
}

// The cleanup copy's run: "<n> <hex of the program's path>" after the marker.
ExitStatus RunCleanup(InstallRun &run, const char *arguments) {
    uint32_t levels = 0;
    const char *p = arguments;
    while (*p >= '0' && *p <= '9' && levels < 100) levels = levels * 10 + static_cast<uint32_t>(*p++ - '0');
    std::string program;
    if (*p != ' ' || !FromHexText(p + 1, &program)) return kExitBadRecord;
    // Only an uninstaller this copy was made from: the same bytes, under the
    // uninstaller's name. Anything else named on a command line stays.
    std::string self, mine, theirs;
    const size_t slash = program.rfind('\\');
    const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
    if (!SamePath(name, kUninstallerName) || !OwnPath(&self) ||
        !ReadWholeFile(self, kUninstallerMaxBytes, &mine) ||
        !ReadWholeFile(program, kUninstallerMaxBytes, &theirs) || mine != theirs)
        return kExitBadRecord;
    for (uint32_t waited = 0; waited < kCleanupWaitMs; waited += kCleanupPollMs) {
        SystemClearAttributes(program);
        if (SystemDeleteFile(program) || !SystemExists(program)) break;
        SystemSleep(kCleanupPollMs);
    }
    std::string folder = FolderOf(program);
    for (uint32_t i = 0; i < levels && folder.size() > 3; ++i) {
        if (!SystemRemoveFolder(folder)) break; // not empty: it holds what the install did not make
        folder = FolderOf(folder);
    }
    DeleteAtRestart(run, self);
    return kExitInstalled;
}

// True when the two paths name one file: the same text, or (a program
// started through another drive letter, a short name or a share) the same
// volume and file index.
bool SameFile(const std::string &a, const std::string &b) { return SamePath(a, b) || SystemSameFile(a, b); }

// How many of the recorded folders, from the program's own upward, hold the
// program: the ones its removal may leave empty.
uint32_t FoldersHoldingProgram(const InstallRecord &record, const std::string &program) {
    uint32_t levels = 0;
    for (std::string folder = FolderOf(program); folder.size() > 3; folder = FolderOf(folder)) {
        bool recorded = false;
        for (const std::string &f : record.folders) recorded = recorded || SamePath(f, folder);
        if (!recorded) break;
        ++levels;
    }
    return levels;
}

// Starts a copy of the program from the temporary folder to delete it; or,
// failing that, leaves the program and its folders to the next restart.
void RemoveProgram(InstallRun &run, const std::string &program, uint32_t levels) {
    std::string temp;
    if (SystemTempFolder(&temp)) {
        std::string &folder = temp;
        if (!folder.empty() && folder.back() != '\\') folder += '\\';
        for (unsigned n = 0; n < kCopyTries; ++n) {
            const std::string copy = folder + CopyName(n);
            if (SystemExists(copy)) continue;
            if (!SystemCopyNewFile(program, copy)) break;
            std::string line =
                "\"" + copy + "\" /S " + kCleanupArgument + std::to_string(levels) + " " + HexText(program);
            if (SystemStartHidden(copy, line, folder)) {
                LogLine(&run.log, "cleanup " + copy);
                return;
            }
            SystemDeleteFile(copy);
            break;
        }
    }
    LogLine(&run.log, "cleanup at the next restart");
    std::vector<std::string> folders;
    std::string folder = FolderOf(program);
    for (uint32_t i = 0; i < levels; ++i, folder = FolderOf(folder)) folders.push_back(folder);
    DeleteAtRestart(run, program, folders);
}

// The Start menu or desktop folder a shortcut (or a folder made for one)
// lies below, from which no link may lead to it; empty when none.
std::string ShortcutTop(const std::vector<std::string> &shortcutFolders, const std::string &path) {
    for (const std::string &folder : shortcutFolders)
        if (IsBelow(path, folder)) return folder;
    return std::string();
}

// Whether a recorded file or link is one to remove: it is there (the user
// may have removed it), a file (a folder in its place is not what the
// install wrote), and reached through no link below `top`.
// What is left alone is logged as kept.
bool Removable(InstallRun &run, const std::string &top, const std::string &path) {
    if (!SystemExists(path)) return false;
    std::string link;
    if (PassesThroughLink(top, path, &link)) {
        LogLine(&run.log, "kept " + path + ": reached through the link " + link);
        return false;
    }
    if (!NamesFile(path)) {
        LogLine(&run.log, "kept " + path + ": not a file the install wrote");
        return false;
    }
    return true;
}

} // namespace

bool IsCleanupRun(const char *commandLine) {
    return commandLine != nullptr && strstr(commandLine, kCleanupArgument) != nullptr;
}

ExitStatus RunUninstaller(InstallRun &run, const char *commandLine) {
    const Manifest &manifest = run.input.manifest;
    const char *cleanup = IsCleanupRun(commandLine) ? strstr(commandLine, kCleanupArgument) : nullptr;
    if (cleanup != nullptr) return RunCleanup(run, cleanup + strlen(kCleanupArgument));
    LogLine(&run.log, "mode uninstall");

    std::string program, text;
    std::vector<std::string> shortcutFolders;
    InstallRecord record;
    RecordResult parsed = kRecordBadSignature;
    if (OwnPath(&program)) {
        const std::string recordPath = FolderOf(program) + "\\" + kRecordName;
        if (ReadWholeFile(recordPath, kRecordMaxBytes, &text)) {
            uint32_t line = 0;
            parsed = ParseInstallRecord(text.data(), text.size(), &record, &line);
            // The record must be this program's own: its destination the
            // folder this program lies in, however it was started.
            if (parsed == kRecordOk && (record.id != manifest.id ||
                                        !SameFile(program, record.destination + "\\" + kUninstallerName)))
                parsed = kRecordOutside;
            if (parsed == kRecordOk) {
                ShortcutFolders(run, &shortcutFolders);
                parsed = CheckRecordScope(record, record.destination, manifest.registry, shortcutFolders);
                program = record.destination + "\\" + kUninstallerName; // as the record names it
            }
            // And to what this uninstaller's own manifest says the install
            // wrote: its files, its links, its values.
            if (parsed == kRecordOk) {
                std::vector<std::string> links;
                ShortcutLinkPaths(run, &links);
                parsed = CheckRecordOwned(record, manifest, links);
            }
        }
    }
    if (parsed != kRecordOk) {
        LogLine(&run.log, std::string("failure ") + std::to_string(kExitBadRecord) +
                              " record: " + RecordResultText(parsed));
        TellUser(run,
                 "Setup cannot uninstall " + manifest.title + ": " + RecordResultText(parsed) +
                     ".\n\nNothing was removed.",
                 kMessageError);
        return kExitBadRecord;
    }
    LogLine(&run.log, "destination " + record.destination);
    if (run.input.interactive) {
        std::string question =
            "Remove " + manifest.title + " and all of its files from\n\n" + record.destination + "?";
        if (!ShowInstallerMessage(run, question, kMessageQuestion)) return kExitCancelled;
    }

    // All or nothing: every file and link renamed aside before any is
    // deleted, through a journal in the product's file, so that an
    // uninstall killed midway is undone, or its deleting finished, by the
    // next run of the uninstaller or the setup.
    JournalBegin(&run.journal, nullptr, std::string());
    std::string journalPath;
    JournalHeader header;
    header.id = manifest.id;
    header.perUser = manifest.perUser;
    header.uninstall = true;
    header.destination = record.destination;
    if (!JournalPathFor(manifest.id, manifest.perUser, &journalPath) ||
        !JournalOpenFile(&run.journal, journalPath, header)) {
        LogLine(&run.log, "failure " + std::to_string(kExitInUse) + " " + journalPath + ": the journal");
        TellUser(run,
                 "Setup could not write its record of changes\n\n" + journalPath + "\n\nNothing was removed.",
                 kMessageError);
        return kExitInUse;
    }
    std::vector<std::string> removed;
    for (const std::string &file : record.files)
        if (Removable(run, record.destination, file)) removed.push_back(file);
    for (const std::string &link : record.shortcuts)
        if (Removable(run, ShortcutTop(shortcutFolders, link), link)) removed.push_back(link);
    for (auto file = removed.rbegin(); file != removed.rend(); ++file) {
        if (!JournalSetAside(&run.journal, *file)) {
            JournalUndo(&run.journal);
            LogLine(&run.log, "failure " + std::to_string(kExitInUse) + " " + *file + ": " +
                                  ExitStatusName(kExitInUse, true));
            TellUser(run,
                     "Setup could not remove\n\n" + *file +
                         "\n\nIt may be in use. Close the program that uses it and try again.\n\nNothing was "
                         "removed.",
                     kMessageError);
            return kExitInUse;
        }
    }
    for (const RecordKey &key : record.keys) {
        if (!RemoveRegistration(key)) {
            JournalUndo(&run.journal);
            const std::string name = (key.perUser ? "HKCU\\" : "HKLM\\") + key.key;
            LogLine(&run.log, "failure " + std::to_string(kExitRegistration) + " " + name + ": " +
                                  ExitStatusName(kExitRegistration, true));
            TellUser(run, "Setup could not remove the registration\n\n" + name + "\n\nNothing was removed.",
                     kMessageError);
            return kExitRegistration;
        }
    }
    // The registration is gone: from here the uninstall is finished, not
    // undone, even when the commit cannot be written.
    JournalCommit(&run.journal);
    JournalKeep(&run.journal);
    for (const std::string &file : removed) LogLine(&run.log, "removed " + file);
    RemoveRegistryValues(run, record);
    RemovePathEntries(run, record);
    // The folders before the record, which the folders that hold it and the
    // program outlast: an uninstall killed in between still has its record
    // for the next run to finish from. Only an empty one goes (a link the
    // product's folder was replaced with goes as the link); the program's own
    // waits for it. None is reached through a link.
    for (auto folder = record.folders.rbegin(); folder != record.folders.rend(); ++folder)
        if (!PassesThroughLink(record.destination, *folder) &&
            !PassesThroughLink(ShortcutTop(shortcutFolders, *folder), *folder))
            SystemRemoveFolder(*folder);
    const std::string recordPath = record.destination + "\\" + kRecordName;
    SystemClearAttributes(recordPath);
    SystemDeleteFile(recordPath);
    RemoveProgram(run, program, FoldersHoldingProgram(record, program));
    if (run.input.interactive)
        ShowInstallerMessage(run, manifest.title + " was removed from this computer.", kMessageInformation);
    return kExitInstalled;
}
