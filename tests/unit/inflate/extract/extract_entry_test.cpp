// extract_entry_test.cpp: ExtractEntry over both layouts: what it reads, what
// it decodes, and how each outcome lands in errorCode, the result and crcOut.
#include <cstring>

#include "inflate/extract_entry.h"
#include "inflate/inflate_result.h"
#include "inflate/output.h"
#include "tests/unit/inflate/extract/engine_fixture.h"

namespace enginetest {
namespace {

constexpr int32_t kDestination = 99;
constexpr uint32_t kUnwritten = 0xDEADBEEFu; // crcOut before the call
const std::string kName12 = "twelve.chars";
static_assert(sizeof("twelve.chars") - 1 == 12, "a 12-character name");

class ExtractTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        installContext.writeHook = CollectingWriteHook;
        installContext.progressHook = LoggingProgressHook;
    }
    void UseZip(bool zip) { installContext.headerFlags = zip ? GANTRY_FLAG_ZIP : 0; }

    // The entry in a file of its own followed by a marker, opened at byte 0.
    int32_t EntryFile(const Bytes &entry) {
        WriteFile("entry", Concat({entry, {'E', 'N', 'D'}}));
        return OpenRead("entry");
    }

    int32_t Extract(int32_t source, uint32_t storedSize) {
        crc = kUnwritten;
        return ExtractEntry(source, kDestination, storedSize, &crc);
    }

    uint32_t crc = kUnwritten;
};

Bytes LayoutEntry(bool zip, const Bytes &deflate, uint32_t crc) {
    return zip ? ZipEntry(kName12, deflate, crc) : RawEntry(deflate, crc);
}

// ---- Nothing to extract ----------------------------------------------------

struct EmptyCase {
    const char *name;
    bool zip;
    uint32_t storedSize;
    std::vector<intptr_t> reads;
    int64_t advance; // bytes the source moves on
};

void PrintTo(const EmptyCase &c, std::ostream *os) { *os << c.name; }

class ExtractEmptyTest : public ExtractTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(ExtractEmptyTest, ReturnsZeroAndLeavesEverythingElse) {
    const EmptyCase &c = GetParam();
    UseZip(c.zip);
    int32_t file = EntryFile(LayoutEntry(c.zip, {}, 0x11111111u));
    installContext.readPosition = 300;
    fake::ClearCalls();

    EXPECT_EQ(Extract(file, c.storedSize), 0);

    EXPECT_EQ(ReadCounts(), c.reads);
    EXPECT_EQ(Position(file), c.advance);
    EXPECT_EQ(crc, kUnwritten);
    EXPECT_EQ(installContext.errorCode, 0);
    EXPECT_TRUE(progressLog().reasons.empty());
    EXPECT_TRUE(writeLog().counts.empty());
    EXPECT_EQ(installContext.readPosition, 300);
}

INSTANTIATE_TEST_SUITE_P(Extract, ExtractEmptyTest,
                         ::testing::Values(EmptyCase{"rawSizeZero", false, 0, {}, 0},
                                           EmptyCase{"zipSizeZero", true, 0, {}, 0},
                                           EmptyCase{"rawTrailerOnly", false, 4, {}, 0},
                                           EmptyCase{"zipHeaderAndNameOnly", true, 30 + 12, {16}, 30 + 12}),
                         CaseName());

// ---- Entries that cannot be read as entries --------------------------------

struct BadEntryCase {
    const char *name;
    bool zip;
    uint32_t storedSize;
    size_t fileBytes; // the entry's file is cut to this many bytes (SIZE_MAX: whole)
    bool volumeSet;   // source -1, no VolumeHook
    std::vector<intptr_t> reads;
    int64_t advance;
};

void PrintTo(const BadEntryCase &c, std::ostream *os) { *os << c.name; }

class ExtractBadEntryTest : public ExtractTest, public ::testing::WithParamInterface<BadEntryCase> {};

