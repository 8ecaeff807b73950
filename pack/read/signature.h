// signature.h: the Authenticode certificate table of a signed setup file,
// as gantry-pack inspect and extract see it.
//
// A signing tool rewrites two fields of the stub's PE header (the checksum
// and the security entry, data directory 4) and appends the table, 8-byte
// aligned, behind everything the setup held. The launcher accepts such a
// file by the rule of format/signature_rule.h; here the same rule decides
// where the setup as built ends, so that the logical stream of volume 1 stops
// there and the table is never read as payload. The tool also checks what
// the launcher has no room for: the padding is zero, the table is made of
// whole certificate records, and the PE checksum matches the file.
#ifndef GANTRY_PACK_READ_SIGNATURE_H
#define GANTRY_PACK_READ_SIGNATURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "pack/common/pack_exit_codes.h"
#include "pack/read/archive_reader.h"

namespace pack {

struct SignatureInfo {
    bool present = false;     // the security entry names a table
    uint32_t tableOffset = 0; // the entry as the PE header gives it
    uint32_t tableSize = 0;
    uint64_t builtLength = 0;    // where the setup as built ends (volume 1's logical size)
    bool builtFromTable = false; // size slot 13 was 0: builtLength is the table's start
    bool followsBuild = false;   // the launcher's rule holds
    uint32_t padding = 0;        // bytes between builtLength and the table
    bool paddingZero = false;
    uint32_t certificates = 0; // certificate records in the table
    bool recordsFillTable = false;
    uint32_t storedChecksum = 0;
    uint32_t computedChecksum = 0;
    bool checksumMatches() const { return storedChecksum == computedChecksum; }
    // Why the table is not what a signing tool writes; each fails inspect.
    std::vector<std::string> problems;
};

// Reads the PE header of the setup file (volume 1 of archive) and, when its
// security entry names a table, checks it against sizeSlot (size slot 13,
// the built length; 0 when the setup was built without the size check, and
// the table's start is then taken as the end of the build). On a table that
// follows the build, volume 1's logical size becomes the built length and
// the later volumes move with it. kExitIo only when the file cannot be read.
Status ReadSignature(ArchiveSet *archive, uint32_t sizeSlot, SignatureInfo *info);

// A setup built without the size check says nothing of where it ended, so
// ReadSignature keeps the padding in volume 1. Where the payload tells where
// volume 1 ends (the end of the last entry in a single file, or volume 2's
// start in the manifest) and at most 7 zero bytes lie between that end and
// the table, they are the padding: volume 1 then ends there, the later
// volumes moving with it. Otherwise nothing changes.
Status TrimSignaturePadding(ArchiveSet *archive, uint64_t builtEnd, SignatureInfo *info);

// The PE checksum of a file's bytes, the field at checksumAt counted as zero:
// the 16-bit one's-complement-style sum with carries folded, plus the length.
uint32_t PeChecksum(const std::vector<uint8_t> &bytes, size_t checksumAt);

} // namespace pack

#endif // GANTRY_PACK_READ_SIGNATURE_H
