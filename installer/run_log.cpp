// run_log.cpp: the plain-text log of a run that "/LOG=path" asks for, kept
// for whoever deploys the setup (format in installer.h, beside LogOpen).
//
// Each line is written through to the file as it happens, so a run that
// ends abruptly still leaves what it did so far. The log is a courtesy, not
// part of the installation: a file that cannot be created or written turns
// logging off and changes nothing else of the run.
#include <windows.h>

#include "installer/installer.h"
#include "installer/text_calls.h"

namespace {

HANDLE logFile = INVALID_HANDLE_VALUE;

} // namespace

void LogOpen(const std::string &path) {
    LogClose();
    if (path.empty()) return;
    // Readable by others while the run goes on (a tool may follow it).
    logFile = TextCreateFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
}

void LogLine(const std::string &line) {
    if (logFile == INVALID_HANDLE_VALUE) return;
    std::string text;
    text.reserve(line.size() + 2);
    bool lineBreak = false; // one event, one line: a run of line breaks becomes one space
    for (char c : line) {
        if (c == '\r' || c == '\n') {
            lineBreak = true;
            continue;
        }
        if (lineBreak) text += ' ';
        lineBreak = false;
        text += c;
    }
    text += "\r\n";
    DWORD done = 0;
    if (!WriteFile(logFile, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) ||
        done != text.size()) {
        LogClose(); // a full disk or a lost share: the run goes on without its log
    }
}

void LogFileWritten(const ManifestFile &file) {
    char numbers[32]; // two 32-bit values: at most 10 + 1 + 8 characters and the zero
    wsprintfA(numbers, "%lu %08lx", static_cast<unsigned long>(file.size),
              static_cast<unsigned long>(file.crc));
    LogLine(std::string("file ") + numbers + " " + file.path);
}

const char *ExitStatusName(ExitStatus status) {
    switch (status) {
    case kExitInstalled: return uninstallRun ? "removed" : "installed";
    case kExitCancelled: return "cancelled";
    case kExitBadEntry: return "an entry failed to extract or verify";
    case kExitVolumeMissing: return "a volume file is missing";
    case kExitNotWritable: return "the destination cannot be written";
    case kExitBadManifest: return "the manifest is missing or malformed";
    case kExitBadRecord: return "the install record is missing or malformed";
    case kExitInUse: return "a file is in use";
    case kExitRegistration: return "the registration cannot be changed";
    }
    return "unknown";
}

void LogClose() {
    if (logFile == INVALID_HANDLE_VALUE) return;
    CloseHandle(logFile);
    logFile = INVALID_HANDLE_VALUE;
}
