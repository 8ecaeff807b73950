// format_test.cpp: the byte formats gantry-pack writes: Deflate data and the
// two entry layouts, the payload header, the stub check, the manifest, and
// where volume boundaries fall.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstring>

#include "pack/build/entry_writer.h"
#include "pack/build/volume_splitter.h"
#include "pack/common/payload_format.h"
#include "tests/unit/pack/pack_fixture.h"

namespace packtest {
namespace {

using pack::Layout;

// ---- Deflate data and entries ------------------------------------------------

std::vector<uint8_t> Inflate(const std::vector<uint8_t> &deflated, size_t size) {
    // One spare byte lets output that is too long by a byte show up as a wrong size, and keeps the
    // buffer non-empty when size is 0.
    std::vector<uint8_t> out(size + 1);
    size_t produced = 0;
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    // Because `produced` is passed, libdeflate accepts output shorter than the buffer as success
    // and reports its length there.
    libdeflate_result r =
        libdeflate_deflate_decompress(d, deflated.data(), deflated.size(), out.data(), out.size(), &produced);
    libdeflate_free_decompressor(d);
    EXPECT_EQ(r, LIBDEFLATE_SUCCESS);
    out.resize(produced);
    return out;
}

// An input size and the number of stored blocks it must take, at most 65535 bytes to a block.
struct StoredCase {
    size_t size;
    size_t blocks;
};

class StoredBlocksTest : public ::testing::TestWithParam<StoredCase> {};

// Block count at the 65535-byte limit, the empty stream, and that zlib's
// peer decodes what is written.
TEST_P(StoredBlocksTest, BlocksAtTheLengthLimitDecode) {
    std::vector<uint8_t> data = NoiseBytes(GetParam().size, 3);
    std::vector<uint8_t> stored;
    pack::AppendStoredDeflate(data.data(), data.size(), &stored);
    // Each stored block costs five bytes: one for the block header bits and padding, two for the
    // length, two for its complement. 65536 bytes need two blocks, 65535 + 1, so the result is
    // 65546 bytes.
    EXPECT_EQ(stored.size(), data.size() + 5 * GetParam().blocks);
    EXPECT_EQ(stored.size(), pack::StoredDeflateSize(data.size()));
    EXPECT_EQ(Inflate(stored, data.size()), data);
    // The last block, and only it, has BFINAL.
    size_t at = 0;
    // Walks the blocks by their own length fields, so a wrong length makes a later check miss its
    // header. An empty input still has one block, five bytes long with length 0.
    for (size_t block = 0; block < GetParam().blocks; ++block) {
        uint16_t length = static_cast<uint16_t>(stored[at + 1] | stored[at + 2] << 8);
        uint16_t complement = static_cast<uint16_t>(stored[at + 3] | stored[at + 4] << 8);
        // The whole first byte is compared: 1 is BFINAL with block type 0 (stored), 0 is the same
        // type with more blocks to follow.
        EXPECT_EQ(stored[at], block + 1 == GetParam().blocks ? 1 : 0);
        EXPECT_EQ(static_cast<uint16_t>(~length), complement);
        at += 5 + length;
    }
    // The walk must end exactly at the last byte, with nothing trailing.
    EXPECT_EQ(at, stored.size());
}

// The sizes sit on both sides of each limit: 131070 is 2 * 65535 and fills two blocks, and one
// byte more opens a third.
INSTANTIATE_TEST_SUITE_P(Sizes, StoredBlocksTest,
                         ::testing::Values(StoredCase{0, 1}, StoredCase{1, 1}, StoredCase{65535, 1},
                                           StoredCase{65536, 2}, StoredCase{131070, 2},
                                           StoredCase{131071, 3}));

// `out` is reused for all three calls and must be replaced each time: the noise leaves 100010
// bytes in it (two stored blocks), while the text result must be under 25000.
TEST(CompressDeflateTest, IncompressibleInputIsStoredAndTextIsCompressed) {
    std::vector<uint8_t> noise = NoiseBytes(100000, 4), text = TextBytes(100000, 4), out;
    bool stored = false;
    pack::CompressDeflate(noise.data(), noise.size(), 12, &out, &stored);
    EXPECT_TRUE(stored);
    EXPECT_EQ(out.size(), pack::StoredDeflateSize(noise.size()));
    pack::CompressDeflate(text.data(), text.size(), 12, &out, &stored);
    EXPECT_FALSE(stored);
    EXPECT_LT(out.size(), text.size() / 4);
    EXPECT_EQ(Inflate(out, text.size()), text);
    // A null pointer is allowed with size 0, and the result still has to be a complete Deflate
    // stream that decodes to nothing.
    pack::CompressDeflate(nullptr, 0, 12, &out, &stored);
    EXPECT_EQ(Inflate(out, 0).size(), 0u);
}

TEST(EncodeEntryTest, RawEntryIsDataThenCrc) {
    std::vector<uint8_t> data = TextBytes(5000, 5);
    pack::EncodedEntry entry;
    ASSERT_TRUE(pack::EncodeEntry(Layout::kRaw, "x", data.data(), data.size(), 9, "x", &entry).ok());
    // The CRC covers the uncompressed input, not the Deflate data in front of it.
    uint32_t crc = static_cast<uint32_t>(libdeflate_crc32(0, data.data(), data.size()));
    EXPECT_EQ(entry.crc, crc);
    EXPECT_EQ(entry.dataOffset, 0u);
    // Fatal on a mismatch, because the next line reads four bytes at dataSize.
    ASSERT_EQ(entry.bytes.size(), entry.dataSize + 4u);
    EXPECT_EQ(pack::Get32(&entry.bytes[entry.dataSize]), crc);
}

// The fixed part of a local header is 30 bytes and the name follows it, so with the 10 characters
// of readme.txt the data starts at 40. With no data descriptor, the CRC and both sizes have to be
// right in the header itself.
TEST(EncodeEntryTest, ZipEntryHasARealLocalHeader) {
    std::vector<uint8_t> data = TextBytes(5000, 6);
    pack::EncodedEntry entry;
    ASSERT_TRUE(pack::EncodeEntry(Layout::kZip, "readme.txt", data.data(), data.size(), 9, "x", &entry).ok());
    const uint8_t *h = entry.bytes.data();
    EXPECT_EQ(pack::Get32(h + 0), 0x04034B50u); // signature
    EXPECT_EQ(pack::Get16(h + 4), 20u);         // version needed
    EXPECT_EQ(pack::Get16(h + 6), 0u);          // flags: no data descriptor
    EXPECT_EQ(pack::Get16(h + 8), 8u);          // method: Deflate
    EXPECT_EQ(pack::Get16(h + 10), 0u);         // time 00:00:00
    // DOS dates pack years since 1980 from bit 9, the month from bit 5 and the day below: 0 + (1
    // << 5) + 1 = 0x21.
    EXPECT_EQ(pack::Get16(h + 12), 0x21u);      // date 1980-01-01
    EXPECT_EQ(pack::Get32(h + 14), entry.crc);
    EXPECT_EQ(pack::Get32(h + 18), entry.dataSize); // compressed size
    EXPECT_EQ(pack::Get32(h + 22), 5000u);          // uncompressed size
    EXPECT_EQ(pack::Get16(h + 26), 10u);            // name length
    EXPECT_EQ(pack::Get16(h + 28), 0u);             // extra length
    EXPECT_EQ(std::string(h + 30, h + 40), "readme.txt");
    EXPECT_EQ(entry.dataOffset, 40u);
    // Unlike the raw layout, nothing follows the data.
    EXPECT_EQ(entry.bytes.size(), 40u + entry.dataSize);
}

// ---- The payload header ---------------------------------------------------------

TEST(HeaderTest, FieldsLandAtTheirOffsetsWithAndWithoutALibraryName) {
    // The values below differ from field to field and byte to byte, so a swapped field or a wrong
    // byte order changes some checked value.
    for (const std::string &name : {std::string(), std::string("C:\\lib\\x.dll")}) {
        pack::HeaderFields header;
        header.namesLibrary = !name.empty();
        header.libraryName = name;
        header.librarySize = 0x11223344;
        header.headerFlags = 0xA0B0C0D0;
        for (int i = 0; i < 6; ++i) header.colourRamp[i] = static_cast<int16_t>(-100 * i - 1);
        for (int i = 0; i < 8; ++i) header.headerExtra[i] = static_cast<uint8_t>(0xE0 + i);
        for (int i = 0; i < 14; ++i) header.sizeTable[i] = 0x01000000u * static_cast<uint32_t>(i) + 7;
        std::vector<uint8_t> bytes = pack::SerializeHeader(header);
        // b is where the fields common to both forms begin. Without a name only a zero length byte
        // precedes them; with one come the length byte, the name, its NUL and the 4-byte library
        // size. The 12-character name here gives b = 5 + 12 + 1 = 18.
        size_t b = name.empty() ? 1 : 5 + name.size() + 1;
        // The common part is 80 bytes: 4 of flags, 12 of ramp, 8 extra and 56 of size table. That
        // makes 80 + 1 = 81 without a name and 80 + 18 = 98 with this one. A mismatch is fatal
        // because the checks below index into the bytes.
        ASSERT_EQ(bytes.size(), name.empty() ? 81u : 85u + name.size() + 1);
        EXPECT_EQ(bytes.size(), pack::HeaderLength(header));
        // The length byte counts the terminating NUL, so a 12-character name is stored as 13.
        EXPECT_EQ(bytes[0], name.empty() ? 0 : name.size() + 1);
        if (!name.empty()) {
            EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 1 + static_cast<long>(name.size())),
                      name);
            EXPECT_EQ(bytes[1 + name.size()], 0);
            EXPECT_EQ(pack::Get32(&bytes[2 + name.size()]), 0x11223344u);
        }
        EXPECT_EQ(pack::Get32(&bytes[b]), 0xA0B0C0D0u);
        // The last ramp element, index 5, is 10 bytes into the ramp and was set to -100 * 5 - 1 =
        // -501; the cast restores the sign.
        EXPECT_EQ(static_cast<int16_t>(pack::Get16(&bytes[b + 4 + 10])), -501);
        EXPECT_EQ(bytes[b + 16], 0xE0);
        EXPECT_EQ(bytes[b + 23], 0xE7);
        EXPECT_EQ(pack::Get32(&bytes[b + 24]), 7u);
        // The last of the 14 sizes, index 13, which was set to 13 * 0x01000000 + 7.
        EXPECT_EQ(pack::Get32(&bytes[b + 24 + 13 * 4]), 0x0D000007u);

