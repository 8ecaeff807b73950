// install_files.h: the files of an install: the destination's folders and
// every file of the manifest, extracted through the launcher's extractEntry
// and written through the write hook and the files' writer; the archive's
// volumes, which the volume hook switches between; and the whole-file reads
// the product's steps make.
//
// Every change goes through the run's journal (installer/journal/journal.h),
// which the run undoes or keeps (run/); nothing here decides either.
#ifndef GANTRY_INSTALLER_FILES_INSTALL_FILES_H
#define GANTRY_INSTALLER_FILES_INSTALL_FILES_H

#include <stdint.h>

#include <string>

#include "installer/install_status.h"

struct InstallRun;
struct ManifestFile;

// ---- install_files.cpp ----
// Creates the destination folder, installs every file of the manifest and
// creates the manifest's folder lines, each change noted in run.journal.
// Anything but kExitInstalled leaves the journal for the run to undo,
// *failedPath naming the file or folder at fault. The writer has finished
// (every handle closed) when it returns.
ExitStatus InstallFiles(InstallRun &run, std::string *failedPath);

// The largest record and uninstaller read: a stub, a library and a manifest
// of a few thousand files come to well below these.
constexpr uint32_t kRecordMaxBytes = 16u << 20;
constexpr uint32_t kUninstallerMaxBytes = 64u << 20;
// Reads a whole small file (at most maxSize bytes). False when it cannot.
bool ReadWholeFile(const std::string &path, uint32_t maxSize, std::string *data);

// ---- volumes.cpp ----
// The launcher's own archive handle (volume 1), remembered at the run's start.
void VolumesBegin(InstallRun &run, int32_t launcherArchive);
// The entry about to be extracted (null after it), for the volume hook's
// position arithmetic.
void VolumesEntry(InstallRun &run, const ManifestFile *file);
// Closes the volume file opened last, if any, and puts the launcher's
// archive handle back into archiveFile with volumeBase 0.
void VolumesEnd(InstallRun &run);

#endif // GANTRY_INSTALLER_FILES_INSTALL_FILES_H
