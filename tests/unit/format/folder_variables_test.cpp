// folder_variables_test.cpp: recognising and replacing the folder variables
// of a destination, as the installer library expands them and gantry-pack
// checks them: longest-name matching, what is not a variable, unresolved
// values and the length bound (never a result cut short).
#include <gtest/gtest.h>

#include <string>

#include "format/folder_variables.h"
#include "tests/unit/common/case_name.h"

namespace {

using testcommon::CaseName;

// Runs the expansion of folder variables and the search for unknown names over tables of texts,
// using one invented set of folder values. Machine() supplies those values and leaves $DEST
// without one, so the same set serves both successful expansions and the unresolved case. The
// expansion tests use a limit of 259 bytes, and a failed expansion must leave the output string
// alone. Another test goes through the whole enum and checks that each variable's name is
// recognised and has a typical value with a drive.
FolderValues Machine() {
    FolderValues values;
    values.value[kFolderProgramFiles] = "C:\\Program Files";
    values.value[kFolderLocalAppData] = "C:\\Users\\Ann\\AppData\\Local";
    values.value[kFolderAppData] = "C:\\Users\\Ann\\AppData\\Roaming";
    values.value[kFolderDesktop] = "C:\\Users\\Public\\Desktop";
    values.value[kFolderStartMenu] = "C:\\ProgramData\\Start Menu";
    values.value[kFolderWindows] = "C:\\Windows";
    values.value[kFolderTemp] = "C:\\Temp";
    // $DEST: not chosen yet
    return values;
}

// `expanded` is compared only when the result is kExpandOk; rows that expect a failure leave it
// empty.
struct ExpandCase {
    const char *name;
    const char *text;
    ExpandResult result;
    const char *expanded; // on kExpandOk
};

class ExpandTest : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandTest, ReplacesKnownNamesOnly) {
    // A marker text that no row expands to, so a failed call that wrote even part of its result
    // would be noticed.
    std::string out = "unchanged";
    // Starts one past the last variable, so it can equal kFolderDest only if the call has set it.
    FolderVariable missing = kFolderVariableCount;
    EXPECT_EQ(ExpandFolderVariables(GetParam().text, Machine(), 259, &out, &missing), GetParam().result);
    if (GetParam().result == kExpandOk) {
        EXPECT_EQ(out, GetParam().expanded);
    } else {
        EXPECT_EQ(out, "unchanged"); // never half expanded
    }
    if (GetParam().result == kExpandUnresolved) {
        EXPECT_EQ(missing, kFolderDest);
    }
}

