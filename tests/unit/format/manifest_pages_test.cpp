// manifest_pages_test.cpp: the manifest's pages block (the licence's lines
// and the run label): the lines joined in order wherever they stand, the
// licence's bound counted with CR LF line ends, the label's bounds and its
// need of a run-after command, and the writer's lines read back the same
// text, empty lines and a final line break included.
#include <gtest/gtest.h>

#include <string>

#include "format/manifest.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/format/manifest_fixture.h"

namespace {

using manifesttest::kHead;
using manifesttest::kTail;
using manifesttest::Parse;
using testcommon::CaseName;

// kHead with a run-after command in its place; the lines after it number as kHead's do, one on.
const std::string kRun = "gantry-manifest 1\ntitle T\ndestination C:\\T\nrun-after $DEST\\app.exe\n"
                         "header-length 81\nlayout raw\n";

struct PagesCase {
    const char *name;
    std::string text;
    ManifestResult result;
    uint32_t line;       // the line at fault (0: none, or the text as a whole)
    std::string license; // on kManifestOk
    std::string label;
};

class PagesBlockTest : public ::testing::TestWithParam<PagesCase> {};

TEST_P(PagesBlockTest, ReadsOrRefuses) {
    const PagesCase &c = GetParam();
    Manifest m;
    uint32_t line = 99;
    ASSERT_EQ(Parse(c.text, &m, &line), c.result);
    EXPECT_EQ(line, c.line);
    if (c.result != kManifestOk) return;
    EXPECT_EQ(m.license, c.license);
    EXPECT_EQ(m.runLabel, c.label);
}

// A licence line of `bytes` bytes; two of them with a "\n" between come to
// 2 * bytes + 2 shown.
std::string LicenseLine(uint32_t bytes) { return "license " + std::string(bytes, 'x') + "\n"; }
constexpr uint32_t kHalf = (kLicenseMax - 2) / 2; // two such lines fill the bound exactly
static_assert(2 * kHalf + 2 == kLicenseMax, "kLicenseMax is even");

INSTANTIATE_TEST_SUITE_P(
    Cases, PagesBlockTest,
    ::testing::Values(
        PagesCase{"NoBlock", kHead, kManifestOk, 0, "", ""},
        PagesCase{"OneLine", std::string(kHead) + "license Use it well.\n", kManifestOk, 0, "Use it well.",
                  ""},
        // Empty lines, bare or with the space; spaces inside a line kept.
        PagesCase{"EmptyLinesBothForms", std::string(kHead) + "license A\nlicense\nlicense \nlicense  b c \n",
                  kManifestOk, 0, "A\n\n\n b c ", ""},
        // The lines belong together wherever they stand, before the title too.
        PagesCase{"SpreadOverTheManifest",
                  "gantry-manifest 1\nlicense 1\ntitle T\ndestination C:\\T\nlicense 2\n"
                  "header-length 81\nlayout raw\nlicense 3\n",
                  kManifestOk, 0, "1\n2\n3", ""},
        PagesCase{"NonAscii", std::string(kHead) + "license Caf\xC3\xA9 \xE6\x97\xA5\n", kManifestOk, 0,
                  "Caf\xC3\xA9 \xE6\x97\xA5", ""},
        PagesCase{"AtTheBound", std::string(kHead) + LicenseLine(kHalf) + LicenseLine(kHalf), kManifestOk, 0,
                  std::string(kHalf, 'x') + "\n" + std::string(kHalf, 'x'), ""},
        // One byte more, whether in the text or in one more line break.
        PagesCase{"OneByteOver", std::string(kHead) + LicenseLine(kHalf) + LicenseLine(kHalf + 1),
                  kManifestTooLong, kTail + 1, "", ""},
        PagesCase{"OneLineBreakOver",
                  std::string(kHead) + LicenseLine(kHalf) + LicenseLine(kHalf) + "license\n",
                  kManifestTooLong, kTail + 2, "", ""},
        PagesCase{"OneLineOver", std::string(kHead) + LicenseLine(kLicenseMax + 1), kManifestTooLong, kTail,
                  "", ""},
        PagesCase{"LicenseNotUtf8", std::string(kHead) + "license caf\xE9\n", kManifestNotUtf8, kTail, "",
                  ""},
        PagesCase{"LicenseStrayCr", std::string(kHead) + "license a\rb\n", kManifestBadCharacter, kTail, "",
                  ""},
        PagesCase{"Label", kRun + "run-label My App\n", kManifestOk, 0, "", "My App"},
        PagesCase{"LabelLongest", kRun + "run-label " + std::string(kRunLabelMax, 'l') + "\n", kManifestOk, 0,
                  "", std::string(kRunLabelMax, 'l')},
        PagesCase{"LabelTooLong", kRun + "run-label " + std::string(kRunLabelMax + 1, 'l') + "\n",
                  kManifestTooLong, kTail + 1, "", ""},
        PagesCase{"LabelEmpty", kRun + "run-label \n", kManifestBadField, kTail + 1, "", ""},
        PagesCase{"LabelBare", kRun + "run-label\n", kManifestBadField, kTail + 1, "", ""},
        PagesCase{"LabelRepeated", kRun + "run-label A\nrun-label A\n", kManifestBadOrder, kTail + 2, "", ""},
        PagesCase{"LabelNotUtf8", kRun + "run-label \xFF\n", kManifestNotUtf8, kTail + 1, "", ""},
        // The label names what run-after starts: without it, nothing.
        PagesCase{"LabelWithoutRunAfter", std::string(kHead) + "run-label A\n", kManifestMissingKey, 0, "",
                  ""},
        // Inside a registry value's three lines, a licence line is out of order.
        PagesCase{"InsideARegistryValue",
                  std::string(kHead) + "registry string Software\\A\nlicense x\nregistry-name N\n"
                                       "registry-data D\n",
                  kManifestBadOrder, kTail + 1, "", ""}),
    CaseName());

Manifest Minimal() {
    Manifest m;
    m.title = "T";
    m.destination = "C:\\T";
    m.headerLength = 81;
    m.hasRunAfter = true;
    m.runAfter = "$DEST\\app.exe";
    return m;
}

// What the writer makes of a text reads back as that very text.
class LicenseRoundTrip : public ::testing::TestWithParam<const char *> {};

TEST_P(LicenseRoundTrip, ReadsBackTheSameText) {
    Manifest m = Minimal();
    m.license = GetParam();
    const std::string text = WriteManifest(m);
    Manifest back;
    uint32_t line = 0;
    ASSERT_EQ(Parse(text, &back, &line), kManifestOk) << line << "\n" << text;
    EXPECT_EQ(back.license, m.license);
    EXPECT_EQ(WriteManifest(back), text);
}

INSTANTIATE_TEST_SUITE_P(Texts, LicenseRoundTrip,
                         ::testing::Values("one line", "ends with a break\n", "\n", "\n\n", "a\n\nb",
                                           " leading and trailing ", "tab\there\fform feed",
                                           "many\nshort\nlines\nof\ntext\n"));

TEST(ManifestPages, WrittenLastAfterTheRegistryValues) {
    Manifest m = Minimal();
    m.registry.push_back(ManifestRegistryValue{kRegistryString, "Software\\A", "N", "D"});
    m.license = "L1\n\nL3";
    m.runLabel = "The App";
    const std::string text = WriteManifest(m);
    const std::string tail = "registry-data D\nlicense L1\nlicense\nlicense L3\nrun-label The App\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(ManifestPages, WithoutThemNothingIsWritten) {
    const std::string text = WriteManifest(Minimal());
    EXPECT_EQ(text.find(kLicenseKey), std::string::npos);
    EXPECT_EQ(text.find(kRunLabelKey), std::string::npos);
}

TEST(ManifestPages, ShownSizeCountsEachLineBreakTwice) {
    EXPECT_EQ(LicenseShownSize(""), 0u);
    EXPECT_EQ(LicenseShownSize("abc"), 3u);
    EXPECT_EQ(LicenseShownSize("a\nb\n"), 6u);
    EXPECT_EQ(LicenseShownSize("\xC3\xA9"), 2u); // bytes, not characters
}

} // namespace

