// recovery.cpp: finding a product's journal and undoing or finishing an
// interrupted run from it (contract in recovery.h).
#include "installer/journal/recovery.h"

namespace {

constexpr const char *kJournalFolder = "\\Gantry\\";
constexpr const char *kJournalExtension = ".journal";

// Reads the whole file `path`; false when it cannot be opened (none, or
// held open by a run going on: its journal is opened shared with no one)
// or read, or is larger than kJournalMaxBytes.
bool ReadJournalFile(const std::string &path, std::string *bytes) {
    const SystemFile file = SystemOpenFile(path, kOpenForReading);
    if (file == kNoFile) return false;
    uint32_t size = 0;
    bool ok = SystemFileSize(file, &size) && size <= kJournalMaxBytes;
    if (ok) {
        bytes->assign(size, '\0');
        ok = size == 0 || SystemReadFile(file, &(*bytes)[0], size);
    }
    SystemCloseFile(file);
    return ok;
}

void DeleteJournal(const std::string &path) {
    SystemClearAttributes(path);
    SystemDeleteFile(path);
    SystemRemoveFolder(path.substr(0, path.rfind('\\'))); // only when empty
}

} // namespace

bool JournalPathFor(const std::string &id, bool perUser, std::string *path) {
    bool wanted[kShellFolderCount] = {};
    std::string answers[kShellFolderCount];
    const ShellFolder folder = perUser ? kShellLocalAppData : kShellCommonAppData;
    wanted[folder] = true;
    SystemShellFolders(wanted, answers);
    std::string base = answers[folder];
    if (base.empty() && !(perUser ? SystemTempFolder(&base) : SystemWindowsFolder(&base))) return false;
    while (!base.empty() && base.back() == '\\') base.pop_back();
    if (base.empty()) return false;
    *path = base + kJournalFolder + id + kJournalExtension;
    return true;
}

RecoveryOutcome JournalRecover(const std::string &path, const std::string &id, JournalHeader *found) {
    if (!SystemExists(path)) {
        // A run killed between making the journal's folder and its file,
        // or between deleting the file and the folder, left it empty.
        SystemRemoveFolder(path.substr(0, path.rfind('\\')));
        return kRecoveryNothing;
    }
    std::string bytes;
    if (!ReadJournalFile(path, &bytes)) return kRecoveryUnreadable;
    JournalContents contents;
    switch (DecodeJournal(bytes, &contents)) {
    case kJournalEmpty: DeleteJournal(path); return kRecoveryNothing; // killed before its first change
    case kJournalForeign: return kRecoveryUnreadable;
    case kJournalRead: break;
    }
    *found = contents.header;
    if (contents.header.id != id) return kRecoveryOtherProduct;
    if (contents.committed) {
        for (const JournalEntry &entry : contents.entries) JournalKeepEntry(entry);
    } else {
        for (auto entry = contents.entries.rbegin(); entry != contents.entries.rend(); ++entry)
            JournalUndoEntry(*entry);
    }
    DeleteJournal(path);
    return contents.committed ? kRecoveryFinished : kRecoveryUndone;
}
