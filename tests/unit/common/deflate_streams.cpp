// deflate_streams.cpp: the reference compressors behind deflate_streams.h.
#include "deflate_streams.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>

namespace testcommon {

// Produces compressed test data with zlib and libdeflate and can append a checksum to form a raw
// entry. `CompressedRawEntry` chains the steps: `RawDeflate` makes the stream, `ZlibCrc` sums the
// uncompressed input, and `RawEntry` appends that sum through `PutLe32`. A compressor failure is
// reported to the running test and yields empty bytes.
Bytes RawDeflate(const Bytes &data, int level, int strategy, int memLevel, size_t flushEvery) {
    z_stream stream{};
    // windowBits -15: raw Deflate, no zlib header or Adler-32 trailer.
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, memLevel, strategy) != Z_OK) {
        ADD_FAILURE() << "zlib refuses level " << level << ", strategy " << strategy << ", memory level "
                      << memLevel;
        return Bytes();
    }
    // Each full flush adds an empty stored block and up to a byte of padding.
    size_t flushes = flushEvery ? data.size() / flushEvery + 1 : 0;
    // Room for the whole stream, so one `deflate` call per piece is enough. 1000 bytes flushed
    // every 300 count as 1000 / 300 + 1 = 4 flushes, adding 64 bytes.
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64 + flushes * 16);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    size_t offset = 0;
    // The body runs at least once, so empty input still gets its `Z_FINISH` call and gives a valid
    // stream.
    do {
        size_t piece = flushEvery ? std::min(flushEvery, data.size() - offset) : data.size() - offset;
        // zlib's input pointer is not const by default, though `deflate` only reads through it.
        stream.next_in = const_cast<Bytef *>(data.data() + offset);
        stream.avail_in = static_cast<uInt>(piece);
        offset += piece;
        // With 1000 bytes and `flushEvery` 300 the pieces are 300, 300, 300 and 100; only the last
        // one finishes the stream.
        int flush = offset == data.size() ? Z_FINISH : Z_FULL_FLUSH;
        int status = deflate(&stream, flush);
        if (status != (flush == Z_FINISH ? Z_STREAM_END : Z_OK)) {
            ADD_FAILURE() << "zlib's deflate returned " << status;
            deflateEnd(&stream);
            return Bytes();
        }
    } while (offset < data.size());
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Bytes LibdeflateRaw(const Bytes &data, int level) {
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
    if (compressor == nullptr) {
        ADD_FAILURE() << "libdeflate refuses level " << level;
        return Bytes();
    }
    // The bound is the worst case for this size, so the compressor cannot run out of room and
    // return 0.
    Bytes out(libdeflate_deflate_compress_bound(compressor, data.size()));
    size_t size = libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size());
    libdeflate_free_compressor(compressor);
    out.resize(size);
    return out;
}

uint32_t ZlibCrc(const Bytes &data) {
    return static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

Bytes RawEntry(const Bytes &deflate, uint32_t crc) {
    Bytes out = deflate;
    PutLe32(out, crc);
    return out;
}

Bytes CompressedRawEntry(const Bytes &data, int level) {
    return RawEntry(RawDeflate(data, level), ZlibCrc(data));
}

// Bits above the low 16 are dropped: 0x12345 is stored as 45 23.
void PutLe16(Bytes &out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutLe32(Bytes &out, uint32_t value) {
    // Lowest byte first: 0x352441C2 is stored as C2 41 24 35.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace testcommon
