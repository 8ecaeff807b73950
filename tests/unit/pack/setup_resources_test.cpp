// setup_resources_test.cpp: the resources gantry-pack writes into a setup
// (pack/setup_resources.h), read back with its own reader: the execution
// level of each scope and of the override, each version field, an icon of
// several sizes and the .ico files refused, a long and a non-ASCII title;
// then the uninstaller's rewrite of the description and checksum
// (installer/product/uninstaller_image.h) on what gantry-pack wrote, and a build
// through the command line with a stub laid out as the launcher's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "installer/product/uninstaller_image.h"
#include "pack/build/stub_resources.h"
#include "pack/cli/build_options.h"
#include "pack/common/payload_format.h"
#include "pack/read/signature.h"
#include "pack/resources/setup_resources.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/pack/pack_fixture.h"
#include "tests/unit/pack/pe_image_fixture.h"

namespace {

using pack::Resource;
using packtest::MakeImage;
using packtest::PackTest;
using packtest::Read32;
using packtest::ReadBytes;
using packtest::WriteBytes;
using packtest::WriteText;
using testcommon::CaseName;

// A stub image holding `resources`, as the launcher's link lays it out.
std::vector<uint8_t> StubWith(const std::vector<Resource> &resources) {
    return MakeImage(pack::BuildResourceSection(resources, packtest::kImageResourcesRva));
}

pack::ResourceSummary Summary(const std::vector<uint8_t> &image) {
    std::vector<Resource> read;
    pack::Status status = pack::ReadResources(image, "setup", &read);
    EXPECT_TRUE(status.ok()) << status.message;
    return pack::SummariseResources(read);
}

std::string String(const pack::ResourceSummary &summary, const std::string &key) {
    for (const auto &s : summary.strings)
        if (s.first == key) return s.second;
    return "(none)";
}

// The stub's own resources: an icon group, and a resource of another type
// that a setup keeps.
std::vector<Resource> StubResources() {
    Resource icon, group, other;
    icon.type.id = pack::kResourceIcon;
    icon.name.id = 1;
    icon.data.assign(744, 0x11);
    group.type.id = pack::kResourceGroupIcon;
    group.name.id = pack::kIconGroupId;
    group.data = {0, 0, 1, 0, 1, 0, 32, 32, 16, 0, 1, 0, 4, 0, 0xE8, 2, 0, 0, 1, 0};
    other.type.id = 99;
    other.name.id = 7;
    other.data = {1, 2, 3};
    return {icon, group, other};
}

struct LevelCase {
    const char *name;
    bool install, perUser;
    const char *option; // --execution-level, or ""
    const char *level;
};

class ExecutionLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(ExecutionLevelTest, TheManifestRequestsWhatTheSetupNeeds) {
    const LevelCase &c = GetParam();
    pack::BuildOptions options;
    if (c.install) options.installs.push_back(pack::InstallRequest());
    options.perUser = c.perUser;
    options.executionLevel = c.option;
    EXPECT_EQ(pack::EffectiveExecutionLevel(options), c.level);

