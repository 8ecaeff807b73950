// conventions_test.cpp: what gantry-pack shares with the tools around it:
// SOURCE_DATE_EPOCH and the file times it clamps, escape sequences only
// where the terminal and NO_COLOR allow them, --entry FILE=NAME and the
// refusal of two entries of one name, and --version.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "pack/cli/build_options.h"
#include "pack/cli/cli.h"
#include "pack/common/terminal.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/pack/pack_fixture.h"

namespace fs = std::filesystem;

namespace packtest {
namespace {

constexpr uint64_t kTicksPerSecond = 10000000; // FILETIME's 100 ns

struct EpochCase {
    const char *name;
    const char *value; // nullptr: unset
    bool ok;
    bool set;
    uint64_t seconds;
};

const EpochCase kEpochCases[] = {
    {"Unset", nullptr, true, false, 0},
    {"Empty", "", true, false, 0},
    {"Zero", "0", true, true, 0},
    {"ARelease", "1700000000", true, true, 1700000000},
    {"LeadingZeros", "007", true, true, 7},
    // The last second whose ticks fit 64 bits after the 369 years to 1970.
    {"LastFileTimeSecond", "1833029933770", true, true, 1833029933770},
    {"PastFileTime", "1833029933771", false, false, 0},
    {"FarPast64Bits", "99999999999999999999999", false, false, 0},
    {"Negative", "-1", false, false, 0},
    {"Blank", " 1", false, false, 0},
    {"Fraction", "1.5", false, false, 0},
    {"Hex", "0x10", false, false, 0},
};

class SourceDateEpochTest : public ::testing::TestWithParam<EpochCase> {};

TEST_P(SourceDateEpochTest, IsReadAsTheConventionWritesIt) {
    const EpochCase &c = GetParam();
    pack::BuildOptions options;
    pack::Status status = pack::ParseSourceDateEpoch(c.value, &options);
    EXPECT_EQ(status.ok(), c.ok) << status.message;
    if (!c.ok) {
        EXPECT_EQ(status.code, pack::kExitUsage);
        EXPECT_NE(status.message.find("SOURCE_DATE_EPOCH"), std::string::npos) << status.message;
    }
    EXPECT_EQ(options.hasSourceDateEpoch, c.set);
    EXPECT_EQ(options.sourceDateEpoch, c.seconds);
}

INSTANTIATE_TEST_SUITE_P(Values, SourceDateEpochTest, ::testing::ValuesIn(kEpochCases),
                         testcommon::CaseName());

// A file written after SOURCE_DATE_EPOCH records the epoch; one written
// before keeps its own time, to the 100 ns.
TEST_F(PackTest, SourceDateEpochClampsLaterFileTimes) {
    MakeInputs();
    const uint64_t epoch = 1700000000;
    const auto setTicks = [&](const std::string &name, int64_t ticksSinceUnix) {
        const auto unix =
            fs::file_time_type::clock::now() - std::chrono::duration_cast<fs::file_time_type::duration>(
                                                   std::chrono::system_clock::now().time_since_epoch());
        fs::last_write_time(
            Path(name),
            fs::file_time_type(std::chrono::round<std::chrono::seconds>(unix.time_since_epoch()) +
                               std::chrono::duration_cast<fs::file_time_type::duration>(
                                   std::chrono::duration<int64_t, std::ratio<1, 10000000>>(ticksSinceUnix))));
    };
    const int64_t before = static_cast<int64_t>(epoch * kTicksPerSecond) - 1; // 100 ns before it
    setTicks("text.txt", before);
    setTicks("noise.bin", static_cast<int64_t>((epoch + 86400) * kTicksPerSecond)); // a day after
    pack::BuildOptions options;
    ASSERT_TRUE(pack::ParseBuildOptions({"-o", Path("setup.exe"), "--stub", Path("stub.exe"), "--library",
                                         Path("lib.dll"), "--install", Path("text.txt"), "--install",
                                         Path("noise.bin"), "-q"},
                                        &options)
                    .ok());
    ASSERT_TRUE(pack::ParseSourceDateEpoch("1700000000", &options).ok());
    pack::BuildReport report;
    pack::Status status = pack::RunBuild(options, &report);
    ASSERT_TRUE(status.ok()) << status.message;
    pack::PayloadView view = Walk(Path("setup.exe"));
    ASSERT_EQ(view.manifest.files.size(), 2u);
    EXPECT_EQ(view.manifest.files[0].modified, kUnixEpochTicks + static_cast<uint64_t>(before));
    EXPECT_EQ(view.manifest.files[1].modified, kUnixEpochTicks + epoch * kTicksPerSecond);
}

struct StyleCase {
    const char *name;
    bool terminal;
    const char *term;
    const char *noColor;
    pack::LineStyle style;
};

const StyleCase kStyleCases[] = {
    {"Pipe", false, "xterm-256color", nullptr, pack::LineStyle::kNone},
    {"PipeDumb", false, "dumb", nullptr, pack::LineStyle::kNone},
    {"Xterm", true, "xterm-256color", nullptr, pack::LineStyle::kAnsi},
    {"Dumb", true, "dumb", nullptr, pack::LineStyle::kPlain},
    {"TermUnset", true, nullptr, nullptr, pack::LineStyle::kPlain},
    {"TermEmpty", true, "", nullptr, pack::LineStyle::kPlain},
    {"NoColorSet", true, "xterm", "1", pack::LineStyle::kPlain},
    {"NoColorAnyValue", true, "xterm", "no", pack::LineStyle::kPlain},
    {"NoColorEmptyIsUnset", true, "xterm", "", pack::LineStyle::kAnsi},
};

class LineStyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(LineStyleTest, FollowsTheTerminalAndTheEnvironment) {
    const StyleCase &c = GetParam();
    EXPECT_EQ(pack::ChooseLineStyle(c.terminal, c.term, c.noColor), c.style);
}

INSTANTIATE_TEST_SUITE_P(Environments, LineStyleTest, ::testing::ValuesIn(kStyleCases),
                         testcommon::CaseName());

std::string Drawn(pack::LineStyle style) {
    std::FILE *file = std::tmpfile();
    {
        pack::ProgressLine line(style, file);
        line.Show("compressing", 50, 100, true);
        line.Show("verifying", 1, 1000, true); // longer: nothing to blank
        line.Show("done", 0, 0, true);         // shorter: blanks over the rest
        line.Finish();
    }
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

TEST(ProgressLineTest, OnlyTheAnsiStyleSendsEscapeSequences) {
    EXPECT_EQ(Drawn(pack::LineStyle::kNone), "");
    const std::string plain = Drawn(pack::LineStyle::kPlain);
    EXPECT_EQ(plain.find('\033'), std::string::npos) << plain;
    const std::string longest = "verifying   0% (1 of 1000 bytes)";
    // Each redraw covers the whole of the line before it, and the last one
    // leaves the line blank with the cursor at its start.
    EXPECT_NE(plain.find("\rdone..." + std::string(longest.size() - 7, ' ')), std::string::npos) << plain;
    EXPECT_EQ(plain.substr(plain.size() - 7 - 2), "\r" + std::string(7, ' ') + "\r");
    const std::string ansi = Drawn(pack::LineStyle::kAnsi);
    EXPECT_NE(ansi.find("\r\033[Kdone..."), std::string::npos) << ansi;
}

// --entry FILE=NAME: the name the entry's ZIP header carries.
TEST_F(PackTest, EntryNamesAreChosenWithEquals) {
    MakeInputs();
    fs::create_directories(Path("dir"));
    WriteText(Path("dir/b.txt"), "b");
    pack::Status status =
        Build({"-o", Path("setup.exe"), "--stub", Path("stub.exe"), "--first", Path("first.txt"), "--library",
               Path("lib.dll"), "--layout", "zip", "--entry", Path("dir/b.txt"), "--entry",
               Path("dir/b.txt") + "=data/b copy.txt", "--entry", Path("text.txt") + "=b.txt.old"});
    ASSERT_TRUE(status.ok()) << status.message;
    pack::PayloadView view = Walk(Path("setup.exe"));
    ASSERT_EQ(view.entries.size(), 5u);
    EXPECT_EQ(view.entries[2].zipName, "b.txt");
    EXPECT_EQ(view.entries[3].zipName, "data/b copy.txt");
    EXPECT_EQ(view.entries[4].zipName, "b.txt.old");
    EXPECT_EQ(ExtractEntryBytes(view, 4).bytes, ReadBytes(Path("dir/b.txt")));
}

struct EntryRefusedCase {
    const char *name;
    std::vector<std::string> entries; // --entry values, relative to the scratch folder unless "=NAME"
    const char *message;
};

const EntryRefusedCase kEntryRefusedCases[] = {
    {"TwoOfOneFileName", {"text.txt", "dir/text.txt"}, "are both stored as \"text.txt\""},
    {"ANameTakenByAnother", {"noise.bin=text.txt", "text.txt"}, "are both stored as \"text.txt\""},
    {"OneFileTwice", {"text.txt", "text.txt"}, "are both stored as"},
    {"EmptyName", {"text.txt="}, "no name"},
    {"NoSource", {"=text.txt"}, "no source file"},
    {"NameNotUtf8", {"text.txt=caf\xE9"}, "UTF-8"},
};

class EntryRefusedTest : public PackTest, public ::testing::WithParamInterface<EntryRefusedCase> {};

TEST_P(EntryRefusedTest, IsAUsageErrorNamingTheEntries) {
    MakeInputs();
    fs::create_directories(Path("dir"));
    WriteText(Path("dir/text.txt"), "another");
    std::vector<std::string> args = {"-o",      Path("setup.exe"), "--stub",    Path("stub.exe"),
                                     "--first", Path("first.txt"), "--library", Path("lib.dll")};
    for (const std::string &entry : GetParam().entries)
        args.insert(args.end(), {"--entry", entry[0] == '=' ? entry : Path(entry)});
    pack::Status status = Build(args);
    EXPECT_EQ(status.code, pack::kExitUsage);
    EXPECT_NE(status.message.find(GetParam().message), std::string::npos) << status.message;
    if (GetParam().entries.size() == 2) {
        // Both entries, as they were given.
        for (const std::string &entry : GetParam().entries)
            EXPECT_NE(status.message.find("--entry " + Path(entry)), std::string::npos) << status.message;
    }
    EXPECT_FALSE(fs::exists(Path("setup.exe")));
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryRefusedTest, ::testing::ValuesIn(kEntryRefusedCases),
                         testcommon::CaseName());

// A project file's entries take the same form, relative to its folder.
TEST_F(PackTest, ProjectEntriesChooseTheirNames) {
    MakeInputs();
    WriteText(Path("setup.toml"), "output = \"a.exe\"\nfirst = \"first.txt\"\nlayout = \"zip\"\n"
                                  "entries = [\"text.txt=one.txt\", \"text.txt=two.txt\"]\n");
    pack::Status status =
        Build({Path("setup.toml"), "--stub", Path("stub.exe"), "--library", Path("lib.dll")});
    ASSERT_TRUE(status.ok()) << status.message;
    pack::PayloadView view = Walk(Path("a.exe"));
    ASSERT_EQ(view.entries.size(), 4u);
    EXPECT_EQ(view.entries[2].zipName, "one.txt");
    EXPECT_EQ(view.entries[3].zipName, "two.txt");
    WriteText(Path("twice.toml"),
              "output = \"b.exe\"\nfirst = \"first.txt\"\nentries = [\"text.txt\", \"text.txt\"]\n");
    status = Build({Path("twice.toml"), "--stub", Path("stub.exe"), "--library", Path("lib.dll")});
    EXPECT_EQ(status.code, pack::kExitUsage);
    EXPECT_NE(status.message.find("twice.toml line 3 (entries)"), std::string::npos) << status.message;
}

int RunProgram(const std::string &arguments, const std::string &out) {
    int status = std::system(("'" GANTRY_PACK_BINARY "' " + arguments + " >'" + out + "' 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PackTest, VersionIsPrintedByBothSpellings) {
    const std::string expected = std::string("gantry-pack ") + pack::kToolVersion + "\n";
    EXPECT_EQ(RunProgram("help version", Path("out")), 0);
    for (const char *spelling : {"--version", "version"}) {
        EXPECT_EQ(RunProgram(spelling, Path("out")), 0) << spelling;
        auto bytes = ReadBytes(Path("out"));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected) << spelling;
        EXPECT_EQ(RunProgram(std::string(spelling) + " extra", Path("out")), 2) << spelling;
        EXPECT_EQ(RunProgram(std::string(spelling) + " --help", Path("out")), 0) << spelling;
    }
}

// The environment reaches the build through the command: a malformed value
// stops it with status 2 before anything is written.
TEST_F(PackTest, AMalformedSourceDateEpochStopsTheCommand) {
    MakeInputs();
    const std::string args = "build -o '" + Path("setup.exe") + "' --stub '" + Path("stub.exe") +
                             "' --first '" + Path("first.txt") + "' --library '" + Path("lib.dll") + "'";
    EXPECT_EQ(RunProgram("--version", Path("out")), 0);
    EXPECT_EQ(std::system(("SOURCE_DATE_EPOCH=yesterday '" GANTRY_PACK_BINARY "' " + args + " 2>'" +
                           Path("err") + "' >/dev/null")
                              .c_str()) >>
                  8,
              2);
    auto err = ReadBytes(Path("err"));
    EXPECT_NE(std::string(err.begin(), err.end()).find("SOURCE_DATE_EPOCH: \"yesterday\""),
              std::string::npos);
    EXPECT_FALSE(fs::exists(Path("setup.exe")));
    EXPECT_EQ(std::system(("SOURCE_DATE_EPOCH=1700000000 '" GANTRY_PACK_BINARY "' " + args + " -q").c_str()),
              0);
    EXPECT_TRUE(fs::exists(Path("setup.exe")));
}

} // namespace
} // namespace packtest
