// decoder_harness.h: drives the block decoder over a stream held in memory,
// and writes Deflate streams bit by bit for the malformed-stream tables.
//
// The stream reaches FillInput through the logging platform's read
// override (no file is involved), in reads of a chosen size; the output is
// captured from the write hook piece by piece. The harness runs InflateBlock
// the way an extraction does, until the last block, a failure or an abort,
// then flushes the rest of the window.
#ifndef GANTRY_TESTS_UNIT_INFLATE_DECODER_HARNESS_H
#define GANTRY_TESTS_UNIT_INFLATE_DECODER_HARNESS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace decodertest {

using Bytes = std::vector<uint8_t>;

struct DecodeOptions {
    uint32_t readSize = 0x8000; // most bytes one read hands out
    // Called on every flush with the pieces so far; may set the abort flag.
    std::function<void(const std::vector<uint32_t> &pieces)> onFlush;
};

struct DecodeOutcome {
    int32_t result = 0;           // the first nonzero InflateBlock result, or 0
    int32_t last = 0;             // last-block bit of the final block run
    int32_t blocks = 0;           // InflateBlock calls
    Bytes output;                 // everything the sink received
    std::vector<uint32_t> pieces; // sizes of the write-hook calls, in order
    int32_t readsPastEnd = 0;     // refills after the stream was used up
    bool runaway = false;         // the harness had to stop a decoder reading fill without end
};

// Allocates the work buffers once per test program (they live until exit,
// as in the launcher).
void EnsureWorkBuffers();

// Resets the logging platform and the decoder state, then decodes.
DecodeOutcome Decode(const Bytes &stream, const DecodeOptions &options = DecodeOptions());

// Points the decoder at a stream held entirely in the input buffer (at most
// one read, 32 KB), so that no refill is needed until its end; resets the bit reader and the window
// position and clears the abort flag and error code.
void LoadStreamIntoInputBuffer(const Bytes &stream);

// Bits in the order Deflate packs them: fields least significant bit
// first, Huffman codes most significant bit first.
class BitWriter {
public:
    void Field(uint32_t value, uint32_t bits); // an n-bit number
    void Code(uint32_t code, uint32_t length); // a Huffman code
    void AlignToByte();                        // zero bits to the boundary
    void Byte(uint8_t value) { Field(value, 8); }
    const Bytes &bytes() const { return bytes_; }
    uint64_t bitCount() const { return bitCount_; }

private:
    Bytes bytes_;
    uint64_t bitCount_ = 0;
};

// Canonical codes of a set of lengths (RFC 1951, 3.2.2); 0 for uncoded.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint32_t> &lengths);

// Block writers (RFC 1951, 3.2.3 to 3.2.7). A block header is BFINAL (1
// bit) then BTYPE (2 bits: 0 stored, 1 fixed, 2 dynamic, 3 reserved).
void PutBlockHeader(BitWriter &writer, bool final, uint32_t type);
// A whole stored block: header, alignment, LEN, NLEN = ~LEN, the bytes.
void PutStoredBlock(BitWriter &writer, bool final, const uint8_t *data, size_t size);
// One symbol of the fixed literal/length code (0 to 287).
void PutFixedSymbol(BitWriter &writer, uint32_t symbol);
// A match in a fixed block: length 3-258, distance 1-32768.
void PutFixedMatch(BitWriter &writer, uint32_t length, uint32_t distance);
// The canonical code of symbol under the given code lengths.
void PutSymbol(BitWriter &writer, const std::vector<uint32_t> &lengths, uint32_t symbol);
// The length symbol (257-285) of a match length, with its extra bits.
struct MatchPart {
    uint32_t symbol;
    uint32_t extraBits;
    uint32_t extraValue;
};
MatchPart LengthPart(uint32_t length);
MatchPart DistancePart(uint32_t distance);

// A dynamic block header: the raw HLIT, HDIST and HCLEN fields, the
// code-length code's lengths (19, by symbol; HCLEN + 4 of them are written
// in the stored order), then the code-length symbols with their extras.
struct CodeLengthItem {
    uint32_t symbol; // 0-18
    uint32_t extra;  // the repeat field of 16, 17, 18
};
void PutDynamicHeader(BitWriter &writer, bool final, uint32_t hlitField, uint32_t hdistField,
                      uint32_t hclenField, const std::vector<uint32_t> &codeLengthLengths,
                      const std::vector<CodeLengthItem> &items);
// Each length as a code-length symbol of its own.
std::vector<CodeLengthItem> EachLength(const std::vector<uint32_t> &lengths);
// A complete code-length code giving every one of the 19 symbols a code:
// 0-12 four bits, 13-18 five bits (13/16 + 6/32 = 1).
std::vector<uint32_t> FullCodeLengthCode();

// A file's first maxBytes, or empty when it cannot be read.
Bytes ReadFilePrefix(const std::string &path, size_t maxBytes);

} // namespace decodertest

#endif // GANTRY_TESTS_UNIT_INFLATE_DECODER_HARNESS_H
