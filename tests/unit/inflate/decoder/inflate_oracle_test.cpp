// inflate_oracle_test.cpp: valid streams decode byte for byte.
//
// zlib (raw Deflate, every level and strategy, with and without full
// flushes) and libdeflate compress real and synthetic data; the decoder
// must give back the input exactly, in 32 KB pieces, without consuming
// input past the stream. Hand-written fixed blocks then cover the window
// arithmetic that compressors rarely reach: distance 32768, a source that
// wraps around the window's start, and a match that fills the window in
// mid-copy.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "inflate/decoder_state.h"
#include "inflate/inflate_block.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/common/deflate_streams.h"
#include "tests/unit/inflate/decoder/decoder_harness.h"

namespace {

using decodertest::BitWriter;
using decodertest::Bytes;
using decodertest::Decode;
using decodertest::DecodeOptions;
using decodertest::DecodeOutcome;
using testcommon::LibdeflateRaw;
using testcommon::RawDeflate;

constexpr size_t kMaxFileBytes = 384 * 1024; // enough for many blocks, quick under ASan
constexpr uint32_t kWindow = 32768;

// ---- Data ----------------------------------------------------------------

// Words from a small vocabulary: compressible like text, with matches at
// every distance.
Bytes PseudoText(size_t size, uint32_t seed) {
    static const char *words[] = {"the ",     "launcher ", "window ",  "of ",      "32768 ", "block\n",
                                  "decoder ", "a ",        "stream, ", "Huffman ", "table ", "entry. "};
    std::mt19937 random(seed);
    Bytes bytes;
    while (bytes.size() < size) {
        const char *word = words[random() % (sizeof(words) / sizeof(words[0]))];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
    }
    bytes.resize(size);
    return bytes;
}

Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t &byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

Bytes SourceText() {
    Bytes text;
    for (const char *name : {"inflate_block.cpp", "huff_table.cpp", "output.cpp", "input.cpp",
                             "extract_entry.cpp", "decoder_state.h", "huff_table.h"}) {
        Bytes part =
            decodertest::ReadFilePrefix(std::string(GANTRY_SOURCE_DIR "/inflate/") + name, kMaxFileBytes);
        text.insert(text.end(), part.begin(), part.end());
    }
    return text;
}

struct DataSource {
    const char *name;
    Bytes (*make)();
};

const DataSource kDataSources[] = {
    {"Empty", [] { return Bytes(); }},
    {"OneByte", [] { return Bytes{'x'}; }},
    {"LongRun", [] { return Bytes(100000, 'A'); }},
    {"Text32768", [] { return PseudoText(32768, 1); }},
    {"Text32769", [] { return PseudoText(32769, 2); }},
    {"Text65535", [] { return PseudoText(65535, 3); }},
    {"Text65536", [] { return PseudoText(65536, 4); }},
    {"TextLarge", [] { return PseudoText(300000, 5); }},
    {"Random", [] { return RandomBytes(70000, 6); }},
    // Two copies of random data 32768 apart, and a run of one byte: the
    // longest match distance and matches of 258 at distance 1.
    {"RepeatAt32768",
     [] {
         Bytes bytes = RandomBytes(kWindow, 7);
         Bytes copy = bytes;
         bytes.insert(bytes.end(), copy.begin(), copy.end());
         bytes.insert(bytes.end(), 1000, 'z');
         return bytes;
     }},
    {"SourceText", SourceText},
    {"Compressed", [] { return RawDeflate(SourceText(), 9, Z_DEFAULT_STRATEGY); }},
    {"ThisProgram", [] { return decodertest::ReadFilePrefix("/proc/self/exe", kMaxFileBytes); }},
    // Files of the machine, where it has them (skipped otherwise).
    {"WinePe32",
     [] {
         return decodertest::ReadFilePrefix("/usr/lib/i386-linux-gnu/wine/i386-windows/kernel32.dll",
                                            kMaxFileBytes);
     }},
    {"WinePe32Shell",
     [] {
         return decodertest::ReadFilePrefix("/usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll",
                                            kMaxFileBytes);
     }},
    {"DocText", [] { return decodertest::ReadFilePrefix("/usr/share/doc/perl/copyright", kMaxFileBytes); }},
    {"GzipFile",
     [] { return decodertest::ReadFilePrefix("/usr/share/doc/dpkg/changelog.gz", kMaxFileBytes); }},
};

// Sources that must exist on every machine; the others may be missing.
bool Required(const std::string &name) {
    return name != "WinePe32" && name != "WinePe32Shell" && name != "DocText" && name != "GzipFile";
}

const Bytes &DataOf(size_t index) {
    static std::map<size_t, Bytes> cache;
    auto found = cache.find(index);
    if (found == cache.end()) found = cache.emplace(index, kDataSources[index].make()).first;
    return found->second;
}

// ---- Compressors -----------------------------------------------------------

struct Compressor {
    const char *name;
    Bytes (*compress)(const Bytes &);
    uint32_t readSize; // reads the input source hands out
};

const Compressor kCompressors[] = {
    {"ZlibLevel0", [](const Bytes &in) { return RawDeflate(in, 0, Z_DEFAULT_STRATEGY); }, 0x8000},
    {"ZlibLevel1", [](const Bytes &in) { return RawDeflate(in, 1, Z_DEFAULT_STRATEGY); }, 0x8000},
    {"ZlibLevel2", [](const Bytes &in) { return RawDeflate(in, 2, Z_DEFAULT_STRATEGY); }, 0x8000},
    {"ZlibLevel3", [](const Bytes &in) { return RawDeflate(in, 3, Z_DEFAULT_STRATEGY); }, 0x8000},
    {"ZlibLevel4", [](const Bytes &in) { return RawDeflate(in, 4, Z_DEFAULT_STRATEGY); }, 0x8000},
    {"ZlibLevel5", [](const Bytes &in) { return RawDeflate(in, 5, Z_DEFAULT_STRATEGY); }, 0x8000},
    {"ZlibLevel6", [](const Bytes &in) { return RawDeflate(in, 6, Z_DEFAULT_STRATEGY); }, 0x8000},
    {"ZlibLevel7", [](const Bytes &in) { return RawDeflate(in, 7, Z_DEFAULT_STRATEGY); }, 0x8000},
    {"ZlibLevel8", [](const Bytes &in) { return RawDeflate(in, 8, Z_DEFAULT_STRATEGY); }, 0x8000},
    {"ZlibLevel9", [](const Bytes &in) { return RawDeflate(in, 9, Z_DEFAULT_STRATEGY, 9); }, 0x8000},
    {"ZlibFiltered", [](const Bytes &in) { return RawDeflate(in, 6, Z_FILTERED); }, 0x8000},
    {"ZlibHuffmanOnly", [](const Bytes &in) { return RawDeflate(in, 6, Z_HUFFMAN_ONLY); }, 0x8000},
    {"ZlibRle", [](const Bytes &in) { return RawDeflate(in, 6, Z_RLE); }, 0x8000},
    {"ZlibFixed", [](const Bytes &in) { return RawDeflate(in, 6, Z_FIXED); }, 0x8000},
    // Small blocks, and empty stored blocks after compressed ones (the bit
    // buffer may hold whole bytes when a stored block starts).
    {"ZlibSmallBlocks", [](const Bytes &in) { return RawDeflate(in, 1, Z_DEFAULT_STRATEGY, 1); }, 0x8000},
    {"ZlibFullFlush", [](const Bytes &in) { return RawDeflate(in, 6, Z_DEFAULT_STRATEGY, 8, 5000); }, 0x8000},
    {"ZlibFixedFullFlush", [](const Bytes &in) { return RawDeflate(in, 6, Z_FIXED, 8, 3001); }, 0x8000},
    // Refills at every byte and at odd sizes.
    {"ZlibLevel6Reads1", [](const Bytes &in) { return RawDeflate(in, 6, Z_DEFAULT_STRATEGY); }, 1},
    {"ZlibLevel0Reads7", [](const Bytes &in) { return RawDeflate(in, 0, Z_DEFAULT_STRATEGY); }, 7},
    {"Libdeflate1", [](const Bytes &in) { return LibdeflateRaw(in, 1); }, 0x8000},
    {"Libdeflate6", [](const Bytes &in) { return LibdeflateRaw(in, 6); }, 0x8000},
    {"Libdeflate12", [](const Bytes &in) { return LibdeflateRaw(in, 12); }, 0x8000},
    {"Libdeflate12Reads3", [](const Bytes &in) { return LibdeflateRaw(in, 12); }, 3},
};

// Checks a decode against the expected bytes: the whole output, 32 KB
// pieces except the last, no refill beyond what the final lookup may peek.
void ExpectDecoded(const DecodeOutcome &outcome, const Bytes &expected) {
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.last, 1);
    EXPECT_FALSE(outcome.runaway);
    ASSERT_EQ(outcome.output.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        if (outcome.output[i] != expected[i]) {
            ADD_FAILURE() << "first difference at byte " << i;
            break;
        }
    for (size_t i = 0; i + 1 < outcome.pieces.size(); ++i)
        EXPECT_EQ(outcome.pieces[i], kWindow) << "piece " << i;
    // The final lookup asks for at most 16 bits past the end: two refills,
    // the second only when the first byte did not complete the request.
    EXPECT_LE(outcome.readsPastEnd, 2);
}

class OracleTest : public testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(OracleTest, DecodesByteForByte) {
    const DataSource &source = kDataSources[std::get<0>(GetParam())];
    const Compressor &compressor = kCompressors[std::get<1>(GetParam())];
    const Bytes &data = DataOf(std::get<0>(GetParam()));
    if (data.empty() && std::string(source.name) != "Empty") {
        if (!Required(source.name)) GTEST_SKIP() << source.name << " is not on this machine";
        FAIL() << source.name << " could not be read";
    }
    Bytes stream = compressor.compress(data);
    ASSERT_FALSE(stream.empty());
    DecodeOptions options;
    options.readSize = compressor.readSize;
    ExpectDecoded(Decode(stream, options), data);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, OracleTest,
    testing::Combine(testing::Range<size_t>(0, sizeof(kDataSources) / sizeof(kDataSources[0])),
                     testing::Range<size_t>(0, sizeof(kCompressors) / sizeof(kCompressors[0]))),
    [](const testing::TestParamInfo<std::tuple<size_t, size_t>> &row) {
        return std::string(kDataSources[std::get<0>(row.param)].name) + "_" +
               kCompressors[std::get<1>(row.param)].name;
    });

// ---- The window's edges, written by hand -----------------------------------

struct Match {
    uint32_t length;
    uint32_t distance;
};

struct WindowCase {
    const char *name;
    size_t prefix;                // random bytes in stored blocks before the matches
    std::vector<Match> matches;   // then one fixed block with these matches
    std::vector<uint32_t> pieces; // the sink's pieces, empty: not checked
};

const WindowCase kWindowCases[] = {
    {"Distance32768", 40000, {{258, 32768}, {100, 32768}}, {32768, 7590}},
    {"Length258Distance1", 10, {{258, 1}, {258, 1}}, {}},
    // 32778 bytes leave windowPos at 10: the source of a match at distance
    // 100 starts at index 32678 and runs over the window's end.
    {"SourceWrapsAroundTheStart", 32778, {{200, 100}}, {32768, 210}},
    // Five bytes short of a full window: the copy flushes it in mid-match
    // and continues at position 0.
    {"FillsTheWindowMidCopy", 32763, {{20, 50}, {258, 32768}}, {32768, 273}},
    {"OverlapRepeatsRecentBytes", 3, {{9, 3}, {5, 2}}, {}},
    {"ManyWindows", 70000, {{258, 32768}, {258, 16385}, {258, 24577}, {3, 1}}, {}},
};

void PrintTo(const WindowCase &c, std::ostream *out) { *out << c.name; }

class WindowTest : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowTest, MatchesCopyFromTheCircularWindow) {
    const WindowCase &c = GetParam();
    Bytes expected = RandomBytes(c.prefix, 99);
    BitWriter writer;
    for (size_t at = 0; at < c.prefix;) {
        size_t piece = std::min<size_t>(65535, c.prefix - at);
        decodertest::PutStoredBlock(writer, false, expected.data() + at, piece);
        at += piece;
    }
    decodertest::PutBlockHeader(writer, true, 1);
    for (const Match &match : c.matches) {
        decodertest::PutFixedMatch(writer, match.length, match.distance);
        for (uint32_t i = 0; i < match.length; ++i)
            expected.push_back(expected[expected.size() - match.distance]);
    }
    decodertest::PutFixedSymbol(writer, 256);
    DecodeOutcome outcome = Decode(writer.bytes());
    ExpectDecoded(outcome, expected);
    if (!c.pieces.empty()) {
        EXPECT_EQ(outcome.pieces, c.pieces);
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, WindowTest, testing::ValuesIn(kWindowCases), testcommon::CaseName());

// A stored block of 65535 bytes that starts at window position 0x7FFF: the
// window fills after its first byte and the block goes on at position 0.
TEST(StoredBlock, LargestBlockAcrossTheWindowEnd) {
    Bytes first = RandomBytes(0x7FFF, 11);
    Bytes second = RandomBytes(65535, 12);
    BitWriter writer;
    decodertest::PutStoredBlock(writer, false, first.data(), first.size());
    decodertest::PutStoredBlock(writer, true, second.data(), second.size());
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    DecodeOutcome outcome = Decode(writer.bytes());
    ExpectDecoded(outcome, expected);
    EXPECT_EQ(outcome.pieces, (std::vector<uint32_t>{32768, 32768, 32766}));
}

// A stored block takes the whole bytes still in the bit buffer first. They
// are there when the block before ends with a code shorter than the lookup
// bits: here an end-of-block code of one bit in a dynamic block whose
// longest code (11 bits) keeps the lookup at literalLookupBits.
TEST(StoredBlock, TakesWholeBytesInTheBitBufferFirst) {
    std::vector<uint32_t> literal(257, 0);
    literal[256] = 1;
    for (uint32_t i = 0; i < 10; ++i) literal['a' + i] = 2 + i; // 2..11 bits
    literal['k'] = 11;                                          // completes the code
    std::vector<uint32_t> lengths = literal;
    lengths.push_back(0); // one distance code, unused
    const Bytes stored = {'x', 'y', 'z'};
    bool wholeByteSeen = false;
    for (uint32_t padding = 0; padding < 8; ++padding) {
        BitWriter writer;
        decodertest::PutDynamicHeader(writer, false, 0, 0, 15, decodertest::FullCodeLengthCode(),
                                      decodertest::EachLength(lengths));
        for (uint32_t i = 0; i < padding; ++i) decodertest::PutSymbol(writer, literal, 'a');
        decodertest::PutSymbol(writer, literal, 256);
        decodertest::PutStoredBlock(writer, true, stored.data(), stored.size());

        decodertest::LoadStreamIntoInputBuffer(writer.bytes());
        int32_t last = -1;
        ASSERT_EQ(InflateBlock(&last), 0);
        EXPECT_EQ(last, 0);
        if (decoderState.bitCount >= 3 + 8) wholeByteSeen = true; // the next header and a byte
        ASSERT_EQ(InflateBlock(&last), 0) << "padding " << padding;
        EXPECT_EQ(last, 1);
        ASSERT_EQ(decoderState.windowPos, padding + 3);
        Bytes expected(padding, 'a');
        expected.insert(expected.end(), stored.begin(), stored.end());
        EXPECT_EQ(Bytes(decoderState.window, decoderState.window + padding + 3), expected)
            << "padding " << padding;
    }
    EXPECT_TRUE(wholeByteSeen);
}

} // namespace
