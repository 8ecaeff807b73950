// deflate_streams.h: raw Deflate streams and raw entries made by the
// reference compressors, the oracles of the engine's tests.
//
// A raw entry is the layout the launcher reads: the Deflate data, then the
// CRC-32 of the decoded bytes, little-endian.
#ifndef GANTRY_TESTS_UNIT_COMMON_DEFLATE_STREAMS_H
#define GANTRY_TESTS_UNIT_COMMON_DEFLATE_STREAMS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testcommon {

using Bytes = std::vector<uint8_t>;

// zlib's raw Deflate (no zlib header or Adler-32): the level, strategy
// (Z_DEFAULT_STRATEGY is 0) and memory level zlib takes; with flushEvery, a
// full flush after every flushEvery input bytes. Empty, with a test failure,
// when zlib refuses the parameters.
Bytes RawDeflate(const Bytes &data, int level = 6, int strategy = 0, int memLevel = 8, size_t flushEvery = 0);
// libdeflate's raw Deflate at the given level (0 to 12).
Bytes LibdeflateRaw(const Bytes &data, int level);

uint32_t ZlibCrc(const Bytes &data); // the CRC-32 of the bytes, by zlib

// The raw entry of an existing stream, and of data compressed here.
Bytes RawEntry(const Bytes &deflate, uint32_t crc);
Bytes CompressedRawEntry(const Bytes &data, int level = 6);

void PutLe16(Bytes &out, uint32_t value);
void PutLe32(Bytes &out, uint32_t value);

} // namespace testcommon

#endif // GANTRY_TESTS_UNIT_COMMON_DEFLATE_STREAMS_H