    pack::SetupIdentity identity;
    ASSERT_TRUE(pack::ParseExecutionLevel(pack::EffectiveExecutionLevel(options), &identity.level));
    identity.title = "T";
    std::vector<uint8_t> image = StubWith(StubResources());
    ASSERT_TRUE(pack::ReplaceResources(&image, "stub", pack::SetupResources(StubResources(), identity)).ok());
    const pack::ResourceSummary summary = Summary(image);
    EXPECT_TRUE(summary.hasManifest);
    EXPECT_EQ(summary.executionLevel, c.level);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExecutionLevelTest,
    ::testing::Values(LevelCase{"MachineScope", true, false, "", "requireAdministrator"},
                      LevelCase{"UserScope", true, true, "", "asInvoker"},
                      LevelCase{"NoInstallIsNoScope", false, false, "", "asInvoker"},
                      LevelCase{"UserScopeOverridden", true, true, "requireAdministrator",
                                "requireAdministrator"},
                      LevelCase{"MachineScopeOverridden", true, false, "asInvoker", "asInvoker"},
                      LevelCase{"NoScopeOverridden", false, false, "highestAvailable", "highestAvailable"}),
    CaseName());

TEST(ApplicationManifestTest, NamesEveryWindowsVersionDpiAwarenessAndTheCommonControls) {
    const std::string text = pack::ApplicationManifest(pack::ExecutionLevel::kAsInvoker);
    for (const char *part :
         {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
          "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
          "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", ">true</dpiAware>",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
          "publicKeyToken=\"6595b64144ccf1df\"", "level=\"asInvoker\" uiAccess=\"false\""})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

struct VersionCase {
    const char *name;
    pack::SetupIdentity identity;
    std::vector<std::pair<std::string, std::string>> strings; // in the table's order
    std::vector<uint16_t> fixed;
};

pack::SetupIdentity Identity(std::string title, std::string version, std::string publisher,
                             std::string copyright) {
    pack::SetupIdentity identity;
    identity.title = std::move(title);
    identity.version = std::move(version);
    identity.publisher = std::move(publisher);
    identity.copyright = std::move(copyright);
    return identity;
}

// 255 bytes of title, the most the manifest takes, of two- and three-byte
// characters; and one with a character outside the 16-bit plane.
const std::string kLongTitle = [] {
    std::string out;
    while (out.size() + 5 <= 255) out += "\xC3\xA9\xE5\x90\x8D"; // é名
    return out;
}();
const std::string kAstralTitle = "Clef \xF0\x9D\x84\x9E";

class VersionInformationTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionInformationTest, EachFieldReadsBack) {
    const VersionCase &c = GetParam();
    std::vector<uint8_t> image = StubWith(StubResources());
    ASSERT_TRUE(
        pack::ReplaceResources(&image, "stub", pack::SetupResources(StubResources(), c.identity)).ok());
    const pack::ResourceSummary summary = Summary(image);
    ASSERT_TRUE(summary.hasVersion);
    EXPECT_EQ(summary.strings, c.strings);
    EXPECT_EQ(std::vector<uint16_t>(summary.fileVersion, summary.fileVersion + 4), c.fixed);
    EXPECT_EQ(std::vector<uint16_t>(summary.productVersion, summary.productVersion + 4), c.fixed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionInformationTest,
    ::testing::Values(VersionCase{"EveryField",
                                  Identity("My Product", "2.5.7", "My Company", "(c) 2027 My Company"),
                                  {{"CompanyName", "My Company"},
                                   {"FileDescription", "My Product Setup"},
                                   {"FileVersion", "2.5.7"},
                                   {"LegalCopyright", "(c) 2027 My Company"},
                                   {"ProductName", "My Product"},
                                   {"ProductVersion", "2.5.7"}},
                                  {2, 5, 7, 0}},
                      VersionCase{"TitleAlone",
                                  Identity("Bare", "", "", ""),
                                  {{"FileDescription", "Bare Setup"}, {"ProductName", "Bare"}},
                                  {0, 0, 0, 0}},
                      VersionCase{"VersionWithWords",
                                  Identity("V", "10.0 beta 2", "", ""),
                                  {{"FileDescription", "V Setup"},
                                   {"FileVersion", "10.0 beta 2"},
                                   {"ProductName", "V"},
                                   {"ProductVersion", "10.0 beta 2"}},
                                  {10, 0, 0, 0}},
                      VersionCase{"LongNonAsciiTitle",
                                  Identity(kLongTitle, "1", "", ""),
                                  {{"FileDescription", kLongTitle + " Setup"},
                                   {"FileVersion", "1"},
                                   {"ProductName", kLongTitle},
                                   {"ProductVersion", "1"}},
                                  {1, 0, 0, 0}},
                      VersionCase{"CharacterOutsideTheBasicPlane",
                                  Identity(kAstralTitle, "",
                                           "\xC3\x9C"
                                           "ber",
                                           ""),
                                  {{"CompanyName", "\xC3\x9C"
                                                   "ber"},
                                   {"FileDescription", kAstralTitle + " Setup"},
                                   {"ProductName", kAstralTitle}},
                                  {0, 0, 0, 0}}),
    CaseName());

struct PartsCase {
    const char *name;
    const char *text;
    std::vector<uint16_t> parts;
};

class VersionPartsTest : public ::testing::TestWithParam<PartsCase> {};

TEST_P(VersionPartsTest, LeadingDottedNumbers) {
    uint16_t parts[4] = {9, 9, 9, 9};
    pack::VersionParts(GetParam().text, parts);
    EXPECT_EQ(std::vector<uint16_t>(parts, parts + 4), GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionPartsTest,
                         ::testing::Values(PartsCase{"One", "3", {3, 0, 0, 0}},
                                           PartsCase{"Four", "1.2.3.4", {1, 2, 3, 4}},
                                           PartsCase{"FiveTakesFour", "1.2.3.4.5", {1, 2, 3, 4}},
                                           PartsCase{"WordsAfter", "2.1 beta", {2, 1, 0, 0}},
                                           PartsCase{"LargestPart", "65535.65535", {65535, 65535, 0, 0}},
                                           PartsCase{"TooLargeEndsIt", "1.65536.3", {1, 0, 0, 0}},
                                           PartsCase{"NoNumber", "v1.2", {0, 0, 0, 0}},
                                           PartsCase{"Empty", "", {0, 0, 0, 0}}),
                         CaseName());

// .ico files: a header, 16-byte entries, then the images.
std::vector<uint8_t> Bitmap(uint8_t size, uint8_t fill) {
    std::vector<uint8_t> out(40 + size * size * 4 + size * 4, fill);
    std::memset(out.data(), 0, 40);
    out[0] = 40; // BITMAPINFOHEADER
    return out;
}
std::vector<uint8_t> Png(uint8_t fill) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.resize(64, fill);
    return out;
}
struct Image {
    uint32_t width;
    uint16_t bits;
    std::vector<uint8_t> data;
};
std::vector<uint8_t> IcoFile(const std::vector<Image> &images) {
    std::vector<uint8_t> out = {0, 0, 1, 0, static_cast<uint8_t>(images.size()), 0};
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (const Image &image : images) {
        const uint8_t w = static_cast<uint8_t>(image.width == 256 ? 0 : image.width);
        out.insert(out.end(), {w, w, 0, 0, 1, 0, static_cast<uint8_t>(image.bits), 0});
        pack::Put32(&out, static_cast<uint32_t>(image.data.size()));
        pack::Put32(&out, offset);
        offset += static_cast<uint32_t>(image.data.size());
    }
    for (const Image &image : images) out.insert(out.end(), image.data.begin(), image.data.end());
    return out;
}
const std::vector<Image> kImages = {
    {16, 32, Bitmap(16, 1)}, {32, 8, Bitmap(32, 2)}, {48, 32, Bitmap(48, 3)}, {256, 32, Png(4)}};

class IconTest : public PackTest {};

TEST_F(IconTest, EveryImageOfTheFileReplacesTheStubsIcon) {
    WriteBytes(Path("app.ico"), IcoFile(kImages));
    pack::SetupIdentity identity;
    identity.title = "T";
    ASSERT_TRUE(pack::ReadIconFile(Path("app.ico"), &identity.icon).ok());
    ASSERT_EQ(identity.icon.size(), kImages.size());
    std::vector<uint8_t> image = StubWith(StubResources());
    ASSERT_TRUE(pack::ReplaceResources(&image, "stub", pack::SetupResources(StubResources(), identity)).ok());

    std::vector<Resource> read;
    ASSERT_TRUE(pack::ReadResources(image, "setup", &read).ok());
    std::vector<std::vector<uint8_t>> icons;
    bool kept = false;
    for (const Resource &r : read) {
        if (r.type.id == pack::kResourceIcon) icons.push_back(r.data);
        kept = kept || (r.type.id == 99 && r.data == std::vector<uint8_t>{1, 2, 3});
    }
    EXPECT_TRUE(kept) << "a resource of another type is lost";
    ASSERT_EQ(icons.size(), kImages.size()); // the stub's own image is gone
    const pack::ResourceSummary summary = pack::SummariseResources(read);
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    for (size_t i = 0; i < kImages.size(); ++i) {
        EXPECT_EQ(icons[i], kImages[i].data) << i; // RT_ICON i + 1, as the group numbers it
        sizes.push_back({kImages[i].width, kImages[i].width});
        EXPECT_EQ(summary.iconBits[i], kImages[i].bits) << i;
    }
    EXPECT_EQ(summary.iconSizes, sizes);
}

struct BadIconCase {
    const char *name;
    std::vector<uint8_t> bytes;
    const char *reason;
};

class BadIconTest : public PackTest, public ::testing::WithParamInterface<BadIconCase> {};

TEST_P(BadIconTest, RefusedNamingTheFile) {
    const BadIconCase &c = GetParam();
    WriteBytes(Path("bad.ico"), c.bytes);
    std::vector<pack::IconImage> images(1);
    pack::Status status = pack::ReadIconFile(Path("bad.ico"), &images);
    EXPECT_EQ(status.code, pack::kExitIo);
    EXPECT_EQ(status.message.rfind(Path("bad.ico") + ": not a valid .ico file: ", 0), 0u) << status.message;
    EXPECT_NE(status.message.find(c.reason), std::string::npos) << status.message;
    EXPECT_TRUE(images.empty());
}

std::vector<uint8_t> Edited(std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> with) {
    std::copy(with.begin(), with.end(), bytes.begin() + at);
    return bytes;
}
const std::vector<uint8_t> kOne = IcoFile({{32, 32, Bitmap(32, 5)}});

INSTANTIATE_TEST_SUITE_P(
    Cases, BadIconTest,
    ::testing::Values(BadIconCase{"Empty", {}, "header"},
                      BadIconCase{"Text", {'h', 'e', 'l', 'l', 'o', '!', '\n'}, "header"},
                      BadIconCase{"ACursor", Edited(kOne, 2, {2}), "header"},
                      BadIconCase{"NoImage", {0, 0, 1, 0, 0, 0}, "no image"},
                      BadIconCase{"DirectoryPastTheEnd", Edited(kOne, 4, {0xFF, 0xFF}), "directory"},
                      BadIconCase{"ALaterImageBad", IcoFile({{16, 32, Bitmap(16, 1)}, {32, 32, {1, 2, 3}}}),
                                  "image 2 is neither"},
                      BadIconCase{"ImagePastTheEnd", std::vector<uint8_t>(kOne.begin(), kOne.end() - 1),
                                  "outside the file"},
                      BadIconCase{"EmptyImage", Edited(kOne, 14, {0, 0, 0, 0}), "outside the file"},
                      BadIconCase{"NeitherBitmapNorPng", Edited(kOne, 22, {39}),
                                  "neither a bitmap nor a PNG"}),
    CaseName());

TEST_F(IconTest, AMissingFileIsRefusedByName) {
    std::vector<pack::IconImage> images;
    pack::Status status = pack::ReadIconFile(Path("missing.ico"), &images);
    EXPECT_EQ(status.code, pack::kExitIo);
    EXPECT_EQ(status.message.rfind(Path("missing.ico"), 0), 0u) << status.message;
}

// The uninstaller's rewrite, on what gantry-pack wrote: titles of every
// length modulo 4 (the value's place follows the key's alignment, not the
// title's) and of non-ASCII characters.
class UninstallerDescriptionTest : public ::testing::TestWithParam<std::string> {};

TEST_P(UninstallerDescriptionTest, TheSetupsDescriptionBecomesTheUninstallers) {
    const std::string title = GetParam();
    pack::SetupIdentity identity = Identity(title, "4.3", "P", "C");
    std::vector<uint8_t> bytes = StubWith(StubResources());
    ASSERT_TRUE(pack::ReplaceResources(&bytes, "stub", pack::SetupResources(StubResources(), identity)).ok());
    const std::vector<uint8_t> setup = bytes;
    std::string image(bytes.begin(), bytes.end());
    image += "payload behind the launcher part, FileDescription";

    ASSERT_TRUE(MakeUninstallerDescription(&image, static_cast<uint32_t>(setup.size())));
    std::vector<uint8_t> changed(image.begin(), image.begin() + setup.size());
    const pack::ResourceSummary summary = Summary(changed);
    EXPECT_EQ(String(summary, "FileDescription"), title + " Uninstaller");
    EXPECT_EQ(String(summary, "ProductName"), title);
    EXPECT_EQ(String(summary, "FileVersion"), "4.3");
    EXPECT_EQ(changed.size(), setup.size());
    EXPECT_EQ(image.substr(setup.size()), "payload behind the launcher part, FileDescription");
    // Only the value's bytes changed.
    size_t differing = 0;
    for (size_t i = 0; i < setup.size(); ++i) differing += setup[i] != changed[i];
    EXPECT_LE(differing, 2 * std::strlen(" Uninstaller"));
    // Done once: the description no longer ends in " Setup".
    const std::string once = image;
    EXPECT_FALSE(MakeUninstallerDescription(&image, static_cast<uint32_t>(setup.size())));
    EXPECT_EQ(image, once);

    ASSERT_TRUE(UpdatePeChecksum(&image));
    const std::vector<uint8_t> whole(image.begin(), image.end());
    EXPECT_EQ(Read32(whole, packtest::kImageChecksumAt), pack::PeChecksum(whole, packtest::kImageChecksumAt));
}

INSTANTIATE_TEST_SUITE_P(Titles, UninstallerDescriptionTest,
                         ::testing::Values("A", "AB", "ABC", "ABCD", "Caf\xC3\xA9 \xE5\x90\x8D", kAstralTitle,
                                           kLongTitle),
                         [](const ::testing::TestParamInfo<std::string> &p) {
                             return "Title" + std::to_string(p.index);
                         });

// A description without the room, or that is not a setup's, stays.
TEST(UninstallerDescriptionRefusalTest, ADescriptionWithoutRoomStays) {
    // A String block at offset 0: header, key, value "X Setup" of exactly
    // its own length (8 units with the terminator).
    std::vector<uint8_t> block = {0, 0, 8, 0, 1, 0};
    for (char c : std::string("FileDescription")) block.insert(block.end(), {static_cast<uint8_t>(c), 0});
    block.insert(block.end(), {0, 0, 0, 0}); // terminator, then zeros to the 4-byte boundary
    const size_t value = block.size();
    for (char c : std::string("X Setup")) block.insert(block.end(), {static_cast<uint8_t>(c), 0});
    block.insert(block.end(), {0, 0});
    ASSERT_EQ(value % 4, 0u);
    std::string image(block.begin(), block.end());
    const std::string before = image;
    EXPECT_FALSE(MakeUninstallerDescription(&image, static_cast<uint32_t>(image.size())));
    EXPECT_EQ(image, before);
    // With room for " Uninstaller": the same block turns.
    std::vector<uint8_t> roomy = block;
    roomy[2] = 14;
    roomy.resize(value + 2 * 14, 0);
    image.assign(roomy.begin(), roomy.end());
    EXPECT_TRUE(MakeUninstallerDescription(&image, static_cast<uint32_t>(image.size())));
    // Beyond launcherEnd nothing is looked at.
    image.assign(roomy.begin(), roomy.end());
    EXPECT_FALSE(MakeUninstallerDescription(&image, static_cast<uint32_t>(value)));
}

struct CertificateCase {
    const char *name;
    uint32_t offset, size; // the security entry
    bool atImageEnd;       // offset is the image's length instead
    bool cleared;
};

class CertificateEntryTest : public ::testing::TestWithParam<CertificateCase> {};

TEST_P(CertificateEntryTest, OnlyATableBeyondTheImageIsDropped) {
    const CertificateCase &c = GetParam();
    std::vector<uint8_t> bytes = StubWith(StubResources());
    const size_t entry = packtest::kImagePe + 24 + 96 + 4 * 8;
    const uint32_t offset = c.atImageEnd ? static_cast<uint32_t>(bytes.size()) : c.offset;
    for (int i = 0; i < 4; ++i) {
        bytes[entry + i] = static_cast<uint8_t>(offset >> (8 * i));
        bytes[entry + 4 + i] = static_cast<uint8_t>(c.size >> (8 * i));
    }
    std::string image(bytes.begin(), bytes.end());
    EXPECT_EQ(DropCertificateEntry(&image), c.cleared);
    const std::vector<uint8_t> after(image.begin(), image.end());
    EXPECT_EQ(Read32(after, entry), c.cleared ? 0u : offset);
    EXPECT_EQ(Read32(after, entry + 4), c.cleared ? 0u : c.size);
}

INSTANTIATE_TEST_SUITE_P(Cases, CertificateEntryTest,
                         ::testing::Values(CertificateCase{"None", 0, 0, false, false},
                                           CertificateCase{"TheSignedSetupsTable", 1492304, 1512, false,
                                                           true},
                                           CertificateCase{"RightAtTheEnd", 0, 8, true, true},
                                           CertificateCase{"InsideTheImage", 0x300, 8, false, false}),
                         CaseName());

// Through the command line: a stub laid out as the launcher's gets the
// setup's resources, and inspect reads them back from the built file.
class BuildResourcesTest : public PackTest {};

TEST_F(BuildResourcesTest, TheBuiltSetupCarriesItsResourcesAndInspectShowsThem) {
    MakeInputs();
    WriteBytes(Path("launcher.exe"), StubWith(StubResources()));
    WriteBytes(Path("app.ico"), IcoFile(kImages));
    ASSERT_TRUE(Build({"-o",
                       Path("setup.exe"),
                       "--stub",
                       Path("launcher.exe"),
                       "--library",
                       Path("lib.dll"),
                       "--install",
                       Path("text.txt"),
                       "--title",
                       "Built",
                       "--id",
                       "Built",
                       "--version",
                       "7.1",
                       "--publisher",
                       "Pub",
                       "--copyright",
                       "Copy",
                       "--icon",
                       Path("app.ico"),
                       "--scope",
                       "user",
                       "--destination",
                       "$LOCALAPPDATA\\Built"})
                    .ok());
    const pack::PayloadView view = Walk(Path("setup.exe"));
    EXPECT_TRUE(pack::PayloadOk(view));
    ASSERT_TRUE(view.resourcesRead);
    EXPECT_EQ(view.resources.executionLevel, "asInvoker");
    EXPECT_EQ(String(view.resources, "FileDescription"), "Built Setup");
    EXPECT_EQ(String(view.resources, "CompanyName"), "Pub");
    EXPECT_EQ(String(view.resources, "LegalCopyright"), "Copy");
    EXPECT_EQ(view.resources.iconSizes.size(), kImages.size());
    const std::vector<uint8_t> setup = ReadBytes(Path("setup.exe"));
    EXPECT_EQ(view.payloadBase, Read32(setup, packtest::kImageRecordAt + 12));
    EXPECT_GT(view.payloadBase, ReadBytes(Path("launcher.exe")).size()); // the icon's images made it grow
}

TEST_F(BuildResourcesTest, ABadIconStopsTheBuildAndNothingIsWritten) {
    MakeInputs();
    WriteBytes(Path("launcher.exe"), StubWith(StubResources()));
    WriteText(Path("app.ico"), "not an icon");
    pack::Status status = Build({"-o", Path("setup.exe"), "--stub", Path("launcher.exe"), "--library",
                                 Path("lib.dll"), "--install", Path("text.txt"), "--icon", Path("app.ico")});
    EXPECT_EQ(status.code, pack::kExitIo);
    EXPECT_NE(status.message.find(Path("app.ico") + ": not a valid .ico file"), std::string::npos)
        << status.message;
    EXPECT_TRUE(ReadBytes(Path("setup.exe")).empty());
}

} // namespace