        pack::HeaderFields back;
        uint32_t length = 0;
        ASSERT_TRUE(pack::ParseHeader(bytes.data(), bytes.size(), &back, &length));
        EXPECT_EQ(length, bytes.size());
        // Serializing the parsed header again compares all written fields at once.
        EXPECT_EQ(pack::SerializeHeader(back), bytes);
        // One byte short must be refused, not parsed with a partial size table.
        EXPECT_FALSE(pack::ParseHeader(bytes.data(), bytes.size() - 1, &back, &length));
    }
}

TEST(HeaderTest, TwelveCharacterNameMakesA98ByteHeader) {
    pack::HeaderFields header;
    header.namesLibrary = true;
    header.libraryName = "C:\\a\\lib.dll";
    ASSERT_EQ(header.libraryName.size(), 12u);
    // 1 length byte + 12 + 1 NUL + 4 for the library size + 80 common bytes = 98.
    EXPECT_EQ(pack::HeaderLength(header), 98u);
}

// ---- The stub -------------------------------------------------------------------

struct StubCase {
    const char *description;
    // Changes one thing in an otherwise valid stub, or is null to leave it intact. A plain
    // function pointer is enough because the lambdas capture nothing.
    void (*damage)(std::vector<uint8_t> *stub);
    pack::StubKind kind;
};

