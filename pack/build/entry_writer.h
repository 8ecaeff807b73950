// entry_writer.h: compressed entries in the two layouts of
// format/entry_layout.h (raw: Deflate data and its CRC-32; ZIP: a local file
// header, the name, the Deflate data; no extra field, no data descriptor).
// The Deflate data is raw (RFC 1951): libdeflate's output, or stored blocks
// when those are smaller (input that is already compressed).
#ifndef GANTRY_PACK_BUILD_ENTRY_WRITER_H
#define GANTRY_PACK_BUILD_ENTRY_WRITER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/entry_layout.h"
#include "pack/common/layout.h"
#include "pack/common/pack_exit_codes.h"

namespace pack {

// Stored blocks: 3 header bits (BFINAL, BTYPE 00) padded to a byte, then
// LEN and NLEN (16 bits each), then up to 65535 bytes.
constexpr uint32_t kStoredBlockMax = 0xFFFF;
constexpr uint32_t kStoredBlockOverhead = 1 + 2 + 2;
static_assert(kStoredBlockMax == 0xFFFF, "LEN is 16 bits");

constexpr int kMinLevel = 1;
constexpr int kMaxLevel = 12;                   // libdeflate's slowest, strongest level
constexpr uint64_t kMaxEntrySize = 0xFFFFFFFFu; // sizes are 32-bit fields

// The size of data stored as stored blocks; an empty input is one empty
// final block.
uint64_t StoredDeflateSize(uint64_t size);
// With last false, no block is final: the stream goes on after them.
void AppendStoredDeflate(const uint8_t *data, size_t size, std::vector<uint8_t> *out, bool last = true);

// Told how many input bytes are compressed so far, from the compressing
// thread; may be empty.
using CompressProgress = std::function<void(uint64_t done)>;

// libdeflate compresses a buffer in one call, so an input of at least
// kStreamingThreshold bytes is compressed a piece of kStreamingPiece bytes
// at a time (the build compresses the pieces of one file on all cores), the
// pieces' streams joined into one Deflate stream, and progress is reported
// after each piece; smaller inputs are compressed whole. Matches do not
// reach back across a piece boundary, which costs well under a tenth of a
// percent at these sizes.
constexpr uint64_t kStreamingThreshold = uint64_t{8} << 20;
constexpr size_t kStreamingPiece = size_t{2} << 20; // 4 reports for the smallest, a fraction of a second each
static_assert(kStreamingThreshold >= 2 * kStreamingPiece, "a file compressed in pieces has at least two");
static_assert(kStreamingPiece <= 0xFFFFFFFFu, "a piece's size fits zlib's 32-bit counts");

// The pieces an input is compressed in: 1 below the threshold.
inline uint64_t PieceCount(uint64_t size) {
    return size < kStreamingThreshold ? 1 : (size + kStreamingPiece - 1) / kStreamingPiece;
}

// One piece of a large input as its part of the Deflate stream: libdeflate's
// stream of the piece, or stored blocks when those are not smaller; unless
// `last`, made to continue into the next piece (its final block's BFINAL
// cleared, found by walking the blocks with zlib's inflate, then an empty
// stored block to the byte boundary, as zlib's Z_SYNC_FLUSH writes).
// *stored tells which. The pieces of an input, joined in order, are its
// Deflate data, the same bytes whichever thread made each.
void DeflatePiece(const uint8_t *data, size_t size, int level, bool last, std::vector<uint8_t> *out,
                  bool *stored);

// Raw Deflate of data at level `level`, or stored blocks when these are not
// larger (for a large input, piece by piece). *stored tells whether all of
// it is stored.
void CompressDeflate(const uint8_t *data, size_t size, int level, std::vector<uint8_t> *out, bool *stored,
                     const CompressProgress &progress = {});

// One entry, whole, as it lies in the archive.
struct EncodedEntry {
    std::vector<uint8_t> bytes;
    uint32_t dataOffset = 0; // first byte of the Deflate data inside bytes
    uint32_t dataSize = 0;   // bytes of Deflate data
    uint32_t decodedSize = 0;
    uint32_t crc = 0;    // CRC-32 of the decoded bytes
    bool stored = false; // the data is stored blocks
};

// Fails (kExitIo) when the decoded or stored size does not fit 32 bits or the
// ZIP name does not fit its 16-bit length; `what` names the input in the
// message.
Status EncodeEntry(Layout layout, const std::string &zipName, const uint8_t *data, size_t size, int level,
                   const std::string &what, EncodedEntry *entry, const CompressProgress &progress = {});

// The entry around Deflate data made elsewhere (the joined pieces of a
// large input), its decoded size and CRC-32 given; fails as EncodeEntry.
Status WrapEntry(Layout layout, const std::string &zipName, uint64_t size, uint32_t crc,
                 std::vector<uint8_t> deflated, bool stored, const std::string &what, EncodedEntry *entry);

} // namespace pack

#endif // GANTRY_PACK_BUILD_ENTRY_WRITER_H
