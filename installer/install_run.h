// install_run.h: the state of one run of gantry-installer.dll, the one value
// that MainEntry makes and passes by reference to every step of the run:
// the pages, the files, the product's steps and the uninstaller.
//
// Everything runs on the launcher's thread (the hooks inside the launcher's
// own calls), so nothing in it is locked; the one other thread, the files'
// writer, touches only its WriteBehind, which InstallFiles keeps.
//
// This header lies below every layer that takes the run (ui/, files/,
// product/, run/) and includes only what lies below them: the journal, the
// log, the seam and the shared formats. The fields are grouped by the layer
// that owns them; a layer reads the groups below it and writes its own.
#ifndef GANTRY_INSTALLER_INSTALL_RUN_H
#define GANTRY_INSTALLER_INSTALL_RUN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "format/folder_variables.h"
#include "format/install_record.h"
#include "format/manifest.h"
#include "installer/install_status.h"
#include "installer/journal/journal.h"
#include "installer/log/run_log.h"
#include "installer/system/system.h"
#include "sdk/gantry.h"

// ---- What the launcher and the manifest give (run/) ----
struct RunInput {
    InstallContext *context = nullptr; // the launcher's record
    void *moduleInstance = nullptr;    // this DLL's instance, for its dialog resources
    Manifest manifest;                 // read from the first entry
    int32_t filesBase = 0;             // logical position of the first file's entry
    bool interactive = false;          // silent == 0: pages and message boxes
    bool uninstall = false;            // the run is the uninstaller's
};

// ---- The windows of the run (ui/) ----
struct PageState {
    void *progressWindow = nullptr; // the progress window, while open
    uint64_t progressTotal = 0;
    int32_t progressStep = -1;  // last position set, to skip redundant updates
    uint32_t lastStepAt = 0;    // when that position was set (GetTickCount)
    std::string proposedFolder; // the folder the destination page proposed first
    uint32_t lastPump = 0;      // when the progress hook last dispatched messages
    bool pumped = false;        // whether it has yet
};

// ---- The files of the install (files/) ----
// Open output files, found by the cookie the write hook receives: slot i has
// cookie kCookieBase + i, so neither 0 nor -1 (a common "no handle") is ever
// a valid cookie. One file is open at a time; the spare slots cost nothing.
constexpr int32_t kCookieBase = 1;
constexpr int32_t kOutputSlots = 4;

struct OutputSlot {
    SystemFile file = kNoFile; // kNoFile: free
    int32_t index = -1;        // the file's number in the manifest, for the writer's reports
    uint32_t written = 0;      // decoded bytes handed to the writer
    uint32_t size = 0;         // the decoded size the manifest declares: never more is written
    bool overrun = false;      // the entry decoded to more than size and was stopped
};

struct WriteBehind; // files/write_behind.h

struct FileState {
    OutputSlot outputs[kOutputSlots];
    uint64_t totalWritten = 0; // over all files, for the progress bar
    // The logical position at which the launcher's archive handle stands,
    // when this run knows it (-1 when not): a raw entry installed from the
    // handle leaves it just past its trailer, where the next entry usually
    // begins.
    int64_t archiveHandleAt = -1;
    WriteBehind *writer = nullptr; // the files' writer, while InstallFiles runs (its own)
};

// The archive's volumes (files/volumes.cpp): volume 1 is the launcher's
// archive file, volume k >= 2 a file beside the setup program.
struct VolumeState {
    int32_t launcherArchive = kNoArchive;    // volume 1: the launcher's handle
    int32_t ownVolumeFile = kNoArchive;      // the volume file this run opened, if any
    uint32_t currentVolume = 1;              // the volume archiveFile should be on
    int32_t currentVolumeFile = kNoArchive;  // its handle
    const ManifestFile *entryFile = nullptr; // the entry being extracted
    bool headerPending = false;              // ZIP layout: its local header not yet read
    bool missing = false;                    // a volume could not be had
};

// ---- The product (product/) ----
struct ProductState {
    FolderValues folders;                      // the folder variables' values, once the manifest is read
    bool hasPrevious = false;                  // an earlier install of the same id, with its record
    InstallRecord previous;                    // that record
    std::vector<std::string> createdLinks;     // the links made, absolute, in manifest order
    std::vector<RecordKey> createdValueKeys;   // the keys made for registry values, parents first
    std::vector<RecordPriorValue> priorValues; // the manifest's values as they were before the product
    InstallRecord written;                     // the record FinishProduct wrote (no id: none)
    std::vector<RecordKey> pathEntries;        // appended to PATH by this product (key: the folder)
    bool environmentChanged = false;           // PATH was changed: to be told to the programs
};

struct InstallRun {
    RunInput input;
    std::string destination; // the chosen folder, normalized and absolute (run/)
    RunLog log;
    Journal journal;
    PageState pages;
    FileState files;
    VolumeState volumes;
    ProductState product;
};

// The run the launcher's hooks (WriteHook, VolumeHook, ProgressHook,
// PaintHook, MessageHook) reach: they are called with no state of their
// own, so MainEntry sets this for the run's duration and clears it after.
// The installer's one global; null outside a run, where each hook does
// nothing. One run per process, none reentrant.
extern InstallRun *hookRun;

#endif // GANTRY_INSTALLER_INSTALL_RUN_H
