// decoder_harness.cpp: the in-memory stream source, the capturing sink and
// the block loop of the decoder tests, plus the bit writer.
#include "tests/unit/inflate/decoder/decoder_harness.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "context/context.h"
#include "inflate/decoder_state.h"
#include "inflate/inflate_block.h"
#include "inflate/output.h"
#include "platform/host_fake.h"

namespace decodertest {

namespace {

// A decoder that keeps asking for input after the end of its stream is
// reading fill without end; a handful of refills past the end is the most
// a valid or quickly failing decode makes (each supplies 8 bits, and the
// bit buffer never holds more than 23).
constexpr int32_t kRunawayReads = 64;

// The write hook is a plain function with no context argument, so Decode leaves its outcome and
// options here for the hook to find. Both point at objects that live no longer than the Decode
// call, and both are null outside it; one Decode must finish before another begins.
DecodeOutcome *capture = nullptr;
const DecodeOptions *captureOptions = nullptr;

int32_t GANTRY_CALL CaptureHook(int32_t, const void *buffer, int32_t count) {
    const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
    capture->output.insert(capture->output.end(), bytes, bytes + count);
    capture->pieces.push_back(static_cast<uint32_t>(count));
    // The piece is recorded before the callback runs, so pieces.back() is the flush that triggered
    // it.
    if (captureOptions->onFlush) captureOptions->onFlush(capture->pieces);
    return count;
}

int32_t GANTRY_CALL DiscardHook(int32_t, const void *, int32_t count) { return count; }

// A new entry read from source, as an extraction begins one.
void ResetEngine(int32_t source) {
    EnsureWorkBuffers();
    fake::Reset();
    BeginEntry(source, 0);
    decoderState.memoryLimit = nullptr;
    installContext.abortRequested = 0;
    installContext.errorCode = 0;
    installContext.memoryTarget = nullptr;
    installContext.headerFlags = 0;
    // Tests that drive the decoder without Decode still need a hook; this one reports each write
    // as complete and drops the bytes. Decode replaces it after the reset.
    installContext.writeHook = DiscardHook;
    volumeHook = nullptr;
}

} // namespace

void EnsureWorkBuffers() {
    static bool allocated = false;
    if (!allocated) {
        AllocWorkBuffers();
        allocated = true;
    }
}

DecodeOutcome Decode(const Bytes &stream, const DecodeOptions &options) {
    ResetEngine(3); // any open-looking handle: the read override serves it
    DecodeOutcome outcome;
    capture = &outcome;
    captureOptions = &options;
    installContext.writeHook = CaptureHook;

    size_t offset = 0;
    // The override captures stream, offset and outcome by reference, so it has to be removed
    // before Decode returns.
    fake::script().readOverride = [&](int32_t, void *buffer, uint32_t count,
                                      const std::function<int32_t(uint32_t)> &) -> int32_t {
        size_t left = stream.size() - offset;
        if (left == 0) {
            // The first 64 empty reads are only counted; the 65th marks the run as runaway and
            // raises the abort flag, which also ends the block loop below.
            if (++outcome.readsPastEnd > kRunawayReads) {
                outcome.runaway = true;
                installContext.abortRequested = 1;
            }
            return 0;
        }
        // A read ends at the smallest of the caller's count, readSize and what is left. With
        // readSize 1 each refill brings a single byte, which puts a refill at every byte boundary
        // of the stream. readSize must be at least 1, since a zero read would neither advance
        // offset nor count as past the end.
        size_t n = std::min<size_t>({count, options.readSize, left});
        std::memcpy(buffer, stream.data() + offset, n);
        offset += n;
        return static_cast<int32_t>(n);
    };
    decoderState.inputRemaining = static_cast<int32_t>(stream.size());

    // Every block takes at least its three header bits from the real input.
    const int64_t blockLimit = static_cast<int64_t>(stream.size()) * 8 / 3 + 2;
    int32_t result = 0;
    do {
        outcome.last = 0;
        result = InflateBlock(&outcome.last);
        ++outcome.blocks;
        // A 10-byte stream gives a limit of 80 / 3 + 2 = 28 blocks. Reaching it with neither a
        // last block nor a failure means blocks are being decoded from fill.
        if (outcome.blocks >= blockLimit && !outcome.last && result == 0) {
            outcome.runaway = true;
            break;
        }
    } while (result == 0 && !outcome.last && !installContext.abortRequested && !installContext.errorCode);
    outcome.result = result;
    // A failed decode is not flushed, so its output holds only the pieces written before the
    // failure. A run stopped by the abort flag or the block limit with result 0 is still flushed.
    if (result == 0) FlushWindow();

    // This comes after the flush, which still needs CaptureHook and the outcome behind it.
    fake::script().readOverride = nullptr;
    installContext.writeHook = DiscardHook;
    capture = nullptr;
    captureOptions = nullptr;
    return outcome;
}

void LoadStreamIntoInputBuffer(const Bytes &stream) {
    ResetEngine(-1);                                 // nothing to read: the whole stream is in the buffer
    if (stream.size() > kInputReadMax) std::abort(); // a test writing more than one read holds
    std::copy(stream.begin(), stream.end(), decoderState.inputBuffer);
    decoderState.inputCount = static_cast<uint32_t>(stream.size());
    decoderState.inputRemaining = 0;
}

// Bits fill each byte from its low end: Field(5, 3) on an empty writer gives 0x05, and Field(1, 1)
// after it makes that 0x0D. Bits of value above the given width are ignored; the width may be at
// most 32.
void BitWriter::Field(uint32_t value, uint32_t bits) {
    for (uint32_t i = 0; i < bits; ++i) {
        if (bitCount_ % 8 == 0) bytes_.push_back(0);
        bytes_.back() |= static_cast<uint8_t>(((value >> i) & 1) << (bitCount_ % 8));
        ++bitCount_;
    }
}

// Code(6, 3), binary 110, writes 1, 1, 0 and so leaves 0x03 in an empty writer, where Field(6, 3)
// would leave 0x06.
void BitWriter::Code(uint32_t code, uint32_t length) {
    for (uint32_t i = length; i-- > 0;) Field((code >> i) & 1, 1);
}

void BitWriter::AlignToByte() {
    while (bitCount_ % 8 != 0) Field(0, 1);
}

// Lengths {2, 1, 3, 3} give first codes 0, 2 and 6 for one, two and three bits, hence the codes
// 10, 0, 110 and 111. Lengths may be at most 16, the last index of the count arrays.
// Over-subscribed sets are not rejected.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint32_t> &lengths) {
    uint32_t lengthCount[17] = {};
    for (uint32_t length : lengths) ++lengthCount[length];
    // Uncoded symbols take no code space; left in, their count would shift every first code.
    lengthCount[0] = 0;
    uint32_t nextCode[17] = {};
    uint32_t code = 0;
    for (uint32_t bits = 1; bits <= 16; ++bits) {
        code = (code + lengthCount[bits - 1]) << 1;
        nextCode[bits] = code;
    }
    std::vector<uint32_t> codes(lengths.size(), 0);
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol)
        if (lengths[symbol] != 0) codes[symbol] = nextCode[lengths[symbol]]++;
    return codes;
}

