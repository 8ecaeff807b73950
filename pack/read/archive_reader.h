// archive_reader.h: a setup program and its volume files as one logical byte
// stream, read with the standard library (the engine reads the same files
// through the platform layer; see engine_bridge.h).
//
// Volume 1 is the setup file; its logical positions are its offsets. Volume
// k >= 2 (<stem>.wNN beside it) follows directly: it begins where volume
// k - 1 ends. Volumes are followed while the next one exists.
#ifndef GANTRY_PACK_READ_ARCHIVE_READER_H
#define GANTRY_PACK_READ_ARCHIVE_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "pack/common/pack_exit_codes.h"

namespace pack {

struct VolumeFile {
    std::string path;
    uint64_t start; // logical position of its byte 0
    uint64_t size;
};

struct ArchiveSet {
    std::vector<VolumeFile> volumes; // volume k at index k - 1
    uint64_t total = 0;              // logical length
};

// Reads the sizes of the setup file and of the volumes beside it.
Status OpenArchiveSet(const std::string &setupPath, ArchiveSet *archive);

// Index of the volume holding logical position position (the last volume for
// positions at or past the end).
size_t VolumeIndexOf(const ArchiveSet &archive, uint64_t position);

// Reads count bytes at a logical position, across volumes. kExitIo when a
// file cannot be read; kExitVerifyFailed when the stream ends before.
Status ReadLogical(const ArchiveSet &archive, uint64_t position, uint64_t count, std::vector<uint8_t> *out);

// The payload base given by the stub's payload-offset record in a setup file.
// kExitVerifyFailed when the file has no usable record.
Status LocatePayload(const std::string &setupPath, uint32_t *payloadBase);

// Whole-file helpers for inputs. ReadInputFile fails with kExitIo, naming the
// path, when the file is missing, not a regular file, unreadable, or larger
// than limit bytes (tooLargeReason then says why).
Status ReadInputFile(const std::string &path, uint64_t limit, const std::string &tooLargeReason,
                     std::vector<uint8_t> *data);
Status FileSize(const std::string &path, uint64_t *size);

} // namespace pack

#endif // GANTRY_PACK_READ_ARCHIVE_READER_H
