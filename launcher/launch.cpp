// launch.cpp: the launch sequence, from the program's entry to the hand-off
// to the installer library, with the command-line rules and the launcher's
// generic error box.
//
// LauncherMain runs once, on the program's only thread: it reads the command
// line, opens the archive, reads the payload header, makes the backdrop,
// extracts the first entry into memory and the installer library into a
// temporary file, and hands over (handoff.cpp). Every failure before the
// hand-off ends the run at once with its own GANTRY_EXIT_* status, after the
// generic box in an interactive run; the buffers, the palette, the window and
// the archive handle are then left to the end of the process.
#include "backdrop/backdrop.h"
#include "context/context.h"
#include "inflate/decoder_state.h"
#include "inflate/extract_entry.h"
#include "inflate/output.h"
#include "launcher/handoff.h"
#include "launcher/launcher.h"
#include "launcher/launcher_state.h"
#include "launcher/payload_header.h"
#include "launcher/payload_offset.h"
#include "launcher/temp_path.h"
#include "launcher/text_util.h"
#include "launcher/texts.h"
#include "platform/constants.h"

LauncherState launcherState;

namespace {

enum : uint32_t {
    kStartupArgument = 4, // the one start-up call's argument
    kShiftRadix = 10,     // the payload shift is written in decimal
    kLowByte = 0xFF,      // displayFlags' byte that the launch sets
};
enum : char {
    kSeparator = ' ', // ends the payload shift
};

// The header asks for the ramp palette, and the backdrop will be seen: the run
// is not silent and the show mode is not the hidden one.
bool WantsRampPalette() {
    const uint32_t flags = installContext.headerFlags;
    return (flags & GANTRY_FLAG_PALETTE) != 0 && installContext.silent == 0 &&
           (flags & GANTRY_FLAG_SHOW_MASK) != GANTRY_SHOW_HIDDEN;
}

// Takes the first entry's block, SizeTable[0] + 1 bytes (the decoded entry
// and one byte the launcher leaves alone), locked for the rest of the
// process, and aims the decoder's memory sink at it with its bound. False
// when no block can be had: the entry would otherwise be sent to the write
// hook with no file behind it.
bool PrepareFirstEntryBlock() {
    const uint32_t decodedSize = installContext.sizeTable[GANTRY_SIZE_FIRST_DECODED];
    if (decodedSize == UINT32_MAX) return false; // the extra byte would not fit 32 bits
    PlatHandle block = PlatGlobalAlloc(GMEM_MOVEABLE, decodedSize + 1);
    if (!block) return false;
    uint8_t *data = static_cast<uint8_t *>(PlatGlobalLock(block));
    if (!data) {
        PlatGlobalFree(block);
        return false;
    }
    installContext.firstEntryBlock = block;
    installContext.firstEntryData = data;
    installContext.writeHook = DefaultWriteHook;
    installContext.memoryTarget = data;
    // The engine copies no byte past this: a damaged entry that decodes to
    // more than the header said fails instead of overrunning the block.
    decoderState.memoryLimit = data + decodedSize;
    return true;
}

// Extracts the installer library's entry, which follows the first entry, into
// a new temporary file named in libraryPath, made for this run alone and
// held unshared while it is written. False when no such file can be made
// (nothing is then left behind).
bool ExtractLibraryToTempFile() {
    const int32_t library = CreateTempLibraryFile(launcherState.libraryPath);
    if (library < 0) return false;
    ExtractEntry(installContext.archiveFile, library, installContext.sizeTable[GANTRY_SIZE_LIBRARY_STORED],
                 nullptr);
    PlatFileClose(library);
    return true;
}

} // namespace

int32_t ReportFailure(const char *text, int32_t status) {
    // A silent run may have nobody at the screen: a box there would wait for
    // ever, so the status alone tells the caller.
    if (installContext.silent != 0) {
        PlatOutputDebugString(text);
    } else {
        PlatMessageBox(mainWindowHandle, text, messageCaption, MB_OK);
    }
    return status;
}

void ApplySilentSwitch(const char *commandLine) {
    if (commandLine[0] == '/' && (commandLine[1] == 'S' || commandLine[1] == 's')) installContext.silent = 1;
}

