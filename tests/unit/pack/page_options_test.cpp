// page_options_test.cpp: gantry-pack's page options (--license, --run-label)
// and their project keys: the licence file as ReadLicense takes it in or
// refuses it (a table of files, each refusal naming the file), the
// combinations refused, and a built setup whose manifest and inspect report
// carry the licence and the label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/manifest.h"
#include "pack/cli/build_options.h"
#include "pack/read/inspect.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/pack/pack_fixture.h"

namespace {

using packtest::PackTest;
using testcommon::CaseName;

// Checks the licence and run-label options at three depths: ReadLicense alone on small files,
// ParseBuildOptions alone on argument lists, and whole builds that are walked and inspected. The
// first two are tables of cases, where a refusal is matched by its exit code and a piece of its
// message. The whole builds use the scratch folder and inputs of PackTest, and follow the licence
// and label from options or project file into the manifest and both inspect reports.
struct LicenseCase {
    const char *name;
    std::string bytes;    // the file's content
    bool ok;              // read, or refused with kExitIo
    std::string expected; // on ok: the text; else a piece of the message
};

class LicenseFileTest : public PackTest, public ::testing::WithParamInterface<LicenseCase> {};

TEST_P(LicenseFileTest, ReadsOrRefusesNamingTheFile) {
    const LicenseCase &c = GetParam();
    const std::string path = Path("LICENSE.txt");
    testcommon::WriteBytes(path, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    // Starts non-empty so that the test shows ReadLicense replacing the text on success and
    // clearing it on refusal, rather than leaving the caller's old value.
    std::string text = "left over";
    pack::Status status = pack::ReadLicense(path, &text);
    if (c.ok) {
        ASSERT_TRUE(status.ok()) << status.message;
        EXPECT_EQ(text, c.expected);
        return;
    }
    EXPECT_EQ(status.code, pack::kExitIo);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(status.message.rfind(path + ": ", 0), 0u) << status.message; // names the file first
    EXPECT_NE(status.message.find(c.expected), std::string::npos) << status.message;
    EXPECT_TRUE(text.empty());
}

// With the bound of 61440 that the refusal message gives, a half is 30719 bytes, and 30719 + 2 +
// 30719 is 61440 exactly.
const uint32_t kHalf = (kLicenseMax - 2) / 2; // two lines of it and one CR LF fill the bound
const std::string kFull = std::string(kHalf, 'a') + "\r\n" + std::string(kHalf, 'b');

// The bound counts each line end as CR LF, although the text returned has LF alone. Both cases
// just over it come to 61440 bytes once CR LF is LF, so a count of the returned text would accept
// them; counted with CR LF they are 61441 and 61442. Strings with zero bytes inside are given
// their length, since a plain literal would end at the first zero. Blanks alone, or a byte order
// mark alone, count as an empty licence.
INSTANTIATE_TEST_SUITE_P(
    Cases, LicenseFileTest,
    ::testing::Values(
        LicenseCase{"Plain", "Use it well.\n", true, "Use it well.\n"},
        LicenseCase{"CrLfLineEnds", "one\r\ntwo\r\n\r\nfour", true, "one\ntwo\n\nfour"},
        LicenseCase{"CrAloneEndsALine", "one\rtwo\r", true, "one\ntwo\n"},
        LicenseCase{"ByteOrderMarkDropped", "\xEF\xBB\xBFText", true, "Text"},
        LicenseCase{"NonAscii", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\n", true,
                    "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\n"},
        LicenseCase{"AtTheBound", kFull, true, std::string(kHalf, 'a') + "\n" + std::string(kHalf, 'b')},
        // One byte more, or one more line end, which the page shows as two.
        LicenseCase{"OneByteOver", kFull + "c", false, "at most 61440"},
        LicenseCase{"OneLineEndOver", kFull + "\n", false, "line ends as CR LF"},
        LicenseCase{"FarTooLarge", std::string(3 * kLicenseMax, 'x'), false, "too large for a licence"},
        LicenseCase{"Latin1", "Caf\xE9\n", false, "UTF-8"},
        LicenseCase{"Utf16", std::string("\xFF\xFEL\0i\0", 6), false, "UTF-8"},
        LicenseCase{"ZeroByte", std::string("a\0b", 3), false, "zero byte"},
        LicenseCase{"Empty", "", false, "empty"}, LicenseCase{"OnlyBlanks", " \r\n\t\n", false, "empty"},
        LicenseCase{"OnlyAMark", "\xEF\xBB\xBF", false, "empty"}),
    CaseName());

TEST_F(PackTest, AMissingLicenseFileIsNamed) {
    std::string text;
    pack::Status status = pack::ReadLicense(Path("absent.txt"), &text);
    EXPECT_EQ(status.code, pack::kExitIo);
    EXPECT_NE(status.message.find(Path("absent.txt")), std::string::npos) << status.message;
}

// A complete install-mode command line, so that a refusal comes from what the case adds. The
// additions go last, which lets a case end in an option that has no value after it.
std::vector<std::string> Base(std::vector<std::string> more) {
    std::vector<std::string> args = {"-o",      "out/setup.exe", "--stub",  "stub.exe", "--library",
                                     "lib.dll", "--install",     "app.exe", "--title",  "My App"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

struct OptionCase {
    const char *name;
    std::vector<std::string> args;
    std::string fault; // empty: accepted; else a piece of the usage message
};

// Only parsing runs here, so it needs no scratch folder. The accepted case with L.txt also shows
// that parsing does not require the licence file to be there, as the test never writes it.
class PageOptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(PageOptionTest, AcceptsOrRefuses) {
    pack::BuildOptions options;
    pack::Status status = pack::ParseBuildOptions(GetParam().args, &options);
    // Must come before the search below, since an empty string is found in any message.
    if (GetParam().fault.empty()) {
        EXPECT_TRUE(status.ok()) << status.message;
        return;
    }
    EXPECT_EQ(status.code, pack::kExitUsage);
    EXPECT_NE(status.message.find(GetParam().fault), std::string::npos) << status.message;
}

// One character past the limit. The table also takes a label of exactly kRunLabelMax, so the two
// cases fix the limit as inclusive.
const std::string kLongLabel(kRunLabelMax + 1, 'l');

// Most label cases look only for the option's name in the message, leaving its wording free. The
// plain-mode case spells out its own arguments because Base always adds --install.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageOptionTest,
    ::testing::Values(
        OptionCase{"Both",
                   Base({"--license", "L.txt", "--run-after", "$DEST\\app.exe", "--run-label", "App"}), ""},
        OptionCase{"LongestLabel",
                   Base({"--run-after", "app.exe", "--run-label", std::string(kRunLabelMax, 'l')}), ""},
        OptionCase{"LabelWithoutRunAfter", Base({"--run-label", "App"}), "--run-label needs --run-after"},
        OptionCase{"LabelTooLong", Base({"--run-after", "app.exe", "--run-label", kLongLabel}),
                   "--run-label"},
        OptionCase{"LabelEmpty", Base({"--run-after", "app.exe", "--run-label", ""}), "--run-label"},
        OptionCase{"LabelTwoLines", Base({"--run-after", "app.exe", "--run-label", "A\nB"}), "--run-label"},
        OptionCase{"LabelNotUtf8", Base({"--run-after", "app.exe", "--run-label", "\xFF"}), "--run-label"},
        OptionCase{"LicenseEmptyPath", Base({"--license", ""}), "--license: empty"},
        OptionCase{"LicenseNoValue", Base({"--license"}), "--license"},
        OptionCase{"LicenseInPlainMode",
                   {"-o", "s.exe", "--stub", "stub.exe", "--library", "lib.dll", "--first", "f", "--license",
                    "L.txt"},
                   "need --install"}),
    CaseName());

TEST_F(PackTest, TheLicenseAndLabelReachTheManifestAndInspect) {
    MakeInputs();
    // Written with CR LF to show the line ends being changed on the way into the manifest, which
    // is expected to hold LF alone.
    packtest::WriteText(Path("LICENSE.txt"), "Terms\r\n\r\nUse it well.\r\n");
    pack::Status status =
        Build({"-o", Path("demo.exe"), "--stub", Path("stub.exe"), "--library", Path("lib.dll"), "--install",
               Path("text.txt"), "--run-after", "$DEST\\bin\\demo.exe", "--license", Path("LICENSE.txt"),
               "--run-label", "The Demo"});
    ASSERT_TRUE(status.ok()) << status.message;
    pack::PayloadView view = Walk(Path("demo.exe"));
    // Walk checks only that the walk itself succeeded; problems found in the payload are tested
    // here, with the text report printed to show them.
    ASSERT_TRUE(pack::PayloadOk(view)) << pack::FormatInspectText(view);
    EXPECT_EQ(view.manifest.license, "Terms\n\nUse it well.\n");
    EXPECT_EQ(view.manifest.runLabel, "The Demo");
    const std::string text = pack::FormatInspectText(view);
    // The count is of the text with CR LF line ends: 5 for "Terms", 4 for two line ends, 12 for
    // "Use it well." and 2 for the last, 23 in all. The manifest's own string, with LF, is 20
    // bytes.
    EXPECT_NE(text.find("pages: licence 23 bytes shown, finish page \"Run The Demo\"\n"), std::string::npos)
        << text;
    const std::string json = pack::FormatInspectJson(view);
    EXPECT_NE(json.find("\"licenseBytes\":23"), std::string::npos) << json;
    EXPECT_NE(json.find("\"runLabel\":\"The Demo\""), std::string::npos) << json;
}

// With no label given, the button's name comes from the command. The quotes keep the path with a
// space whole, and the folder, the .exe and the argument after it are dropped, leaving "My Tool".
TEST_F(PackTest, WithoutThemInspectShowsNoLicenseAndTheProgramsName) {
    MakeInputs();
    pack::Status status =
        Build({"-o", Path("demo.exe"), "--stub", Path("stub.exe"), "--library", Path("lib.dll"), "--install",
               Path("text.txt"), "--run-after", "\"$DEST\\My Tool.exe\" /first"});
    ASSERT_TRUE(status.ok()) << status.message;
    pack::PayloadView view = Walk(Path("demo.exe"));
    EXPECT_TRUE(view.manifest.license.empty());
    const std::string text = pack::FormatInspectText(view);
    EXPECT_NE(text.find("pages: licence none, finish page \"Run My Tool\" (from the run-after command)"),
              std::string::npos)
        << text;
}

TEST_F(PackTest, ABadLicenseFailsTheBuildAndWritesNothing) {
    MakeInputs();
    // 0xE9 opens a three-byte sequence in UTF-8, and here nothing follows it.
    testcommon::WriteBytes(Path("LICENSE.txt"), {'C', 'a', 'f', 0xE9});
    pack::Status status =
        Build({"-o", Path("demo.exe"), "--stub", Path("stub.exe"), "--library", Path("lib.dll"), "--install",
               Path("text.txt"), "--license", Path("LICENSE.txt")});
    // An I/O status, not the usage one, sets a bad file apart from options that are refused.
    EXPECT_EQ(status.code, pack::kExitIo);
    EXPECT_NE(status.message.find(Path("LICENSE.txt")), std::string::npos) << status.message;
    EXPECT_FALSE(testcommon::ReadBytes(Path("demo.exe")).size());
}

TEST_F(PackTest, ProjectKeysGiveTheSameAsTheOptions) {
    MakeInputs();
    packtest::WriteText(Path("terms.txt"), "Project terms\n");
    // The license and run-label keys stand before [[files]] because TOML gives keys after a table
    // header to that table.
    packtest::WriteText(Path("setup.toml"),
                        "output = \"demo.exe\"\nstub = \"stub.exe\"\nlibrary = \"lib.dll\"\n"
                        "run-after = 'notepad.exe'\nlicense = \"terms.txt\"\n"
                        "run-label = \"Notes\"\n[[files]]\nsource = \"text.txt\"\n");
    // The project file is the only argument besides -q. Its relative paths must resolve against
    // its own folder, or the inputs would not be found and the setup would not be where Walk looks
    // for it.
    pack::Status status = Build({Path("setup.toml")});
    ASSERT_TRUE(status.ok()) << status.message;
    pack::PayloadView view = Walk(Path("demo.exe"));
    EXPECT_EQ(view.manifest.license, "Project terms\n"); // the path is the project folder's
    EXPECT_EQ(view.manifest.runLabel, "Notes");
}

} // namespace
