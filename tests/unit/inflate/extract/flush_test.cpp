// flush_test.cpp: FlushWindow's two sinks, its CRC and its failure handling.
#include <cstring>

#include "inflate/output.h"
#include "tests/unit/inflate/extract/engine_fixture.h"

namespace enginetest {
namespace {

constexpr int32_t kDestination = 4711; // outputFile as the hook must receive it

// Fills the window's first `count` bytes and marks them as pending.
Bytes FillWindow(uint32_t count, uint32_t seed = 3) {
    Bytes bytes = RandomData(count, seed);
    std::memcpy(decoderState.window, bytes.data(), count);
    decoderState.windowPos = count;
    return bytes;
}

class FlushTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        installContext.writeHook = CollectingWriteHook;
        decoderState.outputFile = kDestination;
        decoderState.entryCrc = Crc32Update(nullptr, 0);
    }
};

TEST_F(FlushTest, EmptyWindowTouchesNothing) {
    for (bool toMemory : {false, true}) {
        uint8_t target[4] = {};
        installContext.memoryTarget = toMemory ? target : nullptr;
        installContext.headerFlags = GANTRY_FLAG_COUNT_WRITES;
        decoderState.windowPos = 0;
        decoderState.entryCrc = 0x12345678u;
        fake::ClearCalls();
        FlushWindow();
        EXPECT_TRUE(writeLog().counts.empty());
        EXPECT_EQ(decoderState.entryCrc, 0x12345678u);
        EXPECT_EQ(installContext.bytesWritten, 0u);
        EXPECT_EQ(installContext.memoryTarget, toMemory ? target : nullptr);
        EXPECT_TRUE(fake::calls().empty());
    }
}

// ---- The write hook --------------------------------------------------------

struct HookCase {
    const char *name;
    uint32_t count;      // bytes in the window
    int32_t resultDelta; // the hook returns count + this
    bool countWrites;    // headerFlags bit 16
    bool fails;
};

void PrintTo(const HookCase &c, std::ostream *os) { *os << c.name; }

class FlushHookTest : public EngineParamTest<HookCase> {
protected:
    void SetUp() override {
        EngineParamTest<HookCase>::SetUp();
        installContext.writeHook = CollectingWriteHook;
        decoderState.outputFile = kDestination;
        decoderState.entryCrc = Crc32Update(nullptr, 0);
    }
};

TEST_P(FlushHookTest, HandsTheWindowToTheHookAndCrcsEveryByte) {
    const HookCase &c = GetParam();
    installContext.headerFlags = c.countWrites ? GANTRY_FLAG_COUNT_WRITES : 0;
    installContext.bytesWritten = 100;
    writeLog().resultDelta = c.resultDelta;
    Bytes bytes = FillWindow(c.count);

    FlushWindow();

    ASSERT_EQ(writeLog().counts, std::vector<int32_t>{static_cast<int32_t>(c.count)});
    EXPECT_EQ(writeLog().handles[0], kDestination);
    EXPECT_EQ(writeLog().buffers[0], decoderState.window);
    EXPECT_EQ(writeLog().data, bytes);
    EXPECT_EQ(decoderState.entryCrc, ZlibCrc(bytes)) << "all bytes, also after a failed write";
    EXPECT_EQ(decoderState.windowPos, 0u);
    EXPECT_EQ(installContext.bytesWritten, c.countWrites ? 100 + c.count : 100u);
    EXPECT_EQ(installContext.abortRequested, c.fails ? 1 : 0);
    EXPECT_EQ(installContext.errorCode, c.fails ? GANTRY_ERROR_WRITE : GANTRY_ERROR_NONE);
    EXPECT_EQ(std::memcmp(decoderState.window, bytes.data(), c.count), 0) << "the window is kept";
}

INSTANTIATE_TEST_SUITE_P(Flush, FlushHookTest,
                         ::testing::Values(HookCase{"fullWindow", 32768, 0, true, false},
                                           HookCase{"oneByte", 1, 0, true, false},
                                           HookCase{"uncounted", 5000, 0, false, false},
                                           HookCase{"shortByOneCounted", 32768, -1, true, true},
                                           HookCase{"shortByOneUncounted", 32768, -1, false, true},
                                           HookCase{"nothingWritten", 300, -300, true, true},
                                           HookCase{"failedWrite", 300, -301, true, true},
                                           HookCase{"tooMuchWritten", 300, 1, false, true}),
                         CaseName());

TEST_F(FlushTest, SuccessiveFlushesCarryTheEntryCrc) {
    Bytes first = FillWindow(32768, 1);
    FlushWindow();
    Bytes second = FillWindow(1234, 2);
    FlushWindow();
    EXPECT_EQ(decoderState.entryCrc, ZlibCrc(Concat({first, second})));
    EXPECT_EQ(writeLog().counts, (std::vector<int32_t>{32768, 1234}));
}

TEST_F(FlushTest, MissingWriteHookIsAFailedWrite) {
    installContext.writeHook = nullptr;
    installContext.headerFlags = GANTRY_FLAG_COUNT_WRITES;
    Bytes bytes = FillWindow(10);
    FlushWindow();
    EXPECT_EQ(installContext.errorCode, GANTRY_ERROR_WRITE);
    EXPECT_EQ(installContext.abortRequested, 1);
    EXPECT_EQ(installContext.bytesWritten, 10u);
    EXPECT_EQ(decoderState.entryCrc, ZlibCrc(bytes));
    EXPECT_EQ(decoderState.windowPos, 0u);
}

