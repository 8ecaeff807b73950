// finish_install.cpp: what an install of a product with an id does after
// its files, shortcuts and registry values are written: it takes out what an earlier install of the same id
// left that this one does not have, writes the uninstaller and the install
// record into the destination, and registers the product.
//
// All of it goes through the run's journal, so that a failure or cancel
// anywhere, up to the registration, leaves the earlier version installed
// and working: an old file that is taken out is only renamed aside until
// the run is kept, and the registration, written last, is put back with
// the rest.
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
#include "installer/files/install_files.h"
#include "installer/install_run.h"
#include "installer/product/product.h"
#include "installer/product/uninstaller_image.h"
#include "installer/rules/install_rules.h"
#include "installer/rules/link_walk.h"

namespace {

constexpr uint32_t kCopyChunk = 32768; // one read of 32 KB at a time, as the launcher reads

// Byte offsets in the payload header of the size slots it changes: the size
// table is the header's last kSizeTableBytes bytes.
constexpr uint32_t SizeSlotOffset(uint32_t headerLength, uint32_t slot) {
    return headerLength - kSizeTableBytes + 4 * slot;
}
static_assert(SizeSlotOffset(kHeaderFixedLength, GANTRY_SIZE_ARCHIVE) == kHeaderFixedLength - 4,
              "the archive length is the header's last slot");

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
bool ReadUninstallerImage(const InstallRun &run, std::string *image) {
    const int32_t filesBase = run.input.filesBase;
    const Manifest &manifest = run.input.manifest;
    if (filesBase <= 0 || static_cast<uint32_t>(filesBase) > kUninstallerMaxBytes) return false;
    const int32_t file = run.input.context->archiveFile;
    if (!SystemSeekArchive(file, 0)) return false;
    image->assign(static_cast<size_t>(filesBase), '\0');
    uint32_t done = 0;
    while (done < static_cast<uint32_t>(filesBase)) {
        uint32_t want = static_cast<uint32_t>(filesBase) - done;
        if (want > kCopyChunk) want = kCopyChunk;
        const int32_t got = SystemReadArchive(file, &(*image)[done], want);
        if (got <= 0) return false;
        done += static_cast<uint32_t>(got);
    }
    const uint32_t header = static_cast<uint32_t>(run.input.context->payloadBase);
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

// The destination, a folder below it or one above it.
bool AroundDestination(const InstallRun &run, const std::string &folder) {
    return SamePath(folder, run.destination) || IsBelow(folder, run.destination) ||
           IsBelow(run.destination, folder);
}

// The Start menu or desktop folder `path` lies below; empty when none.
std::string ShortcutTopOf(const std::vector<std::string> &shortcutFolders, const std::string &path) {
    for (const std::string &folder : shortcutFolders)
        if (IsBelow(path, folder)) return folder;
    return std::string();
}

std::vector<std::string> ShortcutFoldersOfRun(const InstallRun &run) {
    std::vector<std::string> folders;
    ShortcutFolders(run, &folders);
    return folders;
}

} // namespace

bool FindPreviousInstall(InstallRun &run, std::string *location) {
    const Manifest &manifest = run.input.manifest;
    ProductState &product = run.product;
    product.hasPrevious = false;
    product.previous = InstallRecord();
    if (manifest.id.empty()) return false;
    std::string folder, text;
    if (!FindRegistration(manifest.id, manifest.perUser, &folder)) return false;
    // The registration's folder is taken only when the earlier install's
    // own record there confirms it: a readable record of this id whose
    // destination is that folder, beside its uninstaller. An InstallLocation
    // moved to another folder (the registration of a per-user install is
    // the user's to change) proposes nothing and takes nothing out there.
    InstallRecord record;
    if (!ReadWholeFile(folder + "\\" + kRecordName, kRecordMaxBytes, &text) ||
        ParseInstallRecord(text.data(), text.size(), &record, nullptr) != kRecordOk ||
        record.id != manifest.id || !SamePath(record.destination, folder) ||
        !NamesFile(folder + "\\" + kUninstallerName)) {
        LogLine(&run.log, "upgrade skipped: no record of this product confirms " + folder);
        return false;
    }
    *location = folder;
    // Its value keys are held to its own values as well as to this
    // manifest's: a key that only the earlier version wrote to is its own.
    std::vector<ManifestRegistryValue> values = manifest.registry;
    for (const RecordValue &value : record.values)
        values.push_back(ManifestRegistryValue{kRegistryString, value.key, value.name, std::string()});
    if (CheckRecordScope(record, folder, values, ShortcutFoldersOfRun(run)) != kRecordOk ||
        record.id != manifest.id)
        return true;
    product.previous = record;
    product.hasPrevious = true;
    LogLine(&run.log, "upgrade " + folder);
    return true;
}

void AfterCommit(InstallRun &run) {
    const ProductState &product = run.product;
    if (!product.hasPrevious) return;
    const InstallRecord &previous = product.previous;
    // The folders this install keeps, empty or not: its destination and the
    // manifest's folder lines (the empty folders of its tree), which an
    // install over the same version, or an upgrade in place, found there
    // and must leave. The earlier record's other folders go once empty.
    std::vector<std::string> kept = {run.destination};
    for (const std::string &relative : run.input.manifest.folders) {
        std::string path;
        if (JoinDestinationPath(run.destination, relative, &path)) kept.push_back(path);
    }
    for (auto folder = previous.folders.rbegin(); folder != previous.folders.rend(); ++folder)
        if (!Contains(kept, *folder) && !PassesThroughLink(previous.destination, *folder))
            SystemRemoveFolder(*folder); // only an empty one goes
    // Likewise the keys the earlier version made for its values, deepest
    // first, each only when nothing is left in it.
    const RegistryRoot root = RootOf(previous.perUser);
    for (auto key = previous.valueKeys.rbegin(); key != previous.valueKeys.rend(); ++key)
        if (SystemRegKeyIsEmpty(root, key->key)) SystemRegDeleteKey(root, key->key);
}

ExitStatus FinishProduct(InstallRun &run, std::string *failedPath) {
    const Manifest &manifest = run.input.manifest;
    const ProductState &product = run.product;
    const std::string &destination = run.destination;
    if (manifest.id.empty()) return kExitInstalled;
    InstallRecord record;
    record.id = manifest.id;
    record.perUser = manifest.perUser;
    record.destination = destination;
    std::vector<std::string> createdFolders, createdFiles;
    JournalCreatedPaths(run.journal, &createdFolders, &createdFiles);
    // The links are listed as links, not as files of the destination.
    record.shortcuts = product.createdLinks;
    for (const std::string &file : createdFiles)
        if (!Contains(record.shortcuts, file)) record.files.push_back(file);
    const std::vector<std::string> shortcutFolders = ShortcutFoldersOfRun(run);
    const std::string uninstaller = destination + "\\" + kUninstallerName;
    const std::string recordPath = destination + "\\" + kRecordName;

    // The earlier version's files that this one lacks, its uninstaller and
    // record when they lie elsewhere: set aside now, deleted when kept.
    if (product.hasPrevious) {
        const InstallRecord &previous = product.previous;
        std::vector<std::string> leftovers = previous.files;
        leftovers.insert(leftovers.end(), previous.shortcuts.begin(), previous.shortcuts.end());
        leftovers.push_back(previous.destination + "\\" + kUninstallerName);
        leftovers.push_back(previous.destination + "\\" + kRecordName);
        for (const std::string &old : leftovers) {
            if (Contains(record.files, old) || Contains(record.shortcuts, old) ||
                SamePath(old, uninstaller) || SamePath(old, recordPath))
                continue;
            // Nothing reached through a link, and no folder in a file's place.
            if (!SystemExists(old) || PassesThroughLink(previous.destination, old) ||
                PassesThroughLink(ShortcutTopOf(shortcutFolders, old), old) || !NamesFile(old))
                continue;
            if (!JournalSetAside(&run.journal, old)) {
                *failedPath = old;
                return kExitNotWritable;
            }
            LogLine(&run.log, "removed " + old);
        }
        // Folders the earlier install made around this destination stay the
        // install's, removed with it; any folder of it left empty goes now
        // (AfterCommit), such as those of an earlier destination elsewhere.
        for (const std::string &folder : previous.folders) {
            const bool kept =
                AroundDestination(run, folder) || IsShortcutFolder(folder, record.shortcuts, shortcutFolders);
            if (kept && !Contains(record.folders, folder)) record.folders.push_back(folder);
        }
    }
    // A folder made above the Start menu or the desktop itself (a profile
    // without one) is left out: the record may not name it.
    for (const std::string &folder : createdFolders)
        if ((AroundDestination(run, folder) || IsShortcutFolder(folder, record.shortcuts, shortcutFolders)) &&
            !Contains(record.folders, folder))
            record.folders.push_back(folder);
    record.keys.push_back(RecordKey{manifest.perUser, RegistrationKey(manifest.id)});
    record.valueKeys = product.createdValueKeys;
    for (const ManifestRegistryValue &value : manifest.registry)
        record.values.push_back(RecordValue{manifest.perUser, value.key, value.name});
    record.priorValues = product.priorValues;
    record.pathEntries = product.pathEntries;
    // The keys an earlier version made that this one's values still use stay
    // the product's, removed with it (this run found them there).
    if (product.hasPrevious) {
        std::vector<RecordKey> carried;
        for (const RecordKey &key : product.previous.valueKeys) {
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

    // Every file is extracted: archiveFile is volume 1 again (the run ended
    // the volumes), which the image comes from.
    std::string image;
    *failedPath = uninstaller;
    if (!ReadUninstallerImage(run, &image)) return kExitBadEntry;
    if (!JournalWriteFile(&run.journal, uninstaller, image)) return kExitNotWritable;
    *failedPath = recordPath;
    if (!JournalWriteFile(&run.journal, recordPath, WriteInstallRecord(record))) return kExitNotWritable;
    run.product.written = record;

    uint64_t bytes = image.size();
    for (const ManifestFile &file : manifest.files) bytes += file.size;
    Registration entry;
    entry.destination = destination;
    entry.estimatedKilobytes = static_cast<uint32_t>((bytes + 1023) / 1024);
    *failedPath = std::string(manifest.perUser ? "HKCU\\" : "HKLM\\") + RegistrationKey(manifest.id);
    if (!RegisterProduct(run, entry)) return kExitRegistration;
    LogLine(&run.log, "registered " + *failedPath);
    return kExitInstalled;
}