class StubKindTest : public ::testing::TestWithParam<StubCase> {};

TEST_P(StubKindTest, Classifies) {
    std::vector<uint8_t> stub = FakeStub(600);
    if (GetParam().damage) GetParam().damage(&stub);
    uint32_t value = 0;
    EXPECT_EQ(pack::ClassifyStub(stub, &value), GetParam().kind) << GetParam().description;
}

// The offsets follow FakeStub's layout. Setting 0x3D to 0x7F turns the PE offset 0x0080 into
// 0x7F80, far past the 600 bytes. The last case appends one byte, so the file is 601 long while
// its record still says 600.
INSTANTIATE_TEST_SUITE_P(
    Cases, StubKindTest,
    ::testing::Values(
        StubCase{"the fake launcher", nullptr, pack::StubKind::kLauncher},
        StubCase{"no MZ", [](std::vector<uint8_t> *s) { (*s)[0] = 'X'; }, pack::StubKind::kNotPe},
        StubCase{"PE offset beyond the file", [](std::vector<uint8_t> *s) { (*s)[0x3D] = 0x7F; },
                 pack::StubKind::kNotPe},
        StubCase{"no PE signature", [](std::vector<uint8_t> *s) { (*s)[0x81] = 'X'; },
                 pack::StubKind::kNotPe},
        StubCase{"x86-64 machine",
                 [](std::vector<uint8_t> *s) {
                     (*s)[0x84] = 0x64;
                     (*s)[0x85] = 0x86;
                 },
                 pack::StubKind::kNotI386},
        StubCase{"no marker", [](std::vector<uint8_t> *s) { (*s)[0x100] = 'g'; }, pack::StubKind::kNoRecord},
        StubCase{"placeholder value",
                 [](std::vector<uint8_t> *s) { std::memset(s->data() + 0x10C, 0xFF, 4); },
                 pack::StubKind::kPlaceholder},
        StubCase{"already carries a payload", [](std::vector<uint8_t> *s) { s->push_back(0); },
                 pack::StubKind::kWrongValue}));

