// crc32_test.cpp: every kernel behind Crc32Update against zlib's crc32, the
// tables AllocWorkBuffers builds, and the register's reset rules: all of the
// engine's CRC-32 tests.
//
// Each kernel is forced in turn through Crc32SelectKernel (the folding kernel
// is skipped on a processor without PCLMULQDQ; on x86-64 it runs both in
// 512-bit registers, where there are, and in 128-bit ones), so the slower paths stay
// covered on a machine that would never choose them. The bytes under test
// end exactly where their allocation ends and start at every alignment, so
// the sanitizer build catches a kernel that reads past its piece.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "inflate/crc32.h"
#include "inflate/decoder_state.h"
#include "inflate/output.h"
#include "platform/host_fake.h"
#include "tests/unit/common/case_name.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct KernelCase {
    const char *name;
    int32_t kernel;
};

const KernelCase kKernels[] = {
    {"Bytes", kCrcKernelBytes},
    {"Slice8", kCrcKernelSlice8},
    {"Fold", kCrcKernelFold}, // in 512-bit registers where the processor has them
#if defined(__x86_64__)
    {"FoldNarrow", kCrcKernelFoldNarrow},
#endif
};

void PrintTo(const KernelCase &c, std::ostream *os) { *os << c.name; }

uint32_t ZlibCrc(uint32_t crc, const uint8_t *data, size_t size) {
    return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

Bytes RandomBytes(size_t size, std::mt19937 &rng) {
    Bytes bytes(size);
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

// A copy of some bytes that starts `alignment` bytes past a 16-byte boundary
// and ends at the last byte of its allocation.
class PlacedBytes {
public:
    PlacedBytes(const uint8_t *data, size_t size, size_t alignment) : size_(size) {
        void *block = nullptr;
        size_t bytes = alignment + size ? alignment + size : 1;
        if (posix_memalign(&block, 16, bytes) != 0) block = nullptr;
        block_ = static_cast<uint8_t *>(block);
        start_ = block_ ? block_ + alignment : nullptr;
        if (start_ && size) std::memcpy(start_, data, size);
    }
    ~PlacedBytes() { free(block_); }
    PlacedBytes(const PlacedBytes &) = delete;
    PlacedBytes &operator=(const PlacedBytes &) = delete;

    const uint8_t *data() const { return start_; }
    size_t size() const { return size_; }

private:
    uint8_t *block_ = nullptr;
    uint8_t *start_ = nullptr;
    size_t size_;
};

std::string Where(size_t length, size_t alignment) {
    return "length " + std::to_string(length) + " alignment " + std::to_string(alignment);
}

// Piece lengths that add up to `size`: a mix of tiny pieces (heads and tails
// only, and empty ones) and long ones.
std::vector<size_t> RandomPieces(size_t size, std::mt19937 &rng) {
    std::vector<size_t> pieces;
    for (size_t left = size; left > 0;) {
        size_t most = (rng() & 1) ? 17 : size / 3 + 1;
        size_t n = std::uniform_int_distribution<size_t>(0, most)(rng);
        if (n > left) n = left;
        pieces.push_back(n);
        left -= n;
    }
    return pieces;
}

// Fresh work buffers for every test, given back at the end; the kernel in
// use afterwards is the one start-up picks.
class CrcFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        std::memset(&decoderState, 0, sizeof decoderState);
        AllocWorkBuffers();
        ASSERT_NE(decoderState.crcTable, nullptr);
    }
    void TearDown() override {
        FreeWorkBuffers();
        EXPECT_EQ(fake::liveHeapBlocks(), 0) << "CRC tables left allocated";
        Crc32SelectKernel(kCrcKernelBest);
        fake::Reset();
    }

    // Runs pieces of `bytes` through Crc32Update from a reset and checks
    // every result against zlib's running value. `kernelOf` picks the kernel
    // for each piece (null: leave the kernel alone).
    static void ExpectPiecesMatchZlib(const PlacedBytes &bytes, const std::vector<size_t> &pieces,
                                      std::mt19937 *kernelOf = nullptr) {
        ASSERT_EQ(Crc32Update(nullptr, 0), 0u);
        uint32_t expected = ZlibCrc(0, nullptr, 0);
        size_t at = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (kernelOf) Crc32SelectKernel(kKernels[(*kernelOf)() % 3].kernel);
            const uint8_t *piece = bytes.data() + at;
            expected = ZlibCrc(expected, piece, pieces[i]);
            uint32_t got = Crc32Update(piece, static_cast<uint32_t>(pieces[i]));
            ASSERT_EQ(got, expected) << "piece " << i << " of " << pieces[i] << " bytes at offset " << at
                                     << " of " << bytes.size();
            ASSERT_EQ(decoderState.crcRegister, ~expected) << "the register is kept uncomplemented";
            at += pieces[i];
        }
        ASSERT_EQ(at, bytes.size());
    }
};

