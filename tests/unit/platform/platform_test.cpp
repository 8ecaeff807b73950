// Tests of the logging host platform's real parts, the ones every other
// unit test stands on: POSIX files with the handle-file conventions (0 at end
// of file, -1 for a bad handle, short reads through the read override, '\'
// paths), movable blocks (handle and address round trip, zero-filled or not),
// the allocation fault injection, the bounded string answers, the per-DC
// brush and palette selection, and the quiet mode that keeps no log.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/constants.h"
#include "platform/host_fake.h"
#include "platform/platform.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/common/scratch_files.h"

namespace {

// ---- Files -------------------------------------------------------------------

const char kContent[] = "0123456789abcdefghij"; // 20 bytes
// The array's size counts the closing NUL, so one is taken off: 21 - 1 = 20 characters, at offsets
// 0 to 19.
constexpr uint32_t kContentSize = sizeof kContent - 1;

// Each test starts from its own 20-byte file. The file is made with PlatFileCreate, not
// PlatFileOpen: the backslash test counts exactly one FileOpen entry, which an open during set-up
// would make two.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        dir_ = temp_.path();
        path_ = temp_.File("data.bin");
        int32_t file = PlatFileCreate(path_.c_str(), 0);
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a file
        // that was not made. TearDown still runs.
        ASSERT_GE(file, 0);
        ASSERT_EQ(PlatFileWrite(file, kContent, kContentSize), static_cast<int32_t>(kContentSize));
        PlatFileClose(file);
    }
    // The read override set by one test holds a reference to that test's local vector, so the
    // script must be cleared before a later test reads a file.
    void TearDown() override { fake::Reset(); }
    testcommon::TempDir temp_{"gantry-platform"};
    std::string dir_, path_;
};

TEST_F(FileTest, ReadsToEndThenZeroAndBadHandlesFail) {
    int32_t file = PlatFileOpen(path_.c_str(), OF_READ);
    ASSERT_GE(file, 0);
    char buffer[64] = {};
    // The buffer is larger than the file, so a read that runs into the end returns the 20 bytes
    // there were. Only the next read, which starts at the end, returns 0.
    EXPECT_EQ(PlatFileRead(file, buffer, sizeof buffer), static_cast<int32_t>(kContentSize));
    EXPECT_EQ(std::memcmp(buffer, kContent, kContentSize), 0);
    EXPECT_EQ(PlatFileRead(file, buffer, sizeof buffer), 0) << "end of file reads 0, not -1";
    // A read-only handle refuses writes.
    EXPECT_EQ(PlatFileWrite(file, "x", 1), -1);
    PlatFileClose(file);

    EXPECT_EQ(PlatFileRead(-1, buffer, 1), -1);
    // `file` still holds the old number. No file may be opened between the close and this read, as
    // a new one might be given the same number and the read would then succeed.
    EXPECT_EQ(PlatFileRead(file, buffer, 1), -1) << "a closed handle";
    EXPECT_EQ(PlatFileWrite(-1, buffer, 1), -1);
    EXPECT_EQ(PlatFileSeek(-1, 0, FILE_BEGIN), -1);
    EXPECT_EQ(PlatFileOpen((dir_ + "/missing").c_str(), OF_READ), -1);
}

TEST_F(FileTest, BackslashPathsNameTheSameFile) {
    // To a POSIX host a backslash is an ordinary character in a file name. Without translation
    // these calls would look for one oddly named file in the current folder and miss the one SetUp
    // made.
    std::string windowsPath = path_;
    for (char &c : windowsPath)
        if (c == '/') c = '\\';
    EXPECT_EQ(PlatFileAccess(windowsPath.c_str(), 0), 0);
    int32_t file = PlatFileOpen(windowsPath.c_str(), OF_READWRITE);
    ASSERT_GE(file, 0);
    // A seek to the end returns the length, 20, so the two bytes written next are appended and
    // none of the old ones is replaced.
    EXPECT_EQ(PlatFileSeek(file, 0, FILE_END), static_cast<int32_t>(kContentSize));
    EXPECT_EQ(PlatFileWrite(file, "XY", 2), 2);
    PlatFileClose(file);
    // The log keeps the path as the caller wrote it.
    std::vector<fake::Call> opens = fake::callsNamed({"FileOpen"});
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].text, windowsPath);
    EXPECT_EQ(opens[0].result, file);

    // The file is removed under its backslash name and then looked for under the slash name, which
    // shows that both spellings reach the same file.
    EXPECT_EQ(PlatFileRemove(windowsPath.c_str()), 0);
    EXPECT_EQ(PlatFileAccess(path_.c_str(), 0), -1);
    EXPECT_EQ(PlatFileRemove(path_.c_str()), -1) << "nothing left to remove";
}

