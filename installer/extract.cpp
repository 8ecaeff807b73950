// extract.cpp: installing the manifest's files, the write hook, and the
// journal that undoes a run that does not complete.
//
// Every change to the disk is recorded in the journal as it is made: a
// folder created, a file created, an existing file renamed aside (to a
// temporary name in its own folder, so the rename never copies). A run that
// fails or is cancelled undoes the journal newest first, which also gets a
// file listed twice right; a run that completes deletes the set-aside old
// files. A file that existed before is thus never lost: it is either
// replaced by a verified new one or put back.
#include <windows.h>

#include <vector>

#include "installer/install_rules.h"
#include "installer/installer.h"
#include "installer/text_calls.h"
#include "installer/write_behind.h"

namespace {

enum JournalKind {
    kCreatedFolder, // path: remove it (it is empty again once its files are gone)
    kCreatedFile,   // path: delete it
    kMovedAside,    // path was renamed to aside: rename it back
};

struct JournalEntry {
    JournalKind kind;
    std::string path;
    std::string aside;
};

std::vector<JournalEntry> journal;

// The folder of the last file installed, which this run has found or made
// with every folder above it: the next file's folder tree is looked at only
// below what the two share, so files of one folder cost no folder calls.
std::string knownFolder;

// Open output files, found by the cookie the write hook receives: slot i has
// cookie kCookieBase + i, so neither 0 nor -1 (a common "no handle") is ever
// a valid cookie. One file is open at a time; the spare slots cost nothing.
constexpr int32_t kCookieBase = 1;
constexpr int32_t kOutputSlots = 4;

struct OutputSlot {
    HANDLE file;      // INVALID_HANDLE_VALUE: free
    int32_t index;    // the file's number in the manifest, for the writer's reports
    uint32_t written; // decoded bytes handed to the writer
    uint32_t size;    // the decoded size the manifest declares: never more is written
    bool overrun;     // the entry decoded to more than size and was stopped
};

OutputSlot outputs[kOutputSlots] = {{INVALID_HANDLE_VALUE, -1, 0, 0, false},
                                    {INVALID_HANDLE_VALUE, -1, 0, 0, false},
                                    {INVALID_HANDLE_VALUE, -1, 0, 0, false},
                                    {INVALID_HANDLE_VALUE, -1, 0, 0, false}};

uint64_t totalWritten = 0; // over all files, for the progress bar

// The logical position at which the launcher's archive handle stands, when
// this run knows it (-1 when not): a raw entry installed from the handle
// leaves it just past its trailer, where the next entry usually begins.
int64_t archiveHandleAt = -1;

int32_t OpenSlot(HANDLE file, int32_t index, uint32_t size) {
    for (int32_t i = 0; i < kOutputSlots; ++i) {
        if (outputs[i].file == INVALID_HANDLE_VALUE) {
            outputs[i].file = file;
            outputs[i].index = index;
            outputs[i].written = 0;
            outputs[i].size = size;
            outputs[i].overrun = false;
            return kCookieBase + i;
        }
    }
    return -1;
}

OutputSlot *SlotOf(int32_t cookie) {
    int32_t i = cookie - kCookieBase;
    if (i < 0 || i >= kOutputSlots || outputs[i].file == INVALID_HANDLE_VALUE) return nullptr;
    return &outputs[i];
}

bool IsFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The length of the longest folder path that begins `folder` and is
// knownFolder or one of the folders above it; all of `folder` when it is
// one of those itself.
size_t KnownPrefixLength(const std::string &folder) {
    const size_t limit = folder.size() < knownFolder.size() ? folder.size() : knownFolder.size();
    size_t shared = 0;
    for (size_t n = 0; n <= limit; ++n) {
        const bool folderEnds = n == folder.size() || folder[n] == '\\';
        const bool knownEnds = n == knownFolder.size() || knownFolder[n] == '\\';
        if (folderEnds && knownEnds) shared = n;
        if (n == limit || folder[n] != knownFolder[n]) break;
    }
    return shared;
}

// Creates `folder` and every missing folder above it, down from the root.
bool CreateFolderTree(const std::string &folder, std::string *failedPath) {
    const size_t known = KnownPrefixLength(folder);
    if (known == folder.size()) return true;
    const size_t root = DestinationRootLength(folder);
    size_t pos = known > root ? known + 1 : root;
    while (pos <= folder.size()) {
        size_t end = folder.find('\\', pos);
        if (end == std::string::npos) end = folder.size();
        if (end > pos) {
            std::string part = folder.substr(0, end);
            DWORD attributes = TextFileAttributes(part);
            if (!IsFolder(attributes)) {
                if (attributes != INVALID_FILE_ATTRIBUTES || !TextCreateFolder(part)) {
                    *failedPath = part;
                    return false;
                }
                journal.push_back({kCreatedFolder, part, std::string()});
            }
        }
        pos = end + 1;
    }
    knownFolder = folder;
    return true;
}

// Renames the existing file `path` to a free temporary name beside it, one
// that no file of this installation will be written to (so the commit,
// deleting every name it set aside, deletes only old files).
bool MoveAside(const std::string &path) {
    for (uint32_t n = 0; n < kAsideTries; ++n) {
        std::string aside;
        if (!MakeAsidePath(path, n, &aside)) return false;
        if (IsInstallPath(manifest, destinationFolder, aside)) continue;
        if (TextFileAttributes(aside) != INVALID_FILE_ATTRIBUTES) continue;
        if (!TextMoveFile(path, aside)) return false;
        journal.push_back({kMovedAside, path, aside});
        return true;
    }
    return false;
}

void Rollback() {
    for (auto entry = journal.rbegin(); entry != journal.rend(); ++entry) {
        switch (entry->kind) {
        case kCreatedFile:
            TextSetFileAttributes(entry->path, FILE_ATTRIBUTE_NORMAL);
            TextDeleteFile(entry->path);
            break;
        case kMovedAside: TextMoveFile(entry->aside, entry->path); break;
        case kCreatedFolder: TextRemoveFolder(entry->path); break;
        }
    }
    journal.clear();
}

void Commit() {
    for (const JournalEntry &entry : journal) {
        if (entry.kind == kMovedAside) {
            TextSetFileAttributes(entry.aside, FILE_ATTRIBUTE_NORMAL); // a read-only original
            TextDeleteFile(entry.aside);
        }
    }
    journal.clear();
}

// What one extraction came to, from the launcher's outcome fields and our
// own checks. The order matters: a missing volume or a failed write also
// shows as a failed block, and a cancel stops the decoder in the middle.
ExitStatus ExtractionOutcome(const ManifestFile &file, int32_t result, uint32_t crc, const OutputSlot &slot) {
    if (VolumeWasMissing()) return kExitVolumeMissing;
    if (slot.overrun) return kExitBadEntry; // the write hook's refusal, not a disk fault
    if (context->errorCode == GANTRY_ERROR_WRITE) return kExitNotWritable;
    if (context->errorCode != GANTRY_ERROR_NONE) return kExitBadEntry;
    if (context->abortRequested) return kExitCancelled;
    if (result < 0 || crc != file.crc || slot.written != file.size) return kExitBadEntry;
    return kExitInstalled;
}

ExitStatus InstallFile(const ManifestFile &file, int32_t index, std::string *failedPath) {
    std::string path;
    if (!JoinDestinationPath(destinationFolder, file.path, &path)) {
        *failedPath = destinationFolder + "\\" + file.path;
        return kExitNotWritable;
    }
    *failedPath = path;
    std::string parent = path.substr(0, path.rfind('\\'));
    if (!CreateFolderTree(parent, failedPath)) return kExitNotWritable;

    // A new file is created at once; only when that fails is the path looked
    // at: a folder in the way, or an existing file to set aside first.
    HANDLE handle = TextCreateFile(path, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD attributes = TextFileAttributes(path);
        if (IsFolder(attributes)) return kExitNotWritable;
        if (attributes != INVALID_FILE_ATTRIBUTES && !MoveAside(path)) return kExitNotWritable;
        handle = TextCreateFile(path, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (handle == INVALID_HANDLE_VALUE) return kExitNotWritable;
    }
    journal.push_back({kCreatedFile, path, std::string()});
    int32_t cookie = OpenSlot(handle, index, file.size);
    if (cookie < 0) {
        CloseHandle(handle);
        return kExitNotWritable;
    }

    ProgressSetFile(file.path);
    VolumesEntry(&file);
    const int32_t entryStart = filesBase + static_cast<int32_t>(file.offset);
    context->readPosition = entryStart;
    // A raw entry of a one-volume archive is read from the launcher's handle
    // itself, sought to the entry only when it does not already stand there:
    // through the volume set, every entry would begin with a read of the
    // handle -1 that yields nothing, then the hook and a seek. The volume
    // hook still serves a read that yields nothing. ZIP entries keep the
    // volume set, whose header read the launcher places itself.
    int32_t source = GANTRY_SOURCE_VOLUME_SET;
    if (!manifest.zipLayout && manifest.volumes.empty()) {
        source = context->archiveFile;
        if (archiveHandleAt != entryStart &&
            _llseek(source, entryStart - context->volumeBase, FILE_BEGIN) == HFILE_ERROR) {
            source = GANTRY_SOURCE_VOLUME_SET;
        }
        archiveHandleAt = -1;
    }
    uint32_t crc = ~file.crc; // differs from the expected value until the launcher writes it
    int32_t result = context->extractEntry(source, cookie, file.stored, &crc);
    VolumesEntry(nullptr);
    // Every data byte read (readPosition counts them) and the trailer after
    // them: the handle stands at the entry's end.
    const uint32_t dataEnd = static_cast<uint32_t>(entryStart) + file.stored - kRawTrailerBytes;
    if (source != GANTRY_SOURCE_VOLUME_SET && result == 0 && crc == file.crc &&
        static_cast<uint32_t>(context->readPosition) == dataEnd) {
        archiveHandleAt = static_cast<int64_t>(entryStart) + file.stored;
    }

    // The time and the close go behind the file's writes; a failure of
    // either shows as the writer's failed file (InstallFiles).
    OutputSlot *slot = SlotOf(cookie);
    WriteBehindClose(slot->file, index, file.modified);
    slot->file = INVALID_HANDLE_VALUE;
    return ExtractionOutcome(file, result, crc, *slot);
}

// The path of file `index`, for the failure report.
std::string InstalledPath(int32_t index) {
    const std::string &relative = manifest.files[static_cast<size_t>(index)].path;
    std::string path;
    if (!JoinDestinationPath(destinationFolder, relative, &path)) path = destinationFolder + "\\" + relative;
    return path;
}

} // namespace

// Hands one flush of decoded output to the writer for the file behind
// `handle` (a cookie of the output table). Returns count, or -1 once a write
// has failed, which makes the launcher stop the entry with errorCode 1 (a
// failure the writer meets after the entry's last flush stops the run
// before the next file, write_behind.h). A flush that
// would take the file past the size its manifest line declares is refused
// whole, before anything of it is written: a small entry that decodes to
// gigabytes costs no disk and stops at its first excess flush.
extern "C" int32_t GANTRY_CALL WriteHook(int32_t handle, const void *buffer, int32_t count) {
    OutputSlot *slot = SlotOf(handle);
    if (slot == nullptr || count < 0) return -1;
    if (static_cast<uint32_t>(count) > slot->size - slot->written) {
        slot->overrun = true;
        return -1;
    }
    if (!WriteBehindWrite(slot->file, slot->index, buffer, static_cast<uint32_t>(count))) return -1;
    slot->written += static_cast<uint32_t>(count);
    totalWritten += static_cast<uint32_t>(count);
    ProgressSetDone(totalWritten);
    return count;
}

ExitStatus InstallFiles(std::string *failedPath) {
    journal.clear();
    knownFolder.clear();
    totalWritten = 0;
    archiveHandleAt = -1;
    *failedPath = destinationFolder;
    ExitStatus status = kExitInstalled;
    // The manifest's paths fit under the shortest destination, C:\; the one
    // chosen may be longer, so each path is checked under it before anything
    // is created.
    for (const ManifestFile &file : manifest.files) {
        if (!FitsUnderDestination(destinationFolder, file.path)) {
            *failedPath = destinationFolder + "\\" + file.path;
            return kExitNotWritable;
        }
    }
    for (const std::string &folder : manifest.folders) {
        if (!FolderFitsUnderDestination(destinationFolder, folder)) {
            *failedPath = destinationFolder + "\\" + folder;
            return kExitNotWritable;
        }
    }
    if (!CreateFolderTree(destinationFolder, failedPath)) status = kExitNotWritable;
    uint64_t bytes = 0;
    for (const ManifestFile &file : manifest.files) bytes += file.size;
    WriteBehindBegin(bytes);
    size_t stoppedAt = manifest.files.size(); // the file that ended the loop early
    for (size_t i = 0; status == kExitInstalled && i < manifest.files.size(); ++i) {
        if (WriteBehindFailed() >= 0) {
            stoppedAt = i;
            break;
        }
        // Paced as between blocks: a round of dispatching costs more than a
        // small file, and a cancel still takes effect within 30 ms.
        ProgressHook(1);
        if (context->abortRequested) {
            status = kExitCancelled;
            break;
        }
        status = InstallFile(manifest.files[i], static_cast<int32_t>(i), failedPath);
        if (status == kExitInstalled) LogFileWritten(manifest.files[i]);
        if (status != kExitInstalled) stoppedAt = i;
    }
    // Every handle closed before anything else looks at the files or takes
    // them back. A file whose write failed before the one that stopped the
    // loop is what stopped the run, as it would have been written at once.
    WriteBehindEnd();
    const int32_t failed = WriteBehindFailed();
    if (failed >= 0 && (status == kExitInstalled || static_cast<size_t>(failed) < stoppedAt)) {
        status = kExitNotWritable;
        *failedPath = InstalledPath(failed);
    }
    // The manifest's folder lines (empty folders of the tree), created like a
    // file's folders and so taken back by the same journal.
    for (size_t i = 0; status == kExitInstalled && i < manifest.folders.size(); ++i) {
        std::string path;
        *failedPath = destinationFolder + "\\" + manifest.folders[i];
        if (!JoinDestinationPath(destinationFolder, manifest.folders[i], &path) ||
            !CreateFolderTree(path, failedPath))
            status = kExitNotWritable;
    }
    // The uninstaller, the record, an upgrade's leftovers and the
    // registration are changes of the same run, undone with the files.
    if (status == kExitInstalled) status = FinishInstall(failedPath);
    if (status == kExitInstalled) {
        Commit();
        AfterCommit();
    } else {
        Rollback();
    }
    return status;
}

// ---- The journal, for the steps that finish an install or make an uninstall ----

bool JournalSetAside(const std::string &path) { return MoveAside(path); }

void JournalCreatedFile(const std::string &path) { journal.push_back({kCreatedFile, path, std::string()}); }

bool JournalCreateFolders(const std::string &folder, std::string *failedPath) {
    return CreateFolderTree(folder, failedPath);
}

void JournalCreatedPaths(std::vector<std::string> *folders, std::vector<std::string> *files) {
    for (const JournalEntry &entry : journal) {
        if (entry.kind == kCreatedFolder) folders->push_back(entry.path);
        if (entry.kind == kCreatedFile) files->push_back(entry.path);
    }
}

void JournalUndo() { Rollback(); }

void JournalKeep() { Commit(); }
