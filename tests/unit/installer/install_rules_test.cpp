// install_rules_test.cpp: positions, volume selection and names, the "/D="
// argument, destination folders, joined paths and the run-after command of
// the standard installer library.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "installer/rules/install_rules.h"
#include "sdk/gantry.h"
#include "tests/unit/common/case_name.h"

namespace {

using testcommon::CaseName;

// Each volume is {number, offset} and each file {offset, stored bytes, unpacked size, CRC, path},
// with offsets counted from the files base. File "a" covers 0 to 1500 and so crosses the start of
// volume 2 at 1000; "b" covers 1500 to 7500 and crosses the start of volume 3 at 5000.
Manifest TwoVolumes() {
    Manifest m;
    m.headerLength = 81;
    m.volumes = {{2, 1000}, {3, 5000}};
    m.files = {{0, 1500, 4000, 0, "a"}, {1500, 6000, 9000, 0, "b"}};
    return m;
}

TEST(FilesBase, AddsHeaderManifestAndLibraryToThePayloadBase) {
    Manifest m = TwoVolumes();
    // Starts at a value no successful call gives, so the comparison below also proves that the
    // base was written. The expected sum is 111341.
    int32_t base = -1;
    ASSERT_TRUE(ComputeFilesBase(m, 40960, 300, 70000, &base));
    EXPECT_EQ(base, 40960 + 81 + 300 + 70000);
}

TEST(FilesBase, RefusesPositionsBeyondTheSignedStream) {
    Manifest m = TwoVolumes();
    int32_t base = 0;
    // The payload base alone still fits in 31 bits; adding 81 + 300 + 70000 carries the sum 70281
    // past INT32_MAX.
    EXPECT_FALSE(ComputeFilesBase(m, INT32_MAX - 100, 300, 70000, &base)); // B itself
    // A negative payload base has to be refused for itself: with the header's 81 bytes added the
    // sum would be 80, which looks like a valid position.
    EXPECT_FALSE(ComputeFilesBase(m, -1, 0, 0, &base));
    // With a base of 1081 this entry still starts below 2^31, at 2147419193; only its end lies
    // beyond. Checking the start of an entry is therefore not enough.
    m.files.push_back({0x7FFF0000u, 0x10000u, 1, 0, "c"}); // ends past 2^31 - 1 once B is added
    EXPECT_FALSE(ComputeFilesBase(m, 1000, 0, 0, &base));
    // A fresh manifest drops the oversized file, so that the volume's offset is the only reason
    // left to refuse. Added in 32 bits, 0xFFFFFFF0 + 1081 would wrap round to 1065 and pass for a
    // small position.
    m = TwoVolumes();
    m.volumes.push_back({4, 0xFFFFFFF0u});
    EXPECT_FALSE(ComputeFilesBase(m, 1000, 0, 0, &base));
}

// `start` is where the chosen volume begins in the same stream as `position`; volume 1 begins at
// 0, ahead of the files base, since it also holds what precedes the files.
struct VolumeCase {
    int32_t position;
    uint32_t number;
    int32_t start;
};

// The instantiation's prefix names these tests "Positions/VolumeSelection", which keeps them apart
// from the plain TEST of the same suite name below. GoogleTest does not allow one suite name to be
// shared by two fixture classes, so the prefix must not be empty. The other parameterized suites
// here that have plain tests beside them rely on the same thing.
class VolumeSelection : public ::testing::TestWithParam<VolumeCase> {};

// Base 10000: volume 2 begins at 11000, volume 3 at 15000.
TEST_P(VolumeSelection, PicksTheLastVolumeStartingAtOrBeforeThePosition) {
    int32_t start = -1;
    EXPECT_EQ(VolumeForPosition(TwoVolumes(), 10000, GetParam().position, &start), GetParam().number);
    EXPECT_EQ(start, GetParam().start);
}

// Both sides of each boundary are covered, because an off-by-one would send the reader to the
// wrong volume's file. The last volume has no upper end, so INT32_MAX still belongs to volume 3.
INSTANTIATE_TEST_SUITE_P(Positions, VolumeSelection,
                         ::testing::Values(VolumeCase{0, 1, 0},         // the payload header
                                           VolumeCase{10000, 1, 0},     // the first file's entry
                                           VolumeCase{10999, 1, 0},     // the last byte of volume 1
                                           VolumeCase{11000, 2, 11000}, // the first of volume 2
                                           VolumeCase{14999, 2, 11000}, VolumeCase{15000, 3, 15000},
                                           VolumeCase{INT32_MAX, 3, 15000}));

TEST(VolumeSelection, WithoutVolumesEverythingIsVolumeOne) {
    Manifest m;
    int32_t start = -1;
    EXPECT_EQ(VolumeForPosition(m, 10000, 123456, &start), 1u);
    EXPECT_EQ(start, 0);
}

// `remaining` counts the entry's bytes not yet consumed, and `headerPending` says that a ZIP
// entry's own header is still to be read.
struct EntryPositionCase {
    const char *name;
    bool zip;
    bool headerPending;
    int32_t remaining;
    int32_t expected; // relative to the entry's first byte
};

class EntryPosition : public ::testing::TestWithParam<EntryPositionCase> {};

// An entry of 1000 stored bytes at offset 500 of base 2000 (first byte 2500).
TEST_P(EntryPosition, GivesTheNextByteTheLauncherReads) {
    // Of the 1000 stored bytes a raw entry has 996 of data, so its position is 996 - remaining:
    // 400 left gives 596. A ZIP entry counts from the full 1000: 400 left gives 600. The unpacked
    // size of 4000 plays no part in either.
    ManifestFile file{500, 1000, 4000, 0, "x"};
    const EntryPositionCase &c = GetParam();
    EXPECT_EQ(EntryReadPosition(2000, file, c.zip, c.headerPending, c.remaining), 2500 + c.expected);
}

// "ZipBeforeTheHeader" and "ZipPastTheData" both have 0 remaining and differ only in the pending
// flag, which moves the answer from 1000 to 0. In the last case 996 - 5000 is negative, and the
// result is held at the entry's first byte.
INSTANTIATE_TEST_SUITE_P(Layouts, EntryPosition,
                         ::testing::Values(
                             // Raw: 996 data bytes, then the CRC trailer at 996.
                             EntryPositionCase{"RawNothingRead", false, false, 996, 0},
                             EntryPositionCase{"RawMidData", false, false, 400, 596},
                             EntryPositionCase{"RawPastTheData", false, false, 0, 996},
                             // ZIP: the header comes first and the launcher reads it directly,
                             // so only `remaining` tells where the data stands.
                             EntryPositionCase{"ZipBeforeTheHeader", true, true, 0, 0},
                             EntryPositionCase{"ZipMidData", true, false, 400, 600},
                             EntryPositionCase{"ZipPastTheData", true, false, 0, 1000},
                             EntryPositionCase{"RemainingBeyondTheEntry", false, false, 5000, 0}),
                         CaseName());

struct VolumePathCase {
    const char *program;
    uint32_t number;
    const char *expected; // null: refused
};

class VolumePath : public ::testing::TestWithParam<VolumePathCase> {};

TEST_P(VolumePath, ReplacesTheExtensionWithTheVolumeNumber) {
    // The sentinel shows that a refused call leaves the caller's string alone.
    std::string out = "unchanged";
    bool ok = MakeVolumePath(GetParam().program, GetParam().number, &out);
    if (GetParam().expected == nullptr) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(out, "unchanged");
    } else {
        ASSERT_TRUE(ok);
        EXPECT_EQ(out, GetParam().expected);
    }
}

