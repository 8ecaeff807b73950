// inflate_malformed_test.cpp: streams the decoder must reject, and the few
// odd ones it must accept, written bit by bit with each field named; then
// truncated and damaged real streams (every one stops, none reads fill
// without end, none leaves a heap block behind), and the abort flag.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "context/context.h"
#include "inflate/decoder_state.h"
#include "inflate/inflate_block.h"
#include "platform/host_fake.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/common/deflate_streams.h"
#include "tests/unit/inflate/decoder/decoder_harness.h"

namespace {

using decodertest::BitWriter;
using decodertest::Bytes;
using decodertest::CodeLengthItem;
using decodertest::Decode;
using decodertest::DecodeOptions;
using decodertest::DecodeOutcome;
using decodertest::FullCodeLengthCode;
using decodertest::PutBlockHeader;
using decodertest::PutDynamicHeader;
using decodertest::PutFixedMatch;
using decodertest::PutFixedSymbol;
using decodertest::PutSymbol;
using testcommon::RawDeflate;

constexpr uint32_t kStored = 0, kFixed = 1; // block types (dynamic blocks: PutDynamicHeader)
constexpr uint32_t kEnd = 256;              // end-of-block symbol
constexpr uint32_t kLength3 = 257;          // the length symbol of a 3-byte match
constexpr uint32_t kLength258 = 285;        // the length symbol of a 258-byte match

// A literal/length code of 'a' (one bit) and end of block (one bit).
std::vector<uint32_t> LiteralsOnlyCode() {
    std::vector<uint32_t> lengths(257, 0);
    lengths['a'] = 1;
    lengths[kEnd] = 1;
    return lengths;
}

// 'a' (one bit), end of block and a 3-byte match (two bits each).
std::vector<uint32_t> MatchCode() {
    std::vector<uint32_t> lengths(258, 0);
    lengths['a'] = 1;
    lengths[kEnd] = 2;
    lengths[kLength3] = 2;
    return lengths;
}

std::vector<uint32_t> Joined(std::vector<uint32_t> literal, const std::vector<uint32_t> &distance) {
    literal.insert(literal.end(), distance.begin(), distance.end());
    return literal;
}

// A dynamic block header whose lengths are each written as their own
// code-length symbol under the full code-length code.
void PutDynamicCodes(BitWriter &w, bool final, const std::vector<uint32_t> &literal,
                     const std::vector<uint32_t> &distance) {
    PutDynamicHeader(w, final, static_cast<uint32_t>(literal.size() - 257),
                     static_cast<uint32_t>(distance.size() - 1), 15, FullCodeLengthCode(),
                     decodertest::EachLength(Joined(literal, distance)));
}

// The zeros 98..255 between 'a' and end of block: 138 + 10 + 10.
std::vector<CodeLengthItem> ZerosAfterA() { return {{18, 127}, {17, 7}, {17, 7}}; }

std::vector<CodeLengthItem> Items(std::initializer_list<std::vector<CodeLengthItem>> parts) {
    std::vector<CodeLengthItem> items;
    for (const auto &part : parts) items.insert(items.end(), part.begin(), part.end());
    return items;
}

struct MalformedCase {
    const char *name;
    std::function<void(BitWriter &)> write;
    int32_t result;
    int32_t last = -1; // expected last-block bit of the final block, -1: not checked
    std::optional<std::string> output = std::nullopt; // expected output, when checked
    bool noTables = false;                            // fails before any table is built
};

const MalformedCase kMalformedCases[] = {
    {"EmptyInput", [](BitWriter &) {}, kInflateBadData},
    {"BlockType3Final", [](BitWriter &w) { PutBlockHeader(w, true, 3); }, kInflateReservedBlock, 1,
     std::nullopt, true},
    {"BlockType3NotFinal",
     [](BitWriter &w) {
         PutBlockHeader(w, false, 3);
         w.Field(0, 13); // padding, so that no fill is needed
     },
     kInflateReservedBlock, 0, std::nullopt, true},
    {"StoredComplementMismatch",
     [](BitWriter &w) {
         PutBlockHeader(w, true, kStored);
         w.AlignToByte();
         w.Field(3, 16);      // LEN
         w.Field(0xFFFB, 16); // NLEN: ~3 would be 0xFFFC
         w.Field(0x636261, 24);
     },
     kInflateBadData, -1, std::nullopt, true},
    {"StoredEmpty",
     [](BitWriter &w) {
         PutBlockHeader(w, true, kStored);
         w.AlignToByte();
         w.Field(0, 16);      // LEN
         w.Field(0xFFFF, 16); // NLEN
     },
     0, 1, "", true},
    {"Hlit30", [](BitWriter &w) { PutDynamicHeader(w, true, 30, 0, 15, FullCodeLengthCode(), {}); },
     kInflateBadData, 1, std::nullopt, true},
    {"Hlit31", [](BitWriter &w) { PutDynamicHeader(w, true, 31, 0, 15, FullCodeLengthCode(), {}); },
     kInflateBadData, 1, std::nullopt, true},
    {"Hdist30", [](BitWriter &w) { PutDynamicHeader(w, true, 0, 30, 15, FullCodeLengthCode(), {}); },
     kInflateBadData, 1, std::nullopt, true},
    {"Hdist31", [](BitWriter &w) { PutDynamicHeader(w, true, 0, 31, 15, FullCodeLengthCode(), {}); },
     kInflateBadData, 1, std::nullopt, true},
    {"Hlit29Hdist29Accepted",
     [](BitWriter &w) {
         std::vector<uint32_t> literal(286, 0); // HLIT 29
         literal['a'] = 1;
         literal[kEnd] = 2;
         literal[kLength258] = 2;
         std::vector<uint32_t> distance(30, 0); // HDIST 29
         distance[0] = 1;
         distance[29] = 1;
         PutDynamicCodes(w, true, literal, distance);
         PutSymbol(w, literal, 'a');
         PutSymbol(w, literal, kLength258); // no extra bits
         PutSymbol(w, distance, 0);         // distance 1
         PutSymbol(w, literal, kEnd);
     },
     0, 1, std::nullopt},
    {"CodeLengthCodeOversubscribed",
     [](BitWriter &w) {
         std::vector<uint32_t> codeLengths(19, 0);
         codeLengths[0] = codeLengths[1] = codeLengths[8] = 1; // three one-bit codes
         PutDynamicHeader(w, true, 0, 0, 15, codeLengths, {});
     },
     kInflateOversubscribed, 1, std::nullopt, true},
    {"CodeLengthCodeIncomplete",
     [](BitWriter &w) {
         std::vector<uint32_t> codeLengths(19, 0);
         codeLengths[0] = codeLengths[1] = 2; // half of the two-bit codes
         PutDynamicHeader(w, true, 0, 0, 15, codeLengths, {});
         w.Field(0, 16);
     },
     kInflateBadData},
    {"CodeLengthCodeEmpty",
     [](BitWriter &w) {
         PutDynamicHeader(w, true, 0, 0, 0, std::vector<uint32_t>(19, 0), {}); // HCLEN 0: four zeros
         w.Field(0, 16);
     },
     kInflateBadData},
    // A code-length code of one one-bit code is accepted; its free half
    // ("1") is no code-length symbol and fails the block.
    {"CodeLengthCodeSingleCodeFreeHalf",
     [](BitWriter &w) {
         std::vector<uint32_t> codeLengths(19, 0);
         codeLengths[1] = 1; // symbol 1 is "0"
         PutDynamicHeader(w, true, 0, 0, 15, codeLengths, {});
         w.Field(1, 1); // the other one-bit pattern
         w.Field(0, 16);
     },
     kInflateBadData},
    // ...and its one code decodes: every length 1, so the literal/length
    // code is over-subscribed (not the bad data of a rejected code-length
    // code).
    {"CodeLengthCodeSingleCodeDecodes",
     [](BitWriter &w) {
         std::vector<uint32_t> codeLengths(19, 0);
         codeLengths[1] = 1;
         PutDynamicHeader(w, true, 0, 0, 15, codeLengths,
                          std::vector<CodeLengthItem>(258, CodeLengthItem{1, 0}));
     },
     kInflateOversubscribed},
    {"LiteralCodeOversubscribed",
     [](BitWriter &w) {
         std::vector<uint32_t> literal(257, 0);
         literal['a'] = literal['b'] = literal[kEnd] = 1;
         PutDynamicCodes(w, true, literal, {1});
     },
     kInflateOversubscribed},
    {"LiteralCodeIncomplete",
     [](BitWriter &w) {
         std::vector<uint32_t> literal(257, 0);
         literal['a'] = 1;
         literal[kEnd] = 2;
         PutDynamicCodes(w, true, literal, {1});
         w.Field(0, 16);
     },
     kInflateBadData},
    {"LiteralCodeEmpty",
     [](BitWriter &w) {
         PutDynamicCodes(w, true, std::vector<uint32_t>(257, 0), {0});
         w.Field(0, 16);
     },
     kInflateBadData},
    {"DistanceCodeOversubscribed",
     [](BitWriter &w) {
         PutDynamicCodes(w, true, LiteralsOnlyCode(), {1, 1, 1});
     },
     kInflateOversubscribed},
    {"DistanceCodeIncompleteAboveOneBit",
     [](BitWriter &w) {
         PutDynamicCodes(w, true, LiteralsOnlyCode(), {1, 2});
         w.Field(0, 16);
     },
     kInflateBadData},
    {"DistanceCodeSingleOneBit",
     [](BitWriter &w) {
         PutDynamicCodes(w, true, MatchCode(), {1});
         PutSymbol(w, MatchCode(), 'a');
         PutSymbol(w, MatchCode(), kLength3);
         w.Field(0, 1); // distance code 0 ("0"): distance 1
         PutSymbol(w, MatchCode(), kEnd);
     },
     0, 1, "aaaa"},
    {"DistanceCodeSingleOneBitOtherHalf",
     [](BitWriter &w) {
         PutDynamicCodes(w, true, MatchCode(), {1});
         PutSymbol(w, MatchCode(), 'a');
         PutSymbol(w, MatchCode(), kLength3);
         w.Field(1, 1); // the unused one-bit pattern
         PutSymbol(w, MatchCode(), kEnd);
     },
     kInflateBadData},
    {"DistanceCodeEmptyLiteralsOnly",
     [](BitWriter &w) {
         PutDynamicCodes(w, true, LiteralsOnlyCode(), {0});
         PutSymbol(w, LiteralsOnlyCode(), 'a');
         PutSymbol(w, LiteralsOnlyCode(), 'a');
         PutSymbol(w, LiteralsOnlyCode(), kEnd);
     },
     0, 1, "aa"},
    {"DistanceCodeEmptyWithMatch",
     [](BitWriter &w) {
         PutDynamicCodes(w, true, MatchCode(), {0});
         PutSymbol(w, MatchCode(), 'a');
         PutSymbol(w, MatchCode(), kLength3);
         w.Field(0, 16);
     },
     kInflateBadData},
    // A good set of lengths whose last repeat (three zeros for the one
    // distance length) runs two past the end.
    {"RepeatPastTheEnd",
     [](BitWriter &w) {
         PutDynamicHeader(w, true, 0, 0, 15, FullCodeLengthCode(),
                          Items({{{18, 86}},    // 97 zeros: 0..96
                                 {{1, 0}},      // 'a'
                                 ZerosAfterA(), // 98..255
                                 {{1, 0}},      // end of block
                                 {{17, 0}}}));  // 3 zeros where 1 is left
         PutSymbol(w, LiteralsOnlyCode(), 'a');
         PutSymbol(w, LiteralsOnlyCode(), kEnd);
     },
     kInflateBadData},
    {"RepeatPastTheLargestSet",
     [](BitWriter &w) {
         // HLIT 29, HDIST 29: 316 lengths; 138 zeros three times is 414.
         PutDynamicHeader(w, true, 29, 29, 15, FullCodeLengthCode(), {{18, 127}, {18, 127}, {18, 127}});
         w.Field(0, 16);
     },
     kInflateBadData},
    {"RepeatCrossesIntoDistanceLengths",
     [](BitWriter &w) {
         // HLIT 1 (258 codes), HDIST 1 (2 codes): the last repeat covers
         // literal/length 257 and both distance lengths.
         PutDynamicHeader(w, true, 1, 1, 15, FullCodeLengthCode(),
                          Items({{{18, 86}},    // 97 zeros: 0..96
                                 {{1, 0}},      // 'a' (97): 1 bit
                                 ZerosAfterA(), // 98..255
                                 {{1, 0}},      // end of block: 1 bit
                                 {{17, 0}}}));  // 3 zeros: 257 and distances 0, 1
         PutSymbol(w, LiteralsOnlyCode(), 'a');
         PutSymbol(w, LiteralsOnlyCode(), kEnd);
     },
     0, 1, "a"},
    {"RepeatOfPreviousFirstRepeatsZero",
     [](BitWriter &w) {
         // 16 before any length: three zeros (anything else would make
         // symbols 0-2 coded and the code over-subscribed).
         PutDynamicHeader(w, true, 0, 0, 15, FullCodeLengthCode(),
                          Items({{{16, 0}},     // 0..2
                                 {{18, 83}},    // 94 zeros: 3..96
                                 {{1, 0}},      // 'a'
                                 ZerosAfterA(), // 98..255
                                 {{1, 0}},      // end of block
                                 {{0, 0}}}));   // the one distance length
         PutSymbol(w, LiteralsOnlyCode(), 'a');
         PutSymbol(w, LiteralsOnlyCode(), kEnd);
     },
     0, 1, "a"},
    {"FixedLiteralLength286",
     [](BitWriter &w) {
         PutBlockHeader(w, true, kFixed);
         PutFixedSymbol(w, 286);
         w.Field(0, 16);
     },
     kInflateBadData},
    {"FixedLiteralLength287",
     [](BitWriter &w) {
         PutBlockHeader(w, true, kFixed);
         PutFixedSymbol(w, 287);
         w.Field(0, 16);
     },
     kInflateBadData},
    {"FixedDistance30",
     [](BitWriter &w) {
         PutBlockHeader(w, true, kFixed);
         PutFixedSymbol(w, 'a');
         PutFixedSymbol(w, kLength3);
         w.Code(30, 5); // distance code 30
         w.Field(0, 16);
     },
     kInflateBadData},
    {"FixedDistance31",
     [](BitWriter &w) {
         PutBlockHeader(w, true, kFixed);
         PutFixedSymbol(w, 'a');
         PutFixedSymbol(w, kLength3);
         w.Code(31, 5); // distance code 31
         w.Field(0, 16);
     },
     kInflateBadData},
    {"FixedBlockDecodes",
     [](BitWriter &w) {
         PutBlockHeader(w, false, kFixed);
         PutFixedSymbol(w, 'a');
         PutFixedSymbol(w, 'b');
         PutFixedMatch(w, 4, 2);
         PutFixedSymbol(w, kEnd);
         PutBlockHeader(w, true, kFixed);
         PutFixedSymbol(w, 255);
         PutFixedSymbol(w, kEnd);
     },
     0, 1, "ababab\xff"},
    // The end code's bits lie past the end of the data: the fill bits read
    // as 1s must not be taken for them.
    {"FixedBlockWithoutItsEnd",
     [](BitWriter &w) {
         PutBlockHeader(w, true, kFixed);
         PutFixedSymbol(w, 'a');
     },
     kInflateBadData},
};

void PrintTo(const MalformedCase &c, std::ostream *out) { *out << c.name; }

class MalformedTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTest, GivesItsResult) {
    const MalformedCase &c = GetParam();
    decodertest::EnsureWorkBuffers();
    const int32_t liveBefore = fake::liveHeapBlocks();
    BitWriter writer;
    c.write(writer);
    DecodeOutcome outcome = Decode(writer.bytes());
    EXPECT_EQ(outcome.result, c.result);
    if (c.last >= 0) {
        EXPECT_EQ(outcome.last, c.last);
    }
    if (c.output) {
        EXPECT_EQ(std::string(outcome.output.begin(), outcome.output.end()), *c.output);
    }
    if (c.noTables) {
        EXPECT_TRUE(fake::callsNamed({"HeapAlloc"}).empty());
    }
    EXPECT_FALSE(outcome.runaway);
    EXPECT_EQ(fake::liveHeapBlocks(), liveBefore) << "nothing of the block stays on the heap";
}

