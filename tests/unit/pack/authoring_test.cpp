// authoring_test.cpp: what a product's author hands gantry-pack: patterns
// and exclusions, folders walked with their empty folders and links,
// destinations kept below the root, the project file and its faults, every
// problem reported at once before anything is written, identical files
// stored once, and the dry run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "pack/build/build.h"
#include "pack/build/build_reports.h"
#include "pack/build/entry_writer.h"
#include "pack/build/glob.h"
#include "pack/build/install_plan.h"
#include "pack/cli/build_options.h"
#include "pack/cli/project_file.h"
#include "pack/common/json_writer.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/pack/pack_fixture.h"

namespace fs = std::filesystem;

namespace packtest {
namespace {

// ---- Patterns ----------------------------------------------------------------------

struct GlobCase {
    // Each table passes testcommon::CaseName() as its name generator. GoogleTest accepts only
    // unique generated names made of letters, digits and underscores, which is why these names are
    // written in camel case without spaces.
    const char *name;
    const char *pattern;
    // A path with forward slashes, as the walk sees it on the host. The pattern may use either
    // separator: bin\*.dll matches bin/x.dll.
    const char *path;
    bool matches;
};

class GlobTest : public ::testing::TestWithParam<GlobCase> {};

// GlobMatch takes the pattern first and the path second. The order matters, since wildcards count
// only in the pattern: [ab].txt is an ordinary name there and matches itself but not a.txt.
TEST_P(GlobTest, MatchesAsDocumented) {
    EXPECT_EQ(pack::GlobMatch(GetParam().pattern, GetParam().path), GetParam().matches)
        << GetParam().pattern << " against " << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Cases, GlobTest,
                         ::testing::Values(GlobCase{"literal", "a/b.txt", "a/b.txt", true},
                                           GlobCase{"literalOtherCase", "a/B.txt", "a/b.txt", false},
                                           GlobCase{"starInName", "*.txt", "readme.txt", true},
                                           GlobCase{"starMatchesDotFiles", "*", ".hidden", true},
                                           GlobCase{"starMatchesEmpty", "a*b", "ab", true},
                                           GlobCase{"starStopsAtSeparator", "*.txt", "docs/readme.txt",
                                                    false},
                                           GlobCase{"starInFolder", "*/x.dll", "bin/x.dll", true},
                                           GlobCase{"question", "?.txt", "a.txt", true},
                                           GlobCase{"questionNotEmpty", "?.txt", ".txt", false},
                                           GlobCase{"questionNotSeparator", "a?b", "a/b", false},
                                           GlobCase{"backtracking", "*a*b*c", "xaxbxbxc", true},
                                           GlobCase{"backtrackingFails", "*a*b*c", "xaxcxb", false},
                                           GlobCase{"doubleStarZeroFolders", "**/*.dll", "x.dll", true},
                                           GlobCase{"doubleStarManyFolders", "**/*.dll", "a/b/c/x.dll", true},
                                           GlobCase{"doubleStarMiddle", "a/**/z", "a/z", true},
                                           GlobCase{"doubleStarMiddleDeep", "a/**/z", "a/b/c/z", true},
                                           GlobCase{"doubleStarMiddleWrongEnd", "a/**/z", "a/b/c/y", false},
                                           GlobCase{"doubleStarAlone", "**", "a/b", true},
                                           GlobCase{"doubleStarInNameIsStar", "a**", "abc", true},
                                           GlobCase{"doubleStarInNameStops", "a**", "a/bc", false},
                                           GlobCase{"backslashIsSeparator", "bin\\*.dll", "bin/x.dll", true},
                                           GlobCase{"noClasses", "[ab].txt", "[ab].txt", true},
                                           GlobCase{"noClassesNoRange", "[ab].txt", "a.txt", false},
                                           GlobCase{"longerPath", "a/*", "a/b/c", false},
                                           GlobCase{"shorterPath", "a/*/c", "a/b", false}),
                         testcommon::CaseName());

struct ExcludeCase {
    const char *name;
    // The patterns are alternatives: one match is enough, and an empty list excludes nothing.
    std::vector<std::string> patterns;
    // The path below the folder being walked, not an absolute one, so a pattern that holds a
    // separator is anchored at that folder.
    const char *relative;
    bool excluded;
};

class ExcludeTest : public ::testing::TestWithParam<ExcludeCase> {};

// IsExcluded treats two kinds of pattern differently. One without a separator is compared with
// each whole component of the path, so .git drops src/.git/config but git does not. One with a
// separator must match from the top, and a matching leading folder takes what lies below it.
TEST_P(ExcludeTest, ExcludesAsDocumented) {
    EXPECT_EQ(pack::IsExcluded(GetParam().patterns, GetParam().relative), GetParam().excluded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExcludeTest,
    ::testing::Values(ExcludeCase{"nameAnywhere", {"*.pdb"}, "bin/deep/x.pdb", true},
                      ExcludeCase{"nameAtTop", {"*.pdb"}, "x.pdb", true},
                      ExcludeCase{"nameOtherExtension", {"*.pdb"}, "bin/x.dll", false},
                      ExcludeCase{"folderNameTakesItsContents", {".git"}, "src/.git/config", true},
                      ExcludeCase{"nameIsWholeComponent", {"git"}, "src/.git/config", false},
                      ExcludeCase{"pathFromTheTop", {"docs/internal"}, "docs/internal/a.txt", true},
                      ExcludeCase{"pathNotElsewhere", {"docs/internal"}, "x/docs/internal/a.txt", false},
                      ExcludeCase{"pathWithDoubleStar", {"**/cache/*.tmp"}, "a/b/cache/x.tmp", true},
                      ExcludeCase{
                          "pathWithDoubleStarOtherFile", {"**/cache/*.tmp"}, "a/b/cache/x.dat", false},
                      ExcludeCase{"anyOfSeveral", {"*.pdb", "*.tmp"}, "a.tmp", true},
                      ExcludeCase{"none", {}, "a.tmp", false}),
    testcommon::CaseName());

// ---- Destinations kept below the root -----------------------------------------------

struct RootCase {
    const char *name;
    std::string source;
    std::string root;
    // Whether a destination can be derived at all; it also decides how the next field is read.
    bool ok;
    std::string destination; // or, when !ok, a part of the reason
};

class RootTest : public ::testing::TestWithParam<RootCase> {};

// DefaultDestination reports through two outputs: the destination on success and the reason on
// failure. The ASSERT on the result comes first because the comparison after it picks its output
// by that result.
TEST_P(RootTest, KeepsThePathBelowTheRoot) {
    std::string destination, why;
    bool ok = pack::DefaultDestination(GetParam().source, GetParam().root, &destination, &why);
    ASSERT_EQ(ok, GetParam().ok) << why;
    // A success is compared exactly, since one extra separator would install to another path. A
    // failure only has to contain the expected words, which leaves the rest of the message free to
    // change.
    if (ok)
        EXPECT_EQ(destination, GetParam().destination);
    else
        EXPECT_NE(why.find(GetParam().destination), std::string::npos) << why;
}

// Dots are resolved before the check: docs/x/../readme.txt stays inside and becomes
// docs\readme.txt, while docs/../../x goes one level above the start and is refused. An absolute
// source outside the root is not refused but reduced to its last name, so /etc/motd gives motd.
// The root itself gives an empty destination, which is a success.
INSTANTIATE_TEST_SUITE_P(
    Cases, RootTest,
    ::testing::Values(RootCase{"topFile", "app.exe", ".", true, "app.exe"},
                      RootCase{"folderKept", "docs/readme.txt", ".", true, "docs\\readme.txt"},
                      RootCase{"dotsRemoved", "./docs/./readme.txt", ".", true, "docs\\readme.txt"},
                      RootCase{"innerClimbInside", "docs/x/../readme.txt", ".", true, "docs\\readme.txt"},
                      RootCase{"climbsOut", "../secret.txt", ".", false, "outside the root"},
                      RootCase{"climbsOutInside", "docs/../../x", ".", false, "outside the root"},
                      RootCase{"absoluteBelowRoot", "/srv/product/bin/a.dll", "/srv/product", true,
                               "bin\\a.dll"},
                      RootCase{"absoluteOutsideRootByName", "/etc/motd", "/srv/product", true, "motd"},
                      RootCase{"folderTrailingSlash", "assets/", ".", true, "assets"},
                      RootCase{"theRootItself", ".", ".", true, ""}),
    testcommon::CaseName());

// ---- Project-file faults name the file, the line and the key ---------------------

struct ProjectCase {
    const char *name;
    std::string text;
    // Faults in the text of the project are usage errors; a well-formed entry whose source file is
    // missing is an input/output error instead.
    int code;
    std::string message; // after "<file> "
};

class ProjectErrorTest : public PackTest, public ::testing::WithParamInterface<ProjectCase> {};

// The stub and the library come from the command line because the project texts do not name them.
// Without these options a build could fail for a reason other than the fault under test.
TEST_P(ProjectErrorTest, NamesFileLineAndKey) {
    MakeInputs();
    WriteText(Path("setup.toml"), GetParam().text);
    pack::Status status =
        Build({Path("setup.toml"), "--stub", Path("stub.exe"), "--library", Path("lib.dll")});
    EXPECT_EQ(status.code, GetParam().code) << status.message;
    // The expected text must follow the project file's full path and one space directly, so the
    // line number and the key are checked together with the wording.
    EXPECT_NE(status.message.find(Path("setup.toml") + " " + GetParam().message), std::string::npos)
        << status.message;
    // A build creates its output folder when it is missing, so for the cases that write to out/
    // the absence of that folder shows that the fault was found before any output began.
    EXPECT_FALSE(fs::exists(Path("out")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectErrorTest,
    ::testing::Values(
        ProjectCase{"syntax", "output = \"a.exe\"\nlevel = = 3\n", pack::kExitUsage, "line 2: "},
        ProjectCase{"unknownKey", "output = \"out/a.exe\"\n\nlevle = 3\n", pack::kExitUsage,
                    "line 3 (levle): unknown key"},
        ProjectCase{"wrongType", "output = \"out/a.exe\"\nlevel = \"high\"\n", pack::kExitUsage,
                    "line 2 (level): must be an integer"},
        ProjectCase{"valueOutOfRange", "output = \"out/a.exe\"\nlevel = 13\n", pack::kExitUsage,
                    "line 2 (level): --level: \"13\" is not 1..12"},
        ProjectCase{"badColour", "output = \"out/a.exe\"\n\n\nramp-from = \"#12\"\nramp-to = \"#000000\"\n",
                    pack::kExitUsage, "line 4 (ramp-from): --ramp-from"},
        ProjectCase{"flagNotBool", "output = \"out/a.exe\"\ncaption = 1\n", pack::kExitUsage,
                    "line 2 (caption): must be true or false"},
        ProjectCase{"excludeNotList", "output = \"out/a.exe\"\nexclude = \"*.pdb\"\n", pack::kExitUsage,
                    "line 2 (exclude): must be a list of strings"},
        ProjectCase{"fileWithoutSource", "output = \"out/a.exe\"\n[[files]]\ndestination = \"x\"\n",
                    pack::kExitUsage, "line 2 (files): a source"},
        ProjectCase{"fileUnknownField",
                    "output = \"out/a.exe\"\n[[files]]\nsource = \"text.txt\"\nexclude = []\n",
                    pack::kExitUsage, "line 4 (files.exclude): unknown key"},
        ProjectCase{"folderDestinationNotString",
                    "output = \"out/a.exe\"\n[[folders]]\nsource = \"sub\"\ndestination = 5\n",
                    pack::kExitUsage, "line 4 (folders.destination): must be a string"},
        ProjectCase{"scopeUnknown", "output = \"out/a.exe\"\nscope = \"everyone\"\n", pack::kExitUsage,
                    "line 2 (scope): --scope"},
        ProjectCase{"missingSourceFile", "output = \"out/a.exe\"\n[[files]]\nsource = \"nope.txt\"\n",
                    pack::kExitIo, "line 2 (files)"},
        ProjectCase{"registryWithoutData",
                    "output = \"out/a.exe\"\n[[files]]\nsource = \"text.txt\"\n[[registry]]\nkey = \"K\"\n"
                    "name = \"N\"\ntype = \"string\"\n",
                    pack::kExitUsage, "line 4 (registry): a data"},
        ProjectCase{"registryUnknownField",
                    "output = \"out/a.exe\"\n[[registry]]\nkey = \"K\"\nvalue = \"V\"\n", pack::kExitUsage,
                    "line 4 (registry.value): unknown key"},
        ProjectCase{"registryBarInName",
                    "output = \"out/a.exe\"\n[[registry]]\nkey = \"K\"\nname = \"a|b\"\ntype = \"string\"\n"
                    "data = \"D\"\n",
                    pack::kExitUsage, "line 2 (registry): the name may not hold"},
        ProjectCase{"registryBadDword",
                    "output = \"out/a.exe\"\n[[files]]\nsource = \"text.txt\"\n[[registry]]\nkey = \"K\"\n"
                    "name = \"N\"\ntype = \"dword\"\ndata = -1\n",
                    pack::kExitUsage, "line 4 (registry): --registry"},
        ProjectCase{"shortcutWithoutTarget",
                    "output = \"out/a.exe\"\n[[files]]\nsource = \"text.txt\"\n[[shortcut]]\n"
                    "path = '$DESKTOP\\A'\n",
                    pack::kExitUsage, "line 4 (shortcut): a target"},
        ProjectCase{"shortcutUnknownField",
                    "output = \"out/a.exe\"\n[[shortcut]]\npath = '$DESKTOP\\A'\nhotkey = \"F1\"\n",
                    pack::kExitUsage, "line 4 (shortcut.hotkey): unknown key"},
        ProjectCase{"shortcutBarInArguments",
                    "output = \"out/a.exe\"\n[[shortcut]]\npath = '$DESKTOP\\A'\ntarget = \"a.exe\"\n"
                    "arguments = \"a|b\"\n",
                    pack::kExitUsage, "line 2 (shortcut): the arguments may not hold"},
        ProjectCase{"shortcutIndexWithoutIcon",
                    "output = \"out/a.exe\"\n[[shortcut]]\npath = '$DESKTOP\\A'\ntarget = \"a.exe\"\n"
                    "icon-index = 2\n",
                    pack::kExitUsage, "line 2 (shortcut): an icon-index needs an icon"},
        ProjectCase{"shortcutNegativeIndex",
                    "output = \"out/a.exe\"\n[[shortcut]]\npath = '$DESKTOP\\A'\nicon-index = -1\n",
                    pack::kExitUsage, "line 4 (shortcut.icon-index): must be an integer"},
        ProjectCase{"shortcutBadLink",
                    "output = \"out/a.exe\"\n[[files]]\nsource = \"text.txt\"\n[[shortcut]]\n"
                    "path = 'C:\\A.lnk'\ntarget = \"a.exe\"\n",
                    pack::kExitUsage, "line 4 (shortcut): --shortcut"},
        ProjectCase{"fileTypeWithoutCommand",
                    "output = \"out/a.exe\"\n[[file-type]]\nextension = \".myp\"\nprog-id = \"My.P\"\n"
                    "description = \"D\"\n",
                    pack::kExitUsage, "line 2 (file-type): a command"},
        ProjectCase{"fileTypeUnknownField",
                    "output = \"out/a.exe\"\n[[file-type]]\nextension = \".myp\"\nverb = \"edit\"\n",
                    pack::kExitUsage, "line 4 (file-type.verb): unknown key"},
        ProjectCase{"fileTypeBarInDescription",
                    "output = \"out/a.exe\"\n[[file-type]]\nextension = \".myp\"\nprog-id = \"My.P\"\n"
                    "description = \"a|b\"\ncommand = \"c\"\n",
                    pack::kExitUsage, "line 2 (file-type): the description may not hold"},
        ProjectCase{"fileTypeBadExtension",
                    "output = \"out/a.exe\"\n[[files]]\nsource = \"text.txt\"\n[[file-type]]\n"
                    "extension = \"myp\"\nprog-id = \"My.P\"\ndescription = \"D\"\ncommand = \"c\"\n",
                    pack::kExitUsage, "line 4 (file-type): --file-type"},
        ProjectCase{"pathEntriesNotAList", "output = \"out/a.exe\"\npath-entries = '$DEST\\bin'\n",
                    pack::kExitUsage, "line 2 (path-entries)"}),
    testcommon::CaseName());

// Follows a file type and two PATH entries from the project text to the manifest of the finished
// setup. Walk reads the written file back, so the encoding is covered as well as the parsing.
TEST_F(PackTest, ProjectFileTypeAndPathEntriesReachTheManifest) {
    MakeInputs();
    WriteText(Path("setup.toml"),
              "output = \"out/a.exe\"\nid = \"Demo\"\npath-entries = ['$DEST\\bin', '$DEST\\tools']\n"
              "[[files]]\nsource = \"text.txt\"\n"
              "[[file-type]]\nextension = \".dmo\"\nprog-id = \"Demo.File.1\"\ndescription = \"Demo file\"\n"
              "command = '\"$DEST\\text.txt\" \"%1\" | more'\n");
    pack::Status status =
        Build({Path("setup.toml"), "--stub", Path("stub.exe"), "--library", Path("lib.dll")});
    ASSERT_TRUE(status.ok()) << status.message;
    pack::PayloadView view = Walk(Path("out/a.exe"));
    // The vector comparison fixes the order too: the entries must reach the manifest as the
    // project lists them.
    EXPECT_EQ(view.manifest.pathEntries, (std::vector<std::string>{"$DEST\\bin", "$DEST\\tools"}));
    // The extension, the ProgID's description, its icon (left out: none) and
    // its command, which keeps its "|".
    bool command = false, extension = false;
    // The values are looked up by key, not by position, so the test does not depend on the order
    // in which a file type is turned into registry values. Both flags start false, so a key that
    // is absent fails the test just as wrong data does.
    for (const ManifestRegistryValue &value : view.manifest.registry) {
        if (value.key == "Software\\Classes\\.dmo") extension = value.data == "Demo.File.1";
        if (value.key == "Software\\Classes\\Demo.File.1\\shell\\open\\command")
            command = value.data == "\"$DEST\\text.txt\" \"%1\" | more";
    }
    // The number of values is printed on failure to help tell missing registrations from wrong
    // data.
    EXPECT_TRUE(extension && command) << view.manifest.registry.size() << " values";
}

// Two tables with the same key must stay two separate values, in file order.
TEST_F(PackTest, ProjectRegistryTableReachesTheManifest) {
    MakeInputs();
    WriteText(Path("setup.toml"),
              "output = \"out/a.exe\"\nid = \"Demo\"\n[[files]]\nsource = \"text.txt\"\n"
              "[[registry]]\nkey = 'Software\\Demo'\nname = \"Path\"\ntype = \"string\"\n"
              "data = '$DEST\\bin'\n"
              "[[registry]]\nkey = 'Software\\Demo'\nname = \"Runs\"\ntype = \"dword\"\ndata = 3\n");
    pack::Status status =
        Build({Path("setup.toml"), "--stub", Path("stub.exe"), "--library", Path("lib.dll")});
    ASSERT_TRUE(status.ok()) << status.message;
    pack::PayloadView view = Walk(Path("out/a.exe"));
    // This has to be an ASSERT: the lines after it index the first two elements.
    ASSERT_EQ(view.manifest.registry.size(), 2u);
    EXPECT_EQ(view.manifest.registry[0].key, "Software\\Demo");
    EXPECT_EQ(view.manifest.registry[0].data, "$DEST\\bin");
    EXPECT_EQ(view.manifest.registry[1].type, kRegistryDword);
    // The manifest holds a dword's data as text: the project's integer 3 arrives as "3", and the
    // type field tells the two kinds apart.
    EXPECT_EQ(view.manifest.registry[1].data, "3");
}

// The first shortcut sets every key the test knows and the second only three, which shows both the
// full mapping and the values used when keys are left out.
TEST_F(PackTest, ProjectShortcutTableReachesTheManifest) {
    MakeInputs();
    WriteText(Path("setup.toml"),
              "output = \"out/a.exe\"\nid = \"Demo\"\n[[files]]\nsource = \"text.txt\"\n"
              "[[shortcut]]\npath = '$STARTMENU\\Demo\\Demo'\ntarget = '$DEST\\text.txt'\n"
              "arguments = \"/x\"\nworking-folder = '$DEST'\nicon = '$DEST\\text.txt'\nicon-index = 2\n"
              "description = \"The demo | text\"\n"
              "[[shortcut]]\npath = '$DESKTOP\\Demo.lnk'\ntarget = '$DEST\\text.txt'\n"
              "icon = 'C:\\a,5'\n");
    pack::Status status =
        Build({Path("setup.toml"), "--stub", Path("stub.exe"), "--library", Path("lib.dll")});
    ASSERT_TRUE(status.ok()) << status.message;
    pack::PayloadView view = Walk(Path("out/a.exe"));
    ASSERT_EQ(view.manifest.shortcuts.size(), 2u);
    const ManifestShortcut &first = view.manifest.shortcuts[0];
    // The project gives this link without an extension, so .lnk is added to it. The second path
    // already ends in .lnk.
    EXPECT_EQ(first.link, "$STARTMENU\\Demo\\Demo.lnk");
    EXPECT_EQ(first.target, "$DEST\\text.txt");
    EXPECT_EQ(first.arguments, "/x");
    EXPECT_EQ(first.workingFolder, "$DEST");
    EXPECT_EQ(first.iconPath, "$DEST\\text.txt");
    EXPECT_EQ(first.iconIndex, 2u);
    // A "|" is accepted in the description, although in the arguments the same character is
    // refused as a fault of the project file.
    EXPECT_EQ(first.description, "The demo | text");
    // The table's icon-index is the index; a comma in the icon is its name's.
    EXPECT_EQ(view.manifest.shortcuts[1].iconPath, "C:\\a,5");
    EXPECT_EQ(view.manifest.shortcuts[1].iconIndex, 0u);
}

// ---- Folders, patterns, links, empty folders, identical files -------------------

class TreeTest : public PackTest {
protected:
    // app/bin/a.dll, app/bin/b.dll (same bytes as a.dll), app/bin/x.pdb,
    // app/docs/readme.txt, app/docs/link.txt (a link to readme.txt),
    // app/empty/ (empty), app/cache/only.tmp (all excluded), and app/dead,
    // a link to a file that does not exist.
    void MakeTree() {
        // The shared inputs come first: the tests use stub.exe, lib.dll and text.txt from the same
        // folder without writing them themselves.
        MakeInputs();
        fs::create_directories(Path("app/bin"));
        fs::create_directories(Path("app/docs"));
        fs::create_directories(Path("app/empty"));
        fs::create_directories(Path("app/cache"));
        WriteBytes(Path("app/bin/a.dll"), NoiseBytes(30000, 3));
        // The same size and seed as a.dll give the same bytes, which is what makes the two files
        // candidates for being stored once. Changing either number here alters the duplicate
        // counts expected below.
        WriteBytes(Path("app/bin/b.dll"), NoiseBytes(30000, 3));
        WriteText(Path("app/bin/x.pdb"), "symbols");
        WriteBytes(Path("app/docs/readme.txt"), TextBytes(5000, 4));
        // The target of a relative link is resolved from the folder that holds the link, so this
        // one leads to app/docs/readme.txt.
        fs::create_symlink("readme.txt", Path("app/docs/link.txt"));
        WriteText(Path("app/cache/only.tmp"), "scratch");
    }
    // Prepends the output, stub and library that these builds share, so a test states only what it
    // is about. The output is always out/setup.exe, the path the tests then walk or check for
    // absence.
    std::vector<std::string> Args(std::vector<std::string> more) {
        std::vector<std::string> args = {"-o",        Path("out/setup.exe"), "--stub", Path("stub.exe"),
                                         "--library", Path("lib.dll")};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // Keeps the manifest's order, so comparing the result with a list also checks the order in
    // which files were collected.
    std::vector<std::string> Destinations(const pack::PayloadView &view) {
        std::vector<std::string> paths;
        for (const ManifestFile &file : view.manifest.files) paths.push_back(file.path);
        return paths;
    }
};

// The text after "=" replaces the folder's own name: app/bin/a.dll becomes Product\bin\a.dll. The
// expected lists are in name order within each folder, which puts link.txt before readme.txt.
TEST_F(TreeTest, AFolderKeepsItsTreeItsEmptyFoldersAndFollowsLinksToFiles) {
    MakeTree();
    pack::BuildReport report;
    pack::Status status =
        Build(Args({"--install-dir", Path("app") + "=Product", "--exclude", "*.pdb", "--exclude", "*.tmp"}),
              &report);
    ASSERT_TRUE(status.ok()) << status.message;
    pack::PayloadView view = Walk(Path("out/setup.exe"));
    ASSERT_TRUE(pack::PayloadOk(view));
    EXPECT_EQ(Destinations(view),
              (std::vector<std::string>{"Product\\bin\\a.dll", "Product\\bin\\b.dll",
                                        "Product\\docs\\link.txt", "Product\\docs\\readme.txt"}));
    // app/cache appears beside the truly empty folder because its one file is excluded: a folder
    // counts as empty by what is left to install, not by what is on disk.
    EXPECT_EQ(view.manifest.folders, (std::vector<std::string>{"Product\\cache", "Product\\empty"}));
    // The link is installed with the bytes of what it leads to.
    EXPECT_EQ(ExtractEntryBytes(view, 5).bytes, ReadBytes(Path("app/docs/readme.txt")));
}

// Nothing after "=" places the folder's contents directly at the destination's root, so the paths
// start with bin and docs. The extra --install gives a.dll's bytes a third path from a separate
// option, so sharing has to work across inputs and not only within one folder.
TEST_F(TreeTest, IdenticalFilesAreStoredOnceAndEveryPathReadsBack) {
    MakeTree();
    pack::BuildReport report;
    ASSERT_TRUE(Build(Args({"--install-dir", Path("app") + "=", "--exclude", "*.pdb", "--install",
                            Path("app/bin/a.dll") + "=copy/a.dll"}),
                      &report)
                    .ok());
    pack::PayloadView view = Walk(Path("out/setup.exe"));
    ASSERT_TRUE(pack::PayloadOk(view));
    const std::vector<ManifestFile> &files = view.manifest.files;
    ASSERT_EQ(files.size(), 6u); // a, b, link, readme, only.tmp, copy/a
    // Looks a file up by its exact manifest path. The separately installed copy keeps the forward
    // slash its option was given, so it is searched for as copy/a.dll.
    auto find = [&](const std::string &path) {
        return *std::find_if(files.begin(), files.end(),
                             [&](const ManifestFile &f) { return f.path == path; });
    };
    // Equal offsets mean that both paths point at the same stored data. The unequal pair further
    // down rules out a result where all offsets are simply the same.
    EXPECT_EQ(find("bin\\a.dll").offset, find("bin\\b.dll").offset);
    EXPECT_EQ(find("bin\\a.dll").offset, find("copy/a.dll").offset);
    EXPECT_EQ(find("docs\\readme.txt").offset, find("docs\\link.txt").offset);
    EXPECT_NE(find("bin\\a.dll").offset, find("docs\\readme.txt").offset);
    // Stored: the manifest, the library, a.dll, readme, only.tmp.
    EXPECT_EQ(report.setup.entries.size(), 5u);
    // Six files with three different contents leave three duplicates: b.dll, the copy, and one of
    // the readme and its link. The three contents plus the manifest and the library make the five
    // entries above.
    EXPECT_EQ(report.setup.duplicates, 3u);
    // Two further uses of the 30000-byte library and one of the 5000-byte text, 65000 bytes in
    // all; the sizes are those before compression.
    EXPECT_EQ(report.setup.duplicateBytes, 30000u * 2 + 5000u);
    EXPECT_NE(pack::FormatBuildSummary(report).find("3 identical files stored once"), std::string::npos);
    // Entry numbers start at 1 and the installed files at 3, so the loop passes over the manifest
    // and the library.
    for (size_t i = 3; i <= view.entries.size(); ++i)
        EXPECT_TRUE(ExtractEntryBytes(view, static_cast<int>(i)).ok);
}

TEST_F(TreeTest, APatternKeepsPathsBelowTheRootOrBelowItsBase) {
    MakeTree();
    ASSERT_TRUE(
        Build(Args({"--root", dir_, "--install", "app/**/*.dll", "--install", "app/docs/*.txt=manual"}))
            .ok());
    pack::PayloadView view = Walk(Path("out/setup.exe"));
    EXPECT_EQ(Destinations(view), (std::vector<std::string>{"app\\bin\\a.dll", "app\\bin\\b.dll",
                                                            "manual\\link.txt", "manual\\readme.txt"}));
    EXPECT_TRUE(view.manifest.folders.empty()); // patterns select files only
}

// Mixes faults found while walking a folder, faults of single options and a missing extra entry. A
// build that stopped at the first would lack the other parts of the message.
TEST_F(TreeTest, EveryProblemIsReportedAtOnceAndNothingIsWritten) {
    MakeTree();
    // The three special entries are added here and not in MakeTree, because with them the tree no
    // longer builds.
    fs::create_symlink("nowhere.txt", Path("app/dead"));
    // Seen from app/bin, ".." is app, the folder already being walked. Following the link would
    // never end, so the walk has to recognise it.
    fs::create_symlink("..", Path("app/bin/up"));
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so the walk
    // must refuse it by its type before trying to read it.
    ASSERT_EQ(::mkfifo(Path("app/pipe").c_str(), 0600), 0);
    pack::Status status =
        Build(Args({"--install-dir", Path("app"), "--install", Path("missing.txt") + "=m.txt", "--install",
                    Path("text.txt") + "=a/../b.txt", "--install", Path("noise.bin") + "=CON.txt",
                    "--install", "nomatch/*.zzz", "--entry", Path("gone.bin")}));
    // One code stands for the whole list. With unreadable inputs among the problems it is the
    // input/output code, even though the ".." and the device name are faults of the arguments.
    EXPECT_EQ(status.code, pack::kExitIo) << status.message;
    // The first part is the headline and the other eight stand for one problem each. The two short
    // ones, for ".." and for the device name, are looked for without their surrounding text.
    for (const std::string &part :
         {std::string("problems in the inputs"), Path("app/dead") + ": a symbolic link to nothing",
          Path("app/bin/up") + ": a symbolic link back into a folder being walked",
          Path("app/pipe") + ": is a FIFO",
          "--install " + Path("missing.txt") + "=m.txt: " + Path("missing.txt") + ": cannot be read",
          std::string("\"..\""), std::string("device name"),
          std::string("--install nomatch/*.zzz: no file matches"), Path("gone.bin") + ": no such file"})
        EXPECT_NE(status.message.find(part), std::string::npos) << part << "\n" << status.message;
    EXPECT_FALSE(fs::exists(Path("out")));
}

// Parses and runs the options directly to read the plan from the report. b.dll must be shown as
// identical to a.dll, so the plan already includes the search for duplicates.
TEST_F(TreeTest, ADryRunPrintsThePlanAndWritesNothing) {
    MakeTree();
    std::vector<std::string> args = Args(
        {"--install-dir", Path("app") + "=App", "--exclude", "*.tmp", "--volume-size", "20000", "--dry-run"});
    // Quiet output must not empty the plan: report.plan is checked in full below.
    args.push_back("-q");
    pack::BuildOptions options;
    ASSERT_TRUE(pack::ParseBuildOptions(args, &options).ok());
    pack::BuildReport report;
    ASSERT_TRUE(pack::RunBuild(options, &report).ok());
    EXPECT_FALSE(fs::exists(Path("out")));
    for (const std::string &part :
         {std::string("nothing is written"), Path("app/bin/a.dll"), std::string("-> App\\bin\\a.dll"),
          std::string("30000"), std::string("(identical to App\\bin\\a.dll: stored once)"),
          std::string("-> App\\cache (empty)"), std::string("-> App\\empty (empty)"),
          std::string("setup.w02")})
        EXPECT_NE(report.plan.find(part), std::string::npos) << part << "\n" << report.plan;
}

// The option's fields are separated by "|": first the link, then its target. The plan shows the
// link with .lnk added, and the line break in the expected text shows that nothing follows the
// target.
TEST_F(TreeTest, ADryRunListsTheShortcuts) {
    MakeTree();
    std::vector<std::string> args = Args({"--install", Path("text.txt") + "=app.exe", "--shortcut",
                                          "$DESKTOP\\App|$DEST\\app.exe", "--id", "App", "--dry-run"});
    args.push_back("-q");
    pack::BuildOptions options;
    ASSERT_TRUE(pack::ParseBuildOptions(args, &options).ok());
    pack::BuildReport report;
    ASSERT_TRUE(pack::RunBuild(options, &report).ok());
    EXPECT_NE(report.plan.find("-> $DESKTOP\\App.lnk (to $DEST\\app.exe)\n"), std::string::npos)
        << report.plan;
}

// The plan names what the setup does besides its files: the product, what
// it starts afterwards, its registry values and PATH entries.
TEST_F(TreeTest, ADryRunListsTheProductItsValuesAndRunAfter) {
    // --scope user is what turns the registry line into HKCU: the option itself names no root key.
    // Its four fields are key, name, type and data, and the plan prints them as "key|name = type
    // data".
    MakeTree();
    std::vector<std::string> args =
        Args({"--install", Path("text.txt") + "=app.exe", "--id", "My.App", "--version", "2.1", "--scope",
              "user", "--registry", "Software\\My App|@|string|$DEST", "--path-entry", "$DEST\\bin",
              "--run-after", "$DEST\\app.exe /first", "--allow-downgrade", "--dry-run"});
    pack::BuildOptions options;
    ASSERT_TRUE(pack::ParseBuildOptions(args, &options).ok());
    pack::BuildReport report;
    ASSERT_TRUE(pack::RunBuild(options, &report).ok());
    for (const char *part :
         {"  product \"My.App\", version \"2.1\", for the user alone (HKCU), may replace a "
          "later version\n",
          "  run-after $DEST\\app.exe /first\n", "  registry HKCU\\Software\\My App|@ = string $DEST\n",
          "  path-entry $DEST\\bin\n"})
        EXPECT_NE(report.plan.find(part), std::string::npos) << part << "\n" << report.plan;
}

// The setup program is written executable for whoever may read it; a
// volume beside it is not.
TEST_F(TreeTest, TheSetupProgramIsWrittenExecutable) {
    MakeTree();
    // The volume size is below the 30000 incompressible bytes of a.dll, which forces a second
    // volume to compare with the setup program.
    ASSERT_TRUE(Build({"-o", Path("out/setup.exe"), "--stub", Path("stub.exe"), "--library", Path("lib.dll"),
                       "--install-dir", Path("app") + "=App", "--volume-size", "20000", "--no-verify"})
                    .ok());
    const fs::perms setup = fs::status(Path("out/setup.exe")).permissions();
    EXPECT_NE(setup & fs::perms::owner_exec, fs::perms::none);
    // The two bits are compared with each other, not with fixed values, because the umask of
    // whoever runs the test decides whether others may read. Mode 0755 and mode 0750 both pass;
    // 0744 fails, being readable by others but not executable.
    EXPECT_EQ((setup & fs::perms::others_read) != fs::perms::none,
              (setup & fs::perms::others_exec) != fs::perms::none);
    // The volume must exist before its permission bits mean anything, so this check ends the test
    // if it does not.
    ASSERT_TRUE(fs::exists(Path("out/setup.w02")));
    EXPECT_EQ(fs::status(Path("out/setup.w02")).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(TreeTest, TheOutputFolderIsCreated) {
    MakeTree();
    // Neither deep nor deep/er exists, so more than the last level has to be created.
    ASSERT_TRUE(Build({"-o", Path("deep/er/setup.exe"), "--stub", Path("stub.exe"), "--library",
                       Path("lib.dll"), "--install", Path("text.txt")})
                    .ok());
    EXPECT_TRUE(pack::PayloadOk(Walk(Path("deep/er/setup.exe"))));
}

// Builds from the same text that init writes, so the example cannot fall out of step with the
// parser. The files below give it the inputs it refers to.
TEST_F(TreeTest, TheInitExampleBuildsAndTheCommandLineOverridesIt) {
    MakeTree();
    fs::create_directories(Path("proj/app/sub"));
    WriteText(Path("proj/app/sub/a.txt"), "a");
    // This file is absent from the destinations expected at the end although it lies in app, so
    // the example's exclusion is tested too.
    WriteText(Path("proj/app/b.tmp"), "b");
    WriteText(Path("proj/README.txt"), "read me");
    WriteText(Path("proj/setup.toml"), pack::kProjectExample);
    pack::BuildReport report;
    pack::Status status = Build({Path("proj/setup.toml"), "--stub", Path("stub.exe"), "--library",
                                 Path("lib.dll"), "--title", "Other Title", "--install", "extra/*.txt"},
                                &report);
    // The pattern is read below the project's folder: nothing matches there.
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.message.find("extra/*.txt: no file matches"), std::string::npos) << status.message;
    // With a matching file in the project's folder the same command line succeeds, which shows
    // that the first failure came from the pattern alone.
    fs::create_directories(Path("proj/extra"));
    WriteText(Path("proj/extra/e.txt"), "e");
    status = Build({Path("proj/setup.toml"), "--stub", Path("stub.exe"), "--library", Path("lib.dll"),
                    "--title", "Other Title", "--install", "extra/*.txt"},
                   &report);
    ASSERT_TRUE(status.ok()) << status.message;
    // The output lands in the project's own folder: relative paths in the project file are taken
    // from there, not from the working directory.
    pack::PayloadView view = Walk(Path("proj/out/setup.exe"));
    ASSERT_TRUE(pack::PayloadOk(view));
    EXPECT_EQ(view.manifest.title, "Other Title");
    // The file's keys in name order ([[files]], then [[folders]]), then the command line's.
    EXPECT_EQ(Destinations(view),
              (std::vector<std::string>{"docs\\README.txt", "sub\\a.txt", "extra\\e.txt"}));
}

} // namespace
} // namespace packtest

// ---- Progress inside one large file ------------------------------------------------

namespace packtest {
namespace {

// Decodes with zlib itself, so the packer's compressor is checked against an independent decoder
// and not against its own counterpart.
std::vector<uint8_t> InflateRaw(const std::vector<uint8_t> &deflated, size_t expected) {
    // The spare byte exposes data that is too long. One byte more ends the stream with a size of
    // expected + 1, which fails the caller's comparison; anything longer runs out of room and
    // never reaches Z_STREAM_END.
    std::vector<uint8_t> out(expected + 1);
    z_stream stream{};
    // Negative window bits select raw Deflate, without zlib's header and checksum; 15 allows the
    // full 32 KB window.
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    // zlib's next_in is not const in its default declaration, but inflate does not write to its
    // input.
    stream.next_in = const_cast<uint8_t *>(deflated.data());
    stream.avail_in = static_cast<uInt>(deflated.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // With Z_FINISH the whole stream has to be decoded in one call, which works because all of the
    // input and enough room for the output are present.
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(stream.avail_in, 0u); // the stream ends exactly at the data's end
    // Trims the buffer to what was really produced, so the caller's comparison covers the length
    // as well as the bytes.
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

struct LargeCase {
    const char *name;
    bool noise;   // incompressible: stored blocks
    size_t extra; // bytes beyond the threshold
};

class LargeFileTest : public ::testing::TestWithParam<LargeCase> {};

// The sizes start exactly at the threshold, the smallest input expected to report its progress in
// pieces.
TEST_P(LargeFileTest, ProgressRisesPieceByPieceAndTheDataRoundTrips) {
    const size_t size = static_cast<size_t>(pack::kStreamingThreshold) + GetParam().extra;
    std::vector<uint8_t> data = GetParam().noise ? NoiseBytes(size, 5) : TextBytes(size, 5);
    std::vector<uint64_t> reports;
    std::vector<uint8_t> out;
    bool stored = false;
    // The callback gets a running total of input bytes, not the size of a step; that is why the
    // reports must be sorted and the last one equal to the size.
    pack::CompressDeflate(data.data(), data.size(), 1, &out, &stored,
                          [&reports](uint64_t done) { reports.push_back(done); });
    EXPECT_EQ(stored, GetParam().noise);
    // This holds for noise too: data marked as stored is still a valid Deflate stream that gives
    // back the input.
    EXPECT_EQ(InflateRaw(out, size), data);
    if (GetParam().noise) return; // given up on as soon as it is no smaller: no last report is owed
    // The division rounds down, so a short last piece is not required to have a report of its own;
    // the check of the last value still makes sure it is counted.
    ASSERT_GE(reports.size(), size / pack::kStreamingPiece);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), size);
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeFileTest,
                         ::testing::Values(LargeCase{"textAtTheThreshold", false, 0},
                                           LargeCase{"textWithAShortLastPiece", false, 12345},
                                           LargeCase{"noiseIsStored", true, 1}),
                         testcommon::CaseName());

} // namespace
} // namespace packtest

// ---- The report's JSON strings --------------------------------------------------

namespace packtest {
namespace {

struct QuoteCase {
    const char *name;
    std::string value;
    std::string quoted;
};

class JsonQuoteTest : public ::testing::TestWithParam<QuoteCase> {};

// The quoted text includes the surrounding quotation marks, and the comparison is byte for byte.
TEST_P(JsonQuoteTest, QuotesEveryByteAsACharacter) {
    EXPECT_EQ(pack::JsonQuote(GetParam().value), GetParam().quoted);
}

// Valid UTF-8 passes unchanged, while a byte that is not part of a valid sequence is taken as the
// character with that number and encoded anew. So a lone B9 becomes C2 B9, the same output as the
// valid pair gives. An invalid sequence is converted byte by byte: the surrogate ED A0 80 becomes
// C3 AD, C2 A0, C2 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonQuoteTest,
    ::testing::Values(QuoteCase{"plain", "C:\\Program Files\\A", "\"C:\\\\Program Files\\\\A\""},
                      QuoteCase{"quoteAndControls", "a\"b\n\x01", "\"a\\\"b\\n\\u0001\""},
                      QuoteCase{"validUtf8Kept", "COM\xC2\xB9", "\"COM\xC2\xB9\""},
                      QuoteCase{"ansiByteAsItsCharacter", "COM\xB9", "\"COM\xC2\xB9\""},
                      QuoteCase{"overlongIsNotUtf8", "\xC0\x80", "\"\xC3\x80\xC2\x80\""},
                      QuoteCase{"surrogateIsNotUtf8", "\xED\xA0\x80", "\"\xC3\xAD\xC2\xA0\xC2\x80\""},
                      QuoteCase{"cutSequence", "a\xE2\x82", "\"a\xC3\xA2\xC2\x82\""},
                      QuoteCase{"lastCodePointKept", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
                      QuoteCase{"beyondTheLastCodePoint", "\xF4\x90\x80\x80",
                                "\"\xC3\xB4\xC2\x90\xC2\x80\xC2\x80\""}),
    testcommon::CaseName());

} // namespace
} // namespace packtest

// ---- The real program: init, the dry run, one problem a line -------------------

namespace packtest {
namespace {

class AuthoringProgramTest : public TreeTest {
protected:
    // Changes to the test folder first, so tests can pass relative names. Arguments are wrapped in
    // single quotes, which keeps characters such as "*" and "$" from the shell; an argument must
    // therefore not contain a single quote itself.
    int Run(const std::vector<std::string> &args) {
        std::string command = "cd '" + dir_ + "' && '" GANTRY_PACK_BINARY "'";
        for (const std::string &arg : args) command += " '" + arg + "'";
        // Each run overwrites both files, so a test has to read them before it starts the program
        // again.
        command += " >'" + Path("stdout") + "' 2>'" + Path("stderr") + "'";
        int status = std::system(command.c_str());
        // The exit code is defined only when the process ended normally; -1 stands for the rest
        // and equals no code the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Read(const char *name) {
        std::vector<uint8_t> bytes = ReadBytes(Path(name));
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(AuthoringProgramTest, InitDryRunAndEveryProblemOnItsOwnLine) {
    MakeTree();
    EXPECT_EQ(Run({"init"}), 0) << Read("stderr");
    // The end pointer comes from strlen, so the written file must hold the text without its
    // terminating zero.
    EXPECT_EQ(
        ReadBytes(Path("setup.toml")),
        std::vector<uint8_t>(pack::kProjectExample, pack::kProjectExample + strlen(pack::kProjectExample)));
    EXPECT_EQ(Run({"init"}), 3); // never over an existing file
    EXPECT_NE(Read("stderr").find("setup.toml: exists already"), std::string::npos) << Read("stderr");
    // setup.toml still exists at this point, so asking for help has to be answered before the
    // check that made the previous run fail.
    EXPECT_EQ(Run({"init", "--help"}), 0);

    EXPECT_EQ(Run({"build", "--dry-run", "-o", "out/setup.exe", "--stub", "stub.exe", "--library", "lib.dll",
                   "--install-dir", "app", "--exclude", "*.pdb"}),
              0)
        << Read("stderr");
    // Without "=" the folder keeps its own name, so the destination starts with app.
    EXPECT_NE(Read("stdout").find("-> app\\bin\\a.dll"), std::string::npos) << Read("stdout");
    EXPECT_FALSE(fs::exists(Path("out")));

    EXPECT_EQ(Run({"build", "-o", "out/setup.exe", "--stub", "stub.exe", "--library", "lib.dll", "--install",
                   "nope.txt", "--install", "text.txt=a/../b", "--install-dir", "missing"}),
              3);
    std::string err = Read("stderr");
    // One headline and three problems, for nope.txt, for the ".." and for the missing folder, each
    // ended by its own line break.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4) << err;
    size_t lines = 0;
    // Steps from one line start to the next. The 13 is the length of "gantry-pack: ", so the
    // prefix is compared at the start of each line and not merely somewhere in the text.
    for (size_t at = 0; at < err.size(); at = err.find('\n', at) + 1, ++lines)
        EXPECT_EQ(err.compare(at, 13, "gantry-pack: "), 0) << err;
    EXPECT_EQ(lines, 4u);
    EXPECT_NE(err.find("gantry-pack: 3 problems in the inputs; nothing was written:"), std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(Path("out")));
}

} // namespace
} // namespace packtest

// ---- A large file's pieces on several threads ------------------------------------

namespace packtest {
namespace {

// Encodes one large file by itself and then through full builds with one and with four threads;
// the entry must be the same each time, so the result does not depend on how the work was shared
// out.
TEST_F(TreeTest, ALargeFilesPiecesMakeTheSameEntryOnAnyNumberOfThreads) {
    MakeInputs();
    // Text, then noise (stored pieces), then text again, over five pieces.
    std::vector<uint8_t> data = TextBytes(pack::kStreamingThreshold / 2, 11);
    // Half the threshold plus one and a half pieces of noise, so the changes between text and
    // noise need not fall on piece boundaries.
    std::vector<uint8_t> noise =
        NoiseBytes(pack::kStreamingThreshold / 2 + 3 * pack::kStreamingPiece / 2, 12);
    data.insert(data.end(), noise.begin(), noise.end());
    std::vector<uint8_t> tail = TextBytes(12345, 13);
    data.insert(data.end(), tail.begin(), tail.end());
    WriteBytes(Path("large.bin"), data);
    // Ties the test to the current threshold and piece size: if either changes, this stops the
    // test before it runs on a different mix of pieces.
    ASSERT_EQ(pack::PieceCount(data.size()), 6u);

    // The reference for both builds. Its level must equal the --level given below, as another
    // level could produce different bytes.
    pack::EncodedEntry alone;
    ASSERT_TRUE(
        pack::EncodeEntry(pack::Layout::kRaw, "large.bin", data.data(), data.size(), 6, "large", &alone)
            .ok());
    for (const char *jobs : {"1", "4"}) {
        pack::BuildReport report;
        pack::Status status = Build(
            Args({"--install", Path("large.bin") + "=large.bin", "--level", "6", "--jobs", jobs}), &report);
        ASSERT_TRUE(status.ok()) << status.message;
        // The large file is the only one installed and comes after the manifest and the library,
        // so it is the last entry of the report.
        const pack::PlacedEntry &placed = report.setup.entries.back();
        EXPECT_EQ(placed.entry.bytes, alone.bytes) << jobs << " threads";
        EXPECT_EQ(placed.entry.crc, alone.crc);
        pack::PayloadView view = Walk(Path("out/setup.exe"));
        ASSERT_TRUE(pack::PayloadOk(view));
        // The first installed file is entry 3. Extracting it shows that the bytes are not only
        // equal to the reference but also decode to the original data.
        EXPECT_EQ(ExtractEntryBytes(view, 3).bytes, data);
    }
}

} // namespace
} // namespace packtest