// The suffix has exactly two digits, which bounds the number at 99, and volume 1 is refused
// because numbered names begin with 2. Only the last dot of the file name starts an extension:
// "my.setup.exe" keeps its first dot, and the dot in the folder "v1.0" is not touched.
INSTANTIATE_TEST_SUITE_P(Names, VolumePath,
                         ::testing::Values(VolumePathCase{"C:\\dist\\setup.exe", 2, "C:\\dist\\setup.w02"},
                                           VolumePathCase{"C:\\dist\\setup.exe", 10, "C:\\dist\\setup.w10"},
                                           VolumePathCase{"C:\\dist\\setup.exe", 99, "C:\\dist\\setup.w99"},
                                           VolumePathCase{"C:\\dist\\my.setup.exe", 3,
                                                          "C:\\dist\\my.setup.w03"},
                                           VolumePathCase{"C:\\dist\\setup", 2, "C:\\dist\\setup.w02"},
                                           VolumePathCase{"C:\\v1.0\\setup", 2, "C:\\v1.0\\setup.w02"},
                                           VolumePathCase{"C:\\dist\\setup.exe", 1, nullptr},
                                           VolumePathCase{"C:\\dist\\setup.exe", 100, nullptr}));

TEST(VolumePath, RefusesAPathLongerThanTheLimit) {
    std::string out;
    // Replacing ".exe" by ".w02" keeps the length, so a program path exactly at the limit still
    // has volumes. The second path is as long but has no extension to give up, so the four added
    // characters take it over.
    std::string program = "C:\\" + std::string(kPathMax - 3 - 4, 'a') + ".exe"; // kPathMax long
    EXPECT_TRUE(MakeVolumePath(program, 2, &out));                              // same length
    EXPECT_FALSE(MakeVolumePath("C:\\" + std::string(kPathMax - 3, 'a'), 2, &out));
}