INSTANTIATE_TEST_SUITE_P(Streams, MalformedTest, testing::ValuesIn(kMalformedCases), testcommon::CaseName());

// ---- Truncated and damaged real streams ------------------------------------

Bytes SourceTextPrefix(size_t size) {
    Bytes text = decodertest::ReadFilePrefix(GANTRY_SOURCE_DIR "/inflate/inflate_block.cpp", size);
    Bytes more = decodertest::ReadFilePrefix(GANTRY_SOURCE_DIR "/inflate/huff_table.cpp", size);
    text.insert(text.end(), more.begin(), more.end());
    text.resize(std::min(size, text.size()));
    return text;
}

struct RealStream {
    const char *name;
    size_t dataSize;
    int level;
    int strategy;
};

const RealStream kRealStreams[] = {
    {"Dynamic", 12000, 6, Z_DEFAULT_STRATEGY},
    {"Fixed", 6000, 6, Z_FIXED},
    {"Stored", 3000, 0, Z_DEFAULT_STRATEGY},
    {"HuffmanOnly", 6000, 6, Z_HUFFMAN_ONLY},
};

bool IsPrefixOf(const Bytes &part, const Bytes &whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

void PrintTo(const RealStream &s, std::ostream *out) { *out << s.name; }

class TruncatedTest : public testing::TestWithParam<RealStream> {};

// Cut at every byte: each prefix fails, stops after a few refills past its
// end, leaves no heap block behind, and gives out nothing but a prefix of
// the data.
TEST_P(TruncatedTest, EveryCutStops) {
    const RealStream &s = GetParam();
    decodertest::EnsureWorkBuffers();
    const int32_t liveBefore = fake::liveHeapBlocks();
    Bytes data = SourceTextPrefix(s.dataSize);
    ASSERT_EQ(data.size(), s.dataSize);
    Bytes stream = RawDeflate(data, s.level, s.strategy);
    ASSERT_EQ(Decode(stream).output, data);
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        DecodeOutcome outcome = Decode(Bytes(stream.begin(), stream.begin() + cut));
        ASSERT_LT(outcome.result, 0) << "cut at " << cut;
        ASSERT_FALSE(outcome.runaway) << "cut at " << cut;
        ASSERT_LE(outcome.readsPastEnd, 3) << "cut at " << cut;
        ASSERT_TRUE(IsPrefixOf(outcome.output, data)) << "cut at " << cut;
        ASSERT_EQ(fake::liveHeapBlocks(), liveBefore) << "cut at " << cut;
    }
}

