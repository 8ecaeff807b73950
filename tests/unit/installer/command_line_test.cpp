// command_line_test.cpp: the standard installer's "/LOG=" argument, how it and
// "/D=" share a line, and the quoting of the destination and the other
// folder variables in the run-after command (what Windows then starts, and
// what a program receives).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "installer/rules/install_rules.h"
#include "installer/rules/log_argument.h"
#include "installer/rules/run_after.h"
#include "sdk/gantry.h"

namespace {

template <typename Case> std::string CaseName(const ::testing::TestParamInfo<Case> &caseInfo) {
    return caseInfo.param.name;
}

// ---- /LOG= ----------------------------------------------------------------------

struct LogCase {
    const char *name;
    const char *commandLine;
    const char *path;        // null: no argument
    const char *rest;        // the line the other arguments are read from
    const char *destination; // what /D= then finds; null: none
};

class LogArgument : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogArgument, IsTakenOutOfTheLine) {
    const LogCase &c = GetParam();
    std::string path = "none", rest;
    const bool found = TakeLogArgument(c.commandLine, &path, &rest);
    EXPECT_EQ(found, c.path != nullptr);
    if (c.path != nullptr) {
        EXPECT_EQ(path, c.path);
    }
    EXPECT_EQ(rest, c.rest);
    std::string destination;
    const bool hasDestination = FindDestinationArgument(rest.c_str(), &destination);
    EXPECT_EQ(hasDestination, c.destination != nullptr);
    if (c.destination != nullptr) {
        EXPECT_EQ(destination, c.destination);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LogArgument,
    ::testing::Values(LogCase{"None", "/S /D=C:\\x", nullptr, "/S /D=C:\\x", "C:\\x"},
                      LogCase{"First", "/LOG=C:\\l.txt /S", "C:\\l.txt", "/S", nullptr},
                      LogCase{"BeforeDestination", "/S /LOG=C:\\l.txt /D=C:\\Program Files\\A", "C:\\l.txt",
                              "/S /D=C:\\Program Files\\A", "C:\\Program Files\\A"},
                      // /D= takes the rest of the line, yet not a /LOG= behind it.
                      LogCase{"AfterDestination", "/S /D=C:\\Program Files\\A /LOG=C:\\l.txt", "C:\\l.txt",
                              "/S /D=C:\\Program Files\\A", "C:\\Program Files\\A"},
                      LogCase{"SpacesInThePath", "/S /LOG=C:\\my logs\\setup.log /D=C:\\A",
                              "C:\\my logs\\setup.log", "/S /D=C:\\A", "C:\\A"},
                      LogCase{"SpacesAtTheEnd", "/S /LOG=C:\\my logs\\a.log   ", "C:\\my logs\\a.log", "/S",
                              nullptr},
                      LogCase{"QuotedValue", "/S /LOG=\"C:\\a /b\\l.log\" /D=C:\\A", "C:\\a /b\\l.log",
                              "/S /D=C:\\A", "C:\\A"},
                      LogCase{"QuotedToken", "/S \"/LOG=C:\\my logs\\l.log\" /D=C:\\A", "C:\\my logs\\l.log",
                              "/S /D=C:\\A", "C:\\A"},
                      LogCase{"Unterminated", "/S /LOG=\"C:\\l.log", "C:\\l.log", "/S", nullptr},
                      LogCase{"Empty", "/S /LOG= /D=C:\\A", "", "/S /D=C:\\A", "C:\\A"},
                      LogCase{"NotAtATokenStart", "/S/LOG=C:\\l.txt", nullptr, "/S/LOG=C:\\l.txt", nullptr},
                      LogCase{"LowerCase", "/S /log=C:\\l.txt", nullptr, "/S /log=C:\\l.txt", nullptr},
                      LogCase{"EmptyLine", "", nullptr, "", nullptr}),
    CaseName<LogCase>);

TEST(LogArgument, NullLineHasNone) {
    std::string path = "none", rest = "x";
    EXPECT_FALSE(TakeLogArgument(nullptr, &path, &rest));
    EXPECT_EQ(path, "none");
    EXPECT_EQ(rest, "");
}

// ---- The destination in the run-after command --------------------------------------

// How CreateProcess finds the program of a command line it is given alone:
// a quoted name up to its closing quote, otherwise the text up to the first
// blank (the first of several names it tries, C:\Program.exe for
// C:\Program Files\App\app.exe).
std::string ProgramTried(const std::string &line) {
    if (!line.empty() && line[0] == '"') return line.substr(1, line.find('"', 1) - 1);
    return line.substr(0, line.find_first_of(" \t"));
}

// The arguments as the C runtime splits a command line: backslashes are
// literal unless they precede a quote, 2n of them before a quote give n and
// the quote toggles quoting, 2n + 1 give n and a literal quote.
std::vector<std::string> SplitArguments(const std::string &line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i == line.size()) return out;
        std::string word;
        bool quoted = false;
        for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); ++i) {
            size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                word.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    word += '"';
                } else {
                    quoted = !quoted;
                }
            } else {
                word.append(slashes, '\\');
                if (i == line.size()) break;
                if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
                word += line[i];
            }
        }
        out.push_back(word);
    }
}

