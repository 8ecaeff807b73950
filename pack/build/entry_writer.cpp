// entry_writer.cpp: Deflate data from libdeflate or as stored blocks, and the
// two entry layouts around it.
#include "pack/build/entry_writer.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <iterator>

#include "pack/common/payload_format.h"

namespace pack {

uint64_t StoredDeflateSize(uint64_t size) {
    uint64_t blocks = size == 0 ? 1 : (size + kStoredBlockMax - 1) / kStoredBlockMax;
    return size + blocks * kStoredBlockOverhead;
}

void AppendStoredDeflate(const uint8_t *data, size_t size, std::vector<uint8_t> *out, bool last) {
    out->reserve(out->size() + StoredDeflateSize(size));
    size_t at = 0;
    do {
        size_t length = size - at < kStoredBlockMax ? size - at : kStoredBlockMax;
        bool final = last && at + length == size;
        out->push_back(final ? 1 : 0); // BFINAL in bit 0, BTYPE 00, then padding
        Put16(out, static_cast<uint16_t>(length));
        Put16(out, static_cast<uint16_t>(~length));
        out->insert(out->end(), data + at, data + at + length);
        at += length;
    } while (at < size);
}

namespace {

constexpr int kRawWindowBits = -15;     // raw Deflate (no zlib wrapper), 32 KB window
constexpr size_t kWalkBuffer = 1 << 16; // decoded bytes thrown away while walking a stream's blocks
// An empty stored block after a byte boundary: LEN 0, NLEN 0xFFFF.
constexpr uint8_t kEmptyStoredBlock[] = {0x00, 0x00, 0xFF, 0xFF};
constexpr unsigned kBlockHeaderBits = 3; // BFINAL and BTYPE
static_assert(sizeof kEmptyStoredBlock == 2 + 2, "LEN and NLEN, 16 bits each");

// Walks one Deflate stream block by block with zlib's inflate (Z_BLOCK
// stops at every block boundary): *finalHeader is the bit position of the
// final block's header (its BFINAL bit), *unusedBits the padding bits after
// its end-of-block code in the last byte. False when the stream does not
// decode or does not end at the data's end.
bool FindFinalBlock(const std::vector<uint8_t> &stream, uint64_t *finalHeader, unsigned *unusedBits) {
    z_stream z{};
    if (inflateInit2(&z, kRawWindowBits) != Z_OK) return false;
    std::vector<uint8_t> sink(kWalkBuffer);
    z.next_in = const_cast<uint8_t *>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    uint64_t boundary = 0;
    unsigned unused = 0;
    int result = Z_OK;
    for (;;) {
        z.next_out = sink.data();
        z.avail_out = static_cast<uInt>(sink.size());
        result = inflate(&z, Z_BLOCK);
        if (result == Z_STREAM_END || (result != Z_OK && result != Z_BUF_ERROR)) break;
        if (result == Z_BUF_ERROR && z.avail_in == 0) break; // the data ended inside the stream
        // At a block boundary (128): before the final block's header is
        // read (64 not yet set) the next header begins here; once it is
        // set, this is the end of the final block.
        if (z.data_type & 128) {
            unsigned bits = static_cast<unsigned>(z.data_type & 7);
            if (z.data_type & 64)
                unused = bits;
            else
                boundary = uint64_t{z.total_in} * 8 - bits;
        }
    }
    *unusedBits = unused;
    bool whole = result == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    *finalHeader = boundary;
    return whole;
}

} // namespace

void DeflatePiece(const uint8_t *data, size_t size, int level, bool last, std::vector<uint8_t> *out,
                  bool *stored) {
    out->clear();
    uint64_t storedSize = StoredDeflateSize(size);
    std::vector<uint8_t> stream(static_cast<size_t>(storedSize - 1));
    size_t produced = 0;
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
    if (compressor) {
        produced = libdeflate_deflate_compress(compressor, data, size, stream.data(), stream.size());
        libdeflate_free_compressor(compressor);
    }
    stream.resize(produced);
    if (produced > 0 && !last) {
        // Made to continue: the final block's BFINAL cleared, then an empty
        // stored block to the byte boundary, where the next piece begins.
        uint64_t finalHeader = 0;
        unsigned unused = 0;
        if (FindFinalBlock(stream, &finalHeader, &unused)) {
            stream[static_cast<size_t>(finalHeader / 8)] &= static_cast<uint8_t>(~(1u << (finalHeader % 8)));
            // The stored block's header takes three padding bits, or a byte of its own.
            if (unused < kBlockHeaderBits) stream.push_back(0x00);
            stream.insert(stream.end(), std::begin(kEmptyStoredBlock), std::end(kEmptyStoredBlock));
        } else {
            stream.clear();
        }
    }
    if (stream.empty() || stream.size() >= storedSize) {
        *stored = true;
        AppendStoredDeflate(data, size, out, last);
        return;
    }
    *stored = false;
    out->swap(stream);
}

void CompressDeflate(const uint8_t *data, size_t size, int level, std::vector<uint8_t> *out, bool *stored,
                     const CompressProgress &progress) {
    out->clear();
    uint64_t storedSize = StoredDeflateSize(size);
    if (size >= kStreamingThreshold) {
        *stored = true;
        std::vector<uint8_t> piece;
        for (size_t at = 0; at < size;) {
            size_t length = std::min<size_t>(size - at, kStreamingPiece);
            bool pieceStored = false;
            DeflatePiece(data + at, length, level, at + length == size, &piece, &pieceStored);
            out->insert(out->end(), piece.begin(), piece.end());
            *stored = *stored && pieceStored;
            at += length;
            if (progress) progress(at);
        }
        return;
    }
    // Room for one byte less than the stored form: libdeflate returns 0 when
    // its output would not be smaller, and the stored form is taken.
    size_t room = static_cast<size_t>(storedSize - 1);
    std::vector<uint8_t> compressed(room);
    size_t produced = 0;
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
    if (compressor) {
        produced = libdeflate_deflate_compress(compressor, data, size, compressed.data(), room);
        libdeflate_free_compressor(compressor);
    }
    if (produced == 0) {
        *stored = true;
        AppendStoredDeflate(data, size, out);
        return;
    }
    *stored = false;
    compressed.resize(produced);
    out->swap(compressed);
}

Status EncodeEntry(Layout layout, const std::string &zipName, const uint8_t *data, size_t size, int level,
                   const std::string &what, EncodedEntry *entry, const CompressProgress &progress) {
    *entry = EncodedEntry();
    if (size > kMaxEntrySize)
        return Fail(kExitIo,
                    what + ": " + std::to_string(size) + " bytes, too large for an entry (sizes are 32-bit)");
    if (layout == Layout::kZip && zipName.size() > kZipMaxNameLength)
        return Fail(kExitIo, what + ": its name is too long for a ZIP local header");
    std::vector<uint8_t> deflated;
    bool stored = false;
    CompressDeflate(data, size, level, &deflated, &stored, progress);
    return WrapEntry(layout, zipName, size, static_cast<uint32_t>(libdeflate_crc32(0, data, size)),
                     std::move(deflated), stored, what, entry);
}

Status WrapEntry(Layout layout, const std::string &zipName, uint64_t size, uint32_t crc,
                 std::vector<uint8_t> deflated, bool stored, const std::string &what, EncodedEntry *entry) {
    *entry = EncodedEntry();
    if (size > kMaxEntrySize)
        return Fail(kExitIo,
                    what + ": " + std::to_string(size) + " bytes, too large for an entry (sizes are 32-bit)");
    if (layout == Layout::kZip && zipName.size() > kZipMaxNameLength)
        return Fail(kExitIo, what + ": its name is too long for a ZIP local header");
    uint64_t overhead = layout == Layout::kZip ? kZipHeaderBytes + zipName.size() : kRawTrailerBytes;
    if (deflated.size() + overhead > kMaxEntrySize)
        return Fail(kExitIo, what + ": its entry would be larger than 4 GB - 1 bytes");

    entry->stored = stored;
    entry->decodedSize = static_cast<uint32_t>(size);
    entry->crc = crc;
    entry->dataSize = static_cast<uint32_t>(deflated.size());
    std::vector<uint8_t> &bytes = entry->bytes;
    bytes.reserve(deflated.size() + overhead);
    if (layout == Layout::kZip) {
        Put32(&bytes, kZipSignature);
        Put16(&bytes, kZipVersionNeeded);
        Put16(&bytes, 0); // general purpose flags: none, so no data descriptor
        Put16(&bytes, kZipMethodDeflate);
        Put16(&bytes, kZipDosTime);
        Put16(&bytes, kZipDosDate);
        Put32(&bytes, entry->crc);
        Put32(&bytes, entry->dataSize);
        Put32(&bytes, entry->decodedSize);
        Put16(&bytes, static_cast<uint16_t>(zipName.size()));
        Put16(&bytes, 0); // extra field length: the data follows the name
        bytes.insert(bytes.end(), zipName.begin(), zipName.end());
        entry->dataOffset = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), deflated.begin(), deflated.end());
    } else {
        entry->dataOffset = 0;
        bytes = std::move(deflated);
        Put32(&bytes, entry->crc);
    }
    return Ok();
}

} // namespace pack