// Random bytes changed in valid streams: whatever the result, the decode
// stops, leaves no heap block behind, and (under the sanitizers) stays
// inside every buffer and table.
TEST_P(TruncatedTest, DamagedStreamsStop) {
    const RealStream &s = GetParam();
    decodertest::EnsureWorkBuffers();
    const int32_t liveBefore = fake::liveHeapBlocks();
    Bytes stream = RawDeflate(SourceTextPrefix(s.dataSize), s.level, s.strategy);
    std::mt19937 random(static_cast<uint32_t>(stream.size()));
    for (int round = 0; round < 400; ++round) {
        Bytes damaged = stream;
        for (int changes = 1 + random() % 4; changes > 0; --changes)
            damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        DecodeOutcome outcome = Decode(damaged);
        ASSERT_FALSE(outcome.runaway) << "round " << round;
        ASSERT_LE(outcome.readsPastEnd, 3) << "round " << round;
        ASSERT_EQ(fake::liveHeapBlocks(), liveBefore) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, TruncatedTest, testing::ValuesIn(kRealStreams), testcommon::CaseName());

// ---- The abort flag ---------------------------------------------------------

struct AbortCase {
    const char *name;
    std::function<void(BitWriter &)> write;
    bool readsCodeLengths; // a dynamic block reads its header and lengths regardless
};

const AbortCase kAbortCases[] = {
    {"Stored",
     [](BitWriter &w) {
         const uint8_t data[] = {'a', 'b', 'c'};
         decodertest::PutStoredBlock(w, true, data, sizeof(data));
     },
     false},
    {"Fixed",
     [](BitWriter &w) {
         PutBlockHeader(w, true, kFixed);
         PutFixedSymbol(w, 'a');
         PutFixedSymbol(w, kEnd);
     },
     false},
    {"Dynamic",
     [](BitWriter &w) {
         PutDynamicCodes(w, true, LiteralsOnlyCode(), {0});
         PutSymbol(w, LiteralsOnlyCode(), 'a');
         PutSymbol(w, LiteralsOnlyCode(), kEnd);
     },
     true},
};

void PrintTo(const AbortCase &c, std::ostream *out) { *out << c.name; }

class AbortTest : public testing::TestWithParam<AbortCase> {};

// With the flag set before the block, nothing reaches the window.
TEST_P(AbortTest, StopsBeforeTheFirstSymbolOrByte) {
    const AbortCase &c = GetParam();
    BitWriter writer;
    c.write(writer);
    decodertest::LoadStreamIntoInputBuffer(writer.bytes());
    const int32_t liveBefore = fake::liveHeapBlocks();
    decoderState.window[0] = 0x5A; // a marker the first output byte would replace
    installContext.abortRequested = 1;
    int32_t last = -1;
    EXPECT_EQ(InflateBlock(&last), kInflateBadData);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(decoderState.window[0], 0x5A);
    EXPECT_EQ(decoderState.windowPos, 0u);
    EXPECT_EQ(fake::liveHeapBlocks(), liveBefore);
    if (c.readsCodeLengths) {
        // The lengths were read and stored back before the tables were built:
        // the bits consumed are the header (17 bits), the 19 three-bit
        // code-length lengths and the 258 literal and distance lengths (four
        // bits each).
        EXPECT_EQ(decoderState.inputPos * 8 - decoderState.bitCount, 17u + 19 * 3 + 258 * 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, AbortTest, testing::ValuesIn(kAbortCases), testcommon::CaseName());

struct FlushAbortCase {
    const char *name;
    int level;
    int strategy;
};

const FlushAbortCase kFlushAbortCases[] = {
    {"Stored", 0, Z_DEFAULT_STRATEGY},
    {"Fixed", 6, Z_FIXED},
    {"Dynamic", 6, Z_DEFAULT_STRATEGY},
};

void PrintTo(const FlushAbortCase &c, std::ostream *out) { *out << c.name; }

class FlushAbortTest : public testing::TestWithParam<FlushAbortCase> {};

// A write hook that sets the flag while the window is flushed in mid-block:
// the decoder stops at its next symbol or byte, before another flush.
TEST_P(FlushAbortTest, StopsAtTheNextCheck) {
    const FlushAbortCase &c = GetParam();
    Bytes data = decodertest::ReadFilePrefix("/proc/self/exe", 200000);
    ASSERT_EQ(data.size(), 200000u);
    DecodeOptions options;
    options.onFlush = [](const std::vector<uint32_t> &) { installContext.abortRequested = 1; };
    DecodeOutcome outcome = Decode(RawDeflate(data, c.level, c.strategy), options);
    EXPECT_EQ(outcome.result, kInflateBadData);
    EXPECT_EQ(outcome.pieces, std::vector<uint32_t>{32768});
}

INSTANTIATE_TEST_SUITE_P(Blocks, FlushAbortTest, testing::ValuesIn(kFlushAbortCases), testcommon::CaseName());

} // namespace
