// payload_layout.h: the payload header and the stub's payload-offset record,
// byte by byte: the one picture of them that the launcher, gantry-pack and
// the installer library all read.
//
// The header, little-endian, fields back to back (B = 1 without a library
// name, 5 + nameLength with one):
//
//   0      nameLength   1          bytes of libraryName, its zero included; 0: none
//   1      libraryName  nameLength path of an installed installer library   } only when
//   1+n    librarySize  4          the size that installed copy must have  } nameLength != 0
//   B      headerFlags  4          -> InstallContext.headerFlags (GANTRY_FLAG_*)
//   B+4    colourRamp   12         6 x int16 -> InstallContext.colourRamp
//   B+16   headerExtra  8          -> InstallContext.headerExtra (the library's)
//   B+24   sizeTable    56         14 x uint32 -> InstallContext.sizeTable (GANTRY_SIZE_*)
//   B+80                           the first entry begins here
//
// The stub carries a 16-byte record, the marker "GantryPayOfs" and a 32-bit
// little-endian value: the stub's own file size, where its payload begins.
//
// Constants only, no code and no C runtime: the freestanding stub includes
// this as the host tool does.
#ifndef GANTRY_FORMAT_PAYLOAD_LAYOUT_H
#define GANTRY_FORMAT_PAYLOAD_LAYOUT_H

#include <stdint.h>

#include "sdk/gantry.h"

constexpr uint32_t kNameLengthBytes = 1;
constexpr uint32_t kLibrarySizeBytes = 4;
constexpr uint32_t kHeaderFlagsBytes = 4;
constexpr uint32_t kColourRampBytes = GANTRY_RAMP_VALUES * 2; // six signed 16-bit values
constexpr uint32_t kHeaderExtraBytes = GANTRY_HEADER_EXTRA;
constexpr uint32_t kSizeTableBytes = GANTRY_SIZE_SLOTS * 4; // fourteen 32-bit sizes
// The part every header has after its optional library name.
constexpr uint32_t kHeaderTailBytes =
    kHeaderFlagsBytes + kColourRampBytes + kHeaderExtraBytes + kSizeTableBytes;
// A header that names no library; one that does adds nameLength and
// kLibrarySizeBytes.
constexpr uint32_t kHeaderFixedLength = kNameLengthBytes + kHeaderTailBytes;
constexpr uint32_t kMaxNameLength = 255; // nameLength is 8 bits and counts the zero
constexpr uint32_t kMaxLibraryPathChars = kMaxNameLength - 1;
constexpr uint32_t kMaxHeaderLength = kHeaderFixedLength + kLibrarySizeBytes + kMaxNameLength;
static_assert(kColourRampBytes == 12 && kSizeTableBytes == 56, "six ramp values, fourteen sizes");
static_assert(kHeaderTailBytes == 80, "flags, ramp, extra bytes and size table");
static_assert(kHeaderFixedLength == 81, "a header naming no library is 81 bytes");
static_assert(kMaxHeaderLength == 340, "the longest header: 85 + a name of 255 bytes");
static_assert(kMaxNameLength == UINT8_MAX, "nameLength is one byte");

// The payload-offset record. Its value is written after the stub's link
// (cmake/set_payload_offset.py finds the record by its marker); until then
// it holds the placeholder.
#define GANTRY_PAYLOAD_MARKER "GantryPayOfs" // 12 characters, no terminator stored
constexpr uint32_t kPayloadMarkerSize = 12;
constexpr uint32_t kPayloadOffsetPlaceholder = 0xFFFFFFFFu;
static_assert(sizeof(GANTRY_PAYLOAD_MARKER) == kPayloadMarkerSize + 1, "the marker's length");

struct PayloadOffsetRecord {
    char marker[kPayloadMarkerSize];
    uint32_t value;
};
constexpr uint32_t kPayloadRecordSize = sizeof(PayloadOffsetRecord);
static_assert(kPayloadRecordSize == kPayloadMarkerSize + 4, "marker then value, no gap");

#endif // GANTRY_FORMAT_PAYLOAD_LAYOUT_H
