// build_option_table_test.cpp: the table of `gantry-pack build`'s options
// against the two things made from it: every row it lists is in the help,
// and every row it parses stores its value where the build reads it, or
// refuses a flag given a value and an option given none.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "pack/cli/build_option_table.h"
#include "pack/cli/build_options.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/common/scratch_files.h"

namespace {

using pack::BuildOptions;
using testcommon::CaseName;

// Checks one option table from three sides: the help text, the command-line parser and the
// project-file reader. The parse cases pair a valid base command line with the option under test
// and a predicate on the filled BuildOptions. Another test walks the table and insists that each
// row the command line can parse has such a case. The remaining tests loop over the table itself,
// so they take in a new row without being edited. Null fields in a row (help, handler, short name,
// value form) decide which checks apply to it.
const std::vector<std::string> kPlain = {"-o",      "setup.exe", "--stub",    "stub.exe",
                                         "--first", "first.txt", "--library", "lib.dll"};
// Install mode takes no --first, so this base leaves it out. It already installs app.exe, which is
// why the install cases below expect two items and look at index 1 for their own.
const std::vector<std::string> kInstall = {"-o",        "setup.exe", "--stub",    "stub.exe",
                                           "--library", "lib.dll",   "--install", "app.exe"};

// The name column of a row as the help prints it.
std::string NameColumn(const pack::BuildOption &row) {
    // A row without a short name gets no prefix at all. With the short name -q and the name
    // --quiet the column begins "-q, --quiet"; a flag ends there, as it has no value form to add.
    std::string name = row.shortName ? std::string(row.shortName) + ", " : std::string();
    name += row.name;
    if (row.valueForm) name += std::string(" ") + row.valueForm;
    return name;
}

// Rebuilds the column text from each row and looks for it in the finished help, so a row that the
// help generator drops or prints in another form fails here.
TEST(BuildOptionTable, HelpListsEveryListedRowWithItsHelpAndNoOther) {
    const std::string &help = pack::BuildHelpText();
    for (size_t i = 0; i < pack::kBuildOptionCount; ++i) {
        const pack::BuildOption &row = pack::kBuildOptions[i];
        const std::string name = NameColumn(row);
        // The search is for the bare name anywhere in the text, so a mention of this option inside
        // another row's description fails too.
        if (row.help == nullptr) {
            EXPECT_EQ(help.find(row.name), std::string::npos) << row.name << " is for the project file alone";
            continue;
        }
        // A row listed with the next one opens the line; the next one follows it.
        const bool joined =
            i > 0 && pack::kBuildOptions[i - 1].help && *pack::kBuildOptions[i - 1].help == '\0';
        // An empty help string marks a row that shares its line with the next one. The first of
        // such a pair is looked for at the start of a line with two spaces, the second after a
        // single space.
        const std::string at = (joined ? " " : "\n  ") + name;
        // Only the first match is looked at, and the value form is part of the searched text,
        // which keeps an option apart from a longer one that begins with the same name.
        const size_t found = help.find(at);
        ASSERT_NE(found, std::string::npos) << name;
        // The character behind the match must end the column. If a flag's name matched only as the
        // beginning of a longer option, a hyphen would stand here and the check below would fail.
        const char after = help[found + at.size()];
        EXPECT_TRUE(after == ' ' || after == '\n') << name;
        // The description of a joined pair belongs to the second row, so the first has nothing
        // further to look for; its section, if it has one, is not checked either.
        if (*row.help == '\0') continue;
        const std::string text = row.help;
        // Only the first line of a description is compared. When it has no line break, find gives
        // npos and substr returns the whole text.
        const std::string first = text.substr(0, text.find('\n'));
        EXPECT_NE(help.find(first + "\n"), std::string::npos) << name;
        // The heading must fill a line by itself, hence the line break on both sides.
        if (row.section) {
            EXPECT_NE(help.find(std::string("\n") + row.section + "\n"), std::string::npos);
        }
    }
}

// One row's option, given in a command line that is otherwise valid, and
// where its value must land.
struct ParseCase {
    // Becomes part of the test's name through CaseName(); gtest wants these unique and made of
    // letters, digits and underscores.
    const char *name;
    // Used only to tick the row off in EveryParsingRowHasACase; the parser sees what is in `more`,
    // which may use the short form, as the quiet case does with -q.
    const char *option; // the row's long name; the case gives it
    // Comes first on the command line, so a case that repeats one of its options also shows that
    // the later value wins: -o setup.exe followed by --output other.exe must give other.exe.
    std::vector<std::string> base;
    std::vector<std::string> more;
    // Looks at the parsed options alone; it runs only after the parse has succeeded.
    std::function<bool(const BuildOptions &)> stored;
};

// The base for the installed-library cases: --library and --installed-library exclude each other,
// so kPlain cannot serve them.
const std::vector<std::string> kNoLibrary = {"-o", "setup.exe", "--stub", "stub.exe", "--first", "first.txt"};

// The table copies the base vectors while it is initialised, so they must be defined above it in
// this file. Predicates compare parsed values, not the text given: "0x10" is 16, "2k" is 2048,
// "6.1" is 601, dword "016" is "16", and --flags 0x10000 with --flags 4 add up to 0x10004. The
// help case has an empty base and an unknown option after -h: asking for help must succeed
// regardless of both.
const ParseCase kParseCases[] = {
    {"output",
     "--output",
     kPlain,
     {"--output", "other.exe"},
     [](const BuildOptions &o) { return o.output == "other.exe"; }},
    {"stub",
     "--stub",
     kPlain,
     {"--stub", "s2.exe"},
     [](const BuildOptions &o) { return o.stub == "s2.exe"; }},
    {"first", "--first", kPlain, {"--first", "f2"}, [](const BuildOptions &o) { return o.first == "f2"; }},
    {"library",
     "--library",
     kPlain,
     {"--library", "l2.dll"},
     [](const BuildOptions &o) { return o.library == "l2.dll"; }},
    {"installedLibrary",
     "--installed-library",
     kNoLibrary,
     {"--installed-library", "C:\\l.dll", "--library-size", "7"},
     [](const BuildOptions &o) { return o.installedLibrary == "C:\\l.dll"; }},
    {"librarySize",
     "--library-size",
     kNoLibrary,
     {"--installed-library", "C:\\l.dll", "--library-size", "0x10"},
     [](const BuildOptions &o) { return o.hasLibrarySize && o.librarySize == 16; }},
    {"entry",
     "--entry",
     kPlain,
     {"--entry", "d/e1", "--entry", "e2=n2"},
     [](const BuildOptions &o) {
         // Without "=" the entry is named after the last part of its path, so d/e1 becomes e1;
         // with it, the text behind the sign is the name.
         return o.entries.size() == 2 && o.entries[0].source == "d/e1" && o.entries[0].name == "e1" &&
                o.entries[1].source == "e2" && o.entries[1].name == "n2";
     }},
    {"install",
     "--install",
     kInstall,
     {"--install", "b.txt=doc\\b.txt"},
     [](const BuildOptions &o) {
         // Index 0 is the app.exe of kInstall. The backslash in the destination must come through
         // unchanged.
         return o.installs.size() == 2 && o.installs[1].kind == pack::InstallKind::kFile &&
                o.installs[1].source == "b.txt" && o.installs[1].destination == "doc\\b.txt";
     }},
    {"installDir",
     "--install-dir",
     kInstall,
     {"--install-dir", "data"},
     [](const BuildOptions &o) {
         // No "=" was given, and the options record that as a missing destination and not as an
         // empty one.
         return o.installs.size() == 2 && o.installs[1].kind == pack::InstallKind::kFolder &&
                !o.installs[1].hasDestination;
     }},
    {"exclude",
     "--exclude",
     kInstall,
     {"--exclude", "*.pdb"},
     [](const BuildOptions &o) { return o.excludes == std::vector<std::string>{"*.pdb"}; }},
    {"root",
     "--root",
     kInstall,
     {"--root", "tree"},
     [](const BuildOptions &o) { return o.hasRoot && o.root == "tree"; }},
    {"title",
     "--title",
     kInstall,
     {"--title", "App"},
     [](const BuildOptions &o) { return o.hasTitle && o.title == "App"; }},
    {"destination",
     "--destination",
     kInstall,
     {"--destination", "$PROGRAMFILES\\A"},
     [](const BuildOptions &o) { return o.hasDestination && o.destination == "$PROGRAMFILES\\A"; }},
    {"runAfter",
     "--run-after",
     kInstall,
     {"--run-after", "$DEST\\app.exe"},
     [](const BuildOptions &o) {
         // Giving a program to run must not by itself turn on running it in a silent install.
         return o.hasRunAfter && o.runAfter == "$DEST\\app.exe" && !o.runAfterSilent;
     }},
    {"runAfterSilent",
     "--run-after-silent",
     kInstall,
     {"--run-after", "x", "--run-after-silent"},
     [](const BuildOptions &o) { return o.runAfterSilent; }},
    {"license",
     "--license",
     kInstall,
     {"--license", "licence.txt"},
     [](const BuildOptions &o) { return o.license == "licence.txt"; }},
    {"runLabel",
     "--run-label",
     kInstall,
     {"--run-after", "x", "--run-label", "App"},
     [](const BuildOptions &o) { return o.runLabel == "App"; }},
    {"scope", "--scope", kInstall, {"--scope", "user"}, [](const BuildOptions &o) { return o.perUser; }},
    {"id", "--id", kInstall, {"--id", "My.App"}, [](const BuildOptions &o) { return o.id == "My.App"; }},
    {"version",
     "--version",
     kInstall,
     {"--id", "A", "--version", "1.2"},
     [](const BuildOptions &o) { return o.version == "1.2"; }},
    {"publisher",
     "--publisher",
     kInstall,
     {"--id", "A", "--publisher", "Me"},
     [](const BuildOptions &o) { return o.publisher == "Me"; }},
    {"executionLevel",
     "--execution-level",
     kInstall,
     {"--execution-level", "highestAvailable"},
     [](const BuildOptions &o) { return o.executionLevel == "highestAvailable"; }},
    {"copyright",
     "--copyright",
     kInstall,
     {"--copyright", "(c) Me"},
     [](const BuildOptions &o) { return o.copyright == "(c) Me"; }},
    {"icon",
     "--icon",
     kInstall,
     {"--icon", "app.ico"},
     [](const BuildOptions &o) { return o.icon == "app.ico"; }},
    {"registry",
     "--registry",
     kInstall,
     {"--registry", "Software\\A|n|dword|016", "--id", "A"}, // only a product removes them
     [](const BuildOptions &o) { return o.registry.size() == 1 && o.registry[0].data == "16"; }},
    {"runAfterFolder",
     "--run-after-folder",
     kInstall,
     {"--run-after", "x", "--run-after-folder", "$DEST\\bin"},
     [](const BuildOptions &o) { return o.runAfterFolder == "$DEST\\bin"; }},
    {"minWindows",
     "--min-windows",
     kInstall,
     {"--min-windows", "6.1"},
     [](const BuildOptions &o) { return o.minWindows == 601; }},
    {"allowDowngrade",
     "--allow-downgrade",
     kInstall,
     {"--id", "A", "--allow-downgrade"},
     [](const BuildOptions &o) { return o.allowDowngrade; }},
    {"fileType",
     "--file-type",
     kInstall,
     {"--file-type", ".gx|Gx.File|Gx file||$DEST\\gx.exe %1", "--id", "A"},
     [](const BuildOptions &o) {
         // One file type expands to three registry values, and the command is the data of the
         // last. The empty field between the two bars must still count as a field, or the command
         // would land in the wrong place.
         return o.registry.size() == 3 && o.registry[2].data == "$DEST\\gx.exe %1";
     }},
    {"pathEntry",
     "--path-entry",
     kInstall,
     {"--id", "A", "--path-entry", "$DEST\\bin"},
     [](const BuildOptions &o) { return o.pathEntries == std::vector<std::string>{"$DEST\\bin"}; }},
    {"shortcut",
     "--shortcut",
     kInstall,
     {"--shortcut", "$DESKTOP\\App|$DEST\\app.exe", "--id", "A"},
     [](const BuildOptions &o) {
         // The link is given without an extension, and the parser adds .lnk.
         return o.shortcuts.size() == 1 && o.shortcuts[0].link == "$DESKTOP\\App.lnk";
     }},
    {"layout",
     "--layout",
     kPlain,
     {"--layout", "zip"},
     [](const BuildOptions &o) { return o.layout == pack::Layout::kZip; }},
    {"show", "--show", kPlain, {"--show", "2"}, [](const BuildOptions &o) { return o.showMode == 2; }},
    {"caption", "--caption", kPlain, {"--caption"}, [](const BuildOptions &o) { return o.caption; }},
    {"palette", "--palette", kPlain, {"--palette"}, [](const BuildOptions &o) { return o.palette; }},
    {"noRamp", "--no-ramp", kPlain, {"--no-ramp"}, [](const BuildOptions &o) { return o.noRamp; }},
    {"countWrites",
     "--count-writes",
     kPlain,
     {"--count-writes"},
     [](const BuildOptions &o) { return o.countWrites; }},
    {"flags",
     "--flags",
     kPlain,
     {"--flags", "0x10000", "--flags", "4"},
     [](const BuildOptions &o) { return o.moreFlags == 0x10004; }},
    {"rampFrom",
     "--ramp-from",
     kPlain,
     {"--ramp-from", "#102030", "--ramp-to", "#000000"},
     [](const BuildOptions &o) { return o.ramp[0] == 0x10 && o.ramp[1] == 0x20 && o.ramp[2] == 0x30; }},
    {"rampTo",
     "--ramp-to",
     kPlain,
     {"--ramp-from", "#000000", "--ramp-to", "#ff0000"},
     [](const BuildOptions &o) { return o.ramp[3] == 255 && o.ramp[4] == 0 && o.ramp[5] == 0; }},
    {"ramp",
     "--ramp",
     kPlain,
     {"--ramp", "1,2,3,-4,-5,-6"},
     [](const BuildOptions &o) { return o.ramp[2] == 3 && o.ramp[5] == -6; }},
    {"extra",
     "--extra",
     kPlain,
     {"--extra", "00112233445566ff"},
     [](const BuildOptions &o) { return o.extra[1] == 0x11 && o.extra[7] == 0xFF; }},
    {"sizeSlot",
     "--size-slot",
     kPlain,
     {"--size-slot", "12=9"},
     [](const BuildOptions &o) { return o.slots[12] == 9; }},
    {"sizeCheck",
     "--size-check",
     kPlain,
     {"--size-check", "off"},
     [](const BuildOptions &o) { return !o.sizeCheck; }},
    {"level", "--level", kPlain, {"--level", "1"}, [](const BuildOptions &o) { return o.level == 1; }},
    {"volumeSize",
     "--volume-size",
     kPlain,
     {"--volume-size", "2k"},
     [](const BuildOptions &o) { return o.volumeSize == 2048; }},
    {"jobs", "--jobs", kPlain, {"--jobs", "3"}, [](const BuildOptions &o) { return o.jobs == 3; }},
    {"noVerify", "--no-verify", kPlain, {"--no-verify"}, [](const BuildOptions &o) { return !o.verify; }},
    {"dryRun", "--dry-run", kPlain, {"--dry-run"}, [](const BuildOptions &o) { return o.dryRun; }},
    {"quiet", "--quiet", kPlain, {"-q"}, [](const BuildOptions &o) { return o.quiet; }},
    {"help", "--help", {}, {"-h", "--bogus"}, [](const BuildOptions &o) { return o.help; }},
};

class BuildOptionParse : public ::testing::TestWithParam<ParseCase> {};

// Appends the case's arguments to its base, parses them into fresh options and asks the predicate.
// Fresh options matter, since a value left from another case could satisfy it.
TEST_P(BuildOptionParse, StoresItsValueWhereTheBuildReadsIt) {
    const ParseCase &c = GetParam();
    std::vector<std::string> args = c.base;
    args.insert(args.end(), c.more.begin(), c.more.end());
    BuildOptions options;
    pack::Status status = pack::ParseBuildOptions(args, &options);
    // Stops here on a refusal, so that the predicate does not judge half-filled options.
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_TRUE(c.stored(options));
}

INSTANTIATE_TEST_SUITE_P(Rows, BuildOptionParse, ::testing::ValuesIn(kParseCases), CaseName());

// Every row that parses has a case above, so that a row added to the table
// is added here too; only the project file's own row has none, and the
// command line refuses it.
TEST(BuildOptionTable, EveryParsingRowHasACase) {
    // Collects long names. A set is enough, as the question is only whether a row has a case, not
    // how many.
    std::set<std::string> cased;
    for (const ParseCase &c : kParseCases) cased.insert(c.option);
    for (size_t i = 0; i < pack::kBuildOptionCount; ++i) {
        const pack::BuildOption &row = pack::kBuildOptions[i];
        // Without a handler there is nothing for the parser to call, so no case is asked for.
        if (row.handler == nullptr) continue;
        if (row.help == nullptr) {
            // The option gets a value, so a refusal cannot come from a missing one; the message
            // must be the same as for a name the table does not hold.
            std::vector<std::string> args = kInstall;
            args.insert(args.end(), {row.name, "x"});
            BuildOptions options;
            pack::Status status = pack::ParseBuildOptions(args, &options);
            EXPECT_EQ(status.code, pack::kExitUsage) << row.name;
            EXPECT_EQ(status.message, std::string("build: unknown option ") + row.name);
            continue;
        }
        EXPECT_EQ(cased.count(row.name), 1u) << row.name << " has no case in kParseCases";
        // Compares addresses, not names: the lookup must return this very row. Two rows with the
        // same name would fail for the second of them, as would a short name that leads to another
        // row.
        EXPECT_EQ(pack::FindBuildOption(row.name), &row);
        if (row.shortName) {
            EXPECT_EQ(pack::FindBuildOption(row.shortName), &row);
        }
    }
}

// A flag given "=value" and an option at the end with no value are usage
// errors naming the option, for every row (a flag that took a value would
// read --run-after-silent=false as on).
TEST(BuildOptionTable, FlagsTakeNoValueAndOptionsNeedOne) {
    for (size_t i = 0; i < pack::kBuildOptionCount; ++i) {
        const pack::BuildOption &row = pack::kBuildOptions[i];
        if (row.handler == nullptr || row.help == nullptr) continue;
        // The base is complete, so the fault put at the end is the only one the parser can report.
        std::vector<std::string> args = kInstall;
        const std::string name = row.name;
        // An option that takes a value is left without one at the very end of the line; a flag
        // gets one, for example --quiet=false.
        args.push_back(row.valueForm ? name : name + "=false");
        BuildOptions options;
        pack::Status status = pack::ParseBuildOptions(args, &options);
        EXPECT_EQ(status.code, pack::kExitUsage) << name;
        EXPECT_EQ(status.message, name + (row.valueForm ? " needs a value" : " takes no value"));
    }
}

// The project file reads every row's key as the row's kind says, the table
// being the one list of those keys: a value of another type is refused,
// naming the file, the line and the key. (Which kind each row has is held by
// the tests that build from project files, the init example among them.)
TEST(BuildOptionTable, ProjectKeysAreReadAsTheirKind) {
    testcommon::TempDir dir("gantry-option-table");
    const std::string path = dir.File("setup.toml");
    // Counts the keys tried, so that a table with no project keys cannot let the loop pass without
    // testing anything.
    size_t keys = 0;
    for (size_t i = 0; i < pack::kBuildOptionCount; ++i) {
        const pack::BuildOption &row = pack::kBuildOptions[i];
        if (row.project == pack::ProjectKey::kNone) continue;
        ++keys;
        // The key is the long option name less its two hyphens: --volume-size is volume-size.
        const std::string key = std::string(row.name).substr(2);
        std::string wrong, why;
        // Chooses for each kind a value that is valid TOML but of another type, so the refusal
        // comes from the kind and not from the syntax.
        switch (row.project) {
        case pack::ProjectKey::kPath:
        case pack::ProjectKey::kText: wrong = "5", why = "must be a string"; break;
        case pack::ProjectKey::kInteger: wrong = "\"1\"", why = "must be an integer"; break;
        // A size may be written as a number or as a string, so neither would be refused here; a
        // boolean is.
        case pack::ProjectKey::kSize:
            wrong = "true", why = "must be a number or a size text such as \"1440k\"";
            break;
        // The integer 1 must not be taken for true.
        case pack::ProjectKey::kFlag: wrong = "1", why = "must be true or false"; break;
        // Skipped by the check at the top of the loop; listed so that the switch names each kind.
        case pack::ProjectKey::kNone: break;
        }
        // The key stands alone in the file, which makes its line number 1 in the expected message.
        // The type must be refused before the lack of an output or a stub is noticed.
        const std::string text = key + " = " + wrong + "\n";
        ASSERT_TRUE(testcommon::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end())));
        BuildOptions options;
        // The file's path as the sole argument makes the parser read it as a project file.
        pack::Status status = pack::ParseBuildOptions({path}, &options);
        EXPECT_EQ(status.code, pack::kExitUsage) << key;
        EXPECT_EQ(status.message, path + " line 1 (" + key + "): " + why);
    }
    EXPECT_GT(keys, 0u);
}

} // namespace
