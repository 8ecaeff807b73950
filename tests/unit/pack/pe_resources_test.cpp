// pe_resources_test.cpp: gantry-pack's resource tree reader and writer and
// the replacement of a stub's last section (pack/pe_resources.h): sets of
// resources written and read back in tree order, trees that point where
// they must not (each refusal naming the file), and a replaced section whose
// size, image size, record and checksum follow while nothing else of the
// image changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/read/signature.h"
#include "pack/resources/pe_resources.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/pack/pe_image_fixture.h"

namespace {

using pack::Resource;
using pack::ResourceKey;
using packtest::MakeImage;
using packtest::Read32;
using testcommon::CaseName;

ResourceKey Id(uint16_t id) {
    ResourceKey key;
    key.id = id;
    return key;
}
ResourceKey Named(const char16_t *name) {
    ResourceKey key;
    key.name = name;
    return key;
}
Resource Make(ResourceKey type, ResourceKey name, uint16_t language, size_t size, uint8_t fill = 0x5A) {
    Resource r;
    r.type = type;
    r.name = name;
    r.language = language;
    r.codePage = language == 0x0409 ? 0 : 1252;
    r.data.assign(size, fill);
    return r;
}

std::string Describe(const Resource &r) {
    auto key = [](const ResourceKey &k) {
        if (k.name.empty()) return std::to_string(k.id);
        std::string out = "\"";
        for (char16_t c : k.name) out += static_cast<char>(c);
        return out + "\"";
    };
    return key(r.type) + "/" + key(r.name) + "/" + std::to_string(r.language) + " cp" +
           std::to_string(r.codePage) + " " + std::to_string(r.data.size()) + "x" +
           (r.data.empty() ? "-" : std::to_string(r.data[0]));
}
std::vector<std::string> Describe(const std::vector<Resource> &list) {
    std::vector<std::string> out;
    for (const Resource &r : list) out.push_back(Describe(r));
    return out;
}

struct TreeCase {
    const char *name;
    std::vector<Resource> written;
    std::vector<std::string> read; // tree order
};

class ResourceTreeTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ResourceTreeTest, WrittenAndReadBackInTreeOrder) {
    const TreeCase &c = GetParam();
    const std::vector<uint8_t> section = pack::BuildResourceSection(c.written, packtest::kImageResourcesRva);
    const std::vector<uint8_t> image = MakeImage(section);
    std::vector<Resource> read;
    pack::Status status = pack::ReadResources(image, "stub.exe", &read);
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_EQ(Describe(read), c.read);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResourceTreeTest,
    ::testing::Values(
        TreeCase{"AnIconGroup",
                 {Make(Id(14), Id(108), 0x0409, 20, 1), Make(Id(3), Id(1), 0x0409, 744, 2)},
                 {"3/1/1033 cp0 744x2", "14/108/1033 cp0 20x1"}},
        // Names come before numbers in each directory, and are ordered with
        // case ignored; numbers ascend.
        TreeCase{"NamesBeforeNumbersCaseIgnored",
                 {Make(Id(10), Id(7), 0x0409, 3, 1), Make(Named(u"PNG"), Named(u"logo"), 0x0409, 5, 2),
                  Make(Named(u"PNG"), Named(u"Banner"), 0x0409, 1, 3),
                  Make(Id(10), Named(u"DATA"), 0x0409, 2, 4), Make(Named(u"apng"), Id(2), 0x0409, 7, 5)},
                 {"\"apng\"/2/1033 cp0 7x5", "\"PNG\"/\"Banner\"/1033 cp0 1x3",
                  "\"PNG\"/\"logo\"/1033 cp0 5x2", "10/\"DATA\"/1033 cp0 2x4", "10/7/1033 cp0 3x1"}},
        TreeCase{"LanguagesOfOneResource",
                 {Make(Id(6), Id(1), 0x0409, 9, 1), Make(Id(6), Id(1), 0x0407, 10, 2),
                  Make(Id(6), Id(1), 0x0000, 11, 3)},
                 {"6/1/0 cp1252 11x3", "6/1/1031 cp1252 10x2", "6/1/1033 cp0 9x1"}},
        TreeCase{"EmptyAndOddSizes",
                 {Make(Id(24), Id(1), 0x0409, 0), Make(Id(24), Id(2), 0x0409, 1, 7),
                  Make(Id(24), Id(3), 0x0409, 13, 8)},
                 {"24/1/1033 cp0 0x-", "24/2/1033 cp0 1x7", "24/3/1033 cp0 13x8"}},
        TreeCase{"None", {}, {}}),
    CaseName());