TEST_F(FlushTest, DefaultWriteHookWritesToTheFile) {
    installContext.writeHook = DefaultWriteHook;
    decoderState.outputFile = Create("out.bin");
    Bytes bytes = FillWindow(32768);
    FlushWindow();
    Bytes more = FillWindow(77, 9);
    FlushWindow();
    EXPECT_EQ(installContext.errorCode, 0);
    EXPECT_EQ(ReadFile("out.bin"), Concat({bytes, more}));
}

TEST_F(FlushTest, DefaultWriteHookPassesAFailedWriteOn) {
    installContext.writeHook = DefaultWriteHook;
    decoderState.outputFile = Create("out.bin");
    fake::script().writeOverride = [](int32_t, const void *, uint32_t) { return -1; };
    FillWindow(100);
    FlushWindow();
    EXPECT_EQ(installContext.errorCode, GANTRY_ERROR_WRITE);
    EXPECT_EQ(installContext.abortRequested, 1);
    EXPECT_EQ(DefaultWriteHook(decoderState.outputFile, decoderState.window, -5), -1);
}

// ---- The memory target -----------------------------------------------------

TEST_F(FlushTest, MemoryTargetAdvancesAndIsNeverCounted) {
    Bytes target(70000, 0xEE);
    installContext.memoryTarget = target.data();
    installContext.headerFlags = GANTRY_FLAG_COUNT_WRITES;
    Bytes first = FillWindow(32768, 1);
    FlushWindow();
    EXPECT_EQ(installContext.memoryTarget, target.data() + 32768);
    Bytes second = FillWindow(100, 2);
    FlushWindow();
    EXPECT_EQ(installContext.memoryTarget, target.data() + 32868);
    EXPECT_TRUE(writeLog().counts.empty()) << "the hook is not called";
    EXPECT_EQ(installContext.bytesWritten, 0u);
    EXPECT_EQ(Bytes(target.begin(), target.begin() + 32868), Concat({first, second}));
    EXPECT_EQ(target[32868], 0xEE);
    EXPECT_EQ(decoderState.entryCrc, ZlibCrc(Concat({first, second})));
    EXPECT_EQ(installContext.errorCode, 0);
}

struct BoundCase {
    const char *name;
    uint32_t count; // bytes flushed
    int64_t room;   // memoryLimit - memoryTarget; below 0: the target is past its limit
    bool limited;   // memoryLimit set at all
    bool fits;
};

void PrintTo(const BoundCase &c, std::ostream *os) { *os << c.name; }

class FlushBoundTest : public EngineParamTest<BoundCase> {};

TEST_P(FlushBoundTest, TheLimitStopsAnOverflowingFlushBeforeAnyCopy) {
    const BoundCase &c = GetParam();
    constexpr size_t kGuard = 64;
    Bytes memory(kGuard + 40000 + kGuard, 0xEE);
    uint8_t *target = memory.data() + kGuard;
    installContext.memoryTarget = target;
    installContext.writeHook = CollectingWriteHook;
    decoderState.memoryLimit = c.limited ? target + c.room : nullptr;
    decoderState.entryCrc = Crc32Update(nullptr, 0);
    Bytes bytes = FillWindow(c.count);

    FlushWindow();

    EXPECT_TRUE(writeLog().counts.empty());
    EXPECT_EQ(decoderState.windowPos, 0u);
    EXPECT_EQ(decoderState.entryCrc, ZlibCrc(bytes)) << "the CRC is carried in either case";
    if (c.fits) {
        EXPECT_EQ(installContext.memoryTarget, target + c.count);
        EXPECT_EQ(Bytes(target, target + c.count), bytes);
        EXPECT_EQ(installContext.errorCode, 0);
        EXPECT_EQ(installContext.abortRequested, 0);
    } else {
        EXPECT_EQ(installContext.memoryTarget, target);
        EXPECT_EQ(memory, Bytes(memory.size(), 0xEE)) << "nothing copied";
        EXPECT_EQ(installContext.errorCode, GANTRY_ERROR_DATA);
        EXPECT_EQ(installContext.abortRequested, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Flush, FlushBoundTest,
                         ::testing::Values(BoundCase{"exactFit", 32768, 32768, true, true},
                                           BoundCase{"roomToSpare", 100, 40000, true, true},
                                           BoundCase{"oneByteShort", 32768, 32767, true, false},
                                           BoundCase{"noRoomLeft", 1, 0, true, false},
                                           BoundCase{"targetPastLimit", 1, -1, true, false},
                                           BoundCase{"unlimited", 32768, 0, false, true}),
                         CaseName());

TEST_F(FlushTest, WriteHookIgnoresTheMemoryLimit) {
    uint8_t nowhere[1];
    decoderState.memoryLimit = nowhere; // only bounds a memory target
    Bytes bytes = FillWindow(500);
    FlushWindow();
    EXPECT_EQ(writeLog().data, bytes);
    EXPECT_EQ(installContext.errorCode, 0);
}

// ---- Missing window --------------------------------------------------------

TEST_F(FlushTest, MissingWindowFailsTheEntryWithoutTouchingTheSink) {
    FreeWorkBuffers();
    fake::script().globalFailAfter = 0; // the window's block
    AllocWorkBuffers();
    ASSERT_EQ(decoderState.window, nullptr);
    ASSERT_NE(decoderState.inputBuffer, nullptr);
    decoderState.windowPos = 10;
    FlushWindow();
    EXPECT_TRUE(writeLog().counts.empty());
    EXPECT_EQ(installContext.errorCode, GANTRY_ERROR_DATA);
    EXPECT_EQ(installContext.abortRequested, 1);
    EXPECT_EQ(decoderState.windowPos, 0u);
}

} // namespace
} // namespace enginetest