struct RunAfterCase {
    const char *name;
    const char *command;
    const char *destination;
    const char *expected;               // the command line left for the launcher
    std::vector<std::string> arguments; // as the started program reads them
};

class RunAfterQuoting : public ::testing::TestWithParam<RunAfterCase> {};

TEST_P(RunAfterQuoting, KeepsTheDestinationOneArgument) {
    const RunAfterCase &c = GetParam();
    char out[GANTRY_RUN_AFTER_SIZE];
    ASSERT_TRUE(
        ExpandRunAfter(QuoteDestinationWords(c.command, c.destination), c.destination, out, sizeof(out)));
    EXPECT_STREQ(out, c.expected);
    EXPECT_EQ(ProgramTried(out), c.arguments.at(0));
    EXPECT_EQ(SplitArguments(out), c.arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RunAfterQuoting,
    ::testing::Values(
        RunAfterCase{"ProgramInAFolderWithSpaces",
                     "$DEST\\app.exe",
                     "C:\\Program Files\\App",
                     "\"C:\\Program Files\\App\\app.exe\"",
                     {"C:\\Program Files\\App\\app.exe"}},
        RunAfterCase{"ArgumentsAfterIt",
                     "$DEST\\app.exe /first-run  x",
                     "C:\\Program Files\\App",
                     "\"C:\\Program Files\\App\\app.exe\" /first-run  x",
                     {"C:\\Program Files\\App\\app.exe", "/first-run", "x"}},
        RunAfterCase{"DestinationAsAnArgument",
                     "notepad.exe $DEST\\read me.txt",
                     "C:\\A B",
                     "notepad.exe \"C:\\A B\\read\" me.txt",
                     {"notepad.exe", "C:\\A B\\read", "me.txt"}},
        RunAfterCase{"QuotedByItsAuthor",
                     "notepad.exe \"$DEST\\read me.txt\"",
                     "C:\\A B",
                     "notepad.exe \"C:\\A B\\read me.txt\"",
                     {"notepad.exe", "C:\\A B\\read me.txt"}},
        RunAfterCase{"OptionWithTheDestination",
                     "tool.exe --dir=$DEST",
                     "C:\\A B",
                     "tool.exe \"--dir=C:\\A B\"",
                     {"tool.exe", "--dir=C:\\A B"}},
        RunAfterCase{
            "TheRootOfADrive", "tool.exe $DEST", "D:\\", "tool.exe \"D:\\\\\"", {"tool.exe", "D:\\"}},
        RunAfterCase{"EndsWithASeparator",
                     "tool.exe $DEST\\",
                     "C:\\A",
                     "tool.exe \"C:\\A\\\\\"",
                     {"tool.exe", "C:\\A\\"}},
        RunAfterCase{"TwoMarkersInAWord",
                     "$DEST\\a.exe $DEST;$DEST",
                     "C:\\X",
                     "\"C:\\X\\a.exe\" \"C:\\X;C:\\X\"",
                     {"C:\\X\\a.exe", "C:\\X;C:\\X"}},
        RunAfterCase{"NoMarker",
                     "notepad.exe C:\\readme.txt",
                     "C:\\A B",
                     "notepad.exe C:\\readme.txt",
                     {"notepad.exe", "C:\\readme.txt"}}),
    CaseName<RunAfterCase>);

TEST(RunAfterQuoting, QuotesCountTowardsTheLimit) {
    char out[GANTRY_RUN_AFTER_SIZE];
    const std::string destination = "C:\\" + std::string(100, 'd'); // 103 characters
    // 103 + 1 + 21 = 125 characters, 127 with the two quotes.
    const std::string fits = "$DEST\\" + std::string(21, 'x');
    EXPECT_TRUE(ExpandRunAfter(QuoteDestinationWords(fits, destination), destination, out, sizeof(out)));
    EXPECT_EQ(std::string(out).size(), 127u);
    EXPECT_FALSE(
        ExpandRunAfter(QuoteDestinationWords(fits + "x", destination), destination, out, sizeof(out)));
    EXPECT_EQ(out[0], '\0');
}

// ---- The other folder variables in the run-after command -----------------------------

// What a run resolved, with spaces and a trailing backslash where real
// machines have them.
FolderValues RunValues() {
    FolderValues values;
    values.value[kFolderProgramFiles] = "C:\\Program Files";
    values.value[kFolderAppData] = "C:\\Users\\A B\\AppData\\Roaming";
    values.value[kFolderWindows] = "C:\\WINDOWS";
    values.value[kFolderTemp] = "C:\\Users\\A B\\Temp\\";
    values.value[kFolderDest] = "C:\\Program Files\\App";
    return values; // $LOCALAPPDATA, $DESKTOP and $STARTMENU unknown
}

struct FolderRunAfterCase {
    const char *name;
    const char *command;
    const char *expected;
    std::vector<std::string> arguments;
};

class RunAfterFolders : public ::testing::TestWithParam<FolderRunAfterCase> {};

TEST_P(RunAfterFolders, EveryVariableExpandedAndItsWordKeptWhole) {
    const FolderRunAfterCase &c = GetParam();
    const FolderValues values = RunValues();
    char out[GANTRY_RUN_AFTER_SIZE];
    ASSERT_EQ(ExpandRunAfter(QuoteFolderWords(c.command, values), values, out, sizeof(out)), kExpandOk);
    EXPECT_STREQ(out, c.expected);
    EXPECT_EQ(ProgramTried(out), c.arguments.at(0));
    EXPECT_EQ(SplitArguments(out), c.arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RunAfterFolders,
    ::testing::Values(
        FolderRunAfterCase{"ProgramInTheProgramsFolder",
                           "$PROGRAMFILES\\Tool\\tool.exe $DEST",
                           "\"C:\\Program Files\\Tool\\tool.exe\" \"C:\\Program Files\\App\"",
                           {"C:\\Program Files\\Tool\\tool.exe", "C:\\Program Files\\App"}},
        FolderRunAfterCase{"WindowsProgramOnAnInstalledFile",
                           "$WINDIR\\notepad.exe $DEST\\read me.txt",
                           "\"C:\\WINDOWS\\notepad.exe\" \"C:\\Program Files\\App\\read\" me.txt",
                           {"C:\\WINDOWS\\notepad.exe", "C:\\Program Files\\App\\read", "me.txt"}},
        FolderRunAfterCase{"TemporaryFolderEndingInABackslash",
                           "tool.exe --log=$TEMP",
                           "tool.exe \"--log=C:\\Users\\A B\\Temp\\\\\"",
                           {"tool.exe", "--log=C:\\Users\\A B\\Temp\\"}},
        FolderRunAfterCase{"TwoVariablesInAWord",
                           "tool.exe $APPDATA;$DEST",
                           "tool.exe \"C:\\Users\\A B\\AppData\\Roaming;C:\\Program Files\\App\"",
                           {"tool.exe", "C:\\Users\\A B\\AppData\\Roaming;C:\\Program Files\\App"}},
        FolderRunAfterCase{"QuotedByItsAuthor",
                           "tool.exe \"$APPDATA\\x y\"",
                           "tool.exe \"C:\\Users\\A B\\AppData\\Roaming\\x y\"",
                           {"tool.exe", "C:\\Users\\A B\\AppData\\Roaming\\x y"}},
        FolderRunAfterCase{"NotVariables",
                           "tool.exe $DESTINATION $1 a$b",
                           "tool.exe $DESTINATION $1 a$b",
                           {"tool.exe", "$DESTINATION", "$1", "a$b"}}),
    CaseName<FolderRunAfterCase>);

// A variable this machine has no value for: no command at all, and the
// variable named, rather than a program started on a half-made path.
TEST(RunAfterFolders, AnUnknownFolderLeavesNoCommand) {
    const FolderValues values = RunValues();
    char out[GANTRY_RUN_AFTER_SIZE];
    FolderVariable missing = kFolderDest;
    std::memset(out, 'z', sizeof(out));
    EXPECT_EQ(ExpandRunAfter(QuoteFolderWords("$DEST\\app.exe $DESKTOP\\a.txt", values), values, out,
                             sizeof(out), &missing),
              kExpandUnresolved);
    EXPECT_EQ(missing, kFolderDesktop);
    EXPECT_EQ(out[0], '\0');
}

// The room counts what the variables become, quotes included.
TEST(RunAfterFolders, TheExpandedCommandMustFit) {
    FolderValues values = RunValues();
    values.value[kFolderWindows] = "C:\\" + std::string(100, 'w'); // 103 characters
    char out[GANTRY_RUN_AFTER_SIZE];
    // 103 + 1 + 21 = 125 characters, 127 with the two quotes.
    const std::string fits = "$WINDIR\\" + std::string(21, 'x');
    EXPECT_EQ(ExpandRunAfter(QuoteFolderWords(fits, values), values, out, sizeof(out)), kExpandOk);
    EXPECT_EQ(std::string(out).size(), 127u);
    EXPECT_EQ(ExpandRunAfter(QuoteFolderWords(fits + "x", values), values, out, sizeof(out)), kExpandTooLong);
    EXPECT_EQ(out[0], '\0');
}

} // namespace
