// payload_header.cpp: reading the payload header into the shared record and
// the launcher's state, the installed-library check and the archive size
// check.
//
// The header's fields are read one by one, each with its exact byte count,
// straight into the record fields that keep them (the order in the file is
// not the order in the record). Its bytes are read directly, not through the
// decoder's input buffer, so readPosition does not count them.
#include "launcher/payload_header.h"

#include "context/context.h"
#include "launcher/launcher_state.h"
#include "launcher/signed_archive.h"
#include "platform/constants.h"
#include "platform/platform.h"

static_assert(sizeof(InstallContext::headerFlags) == kHeaderFlagsBytes, "headerFlags");
static_assert(sizeof(InstallContext::colourRamp) == kColourRampBytes, "colourRamp");
static_assert(sizeof(InstallContext::headerExtra) == kHeaderExtraBytes, "headerExtra");
static_assert(sizeof(InstallContext::sizeTable) == kSizeTableBytes, "sizeTable");
// Every nameLength (at most 255) fits libraryPath.
static_assert(kPathSize > UINT8_MAX, "libraryPath holds any libraryName");

namespace {

// One read of exactly `count` bytes; false when the file gave fewer.
bool ReadExact(int32_t file, void *buffer, uint32_t count) {
    return PlatFileRead(file, buffer, count) == static_cast<int32_t>(count);
}

// The fields after the library name, in file order. A table and one loop
// take 16 bytes less of the stub's code than four inlined reads.
struct HeaderField {
    void *destination;
    uint32_t bytes;
};
const HeaderField kHeaderFields[] = {
    {&installContext.headerFlags, kHeaderFlagsBytes},
    {installContext.colourRamp, kColourRampBytes},
    {installContext.headerExtra, kHeaderExtraBytes},
    {installContext.sizeTable, kSizeTableBytes},
};

} // namespace

bool ReadPayloadHeader() {
    const int32_t file = installContext.archiveFile;
    // A payloadBase the file cannot be sought to (a negative offset) would
    // leave the reads at the old position, reading bytes that are no header.
    if (PlatFileSeek(file, installContext.payloadBase, FILE_BEGIN) != installContext.payloadBase)
        return false;

    if (!ReadExact(file, &launcherState.nameLength, kNameLengthBytes)) return false;
    if (launcherState.nameLength != 0) {
        // Read before it is used: a short read ends the header's reading.
        uint32_t librarySize;
        if (!ReadExact(file, launcherState.libraryPath, launcherState.nameLength)) return false;
        if (!ReadExact(file, &librarySize, kLibrarySizeBytes)) return false;
        CheckInstalledLibrary(librarySize);
    }

    for (const HeaderField &field : kHeaderFields)
        if (!ReadExact(file, field.destination, field.bytes)) return false;
    return true;
}

void CheckInstalledLibrary(uint32_t librarySize) {
    char *path = launcherState.libraryPath;
    // The name is used as a zero-terminated path: its counted bytes must end
    // with the zero, or the path would run on into whatever follows.
    const uint8_t nameLength = launcherState.nameLength;
    if (nameLength == 0 || path[nameLength - 1] != 0) {
        path[0] = 0;
        return;
    }

    const int32_t library = PlatFileOpen(path, OF_READ);
    if (library < 0) {
        path[0] = 0;
        return;
    }
    const int32_t length = PlatFileSeek(library, 0, FILE_END);
    if (length < 0 || static_cast<uint32_t>(length) != librarySize) path[0] = 0;
    PlatFileClose(library);
}

bool CheckArchiveSize() {
    const uint32_t expected = installContext.sizeTable[GANTRY_SIZE_ARCHIVE];
    if (expected == 0) return true;

    const int32_t file = installContext.archiveFile;
    const int32_t position = PlatFileSeek(file, 0, FILE_CURRENT);
    const int32_t length = PlatFileSeek(file, 0, FILE_END);
    // A signing tool appends its certificate table to the built setup.
    const bool matches = length >= 0 && (static_cast<uint32_t>(length) == expected ||
                                         SignedAfterBuild(file, expected, static_cast<uint32_t>(length)));
    PlatFileSeek(file, position, FILE_BEGIN);
    return matches;
}