TEST_F(FileTest, CreateEmptiesAnExistingFileAndReturnsAReadWriteHandle) {
    int32_t file = PlatFileCreate(path_.c_str(), 0);
    ASSERT_GE(file, 0);
    // The end lies at 0, so the 20 bytes from SetUp are gone. The write and the read that follow
    // go through this one handle, which shows that it allows both.
    EXPECT_EQ(PlatFileSeek(file, 0, FILE_END), 0);
    EXPECT_EQ(PlatFileWrite(file, "abc", 3), 3);
    EXPECT_EQ(PlatFileSeek(file, 0, FILE_BEGIN), 0);
    // The buffer starts zeroed and is longer than the three bytes read, so what was read is closed
    // by a NUL and can be compared as a string.
    char buffer[8] = {};
    EXPECT_EQ(PlatFileRead(file, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "abc");
    PlatFileClose(file);
}

// One seek and the read that follows it. A refused seek has position -1, and its byteThere then
// tells where the file position was left.
struct SeekCase {
    const char *name;
    int32_t first; // a seek from the start made before, to test FILE_CURRENT
    int32_t offset;
    uint32_t origin;
    int32_t position; // expected result
    // Zero can stand for "none" because the test file holds no NUL byte.
    char byteThere;   // the byte read afterwards, 0 for none
};

class SeekTest : public FileTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(SeekTest, ReturnsTheNewPositionOrMinusOne) {
    const SeekCase &c = GetParam();
    int32_t file = PlatFileOpen(path_.c_str(), OF_READ);
    ASSERT_GE(file, 0);
    // This sets the starting point. CurrentBack goes to 8 first, then moves by -3 to 5 and reads
    // '5'. UnknownOriginFails goes to 3, has its seek refused, and must still read '3': a failed
    // seek does not move the position.
    ASSERT_EQ(PlatFileSeek(file, c.first, FILE_BEGIN), c.first);
    EXPECT_EQ(PlatFileSeek(file, c.offset, c.origin), c.position);
    char byte = 0;
    int32_t got = PlatFileRead(file, &byte, 1);
    if (c.byteThere) {
        EXPECT_EQ(got, 1);
        EXPECT_EQ(byte, c.byteThere);
    } else {
        // Offset 100 in a 20-byte file is a valid seek that returns 100, but there is nothing to
        // read there. Either 0 or -1 is accepted for that read.
        EXPECT_LE(got, 0);
    }
    PlatFileClose(file);
}

// End with offset -1 gives 20 - 1 = 19, the last byte, 'j'. Current gives 4 + 6 = 10, which is
// 'a'. Origin 3 is the first value past FILE_END, which is 2.
INSTANTIATE_TEST_SUITE_P(Origins, SeekTest,
                         ::testing::Values(SeekCase{"Begin", 0, 5, FILE_BEGIN, 5, '5'},
                                           SeekCase{"Current", 4, 6, FILE_CURRENT, 10, 'a'},
                                           SeekCase{"CurrentBack", 8, -3, FILE_CURRENT, 5, '5'},
                                           SeekCase{"End", 0, -1, FILE_END, 19, 'j'},
                                           SeekCase{"PastEndReadsNothing", 0, 100, FILE_BEGIN, 100, 0},
                                           SeekCase{"BeforeStartFails", 0, -1, FILE_BEGIN, -1, '0'},
                                           SeekCase{"UnknownOriginFails", 3, 0, 3, -1, '3'}),
                         testcommon::CaseName());

TEST_F(FileTest, ReadOverrideMakesShortReadsAndRealStaysInsideTheBuffer) {
    // Each read yields at most 3 bytes; the override asks `real` for more than
    // the caller's count, which must still stop at the count.
    std::vector<uint32_t> counts;
    fake::script().readOverride = [&](int32_t, void *, uint32_t count,
                                      const std::function<int32_t(uint32_t)> &real) {
        counts.push_back(count);
        // For a caller's count of 5 this asks for 105 bytes. The buffer was sized for the caller's
        // count, so the platform has to hold `real` to 5, or the read would run past the caller's
        // 8 bytes.
        int32_t got = real(count + 100);
        // Only results above 3 are lowered. End of file (0) and failure (-1) pass through as they
        // are.
        return got > 3 ? 3 : got;
    };
    int32_t file = PlatFileOpen(path_.c_str(), OF_READ);
    ASSERT_GE(file, 0);
    char buffer[8];
    // The filler shows how far the read wrote: five bytes of the file, then three '#' left alone.
    std::memset(buffer, '#', sizeof buffer);
    // The caller is told 3 although five bytes were copied and the file position moved to 5. The
    // override changes the answer, not what `real` has already done.
    EXPECT_EQ(PlatFileRead(file, buffer, 5), 3);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("01234###"))
        << "real() read the 5 bytes asked for and no more";
    // The file position is where the real read left it.
    EXPECT_EQ(PlatFileSeek(file, 0, FILE_CURRENT), 5);
    PlatFileClose(file);
    // The braces make a list of one element, 5, not five zeros. The override ran once and was
    // given the caller's own count.
    EXPECT_EQ(counts, std::vector<uint32_t>{5});
    std::vector<fake::Call> reads = fake::callsNamed({"FileRead"});
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].result, 3) << "the log holds what the caller got";
}

