// handoff.cpp: the hand-off to the installer library and the end of the run.
//
// Reached once the launch has extracted the first entry and made the library
// available as a file. The launcher runs no message loop of its own: the
// backdrop's messages are dispatched only inside message boxes and inside the
// library's own loop while MainEntry runs.
#include "launcher/handoff.h"

#include "context/context.h"
#include "inflate/output.h"
#include "launcher/launcher.h"
#include "launcher/launcher_state.h"
#include "launcher/texts.h"
#include "platform/constants.h"

namespace {

enum : uint32_t {
    kStatusMask = 0xFFFF, // the exit status is the low 16 bits of MainEntry's result
};
// The launcher's own statuses lie above every status a library can give.
static_assert(GANTRY_EXIT_ARCHIVE_OPEN > kStatusMask, "launch failures above the library's range");
static_assert(GANTRY_EXIT_HEADER > GANTRY_EXIT_ARCHIVE_OPEN &&
                  GANTRY_EXIT_WINDOW_CLASS > GANTRY_EXIT_HEADER &&
                  GANTRY_EXIT_WINDOW > GANTRY_EXIT_WINDOW_CLASS &&
                  GANTRY_EXIT_ARCHIVE_SIZE > GANTRY_EXIT_WINDOW &&
                  GANTRY_EXIT_FIRST_BLOCK > GANTRY_EXIT_ARCHIVE_SIZE &&
                  GANTRY_EXIT_TEMP_LIBRARY > GANTRY_EXIT_FIRST_BLOCK &&
                  GANTRY_EXIT_DAMAGED > GANTRY_EXIT_TEMP_LIBRARY &&
                  GANTRY_EXIT_LIBRARY > GANTRY_EXIT_DAMAGED &&
                  GANTRY_EXIT_NAMED_LIBRARY > GANTRY_EXIT_LIBRARY,
              "one status per cause");
enum : int32_t {
    kNoRestart = 1, // restartFlag as handed to the library; anything else asks for one
};

// Rooms of the export names, part of the contract with separately built
// libraries.
static_assert(sizeof(GANTRY_EXPORT_MAIN) - 1 <= 11, "MainEntry name room");
static_assert(sizeof(GANTRY_EXPORT_PROGRESS) - 1 <= 15, "ProgressHook name room");
static_assert(sizeof(GANTRY_EXPORT_PAINT) - 1 <= 15, "PaintHook name room");
static_assert(sizeof(GANTRY_EXPORT_VOLUME) - 1 <= 11, "VolumeHook name room");
static_assert(sizeof(GANTRY_EXPORT_WRITE) - 1 <= 11, "WriteHook name room");
static_assert(sizeof(GANTRY_EXPORT_MESSAGE) - 1 <= 11, "MessageHook name room");
static_assert(sizeof(launcherState.runAfter) == GANTRY_RUN_AFTER_SIZE, "runAfter room");

// Where each export of the library goes, in the order they are looked up:
// a variable of the export's own function-pointer type. A table and one loop
// take 32 bytes less of the stub's code than six inlined look-ups.
struct ExportSlot {
    const char *name;
    void *slot;
};
const ExportSlot kExportSlots[] = {
    {GANTRY_EXPORT_MAIN, &installContext.mainEntry},  {GANTRY_EXPORT_PROGRESS, &installContext.progressHook},
    {GANTRY_EXPORT_PAINT, &installContext.paintHook}, {GANTRY_EXPORT_VOLUME, &volumeHook},
    {GANTRY_EXPORT_WRITE, &installContext.writeHook}, {GANTRY_EXPORT_MESSAGE, &installContext.messageHook},
};
// The one slot that keeps its value when its export is missing: never null,
// so that without a WriteHook of its own the library's extractions to a file
// handle still go through the launcher's writer. Named by its address rather
// than by a flag in every entry (24 bytes of read-only data).
void *const kKeptWhenMissing = &installContext.writeHook;
// A looked-up address is stored as the slot's bytes: every slot is a
// function pointer of the width of the address.
static_assert(sizeof(GantryMainEntry) == sizeof(void *) && sizeof(GantryProgressHook) == sizeof(void *) &&
                  sizeof(GantryPaintHook) == sizeof(void *) && sizeof(GantryVolumeHook) == sizeof(void *) &&
                  sizeof(GantryWriteHook) == sizeof(void *) && sizeof(GantryMessageHook) == sizeof(void *),
              "export slots are address-sized");

} // namespace

void ResolveLibraryExports(PlatHandle module) {
    for (const ExportSlot &entry : kExportSlots) {
        void *address = PlatGetProcAddress(module, entry.name);
        if (address != nullptr || entry.slot != kKeptWhenMissing)
            __builtin_memcpy(entry.slot, &address, sizeof address);
    }
}

int32_t HandOff(char *commandLine) {
    launcherState.restartFlag = kNoRestart;
    launcherState.runAfter[0] = 0;

    // One exit status, stored in one place for the end steps (the three
    // outcomes' own stores and end calls cost the stub about 10 bytes).
    int32_t status;
    if (installContext.errorCode != GANTRY_ERROR_NONE) {
        // A library taken from a damaged payload is not run.
        status = ReportFailure(genericErrorText, GANTRY_EXIT_DAMAGED);
    } else {
        // An empty path (the installed copy failed its check) loads nothing.
        PlatHandle module = nullptr;
        if (launcherState.libraryPath[0] != 0) module = PlatLoadLibrary(launcherState.libraryPath);
        if (module) ResolveLibraryExports(module);

        if (module && installContext.mainEntry) {
            const int32_t result =
                installContext.mainEntry(&installContext, commandLine, &launcherState.restartFlag,
                                         launcherState.runAfter, launcherState.scratch);
            status = static_cast<int32_t>(static_cast<uint32_t>(result) & kStatusMask);
        } else {
            status = launcherState.nameLength != 0
                         ? ReportFailure(namedLibraryFailedText, GANTRY_EXIT_NAMED_LIBRARY)
                         : ReportFailure(libraryFailedText, GANTRY_EXIT_LIBRARY);
        }
        // Released after the box, not before: while the box is open the
        // backdrop's messages reach the hooks just taken from the library.
        // Released before the end steps, so that its file can be deleted.
        if (module) PlatFreeLibrary(module);
    }
    launcherState.exitStatus = status;
    return EndRun();
}

int32_t EndRun() {
    FreeWorkBuffers();
    // An installed library named by the header is never deleted.
    if (launcherState.nameLength == 0 && launcherState.libraryPath[0] != 0)
        PlatFileRemove(launcherState.libraryPath);
    if (installContext.rampPalette) {
        PlatDeleteObject(installContext.rampPalette);
        installContext.rampPalette = nullptr; // the backdrop still exists; keep it off the freed handle
    }
    if (launcherState.restartFlag != kNoRestart) {
        const uint32_t platformId = PlatGetVersionPlatformId();
        PlatExitWindowsEx(platformId == VER_PLATFORM_WIN32_NT ? EWX_LOGOFF : EWX_REBOOT, 0);
    }
    // The library may leave the buffer without a zero: the command is then
    // its first 127 characters, never a read past the buffer.
    launcherState.runAfter[GANTRY_RUN_AFTER_SIZE - 1] = 0;
    if (launcherState.runAfter[0] != 0) PlatWinExec(launcherState.runAfter, SW_SHOW);
    return launcherState.exitStatus;
}