struct ArgumentCase {
    const char *name;
    const char *commandLine;
    const char *expected; // null: no argument
};

class DestinationArgument : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(DestinationArgument, TakesTheRestOfTheLine) {
    // "/D=" with nothing after it counts as found and gives an empty string, so the return value,
    // not the text, tells it from a line without the argument.
    std::string value = "none";
    bool found = FindDestinationArgument(GetParam().commandLine, &value);
    if (GetParam().expected == nullptr) {
        EXPECT_FALSE(found);
    } else {
        ASSERT_TRUE(found);
        EXPECT_EQ(value, GetParam().expected);
    }
}

// The argument counts only at the start of a token, or just after a quote that opens one, and its
// case matters. The value then runs to the end of the line, spaces included, which is why it has
// to come last; enclosing quotes and trailing spaces are dropped.
INSTANTIATE_TEST_SUITE_P(
    Lines, DestinationArgument,
    ::testing::Values(
        ArgumentCase{"AfterSilent", "/S /D=C:\\demo-out", "C:\\demo-out"},
        ArgumentCase{"Alone", "/D=C:\\demo", "C:\\demo"},
        ArgumentCase{"WithSpaces", "/S /D=C:\\Program Files\\Demo App", "C:\\Program Files\\Demo App"},
        ArgumentCase{"TrailingSpaces", "/D=C:\\demo   ", "C:\\demo"},
        ArgumentCase{"Quoted", "/S /D=\"C:\\Program Files\\Demo\"", "C:\\Program Files\\Demo"},
        ArgumentCase{"WholeTokenQuoted", "/S \"/D=C:\\Program Files\\Demo\"", "C:\\Program Files\\Demo"},
        ArgumentCase{"WholeTokenQuotedFirst", "\"/D=C:\\a b\"  ", "C:\\a b"},
        ArgumentCase{"Empty", "/S /D=", ""}, ArgumentCase{"None", "/S", nullptr},
        ArgumentCase{"EmptyLine", "", nullptr}, ArgumentCase{"NotAtATokenStart", "/S/D=C:\\x", nullptr},
        ArgumentCase{"QuoteNotAtATokenStart", "/S x\"/D=C:\\x\"", nullptr},
        ArgumentCase{"LowerCase", "/S /d=C:\\x", nullptr},
        ArgumentCase{"InsideAnotherValue", "/LOG=C:\\a/D=b", nullptr}),
    CaseName());

// Null is treated as an empty line rather than read.
TEST(DestinationArgument, NullCommandLineHasNone) {
    std::string value;
    EXPECT_FALSE(FindDestinationArgument(nullptr, &value));
}

