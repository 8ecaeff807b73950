// finish_install.cpp: what an install of a product with an id does after
// its files are written: it takes out what an earlier install of the same id
// left that this one does not have, writes the uninstaller and the install
// record into the destination, and registers the product.
//
// All of it goes through the run's journal (extract.cpp), so that a failure
// or cancel anywhere, up to the registration, leaves the earlier version
// installed and working: an old file that is taken out is only renamed aside
// until the run is kept, and the registration is written last and undone by
// itself when it fails.
//
// The uninstaller is this setup's own launcher part, read back from volume
// 1: the stub, the payload header, the manifest's entry and the library's
// entry, which end where the first installed file's entry begins (the files
// base). Its header is changed in two size slots: the library's slot
// kUninstallerSlot gets kUninstallerMark, so that the library knows it runs
// as the uninstaller, and the archive-length slot (when the setup checks its
// length) the new file's length, so that the launcher's own check passes.
// Its version information then describes it as the uninstaller, a signed
// setup's certificate entry (the table is not copied) is cleared, and its PE
// checksum is that of the new file (uninstaller_image.h).
#include <windows.h>

#include "installer/install_rules.h"
#include "installer/installer.h"
#include "installer/text_calls.h"
#include "installer/uninstaller_image.h"

FolderValues folderValues;

