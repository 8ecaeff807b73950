// install_files.cpp: installing the manifest's files, and the write hook
// (contract in install_files.h).
//
// Every change to the disk is noted in the run's journal before it is made:
// a folder created, a file created under a temporary name, an existing file
// renamed aside, a whole file renamed into place. The files
// are written by the writer (write_behind.h) behind the launcher's decoding;
// every handle is closed before the run looks at the files again.
#include "installer/files/install_files.h"

#include "installer/files/write_behind.h"
#include "installer/install_run.h"
#include "installer/rules/install_rules.h"
#include "installer/rules/link_walk.h"
#include "installer/ui/ui.h"

namespace {

int32_t OpenSlot(FileState &files, SystemFile file, int32_t index, uint32_t size) {
    for (int32_t i = 0; i < kOutputSlots; ++i) {
        OutputSlot &slot = files.outputs[i];
        if (slot.file == kNoFile) {
            slot.file = file;
            slot.index = index;
            slot.written = 0;
            slot.size = size;
            slot.overrun = false;
            return kCookieBase + i;
        }
    }
    return -1;
}

OutputSlot *SlotOf(FileState &files, int32_t cookie) {
    const int32_t i = cookie - kCookieBase;
    if (i < 0 || i >= kOutputSlots || files.outputs[i].file == kNoFile) return nullptr;
    return &files.outputs[i];
}

// What one extraction came to, from the launcher's outcome fields and our
// own checks. The order matters: a missing volume or a failed write also
// shows as a failed block, and a cancel stops the decoder in the middle.
ExitStatus ExtractionOutcome(const InstallRun &run, const ManifestFile &file, int32_t result, uint32_t crc,
                             const OutputSlot &slot) {
    const InstallContext *context = run.input.context;
    if (run.volumes.missing) return kExitVolumeMissing;
    if (slot.overrun) return kExitBadEntry; // the write hook's refusal, not a disk fault
    if (context->errorCode == GANTRY_ERROR_WRITE) return kExitNotWritable;
    if (context->errorCode != GANTRY_ERROR_NONE) return kExitBadEntry;
    if (context->abortRequested) return kExitCancelled;
    if (result < 0 || crc != file.crc || slot.written != file.size) return kExitBadEntry;
    return kExitInstalled;
}

ExitStatus InstallFile(InstallRun &run, const ManifestFile &file, int32_t index, std::string *temp,
                       std::string *failedPath) {
    InstallContext *context = run.input.context;
    const Manifest &manifest = run.input.manifest;
    std::string path;
    if (!JoinDestinationPath(run.destination, file.path, &path)) {
        *failedPath = run.destination + "\\" + file.path;
        return kExitNotWritable;
    }
    *failedPath = path;
    std::string parent = path.substr(0, path.rfind('\\'));
    if (!JournalCreateFolders(&run.journal, parent, failedPath)) return kExitNotWritable;
    // A link inside the destination (planted in a folder of an earlier
    // install) is never written through: status 4, naming it.
    if (PassesThroughLink(run.destination, path, failedPath)) return kExitNotWritable;

    // The bytes go to a temporary name beside the file; the file takes its
    // own name only once every file is whole (PlaceFiles).
    const SystemFile handle = JournalCreateTemp(&run.journal, path, temp);
    if (handle == kNoFile) return kExitNotWritable;
    const int32_t cookie = OpenSlot(run.files, handle, index, file.size);
    if (cookie < 0) {
        SystemCloseFile(handle);
        return kExitNotWritable;
    }

    ProgressSetFile(run, file.path);
    VolumesEntry(run, &file);
    const int32_t entryStart = run.input.filesBase + static_cast<int32_t>(file.offset);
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
        if (run.files.archiveHandleAt != entryStart &&
            !SystemSeekArchive(source, entryStart - context->volumeBase)) {
            source = GANTRY_SOURCE_VOLUME_SET;
        }
        run.files.archiveHandleAt = -1;
    }
    uint32_t crc = ~file.crc; // differs from the expected value until the launcher writes it
    const int32_t result = context->extractEntry(source, cookie, file.stored, &crc);
    VolumesEntry(run, nullptr);
    // Every data byte read (readPosition counts them) and the trailer after
    // them: the handle stands at the entry's end.
    const uint32_t dataEnd = static_cast<uint32_t>(entryStart) + file.stored - kRawTrailerBytes;
    if (source != GANTRY_SOURCE_VOLUME_SET && result == 0 && crc == file.crc &&
        static_cast<uint32_t>(context->readPosition) == dataEnd) {
        run.files.archiveHandleAt = static_cast<int64_t>(entryStart) + file.stored;
    }

