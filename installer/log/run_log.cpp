// run_log.cpp: the /LOG= file of a run (format and contract in run_log.h).
#include "installer/log/run_log.h"

namespace {

// "<size> <crc32 in eight hex digits>", without a formatting library.
std::string SizeAndCrc(uint32_t size, uint32_t crc) {
    std::string decimal;
    do {
        decimal.insert(decimal.begin(), static_cast<char>('0' + size % 10));
        size /= 10;
    } while (size != 0);
    static const char kHex[] = "0123456789abcdef";
    std::string hex(8, '0');
    for (int i = 7; i >= 0; --i, crc >>= 4) hex[static_cast<size_t>(i)] = kHex[crc & 15];
    return decimal + " " + hex;
}

} // namespace

void LogOpen(RunLog *log, const std::string &path) {
    LogClose(log);
    if (path.empty()) return;
    // Readable by others while the run goes on (a tool may follow it).
    log->file = SystemOpenFile(path, kCreateOrEmpty);
}

void LogLine(RunLog *log, const std::string &line) {
    if (log->file == kNoFile) return;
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
    if (!SystemWriteFile(log->file, text.data(), static_cast<uint32_t>(text.size())))
        LogClose(log); // a full disk or a lost share: the run goes on without its log
}

void LogFileWritten(RunLog *log, const ManifestFile &file) {
    LogLine(log, "file " + SizeAndCrc(file.size, file.crc) + " " + file.path);
}

const char *ExitStatusName(ExitStatus status, bool uninstall) {
    switch (status) {
    case kExitInstalled: return uninstall ? "removed" : "installed";
    case kExitCancelled: return "cancelled";
    case kExitBadEntry: return "an entry failed to extract or verify";
    case kExitVolumeMissing: return "a volume file is missing";
    case kExitNotWritable: return "the destination cannot be written";
    case kExitBadManifest: return "the manifest is missing or malformed";
    case kExitBadRecord: return "the install record is missing or malformed";
    case kExitInUse: return "a file is in use";
    case kExitRegistration: return "the registration cannot be changed";
    case kExitDowngrade: return "a later version is installed";
    case kExitOldWindows: return "this Windows is older than the setup needs";
    case kExitNeeds64Bit: return "a 64-bit program on 32-bit Windows";
    case kExitRestartNeeded: return "installed; a restart completes it";
    }
    return "unknown";
}

void LogClose(RunLog *log) {
    if (log->file == kNoFile) return;
    SystemCloseFile(log->file);
    log->file = kNoFile;
}