struct FolderCase {
    const char *name;
    // A std::string, unlike the other fields, because the "TooLong" case builds its text at run
    // time.
    std::string input;
    const char *expected; // null: refused
};

class Destination : public ::testing::TestWithParam<FolderCase> {};

TEST_P(Destination, IsNormalizedOrRefused) {
    std::string out = "unchanged";
    bool ok = NormalizeDestination(GetParam().input, &out);
    if (GetParam().expected == nullptr) {
        EXPECT_FALSE(ok);
    } else {
        ASSERT_TRUE(ok);
        EXPECT_EQ(out, GetParam().expected);
    }
}

// Accepted folders are fully qualified: a drive letter with a separator, or a share with both
// server and share named. Trailing separators go, except at a drive's root, since "D:" without one
// means the current folder of that drive. The letters keep the case they were given. "TooLong" is
// 3 + kDestinationMax - 2 characters, one over the limit.
INSTANTIATE_TEST_SUITE_P(
    Folders, Destination,
    ::testing::Values(
        FolderCase{"Plain", "C:\\Program Files\\Demo", "C:\\Program Files\\Demo"},
        FolderCase{"Spaces", "  C:\\demo  ", "C:\\demo"},
        FolderCase{"TrailingSeparators", "C:\\demo\\\\", "C:\\demo"},
        FolderCase{"Slashes", "c:/demo/sub/", "c:\\demo\\sub"}, FolderCase{"DriveRoot", "D:\\", "D:\\"},
        FolderCase{"DriveRootSlash", "D:/", "D:\\"},
        FolderCase{"Unc", "\\\\server\\share\\demo\\", "\\\\server\\share\\demo"},
        FolderCase{"UncShareOnly", "\\\\server\\share", "\\\\server\\share"},
        FolderCase{"TooLong", "C:\\" + std::string(kDestinationMax - 2, 'a'), nullptr},
        FolderCase{"Empty", "", nullptr}, FolderCase{"Blank", "   ", nullptr},
        FolderCase{"Relative", "demo", nullptr}, FolderCase{"DriveRelative", "C:demo", nullptr},
        FolderCase{"DriveOnly", "C:", nullptr}, FolderCase{"RootedWithoutDrive", "\\demo", nullptr},
        FolderCase{"UncNoShare", "\\\\server", nullptr}, FolderCase{"UncEmptyServer", "\\\\\\share", nullptr},
        FolderCase{"UncEmptyShare", "\\\\server\\\\x", nullptr},
        FolderCase{"Stream", "C:\\demo:alt", nullptr}, FolderCase{"Wildcard", "C:\\de?mo", nullptr},
        FolderCase{"Quote", "C:\\\"demo\"", nullptr}, FolderCase{"NotADrive", "1:\\demo", nullptr}),
    CaseName());

TEST(Destination, LongestFolderIsKeptWhole) {
    // Exactly kDestinationMax characters: 3 for the root and the rest letters, the accepted
    // neighbour of the "TooLong" case above.
    std::string input = "C:\\" + std::string(kDestinationMax - 3, 'a');
    std::string out;
    ASSERT_TRUE(NormalizeDestination(input, &out));
    EXPECT_EQ(out, input);
}

// A drive's root counts its separator, a share's does not: "\\srv\share" is 2 + 3 + 1 + 5 = 11
// characters, whether or not a folder follows.
TEST(Destination, RootLength) {
    EXPECT_EQ(DestinationRootLength("C:\\"), 3u);
    EXPECT_EQ(DestinationRootLength("C:\\a\\b"), 3u);
    EXPECT_EQ(DestinationRootLength("\\\\srv\\share"), 11u);
    EXPECT_EQ(DestinationRootLength("\\\\srv\\share\\a"), 11u);
}