namespace {

struct LabelCase {
    const char *name;
    const char *runAfter; // null: no run-after command
    const char *label;    // the run label given, "" for none
    const char *expected;
};

class EffectiveRunLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(EffectiveRunLabelTest, NamesTheProgram) {
    const LabelCase &c = GetParam();
    Manifest m = Minimal();
    m.title = "The Title";
    m.hasRunAfter = c.runAfter != nullptr;
    m.runAfter = c.runAfter != nullptr ? c.runAfter : "";
    m.runLabel = c.label;
    EXPECT_EQ(EffectiveRunLabel(m), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EffectiveRunLabelTest,
    ::testing::Values(LabelCase{"NoRunAfter", nullptr, "", ""},
                      LabelCase{"GivenLabelWins", "$DEST\\app.exe", "My App", "My App"},
                      LabelCase{"FileNameLessExe", "$DEST\\bin\\app.exe /first-run", "", "app"},
                      LabelCase{"UpperCaseExtension", "$DEST\\APP.EXE", "", "APP"},
                      LabelCase{"BatchFile", "$DEST/tools/go.cmd", "", "go"},
                      LabelCase{"OtherExtensionKept", "$DEST\\notes.txt", "", "notes.txt"},
                      LabelCase{"QuotedWithSpaces", "\"$DEST\\My Tool.exe\" -x", "", "My Tool"},
                      LabelCase{"LeadingBlanks", "  \tnotepad.exe", "", "notepad"},
                      LabelCase{"OnlyTheExtension", "$DEST\\.exe", "", ".exe"},
                      LabelCase{"TheDestinationItself", "$DEST", "", "The Title"},
                      LabelCase{"AFolder", "$DEST\\bin\\", "", "The Title"}),
    CaseName());

} // namespace