TEST_P(ExtractBadEntryTest, FailsWithErrorTwoAndReadsNothingMore) {
    const BadEntryCase &c = GetParam();
    UseZip(c.zip);
    Bytes entry = LayoutEntry(c.zip, RawDeflate(TextData(3000)), ZlibCrc(TextData(3000)));
    if (c.fileBytes != SIZE_MAX) entry.resize(c.fileBytes);
    WriteFile("entry", entry);
    int32_t file = OpenRead("entry");
    fake::ClearCalls();

    EXPECT_EQ(Extract(c.volumeSet ? -1 : file, c.storedSize), kInflateBadData);

    EXPECT_EQ(installContext.errorCode, GANTRY_ERROR_DATA);
    EXPECT_EQ(installContext.abortRequested, 0);
    EXPECT_EQ(crc, kUnwritten);
    EXPECT_EQ(ReadCounts(), c.reads);
    EXPECT_EQ(Position(file), c.advance);
    EXPECT_TRUE(progressLog().reasons.empty());
    EXPECT_TRUE(writeLog().counts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Extract, ExtractBadEntryTest,
    ::testing::Values(BadEntryCase{"rawSmallerThanTrailer1", false, 1, SIZE_MAX, false, {}, 0},
                      BadEntryCase{"rawSmallerThanTrailer3", false, 3, SIZE_MAX, false, {}, 0},
                      BadEntryCase{"rawBeyondSignedRange", false, 0x80000000u, SIZE_MAX, false, {}, 0},
                      BadEntryCase{
                          "zipSmallerThanHeaderAndName", true, 30 + 12 - 1, SIZE_MAX, false, {16}, 30},
                      BadEntryCase{"zipSmallerThanFixedHeader", true, 20, SIZE_MAX, false, {16}, 30},
                      BadEntryCase{"zipBeyondSignedRange", true, 0xFFFFFFFFu, SIZE_MAX, false, {}, 0},
                      BadEntryCase{"zipHeaderReadShort", true, 500, 20, false, {16}, 20},
                      BadEntryCase{"zipHeaderReadEmpty", true, 500, 0, false, {16}, 14},
                      BadEntryCase{"zipVolumeSetWithoutHook", true, 500, SIZE_MAX, true, {}, 0}),
    CaseName());

TEST_F(ExtractTest, ShortTrailerFailsTheEntryAfterDecoding) {
    const Bytes data = TextData(3000);
    const Bytes deflate = RawDeflate(data);
    Bytes entry = RawEntry(deflate, ZlibCrc(data));
    entry.resize(entry.size() - 2);
    WriteFile("entry", entry);
    int32_t file = OpenRead("entry");

    EXPECT_EQ(Extract(file, static_cast<uint32_t>(deflate.size() + 4)), kInflateBadData);
    EXPECT_EQ(installContext.errorCode, GANTRY_ERROR_DATA);
    EXPECT_EQ(crc, kUnwritten);
    EXPECT_EQ(writeLog().data, data) << "the data itself was complete";
}

// ---- Decoding --------------------------------------------------------------

class ExtractLayoutTest : public ExtractTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ExtractLayoutTest, DecodesAndVerifiesAnEntry) {
    UseZip(GetParam());
    const Bytes data = TextData(100000);
    const Bytes entry = LayoutEntry(GetParam(), RawDeflate(data), ZlibCrc(data));
    int32_t file = EntryFile(entry);
    installContext.readPosition = 1000;

    EXPECT_EQ(Extract(file, static_cast<uint32_t>(entry.size())), 0);

    EXPECT_EQ(installContext.errorCode, 0);
    EXPECT_EQ(crc, ZlibCrc(data));
    EXPECT_EQ(writeLog().data, data);
    EXPECT_EQ(writeLog().counts, (std::vector<int32_t>{32768, 32768, 32768, 100000 - 3 * 32768}));
    EXPECT_EQ(writeLog().handles, std::vector<int32_t>(4, kDestination));
    EXPECT_EQ(Position(file), static_cast<int64_t>(entry.size()));
    const int32_t header = GetParam() ? 30 + 12 : 0, trailer = GetParam() ? 0 : 4;
    EXPECT_EQ(installContext.readPosition, 1000 + static_cast<int32_t>(entry.size()) - header - trailer)
        << "only the data passes through the input buffer";
}

TEST_P(ExtractLayoutTest, CrcMismatchKeepsResultZeroAndReportsTheStoredValue) {
    UseZip(GetParam());
    const Bytes data = NoisyData(5000, 1);
    const uint32_t wrong = ZlibCrc(data) ^ 0x00010000u;
    const Bytes entry = LayoutEntry(GetParam(), RawDeflate(data), wrong);

    EXPECT_EQ(Extract(EntryFile(entry), static_cast<uint32_t>(entry.size())), 0);
    EXPECT_EQ(installContext.errorCode, GANTRY_ERROR_DATA);
    EXPECT_EQ(crc, wrong);
    EXPECT_EQ(writeLog().data, data);
}

