// volumes.cpp: the volume hook of gantry-installer.dll.
//
// The archive is one logical stream: volume 1 is the launcher's archive file
// (logical positions are its offsets), volume k >= 2 is the file
// "<setup stem>.wNN" beside the setup program, starting at the files base
// plus the start the manifest gives. The hook is asked whenever a read of
// the archive yields nothing; it makes archiveFile and volumeBase describe
// the volume holding the next byte. At most one volume file of our own is
// open at a time; the launcher's handle is never closed here.
#include "installer/files/install_files.h"
#include "installer/install_run.h"
#include "installer/rules/install_rules.h"
#include "installer/ui/ui.h"

namespace {

// Opens volume `number`, asking the user to retry while it is missing
// (interactive runs only). kNoArchive when it cannot be had.
int32_t OpenVolume(InstallRun &run, uint32_t number) {
    std::string program, path;
    if (!SystemProgramPath(&program) || !MakeVolumePath(program, number, &path)) return kNoArchive;
    while (true) {
        const int32_t file = SystemOpenArchive(path);
        if (file != kNoArchive) return file;
        if (!run.input.interactive) return kNoArchive;
        std::string text = "Setup needs the file\n\n" + path +
                           "\n\nto continue. Put it beside the setup program and choose Retry, "
                           "or choose Cancel to stop the installation.";
        if (!ShowInstallerMessage(run, text, kMessageRetry)) return kNoArchive;
    }
}

} // namespace

void VolumesBegin(InstallRun &run, int32_t launcherArchive) {
    VolumeState &volumes = run.volumes;
    volumes.launcherArchive = launcherArchive;
    volumes.ownVolumeFile = kNoArchive;
    volumes.currentVolume = 1;
    volumes.currentVolumeFile = launcherArchive;
    volumes.entryFile = nullptr;
    volumes.missing = false;
}

void VolumesEntry(InstallRun &run, const ManifestFile *file) {
    run.volumes.entryFile = file;
    run.volumes.headerPending = file != nullptr && run.input.manifest.zipLayout;
}

void VolumesEnd(InstallRun &run) {
    VolumeState &volumes = run.volumes;
    if (volumes.ownVolumeFile != kNoArchive) SystemCloseArchive(volumes.ownVolumeFile);
    volumes.ownVolumeFile = kNoArchive;
    volumes.currentVolume = 1;
    volumes.currentVolumeFile = volumes.launcherArchive;
    volumes.entryFile = nullptr;
    if (run.input.context != nullptr) {
        run.input.context->archiveFile = volumes.launcherArchive;
        run.input.context->volumeBase = 0;
    }
}

// remaining: the entry's data bytes not yet read; requested: the size of the
// read that yielded nothing (not needed: the position follows from remaining).
extern "C" int32_t GANTRY_CALL VolumeHook(int32_t remaining, int32_t requested) {
    (void)requested;
    if (hookRun == nullptr || hookRun->input.context == nullptr) return 1;
    InstallRun &run = *hookRun;
    InstallContext *context = run.input.context;
    VolumeState &volumes = run.volumes;
    const Manifest &manifest = run.input.manifest;
    int32_t position = context->readPosition;
    if (volumes.entryFile != nullptr) {
        position = EntryReadPosition(run.input.filesBase, *volumes.entryFile, manifest.zipLayout,
                                     volumes.headerPending, remaining);
        volumes.headerPending = false;
    }
    int32_t volumeStart = 0;
    const uint32_t number = VolumeForPosition(manifest, run.input.filesBase, position, &volumeStart);
    if (number != volumes.currentVolume) {
        int32_t file = volumes.launcherArchive;
        if (number != 1) {
            file = OpenVolume(run, number);
            if (file == kNoArchive) {
                volumes.missing = true;
                return 1;
            }
        }
        if (volumes.ownVolumeFile != kNoArchive) SystemCloseArchive(volumes.ownVolumeFile);
        volumes.ownVolumeFile = number != 1 ? file : kNoArchive;
        volumes.currentVolume = number;
        volumes.currentVolumeFile = file;
    }
    context->archiveFile = volumes.currentVolumeFile;
    context->volumeBase = volumeStart;
    context->readPosition = position;
    return 0;
}