// The second launcher's marker lies at 512 + 0x100 = 768 and its record says 300. The search must
// return the first record's 512.
TEST(PayloadRecordTest, TheStubsRecordWinsOverAMarkerInThePayload) {
    std::vector<uint8_t> file = FakeStub(512);
    std::vector<uint8_t> packedStub = FakeStub(300); // a launcher carried as an entry
    file.insert(file.end(), packedStub.begin(), packedStub.end());
    uint32_t value = 0;
    ASSERT_TRUE(pack::FindPayloadRecord(file.data(), file.size(), 0, file.size(), &value));
    EXPECT_EQ(value, 512u);
    // A record whose value points before its own end is not the stub's.
    std::vector<uint8_t> odd = FakeStub(512);
    // Changes the value from 512 (0x0200) to 0x0010 = 16, while the record itself ends at 0x110 =
    // 272.
    odd[0x10C] = 0x10;
    odd[0x10D] = 0;
    EXPECT_FALSE(pack::FindPayloadRecord(odd.data(), odd.size(), 0, odd.size(), &value));
}

// ---- Volume boundaries --------------------------------------------------------------

struct SplitCase {
    const char *description;
    uint64_t total;
    uint64_t volumeSize;
    // Half-open byte ranges of entry data. A cut must fall strictly inside one, so {100, 900}
    // allows 101 to 899.
    std::vector<pack::SplitRange> ranges;
    std::vector<uint64_t> starts;
    // Numbers, from 1, of the volumes that come out larger than volumeSize because no allowed cut
    // was near enough.
    std::vector<int> oversized;
};

class PlanVolumesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PlanVolumesTest, CutsOnlyStrictlyInsideData) {
    const SplitCase &c = GetParam();
    pack::VolumePlan plan = pack::PlanVolumes(c.total, c.volumeSize, c.ranges);
    EXPECT_EQ(plan.starts, c.starts) << c.description;
    EXPECT_EQ(plan.oversized, c.oversized) << c.description;
}

// With size 101, the cut after 808 would be 909, outside the data, so it moves back to 899 and the
// last volume is exactly 101 bytes. With size 50, the first cut cannot come before 101, and the
// last volume runs from 899 to 1000; both hold 101 bytes, hence oversized 1 and 18.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanVolumesTest,
    ::testing::Values(
        SplitCase{"fits in one", 1000, 1000, {{100, 900}}, {0}, {}},
        SplitCase{"cut at the requested size", 1000, 400, {{100, 900}}, {0, 400, 800}, {}},
        SplitCase{"the first cut after one data byte",
                  1000,
                  101,
                  {{100, 900}},
                  {0, 101, 202, 303, 404, 505, 606, 707, 808, 899},
                  {}},
        SplitCase{"no cut before the data's second byte: volume 1 grows",
                  1000,
                  50,
                  {{100, 900}},
                  {0, 101, 151, 201, 251, 301, 351, 401, 451, 501, 551, 601, 651, 701, 751, 801, 851, 899},
                  {1, 18}},
        SplitCase{"a cut in a trailer moves back into the data",
                  1000,
                  502,
                  {{100, 500}, {504, 1000}},
                  {0, 499},
                  {}},
        SplitCase{"last byte of a range", 1000, 499, {{100, 500}, {520, 1000}}, {0, 499, 998}, {}},
        SplitCase{"one-byte ranges are never cut", 100, 10, {{20, 21}, {40, 41}}, {0}, {1}},
        SplitCase{"two-byte range: only its middle", 100, 10, {{20, 22}}, {0, 21}, {1, 2}}));

// Only the last extension of the file name is replaced. A dot in a folder name, as in a.b/setup,
// is no extension, and the volume number is padded to two digits.
TEST(VolumePathTest, ReplacesTheExtensionOfTheLastComponent) {
    EXPECT_EQ(pack::VolumePath("out/setup.exe", 2), "out/setup.w02");
    EXPECT_EQ(pack::VolumePath("setup", 12), "setup.w12");
    EXPECT_EQ(pack::VolumePath("a.b/setup", 3), "a.b/setup.w03");
    EXPECT_EQ(pack::VolumePath("my.setup.exe", 99), "my.setup.w99");
}

} // namespace
} // namespace packtest