TEST_P(ExtractLayoutTest, TwoEntriesBackToBackFromOneHandle) {
    UseZip(GetParam());
    const Bytes first = TextData(70000), second = NoisyData(40000, 2);
    const Bytes entry1 = LayoutEntry(GetParam(), RawDeflate(first), ZlibCrc(first));
    const Bytes entry2 = LayoutEntry(GetParam(), RawDeflate(second, 9), ZlibCrc(second));
    int32_t file = EntryFile(Concat({entry1, entry2}));
    fake::ClearCalls();

    EXPECT_EQ(Extract(file, static_cast<uint32_t>(entry1.size())), 0);
    EXPECT_EQ(crc, ZlibCrc(first));
    EXPECT_EQ(Extract(file, static_cast<uint32_t>(entry2.size())), 0);
    EXPECT_EQ(crc, ZlibCrc(second));

    EXPECT_EQ(installContext.errorCode, 0);
    EXPECT_EQ(writeLog().data, Concat({first, second}));
    EXPECT_EQ(Position(file), static_cast<int64_t>(entry1.size() + entry2.size()));
    if (!GetParam()) {
        EXPECT_TRUE(Calls("FileSeek").empty()) << "raw entries follow without a seek";
    }
}

TEST_P(ExtractLayoutTest, AbortAlreadySetFailsTheFirstBlockAndKeepsErrorCode) {
    UseZip(GetParam());
    const Bytes data = TextData(1000);
    const Bytes entry = LayoutEntry(GetParam(), RawDeflate(data), ZlibCrc(data));
    int32_t file = EntryFile(entry);
    installContext.abortRequested = 1;
    fake::ClearCalls();

    EXPECT_LT(Extract(file, static_cast<uint32_t>(entry.size())), 0);
    EXPECT_EQ(installContext.errorCode, 0);
    EXPECT_EQ(crc, kUnwritten);
    EXPECT_EQ(progressLog().reasons, std::vector<int32_t>{1});
    EXPECT_EQ(ReadCounts(), GetParam() ? std::vector<intptr_t>{16} : std::vector<intptr_t>{})
        << "the ZIP header only";
}

INSTANTIATE_TEST_SUITE_P(Extract, ExtractLayoutTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &p) {
                             return std::string(p.param ? "zip" : "raw");
                         });