class CrcKernelTest : public CrcFixture, public ::testing::WithParamInterface<KernelCase> {
protected:
    void SetUp() override {
        CrcFixture::SetUp();
        if (HasFatalFailure()) return;
        if (Crc32SelectKernel(GetParam().kernel) != GetParam().kernel)
            GTEST_SKIP() << "this processor lacks the " << GetParam().name << " kernel";
    }
};

// ---- Known values ------------------------------------------------------------

struct ValueCase {
    const char *name;
    std::vector<std::string> pieces; // updated in order after one reset
    uint32_t expected;
};

void PrintTo(const ValueCase &c, std::ostream *os) { *os << c.name; }

std::string AllByteValues() {
    std::string s;
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
    return s;
}

std::string Repeated(const std::string &unit, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += unit;
    return s;
}

// The long values take the folding and slicing paths, the short ones only
// the byte loop.
const ValueCase kValues[] = {
    {"Check", {"123456789"}, 0xCBF43926u},
    {"AbcAtOnce", {"abc"}, 0x352441C2u},
    {"AbcInTwo", {"ab", "c"}, 0x352441C2u},
    {"AbcWithEmptyPiece", {"a", "", "bc"}, 0x352441C2u},
    {"CheckInNine", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 0xCBF43926u},
    {"Fox", {"The quick brown fox jumps over the lazy dog"}, 0x414FA339u},
    {"Nothing", {""}, 0u},
    {"AllByteValues", {AllByteValues()}, 0x29058C73u},
    {"CheckThousandTimes", {Repeated("123456789", 1000)}, 0x407589CFu},
    {"CheckThousandTimesInThree",
     {Repeated("123456789", 100), Repeated("123456789", 800), Repeated("123456789", 100)},
     0x407589CFu},
    {"ZerosWholeWindowTwice", {std::string(32768, '\0'), std::string(32768, '\0')}, 0xD7978EEBu},
    {"HundredOnes", {std::string(100, '\xFF')}, 0x03D28681u},
};

class CrcValueTest : public CrcFixture,
                     public ::testing::WithParamInterface<std::tuple<KernelCase, ValueCase>> {};

TEST_P(CrcValueTest, ResetThenPiecesGiveTheCrcOfTheJoinedBytes) {
    const KernelCase &k = std::get<0>(GetParam());
    const ValueCase &c = std::get<1>(GetParam());
    if (Crc32SelectKernel(k.kernel) != k.kernel) GTEST_SKIP() << "no " << k.name << " kernel here";
    ASSERT_EQ(Crc32Update(nullptr, 0), 0u);
    uint32_t crc = 0;
    for (const std::string &piece : c.pieces)
        crc = Crc32Update(piece.data(), static_cast<uint32_t>(piece.size()));
    EXPECT_EQ(crc, c.expected);
    EXPECT_EQ(decoderState.crcRegister, ~c.expected) << "the register is kept uncomplemented";
}

std::string KernelAndValueName(const ::testing::TestParamInfo<std::tuple<KernelCase, ValueCase>> &p) {
    return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
}

INSTANTIATE_TEST_SUITE_P(Crc, CrcValueTest,
                         ::testing::Combine(::testing::ValuesIn(kKernels), ::testing::ValuesIn(kValues)),
                         KernelAndValueName);

// ---- Against zlib --------------------------------------------------------------

