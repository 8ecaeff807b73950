// product_options_test.cpp: gantry-pack's product options (--scope, --id,
// --version, --publisher, --registry, --shortcut) and destinations with folder variables, as
// ParseBuildOptions reads and checks them: the defaults each scope gives,
// and every combination refused with a message naming its option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/build/install_plan.h"
#include "pack/cli/build_options.h"
#include "pack/common/problems.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/common/scratch_files.h"

namespace {

using testcommon::CaseName;

// Parses argument lists that extend one accepted install-mode list, and checks the resulting
// options or a piece of the refusal. Accepted options go on through ApplyProductOptions into a
// Manifest, whose fields are compared and, for shortcuts, written out and read back. Rules that
// need real source files go through PlanProblems instead, which parses, plans and returns the
// problems as one text, empty when there are none. The parse must succeed before its options are
// applied or planned, so the tests assert it first.
std::vector<std::string> Base(std::vector<std::string> more) {
    std::vector<std::string> args = {"-o",      "out/setup.exe", "--stub",  "stub.exe", "--library",
                                     "lib.dll", "--install",     "app.exe", "--title",  "My App"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(ProductOptions, EachScopeHasItsDefaultFolder) {
    pack::BuildOptions options;
    ASSERT_TRUE(pack::ParseBuildOptions(Base({}), &options).ok());
    EXPECT_FALSE(options.perUser);
    // No --destination is given, so the folder is derived from the scope and the title "My App" in
    // Base. Changing that title changes both expected folders and the lengths counted in the file
    // length test.
    EXPECT_EQ(pack::EffectiveDestination(options), "$PROGRAMFILES\\My App");
    // The same options object is parsed into again, so the checks below also show that the user
    // scope replaces the result of the first parse.
    ASSERT_TRUE(pack::ParseBuildOptions(Base({"--scope", "user"}), &options).ok());
    EXPECT_TRUE(options.perUser);
    EXPECT_EQ(pack::EffectiveDestination(options), "$LOCALAPPDATA\\Programs\\My App");
}

TEST(ProductOptions, ReachTheManifest) {
    pack::BuildOptions options;
    // The id cannot be left out here: --version and --publisher are refused without it.
    ASSERT_TRUE(pack::ParseBuildOptions(Base({"--scope", "user", "--id", "My.App", "--version", "2.1",
                                              "--publisher", "Me and Co"}),
                                        &options)
                    .ok());
    Manifest m;
    pack::ApplyProductOptions(options, &m);
    EXPECT_TRUE(m.perUser);
    EXPECT_EQ(m.id, "My.App");
    EXPECT_EQ(m.version, "2.1");
    EXPECT_EQ(m.publisher, "Me and Co");
}

// Destinations are checked when the plan is made, from real files: the
// problems gantry-pack reports for one source "x" given as the arguments say.
std::string PlanProblems(std::vector<std::string> more) {
    // The folder must outlive the PlanInstall call below, since the plan is made from the files in
    // it.
    testcommon::TempDir dir("gantry-product");
    testcommon::WriteBytes(dir.File("x"), {1, 2, 3});
    // Base installs app.exe, so it has to exist as well; otherwise its absence would be reported
    // in every result. The stub and the library are not created, and the tests that expect no
    // problems hold without them.
    testcommon::WriteBytes(dir.File("app.exe"), {4, 5, 6});
    std::vector<std::string> args = Base(more);
    // Makes the temporary folder the root for the relative sources "x" and "app.exe", so the
    // working directory of the test run does not matter.
    args.insert(args.end(), {"--root", dir.path()});
    pack::BuildOptions options;
    pack::Status status = pack::ParseBuildOptions(args, &options);
    // The prefix keeps a parse failure from passing as an empty result and tells it apart from a
    // problem found by the plan.
    if (!status.ok()) return "options: " + status.message;
    pack::InstallPlan plan;
    pack::Problems problems;
    pack::PlanInstall(options, &plan, &problems);
    return problems.Combined().message;
}

// The longest accepted path is 24 + 235 = 259 characters, which with the terminating zero makes
// the 260 of MAX_PATH. One more letter makes 261. The folder is the typical one because the real
// one is known only on the target machine.
TEST(ProductOptions, FileLengthsAreCheckedUnderTheTypicalFolder) {
    // "C:\Program Files\My App\" is 24 bytes: 235 more fill MAX_PATH, 236 do not.
    EXPECT_EQ(PlanProblems({"--install", "x=" + std::string(235, 'a')}), "");
    EXPECT_NE(PlanProblems({"--install", "x=" + std::string(236, 'a')}).find("Windows limit"),
              std::string::npos);
}

// A setup with an id writes its uninstaller and record itself.
TEST(ProductOptions, NoFileMayTakeTheUninstallersNames) {
    // Each name is tried with and without an id, since only a setup with an id reserves them. The
    // second half guards against refusing these names to setups that have no uninstaller of their
    // own.
    for (const char *name : {"Uninstall.exe", "uninstall.dat"}) {
        EXPECT_NE(PlanProblems({"--id", "A", "--install", std::string("x=") + name}).find("uninstaller"),
                  std::string::npos)
            << name;
        EXPECT_EQ(PlanProblems({"--install", std::string("x=") + name}), "") << name;
    }
}

// Here args holds only what is added to Base, so a row shows just the option at fault.
struct RefusedCase {
    const char *name;
    std::vector<std::string> args;
    const char *message; // a part of the message
};

class ProductRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ProductRefusedTest, IsAUsageError) {
    pack::BuildOptions options;
    // Base with nothing added is accepted, as the default folder test asserts, so a refusal here
    // comes from the row's own arguments.
    pack::Status status = pack::ParseBuildOptions(Base(GetParam().args), &options);
    EXPECT_EQ(status.code, pack::kExitUsage);
    EXPECT_NE(status.message.find(GetParam().message), std::string::npos) << status.message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProductRefusedTest,
    ::testing::Values(
        RefusedCase{"ScopeOther", {"--scope", "all"}, "--scope"},
        RefusedCase{"IdWithSpace", {"--id", "my app"}, "--id"},
        RefusedCase{"IdWithSeparator", {"--id", "a\\b"}, "--id"},
        RefusedCase{"IdTooLong", {"--id", std::string(65, 'a')}, "--id"},
        RefusedCase{"VersionWithoutId", {"--version", "1"}, "need --id"},
        RefusedCase{"PublisherWithoutId", {"--publisher", "P"}, "need --id"},
        RefusedCase{"PathEntryWithoutId", {"--path-entry", "$DEST\\bin"}, "--path-entry needs --id"},
        RefusedCase{"PathEntryOfTwo", {"--id", "A", "--path-entry", "$DEST\\bin;C:\\x"}, "without \";\""},
        RefusedCase{"PathEntryQuoted", {"--id", "A", "--path-entry", "\"C:\\x\""}, "a quote"},
        RefusedCase{"PathEntryRelative", {"--id", "A", "--path-entry", "bin"}, "begin it with"},
        RefusedCase{"PathEntryEmpty", {"--id", "A", "--path-entry", ""}, "--path-entry"},
        RefusedCase{"EmptyVersion", {"--id", "A", "--version", ""}, "--version"},
        RefusedCase{"MisspeltVariable", {"--destination", "$PROGRAMFILE\\A"}, "$PROGRAMFILE is not"},
        RefusedCase{"DestInDestination", {"--destination", "$DEST\\A"}, "$DEST stands for"},
        // Destinations the installer's own rule refuses: each setup built
        // with one would fail every install with status 4.
        RefusedCase{
            "DestinationWithALessThan", {"--destination", "C:\\dest\\a<b"}, "not a folder the installer"},
        RefusedCase{"DestinationRelative", {"--destination", "dest\\x"}, "not a folder the installer"},
        RefusedCase{"DestinationDriveWithoutRoot", {"--destination", "C:dest"}, "not a folder the installer"},
        RefusedCase{"DestinationWithATab", {"--destination", "C:\\de\tst"}, "not a folder the installer"},
        RefusedCase{"DestinationWithAStream", {"--destination", "C:\\a:b"}, "not a folder the installer"},
        RefusedCase{
            "DestinationShareWithoutShare", {"--destination", "\\\\server"}, "not a folder the installer"},
        RefusedCase{"DestinationVariableThenAQuestionMark",
                    {"--destination", "$PROGRAMFILES\\App?"},
                    "not a folder the installer"},
        RefusedCase{"DestinationLongerThanAFolderMay",
                    {"--destination", "C:\\" + std::string(245, 'a')},
                    "at most 247 bytes"},
        RefusedCase{
            "PerUserIntoProgramFiles", {"--scope", "user", "--destination", "$PROGRAMFILES\\A"}, "per-user"},
        RefusedCase{"PerUserIntoAFixedFolder", {"--scope", "user", "--destination", "C:\\A"}, "per-user"},
        RefusedCase{"RegistryThreeFields", {"--registry", "K|N|string"}, "KEY|NAME|TYPE|DATA"},
        RefusedCase{"RegistryBinary", {"--registry", "K|N|binary|00"}, "not string, expand or dword"},
        RefusedCase{"RegistryKeyLeadingSeparator", {"--registry", "\\K|N|string|D"}, "the key"},
        RefusedCase{"RegistryKeyEmptyName", {"--registry", "A\\\\B|N|string|D"}, "the key"},
        RefusedCase{"RegistryEmptyName", {"--registry", "K||string|D"}, "the name"},
        RefusedCase{"RegistryEmptyData", {"--registry", "K|N|string|"}, "the data"},
        RefusedCase{"RegistryDwordHex", {"--registry", "K|N|dword|0x10"}, "decimal number"},
        RefusedCase{"RegistryDwordTooLarge", {"--registry", "K|N|dword|4294967296"}, "decimal number"},
        RefusedCase{"RegistryDwordSigned", {"--registry", "K|N|dword|-1"}, "decimal number"},
        RefusedCase{"RegistryNotUtf8", {"--registry", "K|Caf\xE9|string|D"}, "UTF-8"},
        RefusedCase{"ShortcutNoTarget", {"--shortcut", "$DESKTOP\\A.lnk"}, "LINK|TARGET"},
        RefusedCase{"ShortcutEmptyTarget", {"--shortcut", "$DESKTOP\\A.lnk||/x"}, "LINK|TARGET"},
        RefusedCase{"ShortcutOutsideTheShellFolders",
                    {"--shortcut", "$DEST\\A.lnk|$DEST\\a.exe"},
                    "the link \"$DEST\\A.lnk\": a shortcut lies in $STARTMENU or $DESKTOP"},
        RefusedCase{"ShortcutAbsolute", {"--shortcut", "C:\\A.lnk|a.exe"}, "begin it with"},
        RefusedCase{"ShortcutClimbsOut", {"--shortcut", "$DESKTOP\\..\\A|a.exe"}, "\"$DESKTOP\\..\\A.lnk\""},
        RefusedCase{"ShortcutDeviceName", {"--shortcut", "$STARTMENU\\App\\nul|a.exe"}, "device name"},
        RefusedCase{"ShortcutVariableInName", {"--shortcut", "$DESKTOP\\$DEST|a.exe"}, "folder variable"},
        RefusedCase{"ShortcutTooLongUnderTheTypicalFolder",
                    {"--shortcut", "$STARTMENU\\" + std::string(200, 'a') + "|a.exe"},
                    "typical $STARTMENU"},
        RefusedCase{"ShortcutMisspeltTargetVariable",
                    {"--shortcut", "$DESKTOP\\A|$DST\\a.exe"},
                    "target's $DST is not"},
        RefusedCase{"ShortcutIconIndexTooLarge",
                    {"--shortcut", "$DESKTOP\\A|a.exe|||i.ico,2147483648"},
                    "icon index"},
        RefusedCase{"ShortcutIndexWithoutIcon", {"--shortcut", "$DESKTOP\\A|a.exe|||,3"}, "icon's file"},
        RefusedCase{"ShortcutArgumentsTooLong",
                    {"--shortcut", "$DESKTOP\\A|a.exe|" + std::string(1024, 'a')},
                    "arguments"},
        RefusedCase{"ShortcutTwiceOneLink",
                    {"--shortcut", "$DESKTOP\\App|a.exe", "--shortcut", "$DESKTOP\\app.LNK|b.exe"},
                    "name the same link"},
        RefusedCase{"ShortcutNotUtf8", {"--shortcut", "$DESKTOP\\Caf\xE9|a.exe"}, "UTF-8"},
        // Only a product's uninstaller removes them: without --id they would stay.
        RefusedCase{"ShortcutWithoutId", {"--shortcut", "$DESKTOP\\App|a.exe"}, "--shortcut needs --id"},
        RefusedCase{"RegistryWithoutId",
                    {"--registry", "Software\\App|Path|string|$DEST"},
                    "--registry (and --file-type) needs --id"}),
    CaseName());

TEST(ProductOptions, RegistryValuesReachTheManifestInOrder) {
    pack::BuildOptions options;
    ASSERT_TRUE(
        pack::ParseBuildOptions(Base({"--id", "My.App", "--registry", "Software\\My App|Path|string|$DEST|x",
                                      "--registry", "Software\\My App|Runs|dword|007"}),
                                &options)
            .ok());
    Manifest manifest;
    pack::ApplyProductOptions(options, &manifest);
    ASSERT_EQ(manifest.registry.size(), 2u);
    EXPECT_EQ(manifest.registry[0].key, "Software\\My App");
    EXPECT_EQ(manifest.registry[0].name, "Path");
    EXPECT_EQ(manifest.registry[0].data, "$DEST|x"); // the data takes the rest, "|" and all
    EXPECT_EQ(manifest.registry[1].type, kRegistryDword);
    EXPECT_EQ(manifest.registry[1].data, "7"); // in the form the manifest reads
}

TEST(ProductOptions, ShortcutsReachTheManifestInOrder) {
    pack::BuildOptions options;
    ASSERT_TRUE(
        pack::ParseBuildOptions(Base({"--id", "My.App", "--shortcut",
                                      "$STARTMENU\\My App\\My App|$DEST\\app.exe|/a \"b c\"|$DEST|"
                                      "$DEST\\app,1.dll,7|Starts it | now",
                                      "--shortcut", "$DESKTOP/My App.LNK|$DEST\\app.exe||||", "--shortcut",
                                      "$DESKTOP\\Icon only|app.exe|||$WINDIR\\a,b.ico"}),
                                &options)
            .ok());
    Manifest manifest;
    pack::ApplyProductOptions(options, &manifest);
    ASSERT_EQ(manifest.shortcuts.size(), 3u);
    const ManifestShortcut &first = manifest.shortcuts[0];
    EXPECT_EQ(first.link, "$STARTMENU\\My App\\My App.lnk"); // .lnk added
    EXPECT_EQ(first.target, "$DEST\\app.exe");
    EXPECT_EQ(first.arguments, "/a \"b c\"");
    EXPECT_EQ(first.workingFolder, "$DEST");
    EXPECT_EQ(first.iconPath, "$DEST\\app,1.dll"); // only the last ",N" is the index
    EXPECT_EQ(first.iconIndex, 7u);
    EXPECT_EQ(first.description, "Starts it | now"); // the description takes the rest
    const ManifestShortcut &second = manifest.shortcuts[1];
    EXPECT_EQ(second.link, "$DESKTOP/My App.LNK"); // already ends in .lnk, in any case
    EXPECT_TRUE(second.arguments.empty() && second.workingFolder.empty() && second.iconPath.empty() &&
                second.description.empty());
    EXPECT_EQ(manifest.shortcuts[2].iconPath, "$WINDIR\\a,b.ico"); // no number after the comma
    EXPECT_EQ(manifest.shortcuts[2].iconIndex, 0u);
    // What gantry-pack accepts, the installer's reader takes back.
    manifest.title = "T";
    manifest.destination = "C:\\T";
    manifest.headerLength = 81;
    Manifest back;
    std::string error;
    ASSERT_TRUE(ReadManifestText(WriteManifest(manifest), &back, &error)) << error;
    EXPECT_EQ(WriteManifest(back), WriteManifest(manifest));
}

TEST(ProductOptions, NeedInstallMode) {
    pack::BuildOptions options;
    // The list is written out in full because Base contains --install, which would make --id
    // acceptable.
    pack::Status status = pack::ParseBuildOptions(
        {"-o", "s.exe", "--stub", "stub.exe", "--library", "lib.dll", "--first", "f.bin", "--id", "A"},
        &options);
    EXPECT_EQ(status.code, pack::kExitUsage);
    EXPECT_NE(status.message.find("need --install"), std::string::npos) << status.message;
    status = pack::ParseBuildOptions({"-o", "s.exe", "--stub", "stub.exe", "--library", "lib.dll", "--first",
                                      "f.bin", "--shortcut", "$DESKTOP\\A|a.exe"},
                                     &options);
    EXPECT_EQ(status.code, pack::kExitUsage);
    // The longer piece makes sure that the message names --shortcut and not just some option that
    // needs install mode.
    EXPECT_NE(status.message.find("--shortcut need --install"), std::string::npos) << status.message;
}

} // namespace

// A value Windows keeps, written plainly, is warned of (whatever the case
// of its key and name); a value of the product's own, or another name in
// the same key, is not.
struct WarningCase {
    const char *name;
    std::string registry;
    bool warned;
};

class RegistryWarningTest : public ::testing::TestWithParam<WarningCase> {};

TEST_P(RegistryWarningTest, NamesTheValueWindowsKeeps) {
    pack::BuildOptions options;
    ASSERT_TRUE(
        pack::ParseBuildOptions(Base({"--id", "My.App", "--registry", GetParam().registry}), &options).ok());
    std::vector<std::string> warnings;
    pack::RegistryWarnings(options, &warnings);
    ASSERT_EQ(warnings.size(), GetParam().warned ? 1u : 0u);
    // The warning names the value as the author wrote its key and name.
    const std::string &given = GetParam().registry;
    const std::string named = given.substr(0, given.find('|', given.find('|') + 1));
    if (GetParam().warned) {
        EXPECT_NE(warnings[0].find(named), std::string::npos) << warnings[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryWarningTest,
    ::testing::Values(
        WarningCase{
            "MachinePath",
            "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment|PATH|expand|%PATH%;$DEST",
            true},
        WarningCase{"MachinePathOtherCase",
                    "system\\currentcontrolset\\control\\session manager\\environment|Path|string|x", true},
        WarningCase{"UserPath", "Environment|Path|expand|$DEST", true},
        WarningCase{"UserTemp", "Environment|TEMP|string|C:\\Temp", true},
        WarningCase{"ProductsOwnValueInTheEnvironment", "Environment|MY_APP_HOME|string|$DEST", false},
        WarningCase{"ProductsOwnKey", "Software\\My App|Path|string|$DEST", false}),
    CaseName());

// A file type is the registry values of its association, each a key's
// default value below Software\Classes; an empty icon is left out, and the
// command takes the rest of the text.
struct FileTypeCase {
    const char *name;
    std::string text;
    std::vector<std::string> values; // "KEY=DATA", in order; empty: refused
    const char *message;             // a part of the refusal's message
};

class FileTypeTest : public ::testing::TestWithParam<FileTypeCase> {};

TEST_P(FileTypeTest, BecomesTheAssociationsValues) {
    const FileTypeCase &c = GetParam();
    pack::BuildOptions options;
    const pack::Status status = pack::ParseBuildOptions(Base({"--id", "A", "--file-type", c.text}), &options);
    if (c.values.empty()) {
        EXPECT_EQ(status.code, pack::kExitUsage);
        EXPECT_NE(status.message.find(c.message), std::string::npos) << status.message;
        return;
    }
    ASSERT_TRUE(status.ok()) << status.message;
    std::vector<std::string> values;
    for (const ManifestRegistryValue &value : options.registry) {
        EXPECT_EQ(value.name, "@");
        EXPECT_EQ(value.type, kRegistryString);
        values.push_back(value.key + "=" + value.data);
    }
    EXPECT_EQ(values, c.values);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileTypeTest,
    ::testing::Values(
        FileTypeCase{"Whole",
                     ".gxd|Gantry.Doc.1|Gantry document|$DEST\\app.exe,1|\"$DEST\\app.exe\" \"%1\"",
                     {"Software\\Classes\\.gxd=Gantry.Doc.1",
                      "Software\\Classes\\Gantry.Doc.1=Gantry document",
                      "Software\\Classes\\Gantry.Doc.1\\DefaultIcon=$DEST\\app.exe,1",
                      "Software\\Classes\\Gantry.Doc.1\\shell\\open\\command=\"$DEST\\app.exe\" \"%1\""},
                     ""},
        FileTypeCase{"NoIconAndABarInTheCommand",
                     ".gxd|Gantry.Doc|Doc||$DEST\\app.exe /mode a|b \"%1\"",
                     {"Software\\Classes\\.gxd=Gantry.Doc", "Software\\Classes\\Gantry.Doc=Doc",
                      "Software\\Classes\\Gantry.Doc\\shell\\open\\command=$DEST\\app.exe /mode a|b \"%1\""},
                     ""},
        FileTypeCase{"NoDot", "gxd|Gantry.Doc|Doc||x", {}, "the extension"},
        FileTypeCase{"TwoDots", ".tar.gz|Gantry.Doc|Doc||x", {}, "the extension"},
        FileTypeCase{"ProgIdWithAKey", ".gxd|Gantry\\Doc|Doc||x", {}, "the ProgID"},
        FileTypeCase{"NoCommand", ".gxd|Gantry.Doc|Doc||", {}, "the command are required"},
        FileTypeCase{"TooFewFields", ".gxd|Gantry.Doc|Doc", {}, "give .EXT|PROGID"}),
    CaseName());

// A shortcut or run-after that names a file of the destination the setup
// does not install is warned of; one it installs (any case), or a program
// outside the destination, is not.
struct TargetCase {
    const char *name;
    std::vector<std::string> args;
    const char *warned; // a part of the one warning; "" none
};

class TargetWarningTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetWarningTest, NamesATargetTheSetupDoesNotInstall) {
    pack::BuildOptions options;
    ASSERT_TRUE(pack::ParseBuildOptions(Base(GetParam().args), &options).ok());
    std::vector<std::string> warnings;
    pack::TargetWarnings(options, {"app.exe", "bin\\tool.exe"}, &warnings);
    if (GetParam().warned[0] == '\0') {
        EXPECT_TRUE(warnings.empty()) << warnings[0];
        return;
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(GetParam().warned), std::string::npos) << warnings[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TargetWarningTest,
    ::testing::Values(
        TargetCase{"ShortcutToAnInstalledFile",
                   {"--id", "A", "--shortcut", "$STARTMENU\\A|$DEST\\BIN\\Tool.exe"},
                   ""},
        TargetCase{"ShortcutToAMissingFile",
                   {"--id", "A", "--shortcut", "$STARTMENU\\A|$DEST\\bin\\gone.exe"},
                   "its target $DEST\\bin\\gone.exe is not a file this setup installs"},
        TargetCase{"ShortcutOutsideTheDestination",
                   {"--id", "A", "--shortcut", "$DESKTOP\\N|C:\\Windows\\notepad.exe"},
                   ""},
        TargetCase{"RunAfterInstalled", {"--run-after", "$DEST\\app.exe /first"}, ""},
        TargetCase{"RunAfterQuotedInstalled", {"--run-after", "\"$DEST\\bin\\tool.exe\" --x"}, ""},
        TargetCase{"RunAfterMissing",
                   {"--run-after", "\"$DEST\\setup tool.exe\" /x"},
                   "--run-after: $DEST\\setup tool.exe is not"},
        TargetCase{"RunAfterOfTheSystem", {"--run-after", "notepad.exe $DEST\\readme.txt"}, ""}),
    CaseName());