TEST(JoinedPath, UsesOneSeparatorAndBackslashes) {
    std::string out;
    ASSERT_TRUE(JoinDestinationPath("C:\\demo", "bin/sub/tool.dll", &out));
    EXPECT_EQ(out, "C:\\demo\\bin\\sub\\tool.dll");
    // The root already ends in a separator, so adding another unconditionally would give
    // "C:\\a.txt" with two.
    ASSERT_TRUE(JoinDestinationPath("C:\\", "a.txt", &out));
    EXPECT_EQ(out, "C:\\a.txt");
}

TEST(JoinedPath, RefusesAResultLongerThanThePathLimit) {
    std::string out = "unchanged";
    std::string folder = "C:\\" + std::string(100, 'd');                   // 103 characters
    EXPECT_TRUE(JoinDestinationPath(folder, std::string(155, 'f'), &out)); // 103 + 1 + 155 = 259
    EXPECT_EQ(out.size(), kPathMax);
    out = "unchanged";
    // One character more makes 260, and the output must keep its sentinel instead of a cut path,
    // which could name a different file.
    EXPECT_FALSE(JoinDestinationPath(folder, std::string(156, 'f'), &out));
    EXPECT_EQ(out, "unchanged");
}

TEST(AsidePath, NumbersATemporaryNameInTheFilesOwnFolder) {
    std::string out;
    ASSERT_TRUE(MakeAsidePath("C:\\demo\\bin\\tool.dll", 0, &out));
    EXPECT_EQ(out, "C:\\demo\\bin\\~gs0000.tmp");
    // The last number tried is 9999, so the name keeps its four digits; kAsideTries itself would
    // need a fifth and is refused.
    ASSERT_TRUE(MakeAsidePath("C:\\demo\\x.txt", kAsideTries - 1, &out));
    EXPECT_EQ(out, "C:\\demo\\~gs9999.tmp");
    out = "unchanged";
    EXPECT_FALSE(MakeAsidePath("C:\\demo\\x.txt", kAsideTries, &out));
    // The input's 255 characters are within the limit, but its one-letter name gives way to one of
    // 11: 253 + 1 + 11 = 265. The result has to be measured, not the input.
    EXPECT_FALSE(MakeAsidePath("C:\\" + std::string(250, 'd') + "\\x", 0, &out)); // 265 characters
    EXPECT_EQ(out, "unchanged");
}

struct InstallPathCase {
    const char *name;
    const char *candidate;
    // True when the run would create the candidate, either as a file or as a folder that one of
    // its files needs.
    bool written;
};

class InstallPath : public ::testing::TestWithParam<InstallPathCase> {};

// An aside name that the run itself writes later would be replaced by that
// file and then deleted by the commit as if it were the old one.
TEST_P(InstallPath, NamesTheRunWritesAreNeverFreeForAnAside) {
    Manifest m;
    // The four names cover a plain match, one that differs in case and separator, and
    // "~gs0002.tmp" as a folder, which is taken although no entry has that name by itself.
    m.files = {{0, 10, 6, 0, "x.txt"},
               {10, 10, 6, 0, "~gs0000.tmp"},
               {20, 10, 6, 0, "sub/~GS0001.TMP"},
               {30, 10, 6, 0, "~gs0002.tmp\\inner.txt"}};
    EXPECT_EQ(IsInstallPath(m, "C:\\dest", GetParam().candidate), GetParam().written);
}

// The refusals show that whole path components are compared: "~gs0000.tm" is only a prefix of a
// name, and the same name in "sub" is another path. The destination itself is not reported, though
// it lies above all the files.
INSTANTIATE_TEST_SUITE_P(
    Candidates, InstallPath,
    ::testing::Values(InstallPathCase{"AFileOfTheManifest", "C:\\dest\\~gs0000.tmp", true},
                      InstallPathCase{"OtherCaseAndSeparator", "c:\\DEST\\sub\\~gs0001.tmp", true},
                      InstallPathCase{"AFolderAboveAFile", "C:\\dest\\~gs0002.tmp", true},
                      InstallPathCase{"SameNameInAnotherFolder", "C:\\dest\\sub\\~gs0000.tmp", false},
                      InstallPathCase{"APrefixOfAName", "C:\\dest\\~gs0000.tm", false},
                      InstallPathCase{"AFreeName", "C:\\dest\\~gs0003.tmp", false},
                      InstallPathCase{"OutsideTheDestination", "C:\\other\\x.txt", false},
                      InstallPathCase{"TheDestinationItself", "C:\\dest", false}),
    CaseName());

