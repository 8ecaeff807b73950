// manifest_text_test.cpp: names in UTF-8 and file times in the install
// manifest. The UTF-8 rule is the path rule's (install_path.h) and the
// reader's for its text fields; a file time is the line after its file line,
// written by the one writer and read back by the one reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/install_path.h"
#include "format/manifest.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/format/manifest_fixture.h"

namespace {

using manifesttest::kHead;
using manifesttest::kTail;
using manifesttest::Parse;
using testcommon::CaseName;

// ---- UTF-8 -------------------------------------------------------------------

struct Utf8Case {
    const char *name;
    // Raw bytes, placed in the middle of a path by the test, so a valid case must not break
    // another path rule such as the one on reserved characters.
    std::string bytes;
    bool valid;
};

class Utf8Rule : public ::testing::TestWithParam<Utf8Case> {};

// Runs one table through IsUtf8 and CheckInstallPath so the two cannot drift apart. The path adds
// ".txt" after the bytes, so a sequence cut at the end is met there as one cut before an ASCII
// character; it is invalid either way.
TEST_P(Utf8Rule, AcceptsOnlyShortestFormsOfScalarValues) {
    EXPECT_EQ(IsUtf8(GetParam().bytes), GetParam().valid);
    // The path rule refuses exactly the invalid ones (these bytes are no
    // other fault of the rule).
    EXPECT_EQ(CheckInstallPath("d\\" + GetParam().bytes + ".txt"), GetParam().valid ? kPathOk : kPathNotUtf8);
}

// The refused forms would decode to something if only the bits were joined: C0 AF gives 0x2F, a
// "/" that a byte-wise search for separators would miss, ED A0 80 gives 0xD800, and F4 90 80 80
// gives 0x110000, one past the largest scalar. The accepted neighbours ED 9F BF and F4 8F BF BF
// mark the exact borders. In the last case z is no hex digit, so the escape \x97 ends before it.
INSTANTIATE_TEST_SUITE_P(Table, Utf8Rule,
                         ::testing::Values(Utf8Case{"Ascii", "plain", true},
                                           Utf8Case{"TwoBytes", "caf\xC3\xA9", true},                // é
                                           Utf8Case{"ThreeBytes", "\xE6\x97\xA5\xE6\x9C\xAC", true}, // 日本
                                           Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", true},     // U+1F600
                                           Utf8Case{"LargestScalar", "\xF4\x8F\xBF\xBF", true}, // U+10FFFF
                                           Utf8Case{"BelowSurrogates", "\xED\x9F\xBF", true},   // U+D7FF
                                           Utf8Case{"Latin1Byte", "caf\xE9", false}, // é in Windows-1252
                                           Utf8Case{"LoneContinuation", "a\x80", false},
                                           Utf8Case{"OverlongTwo", "\xC0\xAF", false}, // "/" in two bytes
                                           Utf8Case{"OverlongThree", "\xE0\x80\xAF", false},
                                           Utf8Case{"OverlongFour", "\xF0\x80\x80\xAF", false},
                                           Utf8Case{"Surrogate", "\xED\xA0\x80", false},        // U+D800
                                           Utf8Case{"AboveLargest", "\xF4\x90\x80\x80", false}, // U+110000
                                           Utf8Case{"LeadF8", "\xF8\x88\x80\x80\x80", false},
                                           Utf8Case{"CutAtEnd", "ab\xE6\x97", false},
                                           Utf8Case{"CutBeforeAscii", "\xE6\x97z", false}),
                         CaseName());

TEST(ManifestUtf8, ReadsNamesInAnyScriptAndWritesThemBack) {
    Manifest m;
    const std::string text = std::string("gantry-manifest 1\n"
                                         "title Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\n"
                                         "destination C:\\Programme\\Caf\xC3\xA9\n"
                                         "header-length 81\n"
                                         "layout raw\n"
                                         "file 0 10 20 00000000 \xE6\x97\xA5\xE6\x9C\xAC\\caf\xC3\xA9.txt\n"
                                         "folder vide \xC3\xA9t\xC3\xA9\n");
    ASSERT_EQ(Parse(text, &m), kManifestOk);
    EXPECT_EQ(m.title, "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC");
    // at() throws if no file was read, which fails the test cleanly where [] on an empty vector
    // would be undefined.
    EXPECT_EQ(m.files.at(0).path, "\xE6\x97\xA5\xE6\x9C\xAC\\caf\xC3\xA9.txt");
    EXPECT_EQ(WriteManifest(m), text);
}

struct TextCase {
    const char *name;
    std::string text;
    ManifestResult result;
    // Counted from 1 over the whole text, head lines included.
    uint32_t line;
};

class ManifestTextReject : public ::testing::TestWithParam<TextCase> {};

TEST_P(ManifestTextReject, IsRefused) {
    Manifest m;
    // Matches no expected line, so a refusal that fails to report its line is noticed.
    uint32_t line = 12345;
    EXPECT_EQ(Parse(GetParam().text, &m, &line), GetParam().result);
    EXPECT_EQ(line, GetParam().line);
}

// The same bad byte gives different results by field: title, destination, run-after and publisher
// report kManifestNotUtf8, while file and folder names go through the path rule and report
// kManifestBadPath. The publisher case has an id line at kTail, so its fault is one line further
// on.
INSTANTIATE_TEST_SUITE_P(
    NotUtf8, ManifestTextReject,
    ::testing::Values(
        TextCase{"Title", "gantry-manifest 1\ntitle Caf\xE9\n", kManifestNotUtf8, 2},
        TextCase{"Destination", "gantry-manifest 1\ntitle T\ndestination C:\\Caf\xE9\n", kManifestNotUtf8, 3},
        TextCase{"RunAfter", "gantry-manifest 1\ntitle T\ndestination C:\\T\nrun-after a\xC0\xAF\n",
                 kManifestNotUtf8, 4},
        TextCase{"Publisher", std::string(kHead) + "id P\npublisher Caf\xE9\n", kManifestNotUtf8, kTail + 1},
        TextCase{"FilePath", std::string(kHead) + "file 0 10 20 00000000 caf\xE9.txt\n", kManifestBadPath,
                 kTail},
        TextCase{"FolderPath", std::string(kHead) + "folder \xED\xA0\x80\n", kManifestBadPath, kTail}),
    CaseName());

// ---- File times ----------------------------------------------------------------

TEST(ManifestFileTime, FollowsItsFileLineAndRoundTrips) {
    // The first and third files share the entry at offset 0 yet have different times, so a time
    // belongs to the file line and not to the stored data. The last value is 2^63 - 1, the largest
    // accepted.
    Manifest m;
    const std::string text = std::string(kHead) + "file 0 10 20 00000000 a.txt\n"
                                                  "file-time 133476000000000000\n"
                                                  "file 10 10 20 00000000 b.txt\n"
                                                  "file 0 10 20 00000000 c.txt\n"
                                                  "file-time 9223372036854775807\n";
    ASSERT_EQ(Parse(text, &m), kManifestOk);
    ASSERT_EQ(m.files.size(), 3u);
    EXPECT_EQ(m.files[0].modified, 133476000000000000ull);
    EXPECT_EQ(m.files[1].modified, 0u); // none: the install's own time
    EXPECT_EQ(m.files[2].modified, kFileTimeMax);
    EXPECT_EQ(WriteManifest(m), text);
}

TEST(ManifestFileTime, UnknownAndBlankLinesMayComeBetween) {
    Manifest m;
    // The blank line and the unknown key do not end the link to the file line above; a folder line
    // or a product key does, as the refusal cases below show.
    ASSERT_EQ(Parse(std::string(kHead) + "file 0 10 20 00000000 a\n\nlater-key x\nfile-time 5\n", &m),
              kManifestOk);
    EXPECT_EQ(m.files.at(0).modified, 5u);
}

TEST(ManifestFileTime, AManifestWithoutTimesStillReads) {
    Manifest m;
    ASSERT_EQ(Parse(std::string(kHead) + "file 0 10 20 00000000 a\n", &m), kManifestOk);
    EXPECT_EQ(m.files.at(0).modified, 0u);
    // A time of 0 stands for none, so the writer leaves the line out. It has to, because the
    // reader refuses "file-time 0".
    EXPECT_EQ(WriteManifest(m).find(kFileTimeKey), std::string::npos);
}

// A time needs a file line directly before it, apart from skipped lines, and may be given once per
// file. With the file at kTail, the first time is at kTail + 1 and a second at kTail + 2.
// 9223372036854775808 is 2^63, one above the limit. TwentyDigits is worth just 1 but is refused
// for its length. A missing value, an empty one and "5 6" all count as bad numbers here, whereas a
// title without a value is a bad field.
INSTANTIATE_TEST_SUITE_P(
    FileTime, ManifestTextReject,
    ::testing::Values(
        TextCase{"BeforeAnyFile", std::string(kHead) + "file-time 5\n", kManifestBadOrder, kTail},
        TextCase{"Twice", std::string(kHead) + "file 0 1 1 00000000 a\nfile-time 5\nfile-time 6\n",
                 kManifestBadOrder, kTail + 2},
        TextCase{"AfterAFolder", std::string(kHead) + "file 0 1 1 00000000 a\nfolder f\nfile-time 5\n",
                 kManifestBadOrder, kTail + 2},
        TextCase{"AfterAProductKey", std::string(kHead) + "file 0 1 1 00000000 a\nid P\nfile-time 5\n",
                 kManifestBadOrder, kTail + 2},
        TextCase{"Zero", std::string(kHead) + "file 0 1 1 00000000 a\nfile-time 0\n", kManifestBadNumber,
                 kTail + 1},
        TextCase{"HighBitSet", std::string(kHead) + "file 0 1 1 00000000 a\nfile-time 9223372036854775808\n",
                 kManifestBadNumber, kTail + 1},
        TextCase{"TwentyDigits",
                 std::string(kHead) + "file 0 1 1 00000000 a\nfile-time 00000000000000000001\n",
                 kManifestBadNumber, kTail + 1},
        TextCase{"NotDecimal", std::string(kHead) + "file 0 1 1 00000000 a\nfile-time 0x10\n",
                 kManifestBadNumber, kTail + 1},
        TextCase{"Empty", std::string(kHead) + "file 0 1 1 00000000 a\nfile-time \n", kManifestBadNumber,
                 kTail + 1},
        TextCase{"NoValue", std::string(kHead) + "file 0 1 1 00000000 a\nfile-time\n", kManifestBadNumber,
                 kTail + 1},
        TextCase{"ExtraField", std::string(kHead) + "file 0 1 1 00000000 a\nfile-time 5 6\n",
                 kManifestBadNumber, kTail + 1}),
    CaseName());

} // namespace