    // The time and the close go behind the file's writes; a failure of
    // either shows as the writer's failed file (InstallFiles).
    OutputSlot *slot = SlotOf(run.files, cookie);
    WriteBehindClose(run.files.writer, slot->file, index, file.modified);
    slot->file = kNoFile;
    return ExtractionOutcome(run, file, result, crc, *slot);
}

// The path of file `index`, for the failure report.
std::string InstalledPath(const InstallRun &run, int32_t index) {
    const std::string &relative = run.input.manifest.files[static_cast<size_t>(index)].path;
    std::string path;
    if (!JoinDestinationPath(run.destination, relative, &path)) path = run.destination + "\\" + relative;
    return path;
}

// Whether the person running an interactive setup chose Retry for a file of
// the earlier version that could not be set aside: a program that has it
// open without sharing its deletion (Windows refuses the rename then). A
// silent run, or a path that holds no file, is not asked: the run fails as
// it always did.
bool RetryFileInUse(InstallRun &run, const std::string &path) {
    if (!run.input.interactive) return false;
    const uint32_t attributes = SystemFileAttributes(path);
    if (attributes == kNoAttributes || (attributes & kFolderAttribute) != 0) return false;
    const std::string text = "The file\n\n" + path +
                             "\n\nis in use. Close the program that uses it and choose Retry, or choose "
                             "Cancel to stop the installation.";
    return ShowInstallerMessage(run, text, kMessageRetry);
}

// Renames each whole file from its temporary name to its own, an existing
// file there set aside first: the earlier version's files stay under their
// names until every new one is written. A failed place changes nothing the
// journal does not hold (the old file is still there, or set aside and
// noted), so trying the same file again is safe.
ExitStatus PlaceFiles(InstallRun &run, const std::vector<std::string> &temps, std::string *failedPath) {
    for (size_t i = 0; i < temps.size(); ++i) {
        *failedPath = InstalledPath(run, static_cast<int32_t>(i));
        while (!JournalPlaceFile(&run.journal, temps[i], *failedPath)) {
            if (!RetryFileInUse(run, *failedPath)) return kExitNotWritable;
            LogLine(&run.log, "retry " + *failedPath + ": in use");
        }
    }
    return kExitInstalled;
}

} // namespace

// Hands one flush of decoded output to the writer for the file behind
// `handle` (a cookie of the output table). Returns count, or -1 once a write
// has failed, which makes the launcher stop the entry with errorCode 1 (a
// failure the writer meets after the entry's last flush stops the run
// before the next file, write_behind.h). A flush that would take the file
// past the size its manifest line declares is refused whole, before
// anything of it is written: a small entry that decodes to gigabytes costs
// no disk and stops at its first excess flush.
extern "C" int32_t GANTRY_CALL WriteHook(int32_t handle, const void *buffer, int32_t count) {
    if (hookRun == nullptr) return -1;
    InstallRun &run = *hookRun;
    OutputSlot *slot = SlotOf(run.files, handle);
    if (slot == nullptr || count < 0) return -1;
    if (static_cast<uint32_t>(count) > slot->size - slot->written) {
        slot->overrun = true;
        return -1;
    }
    if (run.files.writer == nullptr ||
        !WriteBehindWrite(run.files.writer, slot->file, slot->index, buffer, static_cast<uint32_t>(count)))
        return -1;
    slot->written += static_cast<uint32_t>(count);
    run.files.totalWritten += static_cast<uint32_t>(count);
    ProgressSetDone(run, run.files.totalWritten);
    return count;
}