void PutBlockHeader(BitWriter &writer, bool final, uint32_t type) {
    writer.Field(final ? 1 : 0, 1); // BFINAL
    writer.Field(type, 2);          // BTYPE
}

// LEN has 16 bits, so size may be at most 65535. For size 5 the two fields are 0x0005 and 0xFFFA.
void PutStoredBlock(BitWriter &writer, bool final, const uint8_t *data, size_t size) {
    PutBlockHeader(writer, final, 0);
    writer.AlignToByte();
    writer.Field(static_cast<uint32_t>(size), 16);           // LEN
    writer.Field(static_cast<uint32_t>(~size) & 0xFFFF, 16); // NLEN
    for (size_t i = 0; i < size; ++i) writer.Byte(data[i]);
}

// The eight-bit codes come in two ranges: symbol 143 ends the first at 0xBF and symbol 280 resumes
// at 0xC0.
void PutFixedSymbol(BitWriter &writer, uint32_t symbol) {
    if (symbol < 144)
        writer.Code(0x30 + symbol, 8); // 00110000 ...
    else if (symbol < 256)
        writer.Code(0x190 + symbol - 144, 9); // 110010000 ...
    else if (symbol < 280)
        writer.Code(symbol - 256, 7); // 0000000 ...
    else
        writer.Code(0xC0 + symbol - 280, 8); // 11000000 ...
}

