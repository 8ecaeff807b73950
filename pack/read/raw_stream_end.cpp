// raw_stream_end.cpp: finding the end of a raw Deflate stream with zlib's
// streaming decoder (contracts in raw_stream_end.h). zlib, not the
// launcher's engine: the engine needs the entry's stored size before it
// starts, which is what is being looked for here.
#include "pack/read/raw_stream_end.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace pack {

namespace {

constexpr uint64_t kInputPiece = 1 << 16;  // archive bytes read at a time
constexpr size_t kOutputPiece = 1 << 16;   // decoded bytes held at a time, then discarded
constexpr int kRawDeflateWindowBits = -15; // negative: no zlib header, a 32 KiB window
static_assert(kInputPiece <= UINT32_MAX && kOutputPiece <= UINT32_MAX, "zlib counts in 32 bits");

} // namespace

Status ScanRawStream(const ArchiveSet &archive, uint64_t position, StreamScan *scan) {
    *scan = StreamScan();
    z_stream stream{};
    if (inflateInit2(&stream, kRawDeflateWindowBits) != Z_OK)
        return Fail(kExitIo, "zlib: cannot start a decoder");
    std::vector<uint8_t> input, output(kOutputPiece);
    uint64_t next = position; // the next archive byte to read
    Status status = Ok();
    for (;;) {
        if (stream.avail_in == 0) {
            if (next >= archive.total) {
                scan->end = StreamEnd::kTruncated;
                break;
            }
            status = ReadLogical(archive, next, std::min(kInputPiece, archive.total - next), &input);
            if (!status.ok()) break;
            next += input.size();
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(input.size());
        }
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        int result = inflate(&stream, Z_NO_FLUSH);
        scan->decoded += output.size() - stream.avail_out;
        if (scan->decoded > kMaxScannedDecoded) {
            scan->end = StreamEnd::kTooLarge;
            break;
        }
        if (result == Z_STREAM_END) {
            scan->end = StreamEnd::kFound;
            scan->used = next - position - stream.avail_in;
            break;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            scan->end = StreamEnd::kNotDeflate;
            break;
        }
    }
    inflateEnd(&stream);
    return status;
}

} // namespace pack
