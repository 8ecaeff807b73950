// entries_test.cpp: the SDK's helpers that tell a library where its own
// entries begin: the payload header's length and the first byte after the
// launcher's entries, in C++ and in C (header_c.c).
#include <gtest/gtest.h>

#include <cstdint>

#include "sdk/gantry.h"

extern "C" uint32_t HeaderSizeInC(uint8_t nameLength);
extern "C" int64_t EntriesEndInC(const InstallContext *context, uint8_t nameLength);

namespace {

struct EntriesCase {
    const char *name;
    uint8_t nameLength;
    int32_t payloadBase;
    uint32_t firstStored;
    uint32_t libraryStored;
    uint32_t headerSize;
    int64_t entriesEnd;
};

const EntriesCase kEntriesCases[] = {
    // The library travels as the entry after the first one.
    {"carriedLibrary", 0, 17408, 120, 9000, 81, 17408 + 81 + 120 + 9000},
    // An installed library: no entry of it, whatever slot 2 holds.
    {"installedLibrary", 12, 17408, 120, 9000, 97, 17408 + 97 + 120},
    {"longestName", 255, 0, 10, 0, 340, 350},
    {"payloadAtZero", 0, 0, 0, 0, 81, 81},
    // Sizes from a damaged header do not wrap into a small offset.
    {"hugeSizes", 0, INT32_MAX, UINT32_MAX, UINT32_MAX, 81,
     int64_t{INT32_MAX} + 81 + 2 * int64_t{UINT32_MAX}},
};

class EntriesTest : public ::testing::TestWithParam<EntriesCase> {};

TEST_P(EntriesTest, HeaderSizeAndEntriesEnd) {
    const EntriesCase &c = GetParam();
    InstallContext context = {};
    context.payloadBase = c.payloadBase;
    context.sizeTable[GANTRY_SIZE_FIRST_STORED] = c.firstStored;
    context.sizeTable[GANTRY_SIZE_LIBRARY_STORED] = c.libraryStored;
    EXPECT_EQ(GantryPayloadHeaderSize(c.nameLength), c.headerSize);
    EXPECT_EQ(HeaderSizeInC(c.nameLength), c.headerSize);
    EXPECT_EQ(GantryLauncherEntriesEnd(&context, c.nameLength), c.entriesEnd);
    EXPECT_EQ(EntriesEndInC(&context, c.nameLength), c.entriesEnd);
}

INSTANTIATE_TEST_SUITE_P(Sdk, EntriesTest, ::testing::ValuesIn(kEntriesCases),
                         [](const ::testing::TestParamInfo<EntriesCase> &p) {
                             return std::string(p.param.name);
                         });

} // namespace
