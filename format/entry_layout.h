// entry_layout.h: the two layouts of an entry in the archive, and the source
// that names the volume set, as the engine reads them and gantry-pack and
// the installer library write and locate them.
//
// headerFlags bit 8 (GANTRY_FLAG_ZIP) chooses the layout of every entry;
// storedSize is always the whole entry as it lies in the archive.
//
//   raw:  [ Deflate data: storedSize - 4 ][ CRC-32 of the decoded bytes: 4 ]
//   ZIP:  [ local file header: 30 ][ name: n ][ Deflate data: storedSize - 30 - n ]
//
// The ZIP local file header, little-endian:
//
//   0 signature 4 | 4 version 2 | 6 flags 2 | 8 method 2 | 10 time 2 | 12 date 2 |
//   14 CRC-32 4 | 18 compressed size 4 | 22 uncompressed size 4 |
//   26 name length 2 | 28 extra length 2 | 30 name
//
// The engine reads the CRC-32 and the name length and takes the data to
// begin right after the name, so the extra field is always empty and no data
// descriptor follows; the sizes play no part in decoding.
//
// Constants only: the freestanding stub includes this as the host tool does.
#ifndef GANTRY_FORMAT_ENTRY_LAYOUT_H
#define GANTRY_FORMAT_ENTRY_LAYOUT_H

#include <stdint.h>

#include "sdk/gantry.h"

constexpr uint32_t kRawTrailerBytes = 4; // the CRC-32 behind a raw entry's data

constexpr uint32_t kZipSignature = 0x04034B50; // "PK\3\4"
constexpr uint32_t kZipMethodOffset = 8;
constexpr uint32_t kZipCrcOffset = 14;
constexpr uint32_t kZipCompressedOffset = 18;
constexpr uint32_t kZipUncompressedOffset = 22;
constexpr uint32_t kZipNameLengthOffset = 26;
constexpr uint32_t kZipExtraLengthOffset = 28;
constexpr uint32_t kZipHeaderBytes = 30;
constexpr uint16_t kZipVersionNeeded = 20; // 2.0: the first version with Deflate
constexpr uint16_t kZipMethodDeflate = 8;
constexpr uint16_t kZipDosTime = 0;                       // 00:00:00
constexpr uint16_t kZipDosDate = (0 << 9) | (1 << 5) | 1; // 1980-01-01, the DOS epoch
constexpr uint32_t kZipMaxNameLength = 0xFFFF;            // a 16-bit field
static_assert(kZipCrcOffset == 4 + 2 + 2 + 2 + 2 + 2, "signature, version, flags, method, time, date");
static_assert(kZipNameLengthOffset == kZipUncompressedOffset + 4 &&
                  kZipExtraLengthOffset + 2 == kZipHeaderBytes,
              "the sizes, then the two lengths end the header");

// ExtractEntry's source for the entry at readPosition of the volume set,
// reached through the VolumeHook.
constexpr int32_t kVolumeSetSource = GANTRY_SOURCE_VOLUME_SET;
static_assert(kVolumeSetSource == -1, "no file handle is negative");

#endif // GANTRY_FORMAT_ENTRY_LAYOUT_H
