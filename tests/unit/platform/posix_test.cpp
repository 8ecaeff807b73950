// Tests of the real POSIX platform the host tools ship on (posix.cpp): the
// handle-file conventions on real files, movable blocks as one allocation
// (handle apart from the data, the address mapped back, zero-filled only when
// asked, aligned as malloc aligns), bounded allocations, and the window,
// graphics and module calls failing without touching anything.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/constants.h"
#include "platform/platform.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/common/scratch_files.h"

namespace {

// Follows one file through its life, created under the backslash spelling and reopened under the
// other, which works only if both lead to the same file.
TEST(PosixFiles, RoundTripWithBackslashPathsAndHandleConventions) {
    testcommon::TempDir temp("gantry-posix");
    std::string path = temp.File("data.bin");
    std::string windowsPath = path;
    for (char &c : windowsPath)
        if (c == '/') c = '\\';

    int32_t file = PlatFileCreate(windowsPath.c_str(), 0);
    ASSERT_GE(file, 0);
    EXPECT_EQ(PlatFileWrite(file, "0123456789", 10), 10);
    // Four bytes back from the end of ten is offset 6, so the read below gets "6789".
    EXPECT_EQ(PlatFileSeek(file, -4, FILE_END), 6);
    char buffer[16] = {};
    EXPECT_EQ(PlatFileRead(file, buffer, sizeof buffer), 4);
    // The zeroed buffer supplies the terminator; the read itself stores just the four bytes.
    EXPECT_STREQ(buffer, "6789");
    EXPECT_EQ(PlatFileRead(file, buffer, sizeof buffer), 0) << "end of file reads 0, not -1";
    EXPECT_EQ(PlatFileSeek(file, -1, FILE_BEGIN), -1);
    EXPECT_EQ(PlatFileSeek(file, 0, 3), -1) << "an unknown origin";
    PlatFileClose(file);

    file = PlatFileOpen(path.c_str(), OF_READ);
    ASSERT_GE(file, 0);
    EXPECT_EQ(PlatFileWrite(file, "x", 1), -1) << "a read-only handle refuses writes";
    PlatFileClose(file);
    // The number is stale here, so no open may come between the close and this read. The failed
    // open with an unknown mode follows later for that reason.
    EXPECT_EQ(PlatFileRead(file, buffer, 1), -1) << "a closed handle";
    EXPECT_EQ(PlatFileRead(-1, buffer, 1), -1);
    // The Win32 access modes are 0, 1 and 2, so 3 is the first value outside them.
    EXPECT_EQ(PlatFileOpen(path.c_str(), 3), -1) << "an unknown access mode";

    EXPECT_EQ(PlatFileAccess(windowsPath.c_str(), 0), 0);
    EXPECT_EQ(PlatFileRemove(windowsPath.c_str()), 0);
    EXPECT_NE(PlatFileAccess(path.c_str(), 0), 0);
    EXPECT_EQ(PlatFileRemove(path.c_str()), -1) << "nothing left to remove";
    EXPECT_EQ(PlatFileOpen(nullptr, OF_READ), -1);
}

// A request and its size; the expected fill follows from the flags, so there is no field for it.
struct GlobalCase {
    const char *name;
    uint32_t flags;
    uint32_t size;
};

class PosixGlobalTest : public ::testing::TestWithParam<GlobalCase> {};

TEST_P(PosixGlobalTest, HandleAndAddressRoundTripAndZeroFillWhenAsked) {
    const GlobalCase &c = GetParam();
    PlatHandle block = PlatGlobalAlloc(c.flags, c.size);
    ASSERT_NE(block, nullptr);
    uint8_t *data = static_cast<uint8_t *>(PlatGlobalLock(block));
    ASSERT_NE(data, nullptr);
    EXPECT_NE(static_cast<void *>(data), block) << "the handle is not the data address";
    // The handle's bookkeeping and the data share one allocation, so the data offset must itself
    // keep the alignment that malloc promises.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(PlatGlobalHandle(data), block);
    EXPECT_EQ(PlatGlobalLock(block), data) << "a second lock gives the same address";
    // Without the flag the content is unspecified and nothing may be checked. This has to come
    // before the memset, which overwrites the block.
    if (c.flags & GMEM_ZEROINIT) {
        for (uint32_t i = 0; i < c.size; ++i) ASSERT_EQ(data[i], 0) << "byte " << i;
    }
    std::memset(data, 0xA5, c.size); // the whole size is usable (ASan checks the bound)
    // Two unlocks answer the two locks above, and the block is freed after both.
    PlatGlobalUnlock(block);
    PlatGlobalUnlock(block);
    PlatGlobalFree(block);
}

// The Empty case asks for 0 bytes and must still get a handle and a distinct, aligned address that
// maps back.
INSTANTIATE_TEST_SUITE_P(Blocks, PosixGlobalTest,
                         ::testing::Values(GlobalCase{"Zeroed", GMEM_MOVEABLE | GMEM_ZEROINIT, 4096},
                                           GlobalCase{"Plain", GMEM_MOVEABLE, 100},
                                           GlobalCase{"Empty", GMEM_MOVEABLE, 0}),
                         testcommon::CaseName());

// Null goes through lock, lookup and both frees without harm, while a size just below 4 GiB is
// refused by both allocators.
TEST(PosixMemory, NullAndImpossibleSizesFailInsteadOfExhaustingTheHost) {
    EXPECT_EQ(PlatGlobalLock(nullptr), nullptr);
    EXPECT_EQ(PlatGlobalHandle(nullptr), nullptr);
    PlatGlobalFree(nullptr);
    EXPECT_EQ(PlatGlobalAlloc(GMEM_MOVEABLE, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(PlatHeapAlloc(0xFFFFFFFFu), nullptr);
    void *empty = PlatHeapAlloc(0);
    void *other = PlatHeapAlloc(0);
    ASSERT_NE(empty, nullptr) << "a zero-size block is still a block";
    // Both blocks are alive at once, so their addresses must differ, and each needs its own free.
    EXPECT_NE(empty, other);
    PlatHeapFree(empty);
    PlatHeapFree(other);
    PlatHeapFree(nullptr);
}

TEST(PosixSystem, FormatsNumbersAndNamesTheRunningProgram) {
    char text[32];
    // Five digits and the six characters of " bytes" make 11, without the terminator.
    EXPECT_EQ(PlatFormatNumber(text, "%lu bytes", 12345), 11);
    EXPECT_STREQ(text, "12345 bytes");
    char name[4096];
    uint32_t length = PlatGetModuleFileName(PlatGetModuleHandle(), name, sizeof name);
    ASSERT_GT(length, 0u);
    // The result must be the length of the text without its terminator.
    EXPECT_EQ(std::strlen(name), length);
    char tiny[4];
    // A size of 4 leaves room for 3 characters and the terminator. This holds when the program's
    // path is longer than that.
    EXPECT_EQ(PlatGetModuleFileName(nullptr, tiny, sizeof tiny), 3u) << "cut to the buffer";
    EXPECT_EQ(tiny[3], '\0');
}

// Callers on this platform see the ordinary failure value of each call, null or 0, and must be
// ready for it.
TEST(PosixSystem, WindowsGraphicsAndModulesFailAndTouchNothing) {
    PlatWindowClass windowClass{};
    EXPECT_EQ(PlatRegisterClass(&windowClass), 0u);
    EXPECT_EQ(PlatCreateWindowEx(0, "c", "t", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(PlatGetDC(nullptr), nullptr);
    EXPECT_EQ(PlatCreateSolidBrush(0), nullptr);
    EXPECT_EQ(PlatCreatePalette("\x00\x03\x00\x00"), nullptr);
    EXPECT_EQ(PlatLoadLibrary("gantry.dll"), nullptr);
    EXPECT_EQ(PlatGetProcAddress(nullptr, "GantryInstall"), nullptr);
    // Known text in the buffer shows whether a failing call wrote to it; a result of 0 alone would
    // not tell.
    char buffer[8] = "keep";
    EXPECT_EQ(PlatGetWindowsDirectory(buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(PlatGetTempPath(buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "keep");
    PlatRect rect{1, 2, 3, 4};
    EXPECT_EQ(PlatGetClientRect(nullptr, &rect), 0);
    // The failing call may not clear the rectangle either, so a caller that ignores the result
    // goes on with its old values.
    EXPECT_EQ(rect.right, 3) << "the rectangle is left as it was";
    EXPECT_EQ(PlatWinExec("cmd", SW_SHOW), 0u);
    EXPECT_EQ(PlatExitWindowsEx(EWX_LOGOFF, 0), 0);
}

} // namespace
