// restart_cleanup.cpp: what is left to the next restart or log-on, for the
// uninstaller's own file and for an install's old files that were still in
// use when the run was kept (contract of DeleteAtRestart in product.h).
#include <string>
#include <vector>

#include "installer/install_run.h"
#include "installer/product/product.h"

namespace {

// The length of UTF-8 text in UTF-16 units, as the wide calls count it: a
// character of four bytes takes two units, any other one.
size_t Utf16Length(const std::string &utf8) {
    size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) ++units;
        if (c >= 0xF0) ++units;
    }
    return units;
}

// The user's own run-once list: each value a command line that Windows runs
// once at the user's next log-on and then deletes. The value's name is
// kRunOnceName and the file it deletes, so that every deletion has a name of
// its own (the uninstaller's copies are named apart in the temporary folder,
// an uninstaller by its product's folder) and a second request for the same
// file replaces the first.
constexpr const char *kRunOnceKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr const char *kRunOnceName = "Gantry cleanup ";
constexpr size_t kRunOnceMaxCommand = 260; // the longest command line Windows runs from the list

// Leaves `file` (none when empty), then `folders` in order (parents last),
// to the user's next log-on: one run-once command of the system's command
// interpreter that deletes the file ("del", which is never given a folder:
// it would empty it) and removes each folder that is empty by then ("rd").
// A folder that would make the command too long is left. False when nothing
// was registered: a path with a '%' (which the interpreter would expand),
// no system folder, or a key that cannot be written.
bool DeleteAtLogOn(InstallRun &run, const std::string &file, const std::vector<std::string> &folders) {
    std::string system;
    if (!SystemSystemFolder(&system) || file.find('%') != std::string::npos) return false;
    std::string command = "\"" + system + "\\cmd.exe\" /c";
    std::string first; // the path the value is named after
    if (!file.empty()) {
        command += " del /f /q \"" + file + "\"";
        first = file;
    }
    if (Utf16Length(command) > kRunOnceMaxCommand) return false;
    for (const std::string &folder : folders) {
        const std::string more = (first.empty() ? " rd \"" : " & rd \"") + folder + "\"";
        if (folder.find('%') != std::string::npos || Utf16Length(command + more) > kRunOnceMaxCommand) break;
        command += more;
        if (first.empty()) first = folder;
    }
    if (first.empty()) return false;
    RegistryKey key;
    if (SystemRegCreateKey(kUserRoot, kRunOnceKey, true, &key, nullptr) != kRegistryOk) return false;
    const bool written = SystemRegSetText(key, kRunOnceName + first, kRegistryText, command) == kRegistryOk;
    SystemRegCloseKey(key);
    if (written) LogLine(&run.log, "cleanup at the next log-on " + first);
    return written;
}

} // namespace

void DeleteAtRestart(InstallRun &run, const std::string &file, const std::vector<std::string> &folders) {
    std::vector<std::string> paths = {file};
    paths.insert(paths.end(), folders.begin(), folders.end());
    size_t asked = 0; // the paths Windows took, in order; the rest go together
    if (!run.input.manifest.perUser)
        while (asked < paths.size() && SystemDeleteAtRestart(paths[asked])) ++asked;
    if (asked == paths.size()) return;
    if (SystemWindowsNt()) {
        const std::string left = asked == 0 ? file : std::string(); // the file, unless Windows took it
        DeleteAtLogOn(run, left,
                      std::vector<std::string>(paths.begin() + (asked == 0 ? 1 : asked), paths.end()));
        return;
    }
    for (; asked < paths.size(); ++asked) SystemDeleteAtStartUp9x(paths[asked]);
}

ExitStatus LeaveToRestart(InstallRun &run, const std::vector<std::string> &undeleted) {
    if (undeleted.empty()) return kExitInstalled;
    InstallRecord &record = run.product.written;
    bool recorded = false;
    for (const std::string &path : undeleted) {
        DeleteAtRestart(run, path);
        LogLine(&run.log, "in use " + path + ": deleted at the next restart");
        if (!record.id.empty() && IsBelow(path, record.destination)) {
            record.files.push_back(path);
            recorded = true;
        }
    }
    // The record was written before the journal was kept; it is written
    // again with the files left behind. Should that fail, the restart still
    // deletes them: only an uninstall before it would leave them.
    if (recorded) {
        const std::string text = WriteInstallRecord(record);
        const SystemFile file = SystemOpenFile(record.destination + "\\" + kRecordName, kCreateOrEmpty);
        if (file != kNoFile) {
            const bool written = SystemWriteFile(file, text.data(), static_cast<uint32_t>(text.size()));
            if (!SystemCloseFile(file) || !written)
                LogLine(&run.log, "the record could not be written again");
        }
    }
    return kExitRestartNeeded;
}