TEST_F(ExtractTest, ThreeBlocksCallProgressThreeTimes) {
    const Bytes a = TextData(1000), b = NoisyData(40000, 3), c = RandomData(3000, 4);
    const Bytes entry = RawEntry(StoredBlocks({a, b, c}), ZlibCrc(Concat({a, b, c})));

    EXPECT_EQ(Extract(EntryFile(entry), static_cast<uint32_t>(entry.size())), 0);
    EXPECT_EQ(progressLog().reasons, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(writeLog().data, Concat({a, b, c}));
    EXPECT_EQ(installContext.errorCode, 0);
}

class ExtractErrorSetTest : public ExtractTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(ExtractErrorSetTest, AnErrorAlreadySetLetsOneBlockThrough) {
    installContext.errorCode = GetParam();
    const Bytes a = TextData(1000), b = NoisyData(2000, 3), c = RandomData(3000, 4);
    const uint32_t stored = ZlibCrc(Concat({a, b, c}));
    const Bytes entry = RawEntry(StoredBlocks({a, b, c}), stored);

    EXPECT_EQ(Extract(EntryFile(entry), static_cast<uint32_t>(entry.size())), 0);
    EXPECT_EQ(progressLog().reasons, std::vector<int32_t>{1});
    EXPECT_EQ(writeLog().data, a) << "the first block, flushed";
    EXPECT_EQ(installContext.errorCode, GetParam());
    EXPECT_EQ(crc, stored);
}

INSTANTIATE_TEST_SUITE_P(Extract, ExtractErrorSetTest,
                         ::testing::Values(GANTRY_ERROR_WRITE, GANTRY_ERROR_DATA));

TEST_F(ExtractTest, ZipEntryAdvancesTheSourceByItsStoredSize) {
    UseZip(true);
    const Bytes data = RandomData(495, 5);
    const Bytes deflate = StoredBlock(data, true); // 1 + 4 + 495 bytes
    ASSERT_EQ(deflate.size(), 500u);
    const Bytes entry = ZipEntry(kName12, deflate, ZlibCrc(data));
    ASSERT_EQ(entry.size(), 542u);
    int32_t file = EntryFile(entry);

    EXPECT_EQ(Extract(file, 542), 0);
    EXPECT_EQ(Position(file), 542);
    EXPECT_EQ(installContext.readPosition, 500);
    EXPECT_EQ(writeLog().data, data);
    EXPECT_EQ(crc, ZlibCrc(data));
    EXPECT_EQ(installContext.errorCode, 0);
}

// ---- Source -1 ----------------------------------------------------------------

TEST_F(ExtractTest, ZipVolumeSetRefusedByTheHookReadsNothing) {
    UseZip(true);
    volumeHook = VolumeSetHook;
    volumeSet().result = 1;
    fake::ClearCalls();
    EXPECT_EQ(Extract(-1, 500), 0);
    EXPECT_EQ(volumeSet().calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
    EXPECT_TRUE(ReadCounts().empty());
    EXPECT_EQ(installContext.errorCode, 0);
    EXPECT_EQ(crc, kUnwritten);
    EXPECT_TRUE(progressLog().reasons.empty());
}

TEST_F(ExtractTest, ZipVolumeSetReadsTheEntryAtReadPosition) {
    UseZip(true);
    const Bytes data = TextData(50000);
    const Bytes entry = ZipEntry(kName12, RawDeflate(data), ZlibCrc(data));
    MakeVolumeSet(Concat({RandomData(777, 6), entry}), {});
    installContext.readPosition = 777;
    volumeHook = VolumeSetHook;

    EXPECT_EQ(Extract(-1, static_cast<uint32_t>(entry.size())), 0);
    EXPECT_EQ(volumeSet().calls.front(), std::make_pair(0, 0));
    EXPECT_EQ(writeLog().data, data);
    EXPECT_EQ(installContext.errorCode, 0);
    EXPECT_EQ(crc, ZlibCrc(data));
}

TEST_F(ExtractTest, RawVolumeSetWithoutHookFailsTheFirstBlock) {
    const Bytes data = TextData(500);
    const Bytes entry = RawEntry(RawDeflate(data), ZlibCrc(data));
    EXPECT_LT(Extract(-1, static_cast<uint32_t>(entry.size())), 0);
    EXPECT_EQ(installContext.errorCode, GANTRY_ERROR_DATA);
    EXPECT_EQ(crc, kUnwritten);
    EXPECT_EQ(progressLog().reasons, std::vector<int32_t>{1});
}

// ---- Sinks -------------------------------------------------------------------

struct TargetCase {
    const char *name;
    int64_t room;   // memoryLimit - memoryTarget; below 0: no limit
    int32_t result; // 0, or -1 for "negative"
    uint8_t errorCode;
    int32_t abort;
    size_t copied; // bytes that reach the target
};

void PrintTo(const TargetCase &c, std::ostream *os) { *os << c.name; }

class ExtractTargetTest : public ExtractTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(ExtractTargetTest, MemoryTargetIsFilledUpToItsLimit) {
    const TargetCase &c = GetParam();
    const Bytes data = TextData(100000);
    const Bytes entry = RawEntry(RawDeflate(data), ZlibCrc(data));
    constexpr size_t kGuard = 256;
    Bytes memory(data.size() + 2 * kGuard, 0xEE);
    uint8_t *target = memory.data() + kGuard;
    installContext.memoryTarget = target;
    installContext.headerFlags = GANTRY_FLAG_COUNT_WRITES;
    decoderState.memoryLimit = c.room < 0 ? nullptr : target + c.room;

    int32_t result = Extract(EntryFile(entry), static_cast<uint32_t>(entry.size()));

    if (c.result < 0) {
        EXPECT_LT(result, 0);
    } else {
        EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(installContext.errorCode, c.errorCode);
    EXPECT_EQ(installContext.abortRequested, c.abort);
    EXPECT_EQ(installContext.memoryTarget, target + c.copied);
    EXPECT_EQ(Bytes(target, target + c.copied), Bytes(data.begin(), data.begin() + c.copied));
    EXPECT_EQ(Bytes(target + c.copied, memory.data() + memory.size()),
              Bytes(memory.data() + memory.size() - (target + c.copied), 0xEE))
        << "nothing written past what was copied";
    EXPECT_TRUE(writeLog().counts.empty());
    EXPECT_EQ(installContext.bytesWritten, 0u) << "memory output is never counted";
}

INSTANTIATE_TEST_SUITE_P(
    Extract, ExtractTargetTest,
    ::testing::Values(TargetCase{"unbounded", -1, 0, 0, 0, 100000},
                      TargetCase{"exactRoom", 100000, 0, 0, 0, 100000},
                      TargetCase{"lastFlushOver", 99999, 0, GANTRY_ERROR_DATA, 1, 3 * 32768},
                      TargetCase{"midStreamOver", 70000, -1, GANTRY_ERROR_DATA, 1, 2 * 32768}),
    CaseName());

struct WriteFailCase {
    const char *name;
    size_t size;   // decoded bytes
    bool negative; // the decoder stops at an abort check after the failed flush
    bool crcWritten;
};

void PrintTo(const WriteFailCase &c, std::ostream *os) { *os << c.name; }

class ExtractWriteFailTest : public ExtractTest, public ::testing::WithParamInterface<WriteFailCase> {};

TEST_P(ExtractWriteFailTest, AFailedWriteStopsTheEntryWithErrorOne) {
    const WriteFailCase &c = GetParam();
    installContext.writeHook = DefaultWriteHook;
    installContext.headerFlags = GANTRY_FLAG_COUNT_WRITES;
    fake::script().writeOverride = [](int32_t, const void *, uint32_t) { return -1; };
    const Bytes data = TextData(c.size);
    const uint32_t stored = ZlibCrc(data) ^ 1; // the comparison is skipped anyway
    const Bytes entry = RawEntry(RawDeflate(data), stored);

    int32_t result = Extract(EntryFile(entry), static_cast<uint32_t>(entry.size()));
    if (c.negative) {
        EXPECT_LT(result, 0);
    } else {
        EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(installContext.errorCode, GANTRY_ERROR_WRITE);
    EXPECT_EQ(installContext.abortRequested, 1);
    EXPECT_EQ(crc, c.crcWritten ? stored : kUnwritten);
    EXPECT_EQ(Calls("FileWrite").size(), 1u) << "no write after the failed one";
    EXPECT_EQ(installContext.bytesWritten, c.size < 32768 ? c.size : 32768u);
}

INSTANTIATE_TEST_SUITE_P(Extract, ExtractWriteFailTest,
                         ::testing::Values(WriteFailCase{"finalFlush", 1000, false, true},
                                           WriteFailCase{"midStream", 100000, true, false}),
                         CaseName());

TEST_F(ExtractTest, DefaultWriteHookWritesTheEntryToItsFile) {
    installContext.writeHook = DefaultWriteHook;
    const Bytes data = NoisyData(80000, 8);
    const Bytes entry = RawEntry(RawDeflate(data), ZlibCrc(data));
    int32_t out = Create("out");
    EXPECT_EQ(ExtractEntry(EntryFile(entry), out, static_cast<uint32_t>(entry.size()), nullptr), 0);
    EXPECT_EQ(installContext.errorCode, 0);
    EXPECT_EQ(installContext.bytesWritten, 0u) << "headerFlags bit 16 clear";
    EXPECT_EQ(ReadFile("out"), data);
}

// ---- Work buffers ---------------------------------------------------------

class ExtractNoBufferTest : public ExtractTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ExtractNoBufferTest, MissingWorkBufferFailsEveryEntryBeforeDecoding) {
    FreeWorkBuffers();
    fake::script().globalFailAfter = GetParam(); // 0: the window, 1: the input buffer
    AllocWorkBuffers();
    ASSERT_TRUE(decoderState.window == nullptr || decoderState.inputBuffer == nullptr);
    const Bytes data = TextData(500);
    const Bytes entry = RawEntry(RawDeflate(data), ZlibCrc(data));
    int32_t file = EntryFile(entry);
    fake::ClearCalls();

    EXPECT_EQ(Extract(file, static_cast<uint32_t>(entry.size())), kInflateBadData);
    EXPECT_EQ(installContext.errorCode, GANTRY_ERROR_DATA);
    EXPECT_EQ(crc, kUnwritten);
    EXPECT_TRUE(ReadCounts().empty());
    EXPECT_TRUE(progressLog().reasons.empty());
}

INSTANTIATE_TEST_SUITE_P(Extract, ExtractNoBufferTest, ::testing::Values(0, 1));

TEST_F(ExtractTest, MissingCrcTableStillVerifiesTheEntry) {
    FreeWorkBuffers();
    fake::script().heapFailAfter = 0;
    AllocWorkBuffers();
    ASSERT_EQ(decoderState.crcTable, nullptr);
    const Bytes data = TextData(40000);
    const Bytes entry = RawEntry(RawDeflate(data), ZlibCrc(data));
    EXPECT_EQ(Extract(EntryFile(entry), static_cast<uint32_t>(entry.size())), 0);
    EXPECT_EQ(installContext.errorCode, 0);
    EXPECT_EQ(writeLog().data, data);
}

// ---- An entry after one that stopped midway ---------------------------------

// Each way an entry can stop before its end leaves the decoder's state
// behind: bits in the reader, the entry's unread bytes in the input buffer,
// undelivered bytes in the window. The next entry starts from none of it.
struct MidwayCase {
    const char *name;
    bool cutShort;     // the first entry's data ends inside a block
    bool abortByHook;  // the progress hook asks to stop before the second block
    bool failingWrite; // the first flush fails (and stops the entry)
};

void PrintTo(const MidwayCase &c, std::ostream *os) { *os << c.name; }

int32_t progressCalls = 0;
void GANTRY_CALL StopBeforeSecondBlock(int32_t) {
    if (++progressCalls == 2) installContext.abortRequested = 1;
}

class ExtractAfterMidwayStopTest : public ExtractTest, public ::testing::WithParamInterface<MidwayCase> {};

TEST_P(ExtractAfterMidwayStopTest, TheNextEntryStartsClean) {
    const MidwayCase &c = GetParam();
    const Bytes first = TextData(300000);
    Bytes deflate = RawDeflate(first);
    if (c.cutShort) deflate.resize(deflate.size() / 2);
    const Bytes entry1 = RawEntry(deflate, ZlibCrc(first));
    progressCalls = 0;
    if (c.abortByHook) installContext.progressHook = StopBeforeSecondBlock;
    if (c.failingWrite) {
        installContext.writeHook = DefaultWriteHook;
        fake::script().writeOverride = [](int32_t, const void *, uint32_t) { return -1; };
    }
    Extract(EntryFile(entry1), static_cast<uint32_t>(entry1.size()));
    ASSERT_TRUE(installContext.errorCode != 0 || installContext.abortRequested) << "the first entry stopped";
    ASSERT_TRUE(decoderState.bitCount != 0 || decoderState.inputPos != decoderState.inputCount ||
                decoderState.windowPos != 0)
        << "the first entry left state behind";

    // The installer library's next entry, from a file of its own.
    installContext.errorCode = 0;
    installContext.abortRequested = 0;
    installContext.progressHook = LoggingProgressHook;
    installContext.writeHook = CollectingWriteHook;
    fake::script().writeOverride = nullptr;
    writeLog() = WriteLog{};
    const Bytes second = NoisyData(50000, 7);
    const Bytes entry2 = RawEntry(RawDeflate(second, 9), ZlibCrc(second));
    WriteFile("second", entry2);
    EXPECT_EQ(Extract(OpenRead("second"), static_cast<uint32_t>(entry2.size())), 0);
    EXPECT_EQ(installContext.errorCode, 0);
    EXPECT_EQ(crc, ZlibCrc(second));
    EXPECT_EQ(writeLog().data, second);
}

INSTANTIATE_TEST_SUITE_P(Extract, ExtractAfterMidwayStopTest,
                         ::testing::Values(MidwayCase{"dataCutShort", true, false, false},
                                           MidwayCase{"abortBetweenBlocks", false, true, false},
                                           MidwayCase{"failedFlush", false, false, true}),
                         CaseName());

} // namespace
} // namespace enginetest
