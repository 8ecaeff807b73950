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

// Open output files, found by the cookie the write hook receives: slot i has
// cookie kCookieBase + i, so neither 0 nor -1 (a common "no handle") is ever
// a valid cookie. One file is open at a time; the spare slots cost nothing.
constexpr int32_t kCookieBase = 1;
constexpr int32_t kOutputSlots = 4;

struct OutputSlot {
    HANDLE file;      // INVALID_HANDLE_VALUE: free
    uint32_t written; // decoded bytes written to it
};

OutputSlot outputs[kOutputSlots] = {
    {INVALID_HANDLE_VALUE, 0}, {INVALID_HANDLE_VALUE, 0},
    {INVALID_HANDLE_VALUE, 0}, {INVALID_HANDLE_VALUE, 0}};

uint64_t totalWritten = 0; // over all files, for the progress bar

// The aside name: "~gsNNNN.tmp" in the file's own folder, the first one free.
constexpr unsigned kAsideTries = 10000; // NNNN: four decimal digits

int32_t OpenSlot(HANDLE file) {
    for (int32_t i = 0; i < kOutputSlots; ++i) {
        if (outputs[i].file == INVALID_HANDLE_VALUE) {
            outputs[i].file = file;
            outputs[i].written = 0;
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

// Creates `folder` and every missing folder above it, down from the root.
bool CreateFolderTree(const std::string &folder, std::string *failedPath) {
    size_t root = DestinationRootLength(folder);
    size_t pos = root;
    while (pos <= folder.size()) {
        size_t end = folder.find('\\', pos);
        if (end == std::string::npos) end = folder.size();
        if (end > pos) {
            std::string part = folder.substr(0, end);
            DWORD attributes = GetFileAttributesA(part.c_str());
            if (!IsFolder(attributes)) {
                if (attributes != INVALID_FILE_ATTRIBUTES || !CreateDirectoryA(part.c_str(), nullptr)) {
                    *failedPath = part;
                    return false;
                }
                journal.push_back({kCreatedFolder, part, std::string()});
            }
        }
        pos = end + 1;
    }
    return true;
}

// Renames the existing file `path` to a free temporary name beside it.
bool MoveAside(const std::string &path) {
    size_t slash = path.rfind('\\');
    std::string folder = path.substr(0, slash + 1);
    for (unsigned n = 0; n < kAsideTries; ++n) {
        char name[16]; // "~gs" + 4 digits + ".tmp" + zero = 12
        wsprintfA(name, "~gs%04u.tmp", n);
        std::string aside = folder + name;
        if (aside.size() > kPathMax) return false;
        if (GetFileAttributesA(aside.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        if (!MoveFileA(path.c_str(), aside.c_str())) return false;
        journal.push_back({kMovedAside, path, aside});
        return true;
    }
    return false;
}

void Rollback() {
    for (auto entry = journal.rbegin(); entry != journal.rend(); ++entry) {
        switch (entry->kind) {
        case kCreatedFile:
            SetFileAttributesA(entry->path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(entry->path.c_str());
            break;
        case kMovedAside:
            MoveFileA(entry->aside.c_str(), entry->path.c_str());
            break;
        case kCreatedFolder:
            RemoveDirectoryA(entry->path.c_str());
            break;
        }
    }
    journal.clear();
}

void Commit() {
    for (const JournalEntry &entry : journal) {
        if (entry.kind == kMovedAside) {
            SetFileAttributesA(entry.aside.c_str(), FILE_ATTRIBUTE_NORMAL); // a read-only original
            DeleteFileA(entry.aside.c_str());
        }
    }
    journal.clear();
}

// What one extraction came to, from the launcher's outcome fields and our
// own checks. The order matters: a missing volume or a failed write also
// shows as a failed block, and a cancel stops the decoder in the middle.
ExitStatus ExtractionOutcome(const ManifestFile &file, int32_t result, uint32_t crc,
                             uint32_t written) {
    if (VolumeWasMissing()) return kExitVolumeMissing;
    if (context->errorCode == GANTRY_ERROR_WRITE) return kExitNotWritable;
    if (context->errorCode != GANTRY_ERROR_NONE) return kExitBadEntry;
    if (context->abortRequested) return kExitCancelled;
    if (result < 0 || crc != file.crc || written != file.size) return kExitBadEntry;
    return kExitInstalled;
}

ExitStatus InstallFile(const ManifestFile &file, std::string *failedPath) {
    std::string path;
    if (!JoinDestinationPath(destinationFolder, file.path, &path)) {
        *failedPath = destinationFolder + "\\" + file.path;
        return kExitNotWritable;
    }
    *failedPath = path;
    std::string parent = path.substr(0, path.rfind('\\'));
    if (!CreateFolderTree(parent, failedPath)) return kExitNotWritable;

    DWORD attributes = GetFileAttributesA(path.c_str());
    if (IsFolder(attributes)) return kExitNotWritable;
    if (attributes != INVALID_FILE_ATTRIBUTES && !MoveAside(path)) return kExitNotWritable;

    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return kExitNotWritable;
    journal.push_back({kCreatedFile, path, std::string()});
    int32_t cookie = OpenSlot(handle);
    if (cookie < 0) {
        CloseHandle(handle);
        return kExitNotWritable;
    }

    ProgressSetFile(file.path);
    VolumesEntry(&file);
    context->readPosition = filesBase + static_cast<int32_t>(file.offset);
    uint32_t crc = ~file.crc; // differs from the expected value until the launcher writes it
    int32_t result = context->extractEntry(GANTRY_SOURCE_VOLUME_SET, cookie, file.stored, &crc);
    VolumesEntry(nullptr);

    OutputSlot *slot = SlotOf(cookie);
    uint32_t written = slot->written;
    BOOL closed = CloseHandle(slot->file);
    slot->file = INVALID_HANDLE_VALUE;
    ExitStatus status = ExtractionOutcome(file, result, crc, written);
    if (status == kExitInstalled && !closed) status = kExitNotWritable;
    return status;
}

} // namespace

// Writes one flush of decoded output to the file behind `handle` (a cookie
// of the output table). Returns count, or -1 for a failed or short write,
// which makes the launcher stop the entry with errorCode 1.
extern "C" int32_t GANTRY_CALL WriteHook(int32_t handle, const void *buffer, int32_t count) {
    OutputSlot *slot = SlotOf(handle);
    if (slot == nullptr || count < 0) return -1;
    const char *bytes = static_cast<const char *>(buffer);
    DWORD left = static_cast<DWORD>(count);
    while (left > 0) {
        DWORD done = 0;
        if (!WriteFile(slot->file, bytes, left, &done, nullptr) || done == 0) return -1;
        bytes += done;
        left -= done;
    }
    slot->written += static_cast<uint32_t>(count);
    totalWritten += static_cast<uint32_t>(count);
    ProgressSetDone(totalWritten);
    return count;
}

ExitStatus InstallFiles(std::string *failedPath) {
    journal.clear();
    totalWritten = 0;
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
    if (!CreateFolderTree(destinationFolder, failedPath)) status = kExitNotWritable;
    for (size_t i = 0; status == kExitInstalled && i < manifest.files.size(); ++i) {
        PumpMessages();
        if (context->abortRequested) {
            status = kExitCancelled;
            break;
        }
        status = InstallFile(manifest.files[i], failedPath);
        if (status == kExitInstalled) LogFileWritten(manifest.files[i]);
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

void JournalCreatedPaths(std::vector<std::string> *folders, std::vector<std::string> *files) {
    for (const JournalEntry &entry : journal) {
        if (entry.kind == kCreatedFolder) folders->push_back(entry.path);
        if (entry.kind == kCreatedFile) files->push_back(entry.path);
    }
}

void JournalUndo() { Rollback(); }

void JournalKeep() { Commit(); }