TEST_F(FileTest, WriteOverrideReplacesTheWrite) {
    // Unlike the read override, this one is handed no `real`, so it cannot pass the data on. It
    // answers as a short write does: 2 of 4 bytes.
    fake::script().writeOverride = [](int32_t, const void *, uint32_t count) {
        return static_cast<int32_t>(count / 2);
    };
    int32_t file = PlatFileOpen(path_.c_str(), OF_READWRITE);
    ASSERT_GE(file, 0);
    EXPECT_EQ(PlatFileWrite(file, "ZZZZ", 4), 2);
    PlatFileClose(file);
    fake::script().writeOverride = nullptr;
    // A new handle starts at offset 0, so the four bytes compared are those the write would have
    // replaced had it reached the file.
    file = PlatFileOpen(path_.c_str(), OF_READ);
    char buffer[4] = {};
    EXPECT_EQ(PlatFileRead(file, buffer, 4), 4);
    EXPECT_EQ(std::memcmp(buffer, kContent, 4), 0) << "nothing reached the file";
    PlatFileClose(file);
}

// ---- Movable blocks and the heap -----------------------------------------------

class MemoryTest : public ::testing::Test {
protected:
    // The counts are taken as a baseline, not assumed to be zero, so blocks that were already live
    // do not fail a test. Each test must bring both counts back to where they started.
    void SetUp() override {
        fake::Reset();
        heap_ = fake::liveHeapBlocks();
        global_ = fake::liveGlobalBlocks();
    }
    // The counts are compared before the reset, so they show what the test itself left behind.
    void TearDown() override {
        EXPECT_EQ(fake::liveHeapBlocks(), heap_) << "a heap block leaked";
        EXPECT_EQ(fake::liveGlobalBlocks(), global_) << "a movable block leaked";
        fake::Reset();
    }
    int32_t heap_ = 0, global_ = 0;
};

