// volumes.cpp: the volume hook of gantry-installer.dll.
//
// The archive is one logical stream: volume 1 is the launcher's archive file
// (logical positions are its offsets), volume k >= 2 is the file
// "<setup stem>.wNN" beside the setup program, starting at the files base
// plus the start the manifest gives. The hook is asked whenever a read of
// the archive yields nothing; it makes archiveFile and volumeBase describe
// the volume holding the next byte. At most one volume file of our own is
// open at a time; the launcher's handle is never closed here.
#include <windows.h>

#include "installer/install_rules.h"
#include "installer/installer.h"
#include "installer/text_calls.h"

namespace {

int32_t launcherArchiveFile = HFILE_ERROR; // volume 1: the launcher's handle
int32_t ownVolumeFile = HFILE_ERROR;       // the volume file we opened, if any
uint32_t currentVolume = 1;                // the volume archiveFile should be on
int32_t currentVolumeFile = HFILE_ERROR;
const ManifestFile *entryFile = nullptr; // the entry being extracted
bool headerPending = false;              // ZIP layout: its local header not yet read
bool volumeMissing = false;

// Opens volume `number`, asking the user to retry while it is missing
// (interactive runs only). HFILE_ERROR when it cannot be had.
int32_t OpenVolume(uint32_t number) {
    std::string program, path;
    if (!TextModulePath(nullptr, &program) || !MakeVolumePath(program, number, &path)) {
        return HFILE_ERROR;
    }
    while (true) {
        // A Win32 HFILE is the file's handle, so a file opened by name in
        // either width serves _lread and _llseek as _lopen's would.
        HANDLE opened = TextCreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL);
        HFILE file = static_cast<HFILE>(reinterpret_cast<intptr_t>(opened));
        if (file != HFILE_ERROR) return file;
        if (!interactive) return HFILE_ERROR;
        std::string text = "Setup needs the file\n\n" + path +
                           "\n\nto continue. Put it beside the setup program and choose Retry, "
                           "or choose Cancel to stop the installation.";
        if (ShowInstallerMessage(text, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY) {
            return HFILE_ERROR;
        }
    }
}

} // namespace

void VolumesBegin(int32_t launcherArchive) {
    launcherArchiveFile = launcherArchive;
    ownVolumeFile = HFILE_ERROR;
    currentVolume = 1;
    currentVolumeFile = launcherArchive;
    entryFile = nullptr;
    volumeMissing = false;
}

void VolumesEntry(const ManifestFile *file) {
    entryFile = file;
    headerPending = file != nullptr && manifest.zipLayout;
}

bool VolumeWasMissing() { return volumeMissing; }

void VolumesEnd() {
    if (ownVolumeFile != HFILE_ERROR) _lclose(ownVolumeFile);
    ownVolumeFile = HFILE_ERROR;
    currentVolume = 1;
    currentVolumeFile = launcherArchiveFile;
    entryFile = nullptr;
    if (context != nullptr) {
        context->archiveFile = launcherArchiveFile;
        context->volumeBase = 0;
    }
}

// remaining: the entry's data bytes not yet read; requested: the size of the
// read that yielded nothing (not needed: the position follows from remaining).
extern "C" int32_t GANTRY_CALL VolumeHook(int32_t remaining, int32_t requested) {
    (void)requested;
    if (context == nullptr) return 1;
    int32_t position = context->readPosition;
    if (entryFile != nullptr) {
        position = EntryReadPosition(filesBase, *entryFile, manifest.zipLayout, headerPending, remaining);
        headerPending = false;
    }
    int32_t volumeStart = 0;
    uint32_t number = VolumeForPosition(manifest, filesBase, position, &volumeStart);
    if (number != currentVolume) {
        int32_t file = launcherArchiveFile;
        if (number != 1) {
            file = OpenVolume(number);
            if (file == HFILE_ERROR) {
                volumeMissing = true;
                return 1;
            }
        }
        if (ownVolumeFile != HFILE_ERROR) _lclose(ownVolumeFile);
        ownVolumeFile = number != 1 ? file : HFILE_ERROR;
        currentVolume = number;
        currentVolumeFile = file;
    }
    context->archiveFile = currentVolumeFile;
    context->volumeBase = volumeStart;
    context->readPosition = position;
    return 0;
}
