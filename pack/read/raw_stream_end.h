// raw_stream_end.h: where a raw entry that nothing measures ends. A raw
// entry is Deflate data then its CRC-32, with no length anywhere, so the
// only way to find its end is to decode it. This is done in bounded memory
// whatever the data claims: the archive is read a piece at a time and the
// decoded bytes are counted and discarded, so a stream that decodes to
// gigabytes costs its decoding time and nothing more.
#ifndef GANTRY_PACK_READ_RAW_STREAM_END_H
#define GANTRY_PACK_READ_RAW_STREAM_END_H

#include <cstdint>

#include "pack/common/pack_exit_codes.h"
#include "pack/read/archive_reader.h"

namespace pack {

// The most a raw entry found this way may decode to: the engine and the
// launcher count an entry's decoded bytes in 32 bits.
constexpr uint64_t kMaxScannedDecoded = 0xFFFFFFFFu;

enum class StreamEnd {
    kFound,      // the final block ends after `used` bytes
    kNotDeflate, // the bytes are not Deflate data
    kTruncated,  // the archive ends before the final block does
    kTooLarge,   // more than kMaxScannedDecoded bytes decoded before the end
};

struct StreamScan {
    StreamEnd end = StreamEnd::kNotDeflate;
    uint64_t used = 0;    // kFound: bytes of Deflate data, from the start position
    uint64_t decoded = 0; // bytes the data decoded to (so far, when not found)
};

// Decodes the Deflate stream at logical position `position` of the archive
// until its final block ends, the data proves not to be Deflate, the archive
// ends, or kMaxScannedDecoded is passed. kExitIo only when a file cannot be
// read; every other outcome is in *scan.
Status ScanRawStream(const ArchiveSet &archive, uint64_t position, StreamScan *scan);

} // namespace pack

#endif // GANTRY_PACK_READ_RAW_STREAM_END_H