// Every length from 0 to `longest` at each of `alignments`, each in one
// call, against zlib.
void ExpectEveryLengthMatchesZlib(size_t longest, std::initializer_list<size_t> alignments, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes data = RandomBytes(longest, rng);
    for (size_t alignment : alignments) {
        for (size_t length = 0; length <= data.size(); ++length) {
            PlacedBytes placed(data.data(), length, alignment);
            ASSERT_NE(placed.data(), nullptr);
            Crc32Update(nullptr, 0);
            ASSERT_EQ(Crc32Update(placed.data(), static_cast<uint32_t>(length)),
                      ZlibCrc(0, data.data(), length))
                << "length " << length << " alignment " << alignment;
        }
    }
}

// Across the wide folding kernel's 256-byte blocks, its 64-byte registers
// and 16-byte lanes, at a few alignments: each way its steps and the tail
// can fall (the other kernels take the same lengths).
TEST_P(CrcKernelTest, EveryLengthAcrossWideBlocksMatchesZlib) {
    ExpectEveryLengthMatchesZlib(1300, {0, 3, 8, 15}, 12);
}

// Up to a few folding blocks at every alignment: all the ways the head, the
// 64-byte blocks, the 16-byte lanes and the tail can fall.
TEST_P(CrcKernelTest, EveryShortLengthAtEveryAlignmentMatchesZlib) {
    ExpectEveryLengthMatchesZlib(300, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 11);
}

// Random lengths up to 100000 bytes at every alignment, cut into random
// pieces, so that pieces start and end anywhere relative to 16 bytes.
TEST_P(CrcKernelTest, RandomLengthsInRandomPiecesMatchZlib) {
    std::mt19937 rng(20240 + static_cast<uint32_t>(GetParam().kernel));
    for (size_t alignment = 0; alignment < 16; ++alignment) {
        for (int round = 0; round < 6; ++round) {
            size_t length = std::uniform_int_distribution<size_t>(0, 100000)(rng);
            Bytes data = RandomBytes(length, rng);
            PlacedBytes placed(data.data(), data.size(), alignment);
            ASSERT_NE(placed.data(), nullptr);
            SCOPED_TRACE(Where(length, alignment));
            ExpectPiecesMatchZlib(placed, RandomPieces(length, rng));
            ExpectPiecesMatchZlib(placed, {length}); // and in one call
        }
    }
}

// Long data in a fixed cycle of piece sizes, among them a whole window and
// the largest 16-bit count: pieces that long, and totals past 64 KB, in the
// middle of a stream.
TEST_P(CrcKernelTest, LongDataInWindowSizedPiecesMatchesZlib) {
    std::mt19937 rng(7);
    Bytes data = RandomBytes(300000, rng);
    PlacedBytes placed(data.data(), data.size(), 0);
    ASSERT_NE(placed.data(), nullptr);
    const size_t cycle[] = {1, 2, 3, 1000, 32768, 65535, 7};
    std::vector<size_t> pieces;
    for (size_t at = 0, i = 0; at < data.size(); ++i) {
        size_t n = std::min(cycle[i % 7], data.size() - at);
        pieces.push_back(n);
        at += n;
    }
    ExpectPiecesMatchZlib(placed, pieces);
}

// ---- Reset and zero-length updates ---------------------------------------------

TEST_P(CrcKernelTest, NullResetsAndReturnsZeroWhateverTheLength) {
    for (uint32_t length : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        Crc32Update(nullptr, 0);
        Crc32Update("dirty the register", 18);
        EXPECT_EQ(Crc32Update(nullptr, length), 0u) << length;
        EXPECT_EQ(decoderState.crcRegister, 0xFFFFFFFFu) << length;
        EXPECT_EQ(Crc32Update("123456789", 9), 0xCBF43926u) << length;
    }
}

TEST_P(CrcKernelTest, ZeroLengthUpdateLeavesTheRegister) {
    Crc32Update(nullptr, 0);
    EXPECT_EQ(Crc32Update("x", 0), 0u);
    EXPECT_EQ(decoderState.crcRegister, 0xFFFFFFFFu);

    std::string longPiece(1000, 'q');
    uint32_t afterLong = Crc32Update(longPiece.data(), static_cast<uint32_t>(longPiece.size()));
    uint32_t registerAfterLong = decoderState.crcRegister;
    EXPECT_EQ(Crc32Update("zzz", 0), afterLong);
    EXPECT_EQ(decoderState.crcRegister, registerAfterLong);
    longPiece += "c";
    EXPECT_EQ(Crc32Update("c", 1),
              ZlibCrc(0, reinterpret_cast<const uint8_t *>(longPiece.data()), longPiece.size()));
}