TEST_F(MemoryTest, GlobalBlockHandleAndAddressRoundTrip) {
    PlatHandle block = PlatGlobalAlloc(GMEM_MOVEABLE, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(fake::liveGlobalBlocks(), global_ + 1);
    uint8_t *data = static_cast<uint8_t *>(PlatGlobalLock(block));
    ASSERT_NE(data, nullptr);
    EXPECT_NE(static_cast<void *>(data), block) << "the handle is not the address";
    EXPECT_EQ(PlatGlobalHandle(data), block);
    EXPECT_EQ(PlatGlobalHandle(data + 1), nullptr) << "only the block's own address maps back";
    EXPECT_EQ(PlatGlobalLock(block), data) << "a second lock gives the same address";
    EXPECT_EQ(fake::globalLockCount(block), 2);
    // Three unlocks answer two locks. The count goes 2, 1, 0 and stays at 0, so one unlock too
    // many cannot make it negative, where -1 means a freed block.
    PlatGlobalUnlock(block);
    PlatGlobalUnlock(block);
    PlatGlobalUnlock(block);
    EXPECT_EQ(fake::globalLockCount(block), 0) << "unlock stops at zero";
    // Byte 99 is the last of the 100. The lock count is already 0 here, and the address must still
    // be good until the block is freed.
    data[99] = 1; // the whole block is usable (the sanitizer checks the bounds)
    PlatGlobalFree(block);
    EXPECT_EQ(fake::globalLockCount(block), -1);
    // `data` now dangles. It is passed only as a value to look up and must not be read through.
    EXPECT_EQ(PlatGlobalHandle(data), nullptr) << "a freed block is forgotten";
    EXPECT_EQ(PlatGlobalLock(block), nullptr);
}

struct FillCase {
    const char *name;
    uint32_t flags;
    uint8_t fill;
};

class GlobalFillTest : public MemoryTest, public ::testing::WithParamInterface<FillCase> {};

// Blocks made without GMEM_ZEROINIT are filled with 0xCD, so code that wrongly counts on zeroed
// memory shows up in tests instead of passing by luck.
TEST_P(GlobalFillTest, ZeroFilledOnlyWhenAsked) {
    constexpr uint32_t kSize = 4096;
    PlatHandle block = PlatGlobalAlloc(GetParam().flags, kSize);
    ASSERT_NE(block, nullptr);
    const uint8_t *data = static_cast<const uint8_t *>(PlatGlobalLock(block));
    ASSERT_NE(data, nullptr);
    // The assertion stops at the first wrong byte rather than reporting up to 4096 of them. It
    // also leaves the test before the block is freed, so a leak reported by TearDown is then a
    // consequence, not a second fault.
    for (uint32_t i = 0; i < kSize; ++i) ASSERT_EQ(data[i], GetParam().fill) << "byte " << i;
    PlatGlobalUnlock(block);
    PlatGlobalFree(block);
}

INSTANTIATE_TEST_SUITE_P(Flags, GlobalFillTest,
                         ::testing::Values(FillCase{"ZeroInit", GMEM_MOVEABLE | GMEM_ZEROINIT, 0},
                                           FillCase{"Moveable", GMEM_MOVEABLE, 0xCD}),
                         testcommon::CaseName());

TEST_F(MemoryTest, HeapBlocksAreTrackedAndNotZeroed) {
    uint8_t *memory = static_cast<uint8_t *>(PlatHeapAlloc(16));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(fake::liveHeapBlocks(), heap_ + 1);
    EXPECT_EQ(memory[0], 0xCD);
    EXPECT_EQ(memory[15], 0xCD);
    PlatHeapFree(memory);
    // Freeing null must do nothing. If it lowered the live count, TearDown would find one block
    // fewer than the baseline.
    PlatHeapFree(nullptr);
}

// The size is one byte short of 4 GiB, which a 64-bit host might well grant, so the refusal has to
// come from the platform itself. TearDown also checks that the failed calls were not counted as
// live blocks.
TEST_F(MemoryTest, ImpossibleSizesFailInsteadOfExhaustingTheHost) {
    EXPECT_EQ(PlatHeapAlloc(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(PlatGlobalAlloc(GMEM_MOVEABLE, 0xFFFFFFFFu), nullptr);
}

struct FailCase {
    const char *name;
    bool global; // movable blocks, else the heap
    // The number of allocations that succeed before the one that fails; 0 fails the very next one.
    int32_t failAfter;
};

class FailAfterTest : public MemoryTest, public ::testing::WithParamInterface<FailCase> {
protected:
    void *Allocate() { return GetParam().global ? PlatGlobalAlloc(GMEM_MOVEABLE, 8) : PlatHeapAlloc(8); }
    // A block must go back to the allocator it came from, so this makes the same choice as
    // Allocate.
    void Release(void *p) {
        if (GetParam().global)
            PlatGlobalFree(p);
        else
            PlatHeapFree(p);
    }
};

// With failAfter 3, allocations 0, 1 and 2 succeed, the fourth returns null and the countdown then
// rests at -1, which is off. Code under test can thus meet a single failure and go on to allocate
// while it cleans up.
TEST_P(FailAfterTest, TheNextAllocationAfterNFailsOnce) {
    const FailCase &c = GetParam();
    (c.global ? fake::script().globalFailAfter : fake::script().heapFailAfter) = c.failAfter;
    // The other kind of allocation is not affected.
    void *other = c.global ? PlatHeapAlloc(8) : PlatGlobalAlloc(GMEM_MOVEABLE, 8);
    // This allocation comes after the countdown is set. If both kinds shared one countdown, a case
    // with failAfter 0 would fail here.
    EXPECT_NE(other, nullptr);

    std::vector<void *> made;
    for (int32_t i = 0; i < c.failAfter; ++i) {
        made.push_back(Allocate());
        EXPECT_NE(made.back(), nullptr) << "allocation " << i << " succeeds";
    }
    EXPECT_EQ(Allocate(), nullptr) << "allocation " << c.failAfter << " fails";
    EXPECT_EQ(c.global ? fake::script().globalFailAfter : fake::script().heapFailAfter, -1);
    // Three more allocations show that the failure happens once and does not come back. They are
    // kept in `made` so that they are released too.
    for (int i = 0; i < 3; ++i) {
        made.push_back(Allocate());
        EXPECT_NE(made.back(), nullptr) << "later allocations succeed again";
    }
    for (void *p : made) Release(p);
    // `other` came from the opposite allocator, so the choice here is the reverse of the one in
    // Release.
    if (c.global)
        PlatHeapFree(other);
    else
        PlatGlobalFree(other);
}

INSTANTIATE_TEST_SUITE_P(Countdowns, FailAfterTest,
                         ::testing::Values(FailCase{"HeapFirst", false, 0}, FailCase{"HeapThird", false, 2},
                                           FailCase{"GlobalFirst", true, 0},
                                           FailCase{"GlobalFourth", true, 3}),
                         testcommon::CaseName());

// ---- Bounded string answers ------------------------------------------------------

enum class Query { kModuleFileName, kWindowsDirectory, kTempPath };

// `size` is the room the call is told it has, which may be less than the real 16-byte buffer but
// must not exceed it.
struct CopyCase {
    const char *name;
    Query query;
    const char *text;
    uint32_t size;
    // The length without the NUL when the text fits. For the Windows directory and the temp path
    // it is the room needed, NUL included, when it does not.
    uint32_t result;
    const char *written; // the buffer afterwards
};

class BoundedCopyTest : public ::testing::TestWithParam<CopyCase> {
protected:
    void SetUp() override { fake::Reset(); }
    void TearDown() override { fake::Reset(); }
};

TEST_P(BoundedCopyTest, StaysInsideTheBufferAsWin32Does) {
    const CopyCase &c = GetParam();
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // The NUL in the last byte lets an untouched buffer be compared as a string: it reads as 15
    // '#'.
    buffer[sizeof buffer - 1] = '\0';
    uint32_t result;
    if (c.query == Query::kWindowsDirectory) {
        fake::script().windowsDirectory = c.text;
        result = PlatGetWindowsDirectory(buffer, c.size);
    } else if (c.query == Query::kTempPath) {
        fake::script().tempPath = c.text;
        result = PlatGetTempPath(buffer, c.size);
    } else {
        fake::script().moduleFileName = c.text;
        result = PlatGetModuleFileName(nullptr, buffer, c.size);
    }
    // The queries differ when room is short. A module name is cut: with size 6, "C:\\long.exe"
    // leaves five characters and a NUL and returns 5. A directory is not written at all: "/tmp"
    // with size 4 returns 5, the room it needs, and keeps the filler. With size 5 it fits and
    // returns 4, so a result not below the size means failure.
    EXPECT_EQ(result, c.result);
    EXPECT_STREQ(buffer, c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BoundedCopyTest,
    ::testing::Values(
        CopyCase{"ModuleFits", Query::kModuleFileName, "C:\\a.exe", 16, 8, "C:\\a.exe"},
        CopyCase{"ModuleCut", Query::kModuleFileName, "C:\\long.exe", 6, 5, "C:\\lo"},
        CopyCase{"ModuleExactlyOneShort", Query::kModuleFileName, "abcdef", 6, 5, "abcde"},
        CopyCase{"ModuleNoRoom", Query::kModuleFileName, "abc", 0, 0, "###############"},
        CopyCase{"DirectoryFits", Query::kWindowsDirectory, "/tmp", 5, 4, "/tmp"},
        CopyCase{"DirectoryNeedsMoreRoom", Query::kWindowsDirectory, "/tmp", 4, 5, "###############"},
        CopyCase{"TempPathFits", Query::kTempPath, "C:\\TEMP\\", 9, 8, "C:\\TEMP\\"},
        CopyCase{"TempPathNeedsMoreRoom", Query::kTempPath, "C:\\TEMP\\", 8, 9, "###############"},
        CopyCase{"TempPathFailed", Query::kTempPath, "", 16, 0, "###############"}),
    testcommon::CaseName());

TEST(FormatNumber, TakesWsprintfPatternsAndNeverReadsMissingArguments) {
    fake::Reset();
    // PlatFormatNumber is given no buffer size, so the caller has to supply enough room. The Win32
    // wsprintf writes at most 1024 bytes.
    char buffer[1024];
    // The result counts characters without the NUL: 4 for "~GLC", 2 for "42" and 4 for ".tmp" make
    // 10.
    EXPECT_EQ(PlatFormatNumber(buffer, "~GLC%lu.tmp", 42u), 10);
    EXPECT_STREQ(buffer, "~GLC42.tmp");
    EXPECT_EQ(PlatFormatNumber(buffer, "%d", 0xFFFFFFFFu), 2);
    EXPECT_STREQ(buffer, "-1");
    // A string or a second conversion has no argument: printed as text.
    PlatFormatNumber(buffer, "%s %x %u", 255u);
    // The %s is passed over without using up the argument, so %x still gets 255 and prints ff. The
    // %u after it finds nothing left.
    EXPECT_STREQ(buffer, "%s ff %u");
    fake::Reset();
}

// ---- Per-DC selections -------------------------------------------------------------

TEST(DcSelection, EachDcTracksItsBrushAndPaletteUntilReset) {
    fake::Reset();
    PlatHandle dc = PlatGetDC(fake::windowHandle());
    EXPECT_EQ(dc, fake::windowDc());
    EXPECT_EQ(PlatGetDC(nullptr), fake::screenDc());
    PlatHandle brush1 = PlatCreateSolidBrush(0x0000FF);
    PlatHandle brush2 = PlatCreateSolidBrush(0x00FF00);
    PlatHandle palette = PlatCreatePalette("\x00\x03\x00\x00"); // version 0x300, no entries
    ASSERT_NE(brush1, nullptr);
    EXPECT_NE(brush1, brush2);
    EXPECT_NE(palette, brush2);

    // Selecting returns the object it replaces, which is how callers restore a DC. The brush chain
    // here is default, then brush1, then brush2.
    EXPECT_EQ(PlatSelectObject(dc, brush1), fake::defaultBrush());
    EXPECT_EQ(PlatSelectObject(dc, brush2), brush1);
    EXPECT_EQ(PlatSelectPalette(dc, palette, 0), fake::defaultPalette())
        << "the palette is tracked apart from the brush";
    EXPECT_EQ(PlatSelectObject(fake::screenDc(), brush1), fake::defaultBrush())
        << "another DC starts from the defaults";
    // Selecting brush1 into the screen DC just before has not disturbed this DC, which still holds
    // brush2.
    EXPECT_EQ(fake::selectedBrush(dc), brush2);
    EXPECT_EQ(fake::selectedPalette(dc), palette);
    EXPECT_EQ(PlatSelectPalette(dc, fake::defaultPalette(), 0), palette);

    PlatPaint paint;
    EXPECT_EQ(PlatBeginPaint(fake::windowHandle(), &paint), fake::paintDc());
    EXPECT_EQ(paint.dc, fake::paintDc());
    // The paint DC has had nothing selected into it, so it shows the default although both other
    // DCs have changed.
    EXPECT_EQ(fake::selectedBrush(paint.dc), fake::defaultBrush());

    fake::Reset();
    EXPECT_EQ(fake::selectedBrush(dc), fake::defaultBrush());
    // brush1 was the first object created after the first reset, and this brush is the first after
    // the second, so their handles are equal although the colours differ. A handle kept across a
    // reset may therefore name a new object.
    EXPECT_EQ(PlatCreateSolidBrush(0), brush1) << "handle numbering restarts";
    fake::Reset();
}

TEST(CreatePalette, CopiesTheWholeRecordIntoTheLog) {
    fake::Reset();
    // palVersion 0x300, palNumEntries 2, then two 4-byte entries.
    const uint8_t record[] = {0x00, 0x03, 0x02, 0x00, 1, 2, 3, 0, 4, 5, 6, 0};
    PlatHandle palette = PlatCreatePalette(record);
    ASSERT_NE(palette, nullptr);
    std::vector<fake::Call> calls = fake::callsNamed({"CreatePalette"});
    ASSERT_EQ(calls.size(), 1u);
    // The call gets only a pointer, so the length must come from the record's own entry count: 4
    // header bytes + 2 * 4 = 12.
    EXPECT_EQ(calls[0].bytes, std::vector<uint8_t>(record, record + sizeof record));
    EXPECT_EQ(calls[0].result, reinterpret_cast<intptr_t>(palette));
    // The same valid record is passed again, so the null can only come from the scripted failure.
    fake::script().createPaletteFails = true;
    EXPECT_EQ(PlatCreatePalette(record), nullptr);
    fake::Reset();
}

// ---- Quiet -------------------------------------------------------------------

// The calls that complete their log entry after making it (a copied record,
// a result known only after the real call). Quiet, they make no entry and
// must touch none, while answering as they do with the log on.
struct QuietCase {
    const char *name;
    const char *logged; // the log entry's name
    // A plain function pointer suffices because the lambdas capture nothing. The cases that need
    // no file ignore the handle.
    intptr_t (*call)(int32_t file);
};

const uint8_t kPaletteRecord[] = {0x00, 0x03, 0x01, 0x00, 7, 8, 9, 0}; // one entry

const QuietCase kQuietCases[] = {
    {"InvalidateRect", "InvalidateRect",
     [](int32_t) -> intptr_t {
         PlatRect rect{1, 2, 3, 4};
         return PlatInvalidateRect(fake::windowHandle(), &rect, 1);
     }},
    {"CreatePalette", "CreatePalette",
     [](int32_t) -> intptr_t { return PlatCreatePalette(kPaletteRecord) != nullptr; }},
    {"FileRead", "FileRead",
     [](int32_t file) -> intptr_t {
         char buffer[8];
         return PlatFileRead(file, buffer, sizeof buffer);
     }},
    {"FileWrite", "FileWrite", [](int32_t file) -> intptr_t { return PlatFileWrite(file, "ab", 2); }},
};

class QuietTest : public ::testing::TestWithParam<QuietCase> {
protected:
    void SetUp() override {
        fake::Reset();
        dir_ = temp_.path();
        path_ = temp_.File("data.bin");
    }
    void TearDown() override { fake::Reset(); }
    // The call on a fresh 20-byte file; its answer and the log's entries.
    intptr_t Run(size_t *entries) {
        // Creating the file anew empties it, so the second run starts from the same 20 bytes even
        // after the FileWrite case has overwritten the first two. The two answers could not be
        // compared otherwise.
        int32_t file = PlatFileCreate(path_.c_str(), 0);
        EXPECT_GE(file, 0);
        PlatFileWrite(file, kContent, kContentSize);
        // The write left the position at the end, where the FileRead case would get 0 instead of 8
        // bytes.
        PlatFileSeek(file, 0, FILE_BEGIN);
        // This drops the entries made while preparing the file, among them a FileWrite that would
        // make the count for that case 2.
        fake::ClearCalls();
        intptr_t result = GetParam().call(file);
        *entries = fake::callsNamed({GetParam().logged}).size();
        PlatFileClose(file);
        return result;
    }
    testcommon::TempDir temp_{"gantry-platform"};
    std::string dir_, path_;
};

TEST_P(QuietTest, MakesNoEntryAndAnswersAsWithTheLog) {
    size_t entries = 0;
    intptr_t logged = Run(&entries);
    EXPECT_EQ(entries, 1u);
    // Quiet is switched on between the two runs, so the same steps are made with the log on and
    // then off, and only the log should differ.
    fake::script().quiet = true;
    EXPECT_EQ(Run(&entries), logged);
    EXPECT_EQ(entries, 0u);
    // The whole log is checked, not just the entry named by the case, so the close at the end of
    // Run must have left nothing either.
    EXPECT_TRUE(fake::calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Calls, QuietTest, ::testing::ValuesIn(kQuietCases), testcommon::CaseName());

} // namespace