RedirectResult ApplyPayloadRedirection(char *commandLine, char *modulePath, uint32_t *shift) {
    *shift = 0;
    char *at = commandLine;
    while (*at != 0 && *at != kRedirectMark) ++at;
    if (*at == 0) return kNoRedirection;

    *at++ = 0; // the library receives the line up to the DEL
    // The arithmetic wraps modulo 2^32, as the signed 32-bit sum would on the
    // target, without the undefined overflow of signed arithmetic.
    uint32_t n = 0;
    for (; *at != 0 && *at != kSeparator; ++at) {
        const int32_t c = static_cast<int8_t>(static_cast<uint8_t>(*at));
        n = n * kShiftRadix + static_cast<uint32_t>(c - '0');
    }
    *shift = n;

    if (*at != kSeparator) return kRedirectionInvalid; // the line ended inside the number
    ++at;                                              // the one separator; the rest is the path
    if (!CopyText(modulePath, kPathSize, at)) return kRedirectionInvalid;
    return kRedirected;
}

int32_t LauncherMain(PlatHandle instance, PlatHandle previousInstance, char *commandLine,
                     int32_t showCommand) {
    (void)showCommand; // the backdrop's show mode comes from the payload header
    launcherState = LauncherState{};

    // The command line first: the silent switch and the redirection decide
    // how failures are told and which file is the archive.
    PlatStartup(kStartupArgument);
    ApplySilentSwitch(commandLine);
    char *modulePath = launcherState.modulePath;
    const uint32_t pathLength = PlatGetModuleFileName(instance, modulePath, kPathSize);
    modulePath[kPathSize - 1] = 0;
    // A name that filled the whole buffer was cut short: it names another file.
    bool pathUsable = pathLength != 0 && pathLength < kPathSize;
    uint32_t shift = 0;
    const RedirectResult redirect = ApplyPayloadRedirection(commandLine, modulePath, &shift);
    if (redirect != kNoRedirection) pathUsable = redirect == kRedirected;

    // No window exists yet: a box about the archive has no owner.
    // The program's own file through the wide calls where Windows has them
    // (any folder it can hold); a redirected archive by the path given.
    if (redirect == kNoRedirection) {
        installContext.archiveFile = PlatFileOpenOwn(instance, pathUsable ? modulePath : nullptr);
    } else {
        installContext.archiveFile = pathUsable ? PlatFileOpen(modulePath, OF_READ) : -1;
    }
    if (installContext.archiveFile < 0) return ReportFailure(genericErrorText, GANTRY_EXIT_ARCHIVE_OPEN);

    AllocWorkBuffers();
    const int32_t payloadBase = static_cast<int32_t>(PayloadOffset() + shift);
    installContext.payloadBase = payloadBase;
    installContext.readPosition = payloadBase;
    if (!ReadPayloadHeader()) return ReportFailure(genericErrorText, GANTRY_EXIT_HEADER);

    // The display flags and the palette come before the window, which
    // realises the palette as it is first painted.
    if (installContext.headerFlags & GANTRY_FLAG_NO_RAMP)
        installContext.displayFlags = (installContext.displayFlags & ~kLowByte) | GANTRY_DISPLAY_NO_RAMP;
    if (WantsRampPalette()) CreateRampPalette();

    // Without a backdrop there is no owner for a box, and these failures
    // show none: the status is the whole report.
    if (!previousInstance && RegisterBackdropClass(instance) == 0) return GANTRY_EXIT_WINDOW_CLASS;
    if (CreateBackdropWindow(instance) == 0) return GANTRY_EXIT_WINDOW;
    installContext.mainWindow = mainWindowHandle;
    installContext.instance = instance;

    // A download cut short or grown: the check puts the file position back,
    // so the first entry still starts where the header ended.
    if (!CheckArchiveSize()) return ReportFailure(genericErrorText, GANTRY_EXIT_ARCHIVE_SIZE);

    // The record's services, set before the first extraction: the library
    // reaches the same engine through them later.
    installContext.extractEntry = ExtractEntry;
    installContext.crcUpdate = Crc32Update;
    if (!PrepareFirstEntryBlock()) return ReportFailure(genericErrorText, GANTRY_EXIT_FIRST_BLOCK);
    // A failure shows in errorCode, which the hand-off examines: the
    // library's entry is extracted all the same, and the hand-off then
    // refuses to run it and deletes its file.
    ExtractEntry(installContext.archiveFile, 0, installContext.sizeTable[GANTRY_SIZE_FIRST_STORED], nullptr);
    installContext.memoryTarget = nullptr;
    decoderState.memoryLimit = nullptr;

    // A header that names an installed copy of the library extracts none.
    if (launcherState.nameLength == 0 && !ExtractLibraryToTempFile())
        return ReportFailure(genericErrorText, GANTRY_EXIT_TEMP_LIBRARY);

    return HandOff(commandLine);
}