ExitStatus InstallFiles(InstallRun &run, std::string *failedPath) {
    const Manifest &manifest = run.input.manifest;
    const std::string &destination = run.destination;
    run.files.totalWritten = 0;
    run.files.archiveHandleAt = -1;
    *failedPath = destination;
    ExitStatus status = kExitInstalled;
    // The manifest's paths fit under the shortest destination, C:\; the one
    // chosen may be longer, so each path is checked under it before anything
    // is created.
    for (const ManifestFile &file : manifest.files) {
        if (!FitsUnderDestination(destination, file.path)) {
            *failedPath = destination + "\\" + file.path;
            return kExitNotWritable;
        }
    }
    for (const std::string &folder : manifest.folders) {
        if (!FolderFitsUnderDestination(destination, folder)) {
            *failedPath = destination + "\\" + folder;
            return kExitNotWritable;
        }
    }
    if (!JournalCreateFolders(&run.journal, destination, failedPath)) status = kExitNotWritable;
    uint64_t bytes = 0;
    for (const ManifestFile &file : manifest.files) bytes += file.size;
    WriteBehind writer;
    run.files.writer = &writer;
    WriteBehindBegin(&writer, bytes);
    size_t stoppedAt = manifest.files.size(); // the file that ended the loop early
    std::vector<std::string> temps(manifest.files.size());
    for (size_t i = 0; status == kExitInstalled && i < manifest.files.size(); ++i) {
        if (WriteBehindFailed(writer) >= 0) {
            stoppedAt = i;
            break;
        }
        // Paced as between blocks: a round of dispatching costs more than a
        // small file, and a cancel still takes effect within 30 ms.
        PaceMessages(run);
        if (run.input.context->abortRequested) {
            status = kExitCancelled;
            break;
        }
        status = InstallFile(run, manifest.files[i], static_cast<int32_t>(i), &temps[i], failedPath);
        if (status == kExitInstalled) LogFileWritten(&run.log, manifest.files[i]);
        if (status != kExitInstalled) stoppedAt = i;
    }
    // Every handle closed before anything else looks at the files or takes
    // them back. A file whose write failed before the one that stopped the
    // loop is what stopped the run, as it would have been written at once.
    WriteBehindEnd(&writer);
    run.files.writer = nullptr;
    const int32_t failed = WriteBehindFailed(writer);
    if (failed >= 0 && (status == kExitInstalled || static_cast<size_t>(failed) < stoppedAt)) {
        status = kExitNotWritable;
        *failedPath = InstalledPath(run, failed);
    }
    if (status == kExitInstalled) status = PlaceFiles(run, temps, failedPath);
    // The manifest's folder lines (empty folders of the tree), created like a
    // file's folders and so taken back by the same journal.
    for (size_t i = 0; status == kExitInstalled && i < manifest.folders.size(); ++i) {
        std::string path;
        *failedPath = destination + "\\" + manifest.folders[i];
        if (!JoinDestinationPath(destination, manifest.folders[i], &path) ||
            !JournalCreateFolders(&run.journal, path, failedPath) ||
            PassesThroughLink(destination, path + "\\", failedPath))
            status = kExitNotWritable;
    }
    return status;
}

bool ReadWholeFile(const std::string &path, uint32_t maxSize, std::string *data) {
    const SystemFile file = SystemOpenFile(path, kOpenForReading);
    if (file == kNoFile) return false;
    uint32_t size = 0;
    bool ok = SystemFileSize(file, &size) && size <= maxSize;
    if (ok) {
        data->assign(size, '\0');
        ok = size == 0 || SystemReadFile(file, &(*data)[0], size);
    }
    SystemCloseFile(file);
    return ok;
}