namespace {

constexpr uint32_t kCopyChunk = 32768; // _lread's count is a UINT; one read of 32 KB at a time

// Byte offsets in the payload header of the size slots it changes: the size
// table is the header's last kSizeTableBytes bytes.
constexpr uint32_t SizeSlotOffset(uint32_t headerLength, uint32_t slot) {
    return headerLength - kSizeTableBytes + 4 * slot;
}
static_assert(SizeSlotOffset(kHeaderFixedLength, GANTRY_SIZE_ARCHIVE) == kHeaderFixedLength - 4,
              "the archive length is the header's last slot");

bool hasPrevious = false;
InstallRecord previous;

void PutSlot(std::string *image, uint32_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*image)[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetSlot(const std::string &image, uint32_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(image[offset + i]);
    return value;
}

// The setup's first filesBase bytes, read from the launcher's handle of
// volume 1, as the uninstaller's bytes.
bool ReadUninstallerImage(std::string *image) {
    if (filesBase <= 0 || static_cast<uint32_t>(filesBase) > kUninstallerMaxBytes) return false;
    const HFILE file = static_cast<HFILE>(context->archiveFile);
    if (_llseek(file, 0, FILE_BEGIN) != 0) return false;
    image->assign(static_cast<size_t>(filesBase), '\0');
    uint32_t done = 0;
    while (done < static_cast<uint32_t>(filesBase)) {
        uint32_t want = static_cast<uint32_t>(filesBase) - done;
        if (want > kCopyChunk) want = kCopyChunk;
        UINT got = _lread(file, &(*image)[done], want);
        if (got == static_cast<UINT>(HFILE_ERROR) || got == 0) return false;
        done += got;
    }
    const uint32_t header = static_cast<uint32_t>(context->payloadBase);
    if (static_cast<uint64_t>(header) + manifest.headerLength > image->size()) return false;
    PutSlot(image, header + SizeSlotOffset(manifest.headerLength, kUninstallerSlot), kUninstallerMark);
    const uint32_t archive = header + SizeSlotOffset(manifest.headerLength, GANTRY_SIZE_ARCHIVE);
    if (GetSlot(*image, archive) != 0) PutSlot(image, archive, static_cast<uint32_t>(image->size()));
    // "<title> Uninstaller" in its version information, when gantry-pack
    // left the room (format/version_description.h); the checksum last.
    MakeUninstallerDescription(image, header);
    DropCertificateEntry(image);
    UpdatePeChecksum(image);
    return true;
}

bool Contains(const std::vector<std::string> &paths, const std::string &path) {
    for (const std::string &p : paths)
        if (SamePath(p, path)) return true;
    return false;
}

bool Exists(const std::string &path) { return TextFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

// The destination, a folder below it or one above it.
bool AroundDestination(const std::string &folder) {
    return SamePath(folder, destinationFolder) || IsBelow(folder, destinationFolder) ||
           IsBelow(destinationFolder, folder);
}

std::vector<std::string> ShortcutFoldersOfRun() {
    std::vector<std::string> folders;
    ShortcutFolders(&folders);
    return folders;
}

ExitStatus FinishProduct(std::string *failedPath);

} // namespace

bool ReadWholeFile(const std::string &path, uint32_t maxSize, std::string *data) {
    HANDLE file = TextCreateFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= maxSize;
    if (ok) {
        data->assign(size, '\0');
        DWORD done = 0;
        ok = size == 0 || (ReadFile(file, &(*data)[0], size, &done, nullptr) && done == size);
    }
    CloseHandle(file);
    return ok;
}

bool JournalWriteFile(const std::string &path, const std::string &data) {
    if (Exists(path) && !JournalSetAside(path)) return false;
    HANDLE file = TextCreateFile(path, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return false;
    JournalCreatedFile(path);
    const char *bytes = data.data();
    DWORD left = static_cast<DWORD>(data.size());
    bool ok = true;
    while (ok && left > 0) {
        DWORD done = 0;
        ok = WriteFile(file, bytes, left, &done, nullptr) && done > 0;
        bytes += done;
        left -= done;
    }
    return CloseHandle(file) && ok;
}

bool FindPreviousInstall(std::string *location) {
    hasPrevious = false;
    previous = InstallRecord();
    if (manifest.id.empty()) return false;
    std::string folder, text;
    if (!FindRegistration(manifest.id, manifest.perUser, &folder)) return false;
    *location = folder;
    // Without a readable record beside it the earlier install is replaced
    // file by file as any install replaces files; nothing else is taken out.
    if (!ReadWholeFile(folder + "\\" + kRecordName, kRecordMaxBytes, &text)) return true;
    InstallRecord record;
    if (ParseInstallRecord(text.data(), text.size(), &record, nullptr) != kRecordOk) return true;
    // Its value keys are held to its own values as well as to this
    // manifest's: a key that only the earlier version wrote to is its own.
    std::vector<ManifestRegistryValue> values = manifest.registry;
    for (const RecordValue &value : record.values)
        values.push_back(ManifestRegistryValue{kRegistryString, value.key, value.name, std::string()});
    if (CheckRecordScope(record, folder, values, ShortcutFoldersOfRun()) != kRecordOk ||
        record.id != manifest.id)
        return true;
    previous = record;
    hasPrevious = true;
    LogLine("upgrade " + folder);
    return true;
}

ExitStatus FinishInstall(std::string *failedPath) {
    ExitStatus status = CreateShortcuts(failedPath); // undone with the files, by the journal
    if (status != kExitInstalled) return status;
    status = WriteRegistryValues(failedPath);
    if (status != kExitInstalled) return status;
    if (hasPrevious) status = RemoveOldRegistryValues(previous, failedPath);
    if (status == kExitInstalled) status = FinishProduct(failedPath);
    if (status != kExitInstalled) RegistryValuesUndo();
    return status;
}

void AfterCommit() {
    RegistryValuesKeep();
    RegistrationKeep();
    if (!hasPrevious) return;
    for (auto folder = previous.folders.rbegin(); folder != previous.folders.rend(); ++folder)
        TextRemoveFolder(*folder); // only an empty one goes
    // Likewise the keys the earlier version made for its values, deepest
    // first, each only when nothing is left in it.
    const HKEY root = previous.perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    for (auto key = previous.valueKeys.rbegin(); key != previous.valueKeys.rend(); ++key)
        if (RegKeyIsEmpty(root, key->key)) TextRegDeleteKey(root, key->key);
}

namespace {

// FinishInstall once the registry values are written: the uninstaller, the
// record and the registration of a product with an id.
ExitStatus FinishProduct(std::string *failedPath) {
    if (manifest.id.empty()) return kExitInstalled;
    InstallRecord record;
    record.id = manifest.id;
    record.perUser = manifest.perUser;
    record.destination = destinationFolder;
    std::vector<std::string> createdFolders, createdFiles;
    JournalCreatedPaths(&createdFolders, &createdFiles);
    // The links are listed as links, not as files of the destination.
    CreatedShortcuts(&record.shortcuts);
    for (const std::string &file : createdFiles)
        if (!Contains(record.shortcuts, file)) record.files.push_back(file);
    const std::vector<std::string> shortcutFolders = ShortcutFoldersOfRun();
    const std::string uninstaller = destinationFolder + "\\" + kUninstallerName;
    const std::string recordPath = destinationFolder + "\\" + kRecordName;

    // The earlier version's files that this one lacks, its uninstaller and
    // record when they lie elsewhere: set aside now, deleted when kept.
    if (hasPrevious) {
        std::vector<std::string> leftovers = previous.files;
        leftovers.insert(leftovers.end(), previous.shortcuts.begin(), previous.shortcuts.end());
        leftovers.push_back(previous.destination + "\\" + kUninstallerName);
        leftovers.push_back(previous.destination + "\\" + kRecordName);
        for (const std::string &old : leftovers) {
            if (Contains(record.files, old) || Contains(record.shortcuts, old) ||
                SamePath(old, uninstaller) || SamePath(old, recordPath))
                continue;
            if (!Exists(old)) continue;
            if (!JournalSetAside(old)) {
                *failedPath = old;
                return kExitNotWritable;
            }
            LogLine("removed " + old);
        }
        // Folders the earlier install made around this destination stay the
        // install's, removed with it; any folder of it left empty goes now
        // (AfterCommit), such as those of an earlier destination elsewhere.
        for (const std::string &folder : previous.folders) {
            const bool kept =
                AroundDestination(folder) || IsShortcutFolder(folder, record.shortcuts, shortcutFolders);
            if (kept && !Contains(record.folders, folder)) record.folders.push_back(folder);
        }
    }
    // A folder made above the Start menu or the desktop itself (a profile
    // without one) is left out: the record may not name it.
    for (const std::string &folder : createdFolders)
        if ((AroundDestination(folder) || IsShortcutFolder(folder, record.shortcuts, shortcutFolders)) &&
            !Contains(record.folders, folder))
            record.folders.push_back(folder);
    record.keys.push_back(RecordKey{manifest.perUser, RegistrationKey(manifest.id)});
    RegistryValuesCreatedKeys(&record.valueKeys);
    for (const ManifestRegistryValue &value : manifest.registry)
        record.values.push_back(RecordValue{manifest.perUser, value.key, value.name});
    // The keys an earlier version made that this one's values still use stay
    // the product's, removed with it (this run found them there).
    if (hasPrevious) {
        std::vector<RecordKey> carried;
        for (const RecordKey &key : previous.valueKeys) {
            bool used = false;
            for (const ManifestRegistryValue &value : manifest.registry)
                used = used || SamePath(value.key, key.key) || IsBelow(value.key, key.key);
            bool listed = false;
            for (const RecordKey &mine : record.valueKeys) listed = listed || SamePath(mine.key, key.key);
            if (used && !listed && key.perUser == manifest.perUser) carried.push_back(key);
        }
        // Parents first: the carried keys lie above (or beside) those made now.
        record.valueKeys.insert(record.valueKeys.begin(), carried.begin(), carried.end());
    }

    std::string image;
    *failedPath = uninstaller;
    VolumesEnd(); // every file is extracted: archiveFile is volume 1 again, which the image comes from
    if (!ReadUninstallerImage(&image)) return kExitBadEntry;
    if (!JournalWriteFile(uninstaller, image)) return kExitNotWritable;
    *failedPath = recordPath;
    if (!JournalWriteFile(recordPath, WriteInstallRecord(record))) return kExitNotWritable;

    uint64_t bytes = image.size();
    for (const ManifestFile &file : manifest.files) bytes += file.size;
    Registration entry;
    entry.destination = destinationFolder;
    entry.estimatedKilobytes = static_cast<uint32_t>((bytes + 1023) / 1024);
    *failedPath = std::string(manifest.perUser ? "HKCU\\" : "HKLM\\") + RegistrationKey(manifest.id);
    if (!RegisterProduct(entry)) return kExitRegistration;
    LogLine("registered " + *failedPath);
    return kExitInstalled;
}

} // namespace