// Here the destination already ends in its separator, so skipping one more character before
// comparing would cut the "~" off the name.
TEST(InstallPath, AtADrivesRoot) {
    Manifest m;
    m.files = {{0, 10, 6, 0, "~gs0000.tmp"}};
    EXPECT_TRUE(IsInstallPath(m, "C:\\", "C:\\~gs0000.tmp"));
    EXPECT_FALSE(IsInstallPath(m, "C:\\", "C:\\~gs0001.tmp"));
}

TEST(RunAfter, ReplacesEveryDestMarker) {
    char out[GANTRY_RUN_AFTER_SIZE];
    ASSERT_TRUE(ExpandRunAfter("notepad.exe \"$DEST\\readme.txt\" $DEST", "C:\\Demo", out, sizeof(out)));
    EXPECT_STREQ(out, "notepad.exe \"C:\\Demo\\readme.txt\" C:\\Demo");
    // The unfinished "$DES" and the final "$" stay as ordinary text, and the marker that begins
    // right after "$DES" is still found.
    ASSERT_TRUE(ExpandRunAfter("$DES$DEST$", "X", out, sizeof(out)));
    EXPECT_STREQ(out, "$DESX$");
}

TEST(RunAfter, FitsExactly127CharactersAndRefusesOneMore) {
    char out[GANTRY_RUN_AFTER_SIZE];
    std::string dest = "C:\\" + std::string(100, 'd'); // 103 characters
    // The text is only 29 characters before expansion and 103 + 1 + 23 = 127 after it, so the
    // limit has to be applied to the expanded command, with room left for the terminating null.
    std::string fits = "$DEST\\" + std::string(127 - 103 - 1, 'x');
    ASSERT_TRUE(ExpandRunAfter(fits, dest, out, sizeof(out)));
    EXPECT_EQ(strlen(out), 127u);
    // Overwrites the previous result, so that an empty string afterwards can only come from the
    // refused call.
    memset(out, 'z', sizeof(out));
    EXPECT_FALSE(ExpandRunAfter(fits + "x", dest, out, sizeof(out)));
    EXPECT_EQ(out[0], '\0'); // nothing half-written is left for the launcher
}

// ---- BrowsedDestination ----------------------------------------------------

struct BrowseCase {
    const char *name;
    const char *chosen;
    const char *proposed;
    const char *expected;
};

class BrowsedDestinationTest : public ::testing::TestWithParam<BrowseCase> {};

TEST_P(BrowsedDestinationTest, AddsTheProductsFolder) {
    EXPECT_EQ(BrowsedDestination(GetParam().chosen, GetParam().proposed), GetParam().expected);
}

// The last component of the proposed folder is added to the chosen one, unless the choice already
// ends in it; "app" matches "App", and the user's spelling is kept. A root or an empty proposal
// has no such component, so the choice stands as it is. The UTF-8 case relies on no byte of a
// multibyte character ever equalling a separator.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrowsedDestinationTest,
    ::testing::Values(
        BrowseCase{"Added", "C:\\Tools", "C:\\Program Files\\App", "C:\\Tools\\App"},
        BrowseCase{"ToARoot", "D:\\", "C:\\Program Files\\App", "D:\\App"},
        BrowseCase{"AlreadyThere", "D:\\Apps\\app", "C:\\Program Files\\App", "D:\\Apps\\app"},
        BrowseCase{"ProposedEndsInASeparator", "C:\\Tools", "C:\\Program Files\\App\\", "C:\\Tools\\App"},
        BrowseCase{"ForwardSlashes", "C:\\Tools", "C:/Apps/My App", "C:\\Tools\\My App"},
        BrowseCase{"NonAscii", "C:\\Caf\xC3\xA9", "C:\\\xE6\x97\xA5", "C:\\Caf\xC3\xA9\\\xE6\x97\xA5"},
        BrowseCase{"ProposedIsARoot", "C:\\Tools", "D:\\", "C:\\Tools"},
        BrowseCase{"ProposedIsEmpty", "C:\\Tools", "", "C:\\Tools"}),
    CaseName());