// A name has to match whole: $DESTINATION begins with $DEST and $PROGRAMFILESX with $PROGRAMFILES,
// yet both stay as written, while the semicolon in $DESKTOP;$STARTMENU ends a name. Replacement is
// purely textual, so $WINDIR\$TEMP gives a text with two drives in it, and judging the result as a
// path is not part of this step.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandTest,
    ::testing::Values(ExpandCase{"ProgramFiles", "$PROGRAMFILES\\App", kExpandOk, "C:\\Program Files\\App"},
                      ExpandCase{"LocalAppData", "$LOCALAPPDATA\\Programs\\App", kExpandOk,
                                 "C:\\Users\\Ann\\AppData\\Local\\Programs\\App"},
                      ExpandCase{"AppData", "$APPDATA\\App", kExpandOk,
                                 "C:\\Users\\Ann\\AppData\\Roaming\\App"},
                      ExpandCase{"DesktopAndStartMenu", "$DESKTOP;$STARTMENU", kExpandOk,
                                 "C:\\Users\\Public\\Desktop;C:\\ProgramData\\Start Menu"},
                      ExpandCase{"WindowsAndTemp", "$WINDIR\\$TEMP", kExpandOk, "C:\\Windows\\C:\\Temp"},
                      ExpandCase{"NoVariable", "C:\\Plain\\Folder", kExpandOk, "C:\\Plain\\Folder"},
                      ExpandCase{"Empty", "", kExpandOk, ""},
                      // Not variables: left as written.
                      ExpandCase{"LongerName", "$PROGRAMFILESX\\A", kExpandOk, "$PROGRAMFILESX\\A"},
                      ExpandCase{"LowerCase", "$programfiles\\A", kExpandOk, "$programfiles\\A"},
                      ExpandCase{"DollarAlone", "C:\\a$\\b$", kExpandOk, "C:\\a$\\b$"},
                      ExpandCase{"DollarDigit", "C:\\$1", kExpandOk, "C:\\$1"},
                      ExpandCase{"PrefixOfAName", "$TEM\\x", kExpandOk, "$TEM\\x"},
                      ExpandCase{"DestinationIsNotDest", "$DESTINATION", kExpandOk, "$DESTINATION"},
                      // Known but without a value yet.
                      ExpandCase{"DestUnresolved", "$DEST\\x", kExpandUnresolved, ""},
                      // 259 bytes at most: "C:\Program Files" (16) + "\" + 243 is one over.
                      ExpandCase{"OneOver",
                                 "$PROGRAMFILES\\"
                                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                 "aaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                 kExpandTooLong, ""}),
    CaseName());

TEST(FolderVariables, TheBoundCountsTheExpandedText) {
    // The expanded text has 16 + 1 + 242 = 259 bytes, exactly the limit. The source text has only
    // 256, and 257 with one more letter, so a check of the unexpanded length would wrongly accept
    // the second call.
    const std::string text = "$PROGRAMFILES\\" + std::string(242, 'a');
    std::string out;
    ASSERT_EQ(ExpandFolderVariables(text, Machine(), 259, &out), kExpandOk);
    EXPECT_EQ(out.size(), 259u);
    EXPECT_EQ(ExpandFolderVariables(text + "a", Machine(), 259, &out), kExpandTooLong);
}

TEST(FolderVariables, DestIsReplacedOnceKnown) {
    FolderValues values = Machine();
    // Machine() returns a new object on each call, so giving $DEST a value here does not affect
    // the other tests.
    values.value[kFolderDest] = "D:\\Product";
    std::string out;
    ASSERT_EQ(ExpandFolderVariables("$DEST\\bin;$DEST", values, 259, &out), kExpandOk);
    EXPECT_EQ(out, "D:\\Product\\bin;D:\\Product");
}

struct UnknownCase {
    const char *name;
    const char *text;
    const char *unknown; // null: none
};

class UnknownTest : public ::testing::TestWithParam<UnknownCase> {};

// A null `unknown` means that nothing may be found; the reported name is compared only after a
// find.
TEST_P(UnknownTest, FindsMisspeltNames) {
    std::string name;
    const bool found = FindUnknownVariable(GetParam().text, &name);
    EXPECT_EQ(found, GetParam().unknown != nullptr);
    if (found) {
        EXPECT_EQ(name, GetParam().unknown);
    }
}

// The reported name includes the dollar sign and stops before the backslash. A known name does not
// end the search, as $SYSTEM32 is found after $WINDIR. A dollar sign followed by a small letter, a
// digit or nothing is not reported as a misspelt name.
INSTANTIATE_TEST_SUITE_P(Cases, UnknownTest,
                         ::testing::Values(UnknownCase{"Known", "$LOCALAPPDATA\\$TEMP", nullptr},
                                           UnknownCase{"Misspelt", "$LOCALAPPDATE\\App", "$LOCALAPPDATE"},
                                           UnknownCase{"AfterAKnownOne", "$WINDIR\\$SYSTEM32", "$SYSTEM32"},
                                           UnknownCase{"NotAName", "C:\\a$b\\$1\\$", nullptr}),
                         CaseName());

TEST(FolderVariables, EveryNameIsDollarAndCapitalsWithATypicalAbsoluteValue) {
    // Running up to kFolderVariableCount brings a variable added to the enum under these checks
    // without a change here.
    for (int v = 0; v < kFolderVariableCount; ++v) {
        const std::string name = FolderVariableName(static_cast<FolderVariable>(v));
        const std::string typical = TypicalFolderValue(static_cast<FolderVariable>(v));
        // This has to hold before name[0] is read, and it also rules out a name that is only the
        // dollar sign.
        ASSERT_GE(name.size(), 2u);
        EXPECT_EQ(name[0], '$');
        FolderVariable which = kFolderVariableCount;
        // The added "\x" makes the name end at a separator, as it would inside a real destination.
        EXPECT_TRUE(HasFolderVariable(name + "\\x", &which)) << name;
        EXPECT_EQ(which, v) << name;
        // Compares the second and third characters only, so the drive letter is free. An empty
        // value would make substr throw std::out_of_range, which also fails the test.
        EXPECT_EQ(typical.substr(1, 2), ":\\") << name;
    }
}

} // namespace