// The data entries of a written section: each resource's RVA on an 8-byte
// boundary and inside the section, as resource compilers place them.
TEST(ResourceLayoutTest, DataLiesInsideTheSectionOnEightByteBoundaries) {
    std::vector<Resource> list;
    for (uint16_t i = 1; i <= 9; ++i)
        list.push_back(Make(Id(3), Id(i), 0x0409, i * 3, static_cast<uint8_t>(i)));
    const uint32_t rva = packtest::kImageResourcesRva;
    const std::vector<uint8_t> section = pack::BuildResourceSection(list, rva);
    // The root (16 + 8), one type (16 + 9 * 8), nine languages (9 * (16 + 8)):
    // then the nine data entries.
    const size_t entries = 24 + 88 + 9 * 24;
    for (size_t i = 0; i < list.size(); ++i) {
        const uint32_t at = Read32(section, entries + 16 * i), size = Read32(section, entries + 16 * i + 4);
        EXPECT_EQ(at % 8, 0u) << i;
        EXPECT_EQ(size, list[i].data.size()) << i;
        ASSERT_LE(at - rva + size, section.size()) << i;
        EXPECT_EQ(section[at - rva], list[i].data[0]) << i;
    }
}

// A hand-laid section: words at byte offsets (the image pads it with zeros
// to its 512-byte block).
std::vector<uint8_t> Section(std::initializer_list<std::pair<size_t, uint32_t>> words, size_t size) {
    std::vector<uint8_t> out(size, 0);
    for (const auto &w : words)
        for (int i = 0; i < 4; ++i) out[w.first + i] = static_cast<uint8_t>(w.second >> (8 * i));
    return out;
}
constexpr uint32_t kSub = 0x80000000u; // an entry's subdirectory bit
constexpr uint32_t kRva = packtest::kImageResourcesRva;
// Directory headers: the numbered entries' count is the high half of word 12.
constexpr uint32_t kOneId = 1u << 16, kOneName = 1u;

struct FaultCase {
    const char *name;
    std::vector<uint8_t> section;
    const char *reason;
};

class ResourceFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ResourceFaultTest, RefusedNamingTheFile) {
    const FaultCase &c = GetParam();
    std::vector<Resource> read;
    pack::Status status = pack::ReadResources(MakeImage(c.section), "dir/stub.exe", &read);
    EXPECT_EQ(status.code, pack::kExitIo);
    EXPECT_EQ(status.message.rfind("dir/stub.exe: its resource tree ", 0), 0u) << status.message;
    EXPECT_NE(status.message.find(c.reason), std::string::npos) << status.message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResourceFaultTest,
    ::testing::Values(
        FaultCase{"EntriesPastTheEnd", Section({{12, 100u << 16}}, 64), "entries past its end"},
        FaultCase{"ALoopBackToTheRoot", Section({{12, kOneId}, {16, 3}, {20, kSub | 0}}, 64), "loops back"},
        // type -> name -> language -> a fourth directory
        FaultCase{"FourLevels",
                  Section({{12, kOneId},
                           {16, 3},
                           {20, kSub | 24},
                           {36, kOneId},
                           {40, 1},
                           {44, kSub | 48},
                           {60, kOneId},
                           {64, 9},
                           {68, kSub | 72},
                           {84, kOneId},
                           {88, 1},
                           {92, 100}},
                          128),
                  "deeper than type, name and language"},
        FaultCase{"DataAtTheTypeLevel",
                  Section({{12, kOneId}, {16, 3}, {20, 24}, {24, kRva + 40}, {28, 4}}, 64),
                  "data above the language level"},
        FaultCase{"DataOutsideTheSection",
                  Section({{12, kOneId},
                           {16, 3},
                           {20, kSub | 24},
                           {36, kOneId},
                           {40, 1},
                           {44, kSub | 48},
                           {60, kOneId},
                           {64, 9},
                           {68, 72},
                           {72, kRva + 0x10000},
                           {76, 4}},
                          128),
                  "data outside its section"},
        FaultCase{"DataThatRunsPastTheSection",
                  Section({{12, kOneId},
                           {16, 3},
                           {20, kSub | 24},
                           {36, kOneId},
                           {40, 1},
                           {44, kSub | 48},
                           {60, kOneId},
                           {64, 9},
                           {68, 72},
                           {72, kRva + 96},
                           {76, 0x1000}},
                          128),
                  "data outside its section"},
        FaultCase{"ANamePastTheEnd", Section({{12, kOneName}, {16, kSub | 0x7000}, {20, kSub | 24}}, 64),
                  "name past its end"}),
    CaseName());

struct ReplaceCase {
    const char *name;
    size_t oldSize, newSize; // of the one resource's data, before and after
};

class ReplaceResourcesTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceResourcesTest, OnlyTheFieldsThatFollowFromTheSizeChange) {
    const ReplaceCase &c = GetParam();
    const std::vector<Resource> before = {Make(Id(3), Id(1), 0x0409, c.oldSize, 1)};
    const std::vector<Resource> after = {Make(Id(24), Id(1), 0x0409, c.newSize, 2),
                                         Make(Id(16), Id(1), 0x0409, 9, 3)};
    const std::vector<uint8_t> stub =
        MakeImage(pack::BuildResourceSection(before, packtest::kImageResourcesRva));
    std::vector<uint8_t> image = stub;
    pack::Status status = pack::ReplaceResources(&image, "stub.exe", after);
    ASSERT_TRUE(status.ok()) << status.message;

    const std::vector<uint8_t> section = pack::BuildResourceSection(after, packtest::kImageResourcesRva);
    const uint32_t raw = (static_cast<uint32_t>(section.size()) + 511) / 512 * 512;
    ASSERT_EQ(image.size(), packtest::kImageResourcesAt + raw);
    const size_t header = packtest::kImageSections + 40; // the second section's
    EXPECT_EQ(Read32(image, header + 8), section.size());
    EXPECT_EQ(Read32(image, header + 16), raw);
    EXPECT_EQ(Read32(image, packtest::kImageResourceEntryAt), packtest::kImageResourcesRva);
    EXPECT_EQ(Read32(image, packtest::kImageResourceEntryAt + 4), section.size());
    EXPECT_EQ(Read32(image, packtest::kImageSizeAt),
              packtest::kImageResourcesRva + (section.size() + 0xFFF) / 0x1000 * 0x1000);
    EXPECT_EQ(Read32(image, packtest::kImageInitialisedAt), raw);
    EXPECT_EQ(Read32(image, packtest::kImageRecordAt + 12), image.size()); // the payload begins behind it
    EXPECT_EQ(Read32(image, packtest::kImageChecksumAt), pack::PeChecksum(image, packtest::kImageChecksumAt));

    // Nothing else before the section changed.
    std::vector<uint8_t> a(stub.begin(), stub.begin() + packtest::kImageResourcesAt),
        b(image.begin(), image.begin() + packtest::kImageResourcesAt);
    for (size_t field : {header + 8, header + 16, size_t{packtest::kImageResourceEntryAt + 4},
                         size_t{packtest::kImageSizeAt}, size_t{packtest::kImageInitialisedAt},
                         size_t{packtest::kImageRecordAt + 12}, size_t{packtest::kImageChecksumAt}})
        for (size_t i = 0; i < 4; ++i) a[field + i] = b[field + i] = 0;
    EXPECT_EQ(a, b);

    std::vector<Resource> read;
    ASSERT_TRUE(pack::ReadResources(image, "setup", &read).ok());
    EXPECT_EQ(
        Describe(read),
        std::vector<std::string>({"16/1/1033 cp0 9x3", "24/1/1033 cp0 " + std::to_string(c.newSize) + "x2"}));
    // Replaced again: the same bytes (the build is repeatable).
    std::vector<uint8_t> again = image;
    ASSERT_TRUE(pack::ReplaceResources(&again, "setup", after).ok());
    EXPECT_EQ(again, image);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceResourcesTest,
                         ::testing::Values(ReplaceCase{"Smaller", 3000, 40},
                                           ReplaceCase{"WithinItsBlock", 40, 200},
                                           ReplaceCase{"SeveralBlocksLarger", 40, 5000},
                                           ReplaceCase{"PastAMemoryPage", 40, 9000}),
                         CaseName());

TEST(ReplaceResourcesRefusalTest, AStubWhoseResourcesAreNotLastIsRefusedByName) {
    const std::vector<Resource> list = {Make(Id(3), Id(1), 0x0409, 30)};
    std::vector<uint8_t> image =
        MakeImage(pack::BuildResourceSection(list, packtest::kImageResourcesRva), false);
    const std::vector<uint8_t> before = image;
    pack::ResourceSection section;
    ASSERT_TRUE(pack::FindResourceSection(image, "old/stub.exe", &section).ok());
    EXPECT_TRUE(section.present);
    EXPECT_FALSE(section.last);
    pack::Status status = pack::ReplaceResources(&image, "old/stub.exe", list);
    EXPECT_EQ(status.code, pack::kExitIo);
    EXPECT_EQ(status.message.rfind("old/stub.exe: ", 0), 0u) << status.message;
    EXPECT_NE(status.message.find("not its last section"), std::string::npos) << status.message;
    EXPECT_EQ(image, before);
}

TEST(ReplaceResourcesRefusalTest, AFileThatIsNoImageIsRefusedByName) {
    std::vector<uint8_t> bytes(300, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    pack::ResourceSection section;
    pack::Status status = pack::FindResourceSection(bytes, "odd.exe", &section);
    EXPECT_EQ(status.code, pack::kExitIo);
    EXPECT_EQ(status.message, "odd.exe: no PE header, not a 32-bit Windows program");
}

} // namespace