// The folders a silent first install resolves: never fewer than its texts
// expand (a missed one would make the expansion fail), and none for a setup
// that names none, which then loads no shell at all.
struct NamedFoldersCase {
    const char *name;
    const char *destination;
    const char *runAfter; // null: no run-after command
    const char *registryData;
    const char *shortcutTarget; // null: no shortcut
    uint32_t expected;
};

// Turns the enumerator's value into a bit position in a 32-bit mask, so the enumerators must stay
// below 32.
constexpr uint32_t Bit(FolderVariable variable) { return 1u << variable; }

class NamedFolders : public ::testing::TestWithParam<NamedFoldersCase> {};

TEST_P(NamedFolders, CoverEveryTextTheRunExpands) {
    const NamedFoldersCase &c = GetParam();
    Manifest m;
    if (c.runAfter != nullptr) {
        m.hasRunAfter = true;
        m.runAfter = c.runAfter;
    } else {
        m.runAfter = "$APPDATA\\unused.exe"; // no run-after: its text is never expanded
    }
    if (c.registryData != nullptr)
        m.registry.push_back({kRegistryString, "Software\\App", "Path", c.registryData});
    if (c.shortcutTarget != nullptr) {
        ManifestShortcut link;
        // The link names only $DESKTOP, yet the shortcut cases expect the Start menu's bit as
        // well: having any shortcut asks for both link folders, whatever the link's text says.
        link.link = "$DESKTOP\\App.lnk";
        link.target = c.shortcutTarget;
        m.shortcuts.push_back(link);
    }
    EXPECT_EQ(FolderVariablesNamed(m, c.destination), c.expected);
}

// "$DESTINATION" counts as $DEST because a name is matched by its beginning; one folder too many
// is acceptable, one too few is not. "$LOCALAPPDATA" does not set the bit of $APPDATA, as the "$"
// is part of the match. "Everything" puts a different variable in each text, so a text left out of
// the scan would lose its bit.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedFolders,
    ::testing::Values(
        NamedFoldersCase{"NoneNamed", "C:\\App", nullptr, nullptr, nullptr, 0},
        NamedFoldersCase{"Destination", "$PROGRAMFILES\\App", nullptr, nullptr, nullptr,
                         Bit(kFolderProgramFiles)},
        NamedFoldersCase{"PerUserDestination", "$LOCALAPPDATA\\Programs\\App", nullptr, nullptr, nullptr,
                         Bit(kFolderLocalAppData)},
        NamedFoldersCase{"RunAfter", "C:\\App", "\"$DEST\\app.exe\" $TEMP\\log.txt", nullptr, nullptr,
                         Bit(kFolderDest) | Bit(kFolderTemp)},
        NamedFoldersCase{"RegistryData", "C:\\App", nullptr, "$APPDATA\\App", nullptr, Bit(kFolderAppData)},
        NamedFoldersCase{"ShortcutTakesBothLinkFolders", "C:\\App", nullptr, nullptr, "$WINDIR\\notepad.exe",
                         Bit(kFolderStartMenu) | Bit(kFolderDesktop) | Bit(kFolderWindows)},
        NamedFoldersCase{"ALongerNameCountsToo", "C:\\$DESTINATION", nullptr, nullptr, nullptr,
                         Bit(kFolderDest)},
        NamedFoldersCase{"Everything", "$PROGRAMFILES\\App", "$DEST\\a.exe", "$LOCALAPPDATA",
                         "$APPDATA\\b.exe",
                         Bit(kFolderProgramFiles) | Bit(kFolderDest) | Bit(kFolderLocalAppData) |
                             Bit(kFolderAppData) | Bit(kFolderStartMenu) | Bit(kFolderDesktop)}),
    CaseName());

} // namespace
