// crc_test.cpp: Crc32Update and the table AllocWorkBuffers builds.
#include <zlib.h>

#include <algorithm>

#include "inflate/output.h"
#include "tests/unit/extract/engine_fixture.h"

namespace enginetest {
namespace {

// ---- Known values, whole or in pieces ------------------------------------

struct CrcCase {
    const char *name;
    std::vector<std::string> pieces; // updated in order after one reset
    uint32_t expected;
};

// Lets GoogleTest print the case's name in a failure message instead of a dump of the struct.
void PrintTo(const CrcCase &c, std::ostream *os) { *os << c.name; }

// The expected values are standard CRC-32 results. Cases with the same text cut differently share
// one expected value, so a register that fails to carry over between calls shows up as a mismatch.
class CrcValueTest : public EngineParamTest<CrcCase> {};

TEST_P(CrcValueTest, ResetThenPiecesGiveTheCrcOfTheJoinedBytes) {
    const CrcCase &c = GetParam();
    // Null data selects the reset. It has to come first because the register lives in decoderState
    // and each later call continues from what it finds there.
    ASSERT_EQ(Crc32Update(nullptr, 0), 0u);
    uint32_t crc = 0;
    for (const std::string &piece : c.pieces)
        crc = Crc32Update(piece.data(), static_cast<uint32_t>(piece.size()));
    EXPECT_EQ(crc, c.expected);
    // For "123456789" the call returns 0xCBF43926 while the register holds 0x340BC6D9. Inverting
    // only the returned value lets the next piece continue from the register directly.
    EXPECT_EQ(decoderState.crcRegister, ~c.expected) << "the register is kept uncomplemented";
}

INSTANTIATE_TEST_SUITE_P(
    Crc, CrcValueTest,
    ::testing::Values(CrcCase{"check", {"123456789"}, 0xCBF43926u},
                      CrcCase{"abcAtOnce", {"abc"}, 0x352441C2u},
                      CrcCase{"abcInTwo", {"ab", "c"}, 0x352441C2u},
                      CrcCase{"abcWithEmptyPiece", {"a", "", "bc"}, 0x352441C2u},
                      CrcCase{"checkInNine", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 0xCBF43926u},
                      CrcCase{"fox", {"The quick brown fox jumps over the lazy dog"}, 0x414FA339u},
                      CrcCase{"emptyUpdate", {""}, 0u}),
    CaseName());

// ---- Reset and zero-length updates ---------------------------------------

class CrcResetTest : public EngineParamTest<uint32_t> {};

TEST_P(CrcResetTest, NullResetsAndReturnsZeroWhateverTheLength) {
    Crc32Update(nullptr, 0);
    // Moves the register off its start value, so that the reset below has something to undo.
    Crc32Update("dirty the register", 18);
    EXPECT_EQ(Crc32Update(nullptr, GetParam()), 0u);
    EXPECT_EQ(decoderState.crcRegister, 0xFFFFFFFFu);
    EXPECT_EQ(Crc32Update("123456789", 9), 0xCBF43926u);
}

// With null data there is nothing to read, so even a length of 0xFFFFFFFF must have no effect.
INSTANTIATE_TEST_SUITE_P(Crc, CrcResetTest, ::testing::Values(0u, 1u, 12345u, 0xFFFFFFFFu));

TEST_F(EngineTest, CrcZeroLengthUpdateLeavesTheRegister) {
    Crc32Update(nullptr, 0);
    // A non-null pointer with length 0 is an empty update, not a reset. It returns 0 here only
    // because the complement of 0xFFFFFFFF is 0.
    EXPECT_EQ(Crc32Update("x", 0), 0u);
    EXPECT_EQ(decoderState.crcRegister, 0xFFFFFFFFu);

    uint32_t afterAb = Crc32Update("ab", 2);
    uint32_t registerAfterAb = decoderState.crcRegister;
    EXPECT_EQ(Crc32Update("zzz", 0), afterAb);
    EXPECT_EQ(decoderState.crcRegister, registerAfterAb);
    // Reaching the CRC of "abc" shows that the empty update in between neither reset nor advanced
    // the register.
    EXPECT_EQ(Crc32Update("c", 1), 0x352441C2u);
}

TEST_F(EngineTest, CrcMatchesZlibOverLargeDataInUnevenPieces) {
    Bytes data = RandomData(300000, 7);
    Crc32Update(nullptr, 0);
    uint32_t crc = 0;
    const size_t pieces[] = {1, 2, 3, 1000, 32768, 65535, 7};
    size_t at = 0;
    for (size_t i = 0; at < data.size(); ++i) {
        // The seven sizes add up to 99316, so three rounds cover 297948 bytes. The fourth round
        // ends in its fifth piece, which is cut from 32768 to the 1046 bytes left.
        size_t n = std::min(pieces[i % 7], data.size() - at);
        crc = Crc32Update(data.data() + at, static_cast<uint32_t>(n));
        at += n;
    }
    EXPECT_EQ(crc, ZlibCrc(data));
}

// ---- The table -------------------------------------------------------------

TEST_F(EngineTest, CrcTableHasTheReflectedPolynomialEntries) {
    ASSERT_NE(decoderState.crcTable, nullptr);
    EXPECT_EQ(decoderState.crcTable[0], 0u);
    EXPECT_EQ(decoderState.crcTable[1], 0x77073096u);
    // Index 128 has only its top bit set: seven shifts bring it down to 1, and the eighth shifts
    // that bit out and leaves the polynomial itself.
    EXPECT_EQ(decoderState.crcTable[128], 0xEDB88320u);
    EXPECT_EQ(decoderState.crcTable[255], 0x2D02EF8Du);
    const z_crc_t *reference = get_crc_table();
    for (int i = 0; i < 256; ++i) EXPECT_EQ(decoderState.crcTable[i], reference[i]) << "entry " << i;
}

TEST_F(EngineTest, CrcWithoutTableStillGivesTheSameValues) {
    // The fixture has already allocated the buffers. They go back first, since a second allocation
    // would overwrite the pointers and the tear-down would count the lost blocks.
    FreeWorkBuffers();
    fake::script().heapFailAfter = 0; // the table's allocation fails
    AllocWorkBuffers();
    ASSERT_EQ(decoderState.crcTable, nullptr);
    // Losing the table must not cost the window: the CRC can be computed without the one, as the
    // checks below show.
    ASSERT_NE(decoderState.window, nullptr);

    Bytes data = TextData(5000);
    EXPECT_EQ(Crc32Update(nullptr, 99), 0u);
    EXPECT_EQ(Crc32Update("123456789", 9), 0xCBF43926u);
    Crc32Update(nullptr, 0);
    // Splitting the data after 17 bytes checks that the register also carries over between calls
    // when there is no table.
    Crc32Update(data.data(), 17);
    EXPECT_EQ(Crc32Update(data.data() + 17, static_cast<uint32_t>(data.size() - 17)), ZlibCrc(data));
}

} // namespace
} // namespace enginetest
