// manifest_product_test.cpp: the manifest's product block (scope, id,
// version, publisher): each key read anywhere after the first line and at
// most once, its bounds and forms, and the writer's lines read back the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/manifest.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/format/manifest_fixture.h"

namespace {

using manifesttest::Parse;
using testcommon::CaseName;

const char kHead[] = "gantry-manifest 1\n"
                     "title T\n"
                     "destination $PROGRAMFILES\\T\n"
                     "header-length 81\n"
                     "layout raw\n";

// The expected line is checked for accepted texts too, where it must be 0. A refusal that can be
// told only once the whole text is read, such as a version with no id, has 0 as well, so the
// result tells the two apart.
struct ProductCase {
    const char *name;
    std::string text; // the manifest, kHead included where wanted
    ManifestResult result;
    uint32_t line; // the line at fault (0: none, or the text as a whole)
};

class ProductBlockTest : public ::testing::TestWithParam<ProductCase> {};

TEST_P(ProductBlockTest, ReadsOrRefuses) {
    Manifest m;
    // A value no row expects: it shows that the reader sets the line itself on success and for a
    // missing key, instead of leaving the caller's number in place.
    uint32_t line = 99;
    EXPECT_EQ(Parse(GetParam().text, &m, &line), GetParam().result);
    EXPECT_EQ(line, GetParam().line);
}

// One byte past the bound, against kLongestId exactly at it: together the two rows pin the limit
// to the byte. Both are built from the format's constant, so they follow when it changes.
const std::string kLongId(kProductIdMax + 1, 'a');
const std::string kLongestId(kProductIdMax, 'a');
const std::string kLongPublisher(kProductPublisherMax + 1, 'p');

INSTANTIATE_TEST_SUITE_P(
    Cases, ProductBlockTest,
    ::testing::Values(
        ProductCase{"AllFourLast", std::string(kHead) + "scope user\nid A.B\nversion 1.0\npublisher P Q\n",
                    kManifestOk, 0},
        // Outside the ranked keys' order: between them, and before the title.
        ProductCase{"FirstAfterSignature",
                    "gantry-manifest 1\nid A\ntitle T\ndestination C:\\T\n"
                    "header-length 81\nlayout raw\n",
                    kManifestOk, 0},
        ProductCase{"AnyOrderAmongThemselves", std::string(kHead) + "publisher P\nversion 2\nid A\n",
                    kManifestOk, 0},
        ProductCase{"GuidId", std::string(kHead) + "id {8B1C2A3D-0000-4000-8000-00AA00BB00CC}\n", kManifestOk,
                    0},
        ProductCase{"LongestId", std::string(kHead) + "id " + kLongestId + "\n", kManifestOk, 0},
        ProductCase{"ScopeRepeated", std::string(kHead) + "scope user\nscope user\n", kManifestBadOrder, 7},
        ProductCase{"IdRepeated", std::string(kHead) + "id A\nid A\n", kManifestBadOrder, 7},
        ProductCase{"ScopeOther", std::string(kHead) + "scope everyone\n", kManifestBadField, 6},
        ProductCase{"ScopeEmpty", std::string(kHead) + "scope \n", kManifestBadField, 6},
        ProductCase{"ScopeNoValue", std::string(kHead) + "scope\n", kManifestBadField, 6},
        ProductCase{"IdWithSpace", std::string(kHead) + "id A B\n", kManifestBadField, 6},
        ProductCase{"IdWithBackslash", std::string(kHead) + "id A\\..\\B\n", kManifestBadField, 6},
        ProductCase{"IdTooLong", std::string(kHead) + "id " + kLongId + "\n", kManifestTooLong, 6},
        ProductCase{"PublisherTooLong", std::string(kHead) + "id A\npublisher " + kLongPublisher + "\n",
                    kManifestTooLong, 7},
        // A version or publisher describes a registration: no id, none.
        ProductCase{"VersionWithoutId", std::string(kHead) + "version 1\n", kManifestMissingKey, 0},
        ProductCase{"PublisherWithoutId", std::string(kHead) + "publisher P\n", kManifestMissingKey, 0},
        // PATH entries (any number, each one folder) and allow-downgrade.
        ProductCase{"PathEntries", std::string(kHead) + "id A\npath-entry $DEST\\bin\npath-entry C:\\Tools\n",
                    kManifestOk, 0},
        ProductCase{"PathEntryOfTwo", std::string(kHead) + "id A\npath-entry C:\\A;C:\\B\n",
                    kManifestBadField, 7},
        ProductCase{"PathEntryWithoutId", std::string(kHead) + "path-entry C:\\A\n", kManifestMissingKey, 0},
        ProductCase{"AllowDowngrade", std::string(kHead) + "id A\nallow-downgrade 1\n", kManifestOk, 0},
        ProductCase{"AllowDowngradeOtherValue", std::string(kHead) + "allow-downgrade yes\n",
                    kManifestBadField, 6},
        ProductCase{"AllowDowngradeRepeated", std::string(kHead) + "allow-downgrade 1\nallow-downgrade 1\n",
                    kManifestBadOrder, 7}),
    CaseName());

// None of the product keys is required: a text without them is accepted, and a missing scope reads
// as perUser false.
TEST(ManifestProduct, AbsentKeysMeanAMachineInstallWithoutRegistration) {
    Manifest m;
    uint32_t line = 0;
    ASSERT_EQ(Parse(kHead, &m, &line), kManifestOk);
    EXPECT_FALSE(m.perUser);
    EXPECT_TRUE(m.id.empty());
    EXPECT_TRUE(m.version.empty());
    EXPECT_TRUE(m.publisher.empty());
}

TEST(ManifestProduct, WrittenLastAndReadBack) {
    Manifest m;
    m.title = "T";
    m.destination = "$LOCALAPPDATA\\Programs\\T";
    m.headerLength = 81;
    // The fourth number is written in hexadecimal without a prefix, so 0x12345678 appears as
    // 12345678 in the expected line.
    m.files.push_back(ManifestFile{0, 10, 3, 0x12345678u, "a.txt"});
    m.perUser = true;
    m.id = "Gantry.Demo";
    m.version = "1.2.3 beta";
    m.publisher = "Gantry Project";
    const std::string text = WriteManifest(m);
    const std::string tail = "file 0 10 3 12345678 a.txt\nscope user\nid Gantry.Demo\nversion 1.2.3 beta\n"
                             "publisher Gantry Project\n";
    // Must come before the substr: with a shorter text the unsigned subtraction would wrap round
    // and substr would throw instead of the test failing with a message.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    Manifest back;
    uint32_t line = 0;
    ASSERT_EQ(Parse(text, &back, &line), kManifestOk) << line;
    EXPECT_TRUE(back.perUser);
    EXPECT_EQ(back.id, m.id);
    EXPECT_EQ(back.version, m.version);
    EXPECT_EQ(back.publisher, m.publisher);
    // Writing the manifest again also covers what is not compared field by field above, such as
    // the title, the destination and the file entry.
    EXPECT_EQ(WriteManifest(back), text);
}

TEST(ManifestProduct, AMachineScopeWritesNoScopeLine) {
    Manifest m;
    m.title = "T";
    m.destination = "C:\\T";
    m.headerLength = 81;
    m.id = "A";
    const std::string text = WriteManifest(m);
    EXPECT_EQ(text.find("scope"), std::string::npos);
    // The line breaks on both sides make this match a whole line, not a piece of another key or
    // value.
    EXPECT_NE(text.find("\nid A\n"), std::string::npos);
}

TEST(ManifestProduct, PathEntriesAndAllowDowngradeReadBack) {
    Manifest m;
    m.title = "T";
    m.destination = "C:\\T";
    m.headerLength = 81;
    // Needed for the text to be read back: path entries without an id are refused with
    // kManifestMissingKey.
    m.id = "A";
    m.pathEntries = {"$DEST\\bin", "C:\\Tools"};
    m.allowDowngrade = true;
    Manifest back;
    uint32_t line = 0;
    ASSERT_EQ(Parse(WriteManifest(m), &back, &line), kManifestOk) << line;
    // Compares the vectors whole, so the order of the entries must survive as well as their text.
    EXPECT_EQ(back.pathEntries, m.pathEntries);
    EXPECT_TRUE(back.allowDowngrade);
}

// Versions compared part by part: numbers as numbers, text as text below
// any number, a missing part as 0.
struct VersionCase {
    const char *name;
    const char *a, *b;
    int sign; // of CompareVersions(a, b)
};

class VersionOrder : public ::testing::TestWithParam<VersionCase> {};

// Each pair is compared both ways, so swapping the arguments must flip the sign, and equal
// versions must give 0 in either direction. The results are reduced to -1, 0 or 1 first, because
// the size of a nonzero result is not part of what is tested.
TEST_P(VersionOrder, ComparesPartByPart) {
    const VersionCase &c = GetParam();
    const int forward = CompareVersions(c.a, c.b), backward = CompareVersions(c.b, c.a);
    EXPECT_EQ((forward > 0) - (forward < 0), c.sign);
    EXPECT_EQ((backward > 0) - (backward < 0), -c.sign);
}

// "1.0" against "1.0-beta" combines two rules: the missing third part counts as 0, and a number
// stands above text, so the release is higher. "1.0 Beta" equals "1.0-beta", so a space separates
// parts as a hyphen does. In "1.0rc2" the digits are a part of their own: 2 is below 10, though as
// plain text "rc2" would sort after "rc10". The huge number does not fit in 64 bits and must still
// compare as the greater.
INSTANTIATE_TEST_SUITE_P(Cases, VersionOrder,
                         ::testing::Values(VersionCase{"Equal", "1.2.3", "1.2.3", 0},
                                           VersionCase{"TenAboveNine", "1.10", "1.9", 1},
                                           VersionCase{"MissingPartIsZero", "2.0", "2.0.0", 0},
                                           VersionCase{"MissingPartBelowOne", "2.0", "2.0.1", -1},
                                           VersionCase{"LeadingZeros", "1.02", "1.2", 0},
                                           VersionCase{"ReleaseAbovePreRelease", "1.0", "1.0-beta", 1},
                                           VersionCase{"BetaAboveAlpha", "1.0-beta", "1.0-alpha", 1},
                                           VersionCase{"TextCaseFolded", "1.0 Beta", "1.0-beta", 0},
                                           VersionCase{"DigitsInsideText", "1.0rc2", "1.0rc10", -1},
                                           VersionCase{"MajorFirst", "2.0", "10.0", -1},
                                           VersionCase{"HugeNumber", "99999999999999999999999", "1", 1}),
                         CaseName());

// A Windows version is MAJOR.MINOR, each one or two digits, not 0.0.
struct WindowsVersionCase {
    const char *name;
    const char *text;
    // Major times 100 plus minor: "6.1" gives 601 and "10.0" gives 1000. With the minor at most
    // two digits, no two versions share a number. 0 is free to mark a refusal because "0.0" is
    // itself refused.
    uint32_t version; // 0: refused
};

class WindowsVersionForm : public ::testing::TestWithParam<WindowsVersionCase> {};

TEST_P(WindowsVersionForm, ReadsOrRefuses) {
    uint32_t version = 12345;
    EXPECT_EQ(ParseWindowsVersion(GetParam().text, &version), GetParam().version != 0);
    // For a refused text just the return value is checked; what the call leaves in version is not
    // tested.
    if (GetParam().version == 0) return;
    EXPECT_EQ(version, GetParam().version);
    // The number must turn back into the same text, so "10.0" keeps its zero minor.
    EXPECT_EQ(WindowsVersionText(version), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsVersionForm,
    ::testing::Values(WindowsVersionCase{"Seven", "6.1", 601}, WindowsVersionCase{"Ten", "10.0", 1000},
                      WindowsVersionCase{"NinetyFive", "4.0", 400}, WindowsVersionCase{"NoMinor", "6", 0},
                      WindowsVersionCase{"EmptyMinor", "6.", 0},
                      WindowsVersionCase{"ThreeParts", "6.1.7600", 0},
                      WindowsVersionCase{"ThreeDigits", "100.0", 0}, WindowsVersionCase{"Letters", "6.x", 0},
                      WindowsVersionCase{"Zero", "0.0", 0}, WindowsVersionCase{"Negative", "-6.1", 0}),
    CaseName());

} // namespace