// The kernels hand the same register on: switching between any two pieces
// changes nothing.
TEST_F(CrcFixture, KernelsSwitchedBetweenPiecesMatchZlib) {
    std::mt19937 rng(5);
    for (size_t alignment = 0; alignment < 16; ++alignment) {
        size_t length = std::uniform_int_distribution<size_t>(0, 100000)(rng);
        Bytes data = RandomBytes(length, rng);
        PlacedBytes placed(data.data(), data.size(), alignment);
        SCOPED_TRACE(Where(length, alignment));
        ExpectPiecesMatchZlib(placed, RandomPieces(length, rng), &rng);
    }
}

// ---- The tables and the choice of kernel ---------------------------------------

TEST_F(CrcFixture, TablesAreOneHeapBlockStartingWithTheStandardTable) {
    std::vector<fake::Call> allocs = fake::callsNamed({"HeapAlloc"});
    ASSERT_EQ(allocs.size(), 1u);
    ASSERT_FALSE(allocs[0].args.empty());
    EXPECT_EQ(allocs[0].args[0], static_cast<intptr_t>(kCrcTablesBytes));

    const uint32_t *table = decoderState.crcTable;
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[128], 0xEDB88320u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
    const z_crc_t *reference = get_crc_table();
    for (uint32_t i = 0; i < kCrcTableEntries; ++i) ASSERT_EQ(table[i], reference[i]) << "entry " << i;
}

// Table k, entry i: the register after byte i and k zero bytes, from 0, by
// the reference loop.
TEST_F(CrcFixture, SlicingTableKCarriesAByteOverKZeroBytes) {
    const uint32_t *tables = decoderState.crcTable;
    for (uint32_t k = 0; k < kCrcSliceTables; ++k) {
        for (uint32_t i = 0; i < kCrcTableEntries; ++i) {
            uint32_t reg = tables[i]; // byte i from a register of 0
            for (uint32_t zero = 0; zero < k; ++zero) reg = tables[reg & 0xFF] ^ (reg >> 8);
            ASSERT_EQ(tables[k * kCrcTableEntries + i], reg) << "table " << k << " entry " << i;
        }
    }
}

TEST_F(CrcFixture, StartUpPicksAFastKernelAndRefusesUnknownOnes) {
    int32_t best = Crc32SelectKernel(kCrcKernelBest);
    EXPECT_TRUE(best == kCrcKernelFold || best == kCrcKernelSlice8) << best;
    EXPECT_EQ(Crc32SelectKernel(kCrcKernelBytes), kCrcKernelBytes);
    EXPECT_EQ(Crc32SelectKernel(99), kCrcKernelBytes) << "an unknown kernel leaves the choice";
    EXPECT_EQ(Crc32SelectKernel(-1), kCrcKernelBytes);
    EXPECT_EQ(Crc32SelectKernel(kCrcKernelBest), best);
}

// ---- Without tables ---------------------------------------------------------------

// The heap refuses the tables: whatever the kernel, the bit-by-bit loop gives
// the same values.
TEST_P(CrcKernelTest, WithoutTablesEveryKernelStillMatchesZlib) {
    FreeWorkBuffers();
    fake::script().heapFailAfter = 0;
    AllocWorkBuffers();
    ASSERT_EQ(decoderState.crcTable, nullptr);
    ASSERT_NE(decoderState.window, nullptr) << "the window does not depend on the tables";
    Crc32SelectKernel(GetParam().kernel);

    EXPECT_EQ(Crc32Update(nullptr, 99), 0u);
    EXPECT_EQ(Crc32Update("123456789", 9), 0xCBF43926u);
    std::mt19937 rng(3);
    Bytes data = RandomBytes(5000, rng);
    PlacedBytes placed(data.data(), data.size(), 5);
    ExpectPiecesMatchZlib(placed, RandomPieces(data.size(), rng));
}

INSTANTIATE_TEST_SUITE_P(Crc, CrcKernelTest, ::testing::ValuesIn(kKernels), testcommon::CaseName());

} // namespace