namespace {
// Indexed by symbol - 257. Length 258 has its own last entry without extra bits, so the search
// from the top picks symbol 285 for it rather than 284 with extra value 31.
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
} // namespace

// Length 20 stops at base 19, index 12: symbol 269, two extra bits, extra value 1. A length below
// 3 matches no base and would run the index below zero.
MatchPart LengthPart(uint32_t length) {
    uint32_t code = 28;
    while (kLengthBase[code] > length) --code;
    return {257 + code, kLengthExtra[code], length - kLengthBase[code]};
}

// Distance 100 stops at base 97: symbol 13, five extra bits, extra value 3. The distance must be
// at least 1 for the search to end.
MatchPart DistancePart(uint32_t distance) {
    uint32_t code = 29;
    while (kDistanceBase[code] > distance) --code;
    return {code, kDistanceExtra[code], distance - kDistanceBase[code]};
}

void PutFixedMatch(BitWriter &writer, uint32_t length, uint32_t distance) {
    MatchPart lengthPart = LengthPart(length);
    PutFixedSymbol(writer, lengthPart.symbol);
    writer.Field(lengthPart.extraValue, lengthPart.extraBits);
    MatchPart distancePart = DistancePart(distance);
    writer.Code(distancePart.symbol, 5); // every fixed distance code is 5 bits
    writer.Field(distancePart.extraValue, distancePart.extraBits);
}

// The whole code is rebuilt on each call, which is fine for short test streams. A symbol of length
// 0 writes no bits.
void PutSymbol(BitWriter &writer, const std::vector<uint32_t> &lengths, uint32_t symbol) {
    std::vector<uint32_t> codes = CanonicalCodes(lengths);
    writer.Code(codes[symbol], lengths[symbol]);
}

// The counts are not compared with the items, so a test can write a header that contradicts
// itself.
void PutDynamicHeader(BitWriter &writer, bool final, uint32_t hlitField, uint32_t hdistField,
                      uint32_t hclenField, const std::vector<uint32_t> &codeLengthLengths,
                      const std::vector<CodeLengthItem> &items) {
    static const uint32_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    PutBlockHeader(writer, final, 2);
    writer.Field(hlitField, 5);  // HLIT: literal/length codes - 257
    writer.Field(hdistField, 5); // HDIST: distance codes - 1
    writer.Field(hclenField, 4); // HCLEN: code-length codes - 4
    // hclenField 0 writes the lengths of 16, 17, 18 and 0 only; 15 writes all 19 and is the
    // largest value the order table allows.
    for (uint32_t i = 0; i < hclenField + 4; ++i) writer.Field(codeLengthLengths[order[i]], 3);
    // The codes come from all 19 lengths, including those the loop above left out. For a reader to
    // rebuild the same codes, the lengths left out must be zero.
    std::vector<uint32_t> codes = CanonicalCodes(codeLengthLengths);
    for (const CodeLengthItem &item : items) {
        writer.Code(codes[item.symbol], codeLengthLengths[item.symbol]);
        // The extra is the raw field, not the count: repeating five times takes extra 2, and 138
        // zeros take symbol 18 with extra 127.
        if (item.symbol == 16) writer.Field(item.extra, 2); // repeat 3-6
        if (item.symbol == 17) writer.Field(item.extra, 3); // zeros 3-10
        if (item.symbol == 18) writer.Field(item.extra, 7); // zeros 11-138
    }
}

// Lengths must stay at or below 15, because 16 to 18 would be written as repeat symbols.
std::vector<CodeLengthItem> EachLength(const std::vector<uint32_t> &lengths) {
    std::vector<CodeLengthItem> items;
    for (uint32_t length : lengths) items.push_back({length, 0});
    return items;
}

std::vector<uint32_t> FullCodeLengthCode() {
    std::vector<uint32_t> lengths(19, 4);
    for (uint32_t symbol = 13; symbol < 19; ++symbol) lengths[symbol] = 5;
    return lengths;
}

Bytes ReadFilePrefix(const std::string &path, size_t maxBytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return Bytes();
    Bytes bytes(maxBytes);
    file.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(maxBytes));
    // A file shorter than maxBytes makes the read fail, but gcount still tells how many bytes
    // arrived, and the buffer is cut to that.
    bytes.resize(static_cast<size_t>(file.gcount()));
    return bytes;
}

} // namespace decodertest
