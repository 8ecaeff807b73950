// payload_header.h: the payload header at the start of the payload, and the
// two checks made on its values.
//
// The header, little-endian, fields back to back (B = 1 without a library
// name, 5 + nameLength with one):
//
//   0      nameLength   1          bytes of libraryName, its zero included; 0: none
//   1      libraryName  nameLength path of an installed installer library   } only when
//   1+n    librarySize  4          the size that installed copy must have  } nameLength != 0
//   B      headerFlags  4          -> installContext.headerFlags
//   B+4    colourRamp   12         6 x int16 -> installContext.colourRamp
//   B+16   headerExtra  8          -> installContext.headerExtra (the library's)
//   B+24   sizeTable    56         14 x uint32 -> installContext.sizeTable
//   B+80                           the first entry begins here
#ifndef GANTRY_LAUNCHER_PAYLOAD_HEADER_H
#define GANTRY_LAUNCHER_PAYLOAD_HEADER_H

#include <stdint.h>

enum : uint32_t {
    kNameLengthBytes = 1,
    kLibrarySizeBytes = 4,
    kHeaderFlagsBytes = 4,
    kColourRampBytes = 12,  // six signed 16-bit values
    kHeaderExtraBytes = 8,
    kSizeTableBytes = 56,   // fourteen 32-bit sizes
    // The part every header has after its optional library name.
    kHeaderTailBytes = kHeaderFlagsBytes + kColourRampBytes + kHeaderExtraBytes + kSizeTableBytes,
    // A header that names no library; one that does adds nameLength and
    // kLibrarySizeBytes (at most 85 + 255 = 340 bytes).
    kHeaderMinBytes = kNameLengthBytes + kHeaderTailBytes,
};
static_assert(kHeaderTailBytes == 80, "flags, ramp, extra bytes and size table");
static_assert(kHeaderMinBytes == 81, "a header without a library name");

// Reads the header from installContext.archiveFile at payloadBase into the
// record (headerFlags, colourRamp, headerExtra, sizeTable) and launcherState
// (nameLength, libraryPath), running the installed-library check when a name
// is present. On success the file stands at the first byte of the first
// entry and readPosition is untouched. Returns false when the archive does
// not reach payloadBase or ends inside the header; the fields read so far
// are then left as they came.
bool ReadPayloadHeader();

// The installed-library check: keeps launcherState.libraryPath when its
// counted bytes end with a zero byte and a file of exactly librarySize bytes
// exists there; otherwise empties it. Uses a handle of its own.
void CheckInstalledLibrary(uint32_t librarySize);

// The archive size check: true when sizeTable[13] is 0 (no expectation) or
// equals the archive file's length, or when the file is that many bytes and
// then the certificate table a signing tool appended (signed_archive.h). The
// file position is put back.
bool CheckArchiveSize();

#endif // GANTRY_LAUNCHER_PAYLOAD_HEADER_H
