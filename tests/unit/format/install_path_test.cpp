// install_path_test.cpp: the destination-path rule that gantry-pack applies
// when it builds a setup and the installer library when it reads the
// manifest: each path alone, the paths of one manifest together, and the
// length a path may have under a destination.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/install_path.h"

namespace {

// Checks the rule for destination paths at three levels: a path alone through CheckInstallPath,
// the paths of one manifest through InstallPathSet, and the joined length through the two
// functions that test the fit under a destination. The first two levels are tables in which each
// row names its case and the exact fault expected, so they also fix which fault is given when a
// path breaks more than one rule. An InstallPathSet remembers what was added, so the order of the
// calls matters there. The length tests put their values right at the limits.
template <typename Case> std::string CaseName(const ::testing::TestParamInfo<Case> &caseInfo) {
    return caseInfo.param.name;
}

// `path` is a std::string because some rows build their path at run time to reach an exact length.
struct PathCase {
    const char *name;
    std::string path;
    PathFault fault;
};

class InstallPathRule : public ::testing::TestWithParam<PathCase> {};

TEST_P(InstallPathRule, GivesItsFault) {
    EXPECT_EQ(CheckInstallPath(GetParam().path), GetParam().fault) << GetParam().path;
}

// A path with `folder` bytes of folders (one name, then "\") and a file name
// making it `total` bytes long.
std::string PathOfLength(size_t folder, size_t total) {
    // `folder` includes the separator: PathOfLength(245, 256) gives 244 letters, the "\" and 11
    // letters of file name. `total` must not be smaller than `folder`, or the unsigned subtraction
    // below wraps round.
    std::string path = folder == 0 ? "" : std::string(folder - 1, 'd') + "\\";
    return path + std::string(total - path.size(), 'f');
}

// A device name counts only when it matches exactly, so con1, COM0 and LPT10 pass, and as an
// extension it does no harm. LongestUnderC meets both limits under "C:\" at once: 3 + 256 = 259
// bytes for the path and 3 + 244 = 247 for the folder.
INSTANTIATE_TEST_SUITE_P(
    Accepted, InstallPathRule,
    ::testing::Values(PathCase{"Plain", "a", kPathOk}, PathCase{"Extension", "readme.txt", kPathOk},
                      PathCase{"Folders", "bin\\tool.dll", kPathOk},
                      PathCase{"SlashFolders", "bin/sub/x.y.z", kPathOk},
                      PathCase{"SpacesInside", "My Docs\\read me .txt", kPathOk},
                      PathCase{"LeadingDots", "..a", kPathOk}, PathCase{"DotsInside", "a..b", kPathOk},
                      PathCase{"DotFile", ".profile", kPathOk},
                      PathCase{"DeviceWithDigitAfter", "con1", kPathOk},
                      PathCase{"DevicePrefix", "nul_device.txt", kPathOk},
                      PathCase{"PortZero", "COM0", kPathOk}, PathCase{"PortTen", "LPT10", kPathOk},
                      PathCase{"PortSuperscriptFour", "COM\xE2\x81\xB4", kPathOk}, // U+2074, not a device
                      PathCase{"DeviceAsExtension", "readme.con", kPathOk},
                      PathCase{"Utf8Name", "r\xC3\xA9sum\xC3\xA9.txt", kPathOk},
                      PathCase{"LongestUnderC", PathOfLength(245, 256), kPathOk}),
    CaseName<PathCase>);

// Several rows fix which fault wins. A colon after a first letter is a drive, but later in the
// name a bad character; a separator at the end means a folder, not an empty component; and ".. "
// with a space counts as a trailing space, not as a dot component. OneOverC reaches 3 + 257 = 260
// bytes. FolderOverCreateDirectory is short enough as a whole, but its folder comes to 3 + 245 =
// 248, one over the limit.
INSTANTIATE_TEST_SUITE_P(
    Refused, InstallPathRule,
    ::testing::Values(
        PathCase{"Empty", "", kPathEmpty}, PathCase{"RootBackslash", "\\Windows\\a.dll", kPathAbsolute},
        PathCase{"RootSlash", "/etc/a", kPathAbsolute},
        PathCase{"Unc", "\\\\server\\share\\a", kPathAbsolute}, PathCase{"Drive", "C:\\a.dll", kPathDrive},
        PathCase{"DriveRelative", "C:a.dll", kPathDrive}, PathCase{"TrailingSeparator", "bin\\", kPathFolder},
        PathCase{"DoubledSeparator", "a//b", kPathEmptyComponent},
        PathCase{"DoubledBackslash", "a\\\\b", kPathEmptyComponent},
        PathCase{"LeadingDot", "./c", kPathDotComponent}, PathCase{"DotInside", "a\\.\\b", kPathDotComponent},
        PathCase{"DotDot", "..", kPathDotComponent},
        PathCase{"DotDotInside", "bin\\..\\..\\a", kPathDotComponent},
        PathCase{"DotDotSlash", "a/../../b", kPathDotComponent},
        PathCase{"DotDotWithSpace", "a\\.. \\b", kPathTrailingDotOrSpace},
        PathCase{"ThreeDots", "...\\b", kPathTrailingDotOrSpace},
        PathCase{"TrailingDot", "a.txt.", kPathTrailingDotOrSpace},
        PathCase{"TrailingSpace", "a.txt ", kPathTrailingDotOrSpace},
        PathCase{"FolderTrailingDot", "bin.\\a", kPathTrailingDotOrSpace},
        PathCase{"Stream", "a.txt:hidden", kPathBadCharacter},
        PathCase{"Wildcard", "a*.txt", kPathBadCharacter}, PathCase{"Question", "a?b", kPathBadCharacter},
        PathCase{"Quote", "a\"b", kPathBadCharacter}, PathCase{"Pipe", "a|b", kPathBadCharacter},
        PathCase{"Angle", "a<b>", kPathBadCharacter}, PathCase{"ControlCharacter", "a\tb", kPathBadCharacter},
        PathCase{"DeviceUpper", "CON", kPathDeviceName}, PathCase{"DeviceLower", "con", kPathDeviceName},
        PathCase{"DeviceWithExtension", "CON.txt", kPathDeviceName},
        PathCase{"DeviceTwoExtensions", "prn.tar.gz", kPathDeviceName},
        PathCase{"DeviceInFolder", "docs/aux.txt", kPathDeviceName},
        PathCase{"DeviceAsFolder", "nul\\a.txt", kPathDeviceName},
        PathCase{"DeviceLastInFolder", "bin\\NUL", kPathDeviceName},
        PathCase{"DeviceSpaceBeforeExtension", "nul .txt", kPathDeviceName},
        PathCase{"DeviceSpacesBeforeExtension", "Aux   .log", kPathDeviceName},
        PathCase{"DeviceConsoleInput", "conin$", kPathDeviceName},
        PathCase{"DeviceConsoleOutput", "CONOUT$.txt", kPathDeviceName},
        PathCase{"Port", "lpt1", kPathDeviceName}, PathCase{"PortNine", "COM9.dat", kPathDeviceName},
        PathCase{"PortSuperscriptOne", "COM\xC2\xB9", kPathDeviceName},
        PathCase{"PortSuperscriptTwo", "lpt\xC2\xB2.txt", kPathDeviceName},
        PathCase{"PortSuperscriptThree", "Com\xC2\xB3 .txt", kPathDeviceName},
        PathCase{"PortSuperscriptAnsi", "COM\xB9", kPathDeviceName},
        PathCase{"TooLong261", std::string(261, 'a'), kPathTooLong},
        PathCase{"OneOverC", PathOfLength(0, 257), kPathTooLong},
        PathCase{"FolderOverCreateDirectory", PathOfLength(246, 250), kPathTooLong}),
    CaseName<PathCase>);

// The paths of one manifest, added in order: the fault of the last one and
// the earlier path it collides with.
struct SetCase {
    const char *name;
    // Every path but the last has to be accepted, and the list must not be empty, because the test
    // calls back() on it.
    std::vector<std::string> paths;
    PathFault fault;
    // The earlier path in the spelling it was added with, not a folded form; left empty when no
    // collision is expected.
    std::string other;
};

class InstallPathSetRule : public ::testing::TestWithParam<SetCase> {};

TEST_P(InstallPathSetRule, GivesTheLastPathsFault) {
    InstallPathSet set;
    const std::vector<std::string> &paths = GetParam().paths;
    // Written as i + 1 < size() because size() - 1 would wrap round for an empty list. An early
    // refusal ends the test, since the last result would then mean nothing.
    for (size_t i = 0; i + 1 < paths.size(); ++i) ASSERT_EQ(set.Add(paths[i], nullptr), kPathOk) << paths[i];
    std::string other;
    EXPECT_EQ(set.Add(paths.back(), &other), GetParam().fault);
    if (GetParam().fault != kPathOk) {
        EXPECT_EQ(other, GetParam().other);
    }
}

// Paths are compared without regard to ASCII case or the kind of separator, but the two accented
// letters in NonAsciiKeptApart stay different. A file clashes with a folder in either order: after
// x\y, adding X reports x\y, the file that made x a folder. Whole components are compared, so xy
// is no obstacle to x\y.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallPathSetRule,
    ::testing::Values(SetCase{"Distinct", {"a.txt", "b.txt", "bin\\a.txt", "bin/b.txt"}, kPathOk, ""},
                      SetCase{"SameFolderTwoFiles", {"bin\\a", "BIN/b"}, kPathOk, ""},
                      SetCase{"Same", {"a.txt", "a.txt"}, kPathDuplicate, "a.txt"},
                      SetCase{"CaseOnly", {"Readme.TXT", "readme.txt"}, kPathDuplicate, "Readme.TXT"},
                      SetCase{"SeparatorOnly", {"bin\\a", "bin/a"}, kPathDuplicate, "bin\\a"},
                      SetCase{"NonAsciiKeptApart", {"\xC3\xA9.txt", "\xC3\x89.txt"}, kPathOk, ""},
                      SetCase{"FileThenFileBelow", {"x", "x/y"}, kPathFileIsFolder, "x"},
                      SetCase{"FileThenDeeperFile", {"a\\b", "A\\B\\c\\d"}, kPathFileIsFolder, "a\\b"},
                      SetCase{"FileBelowThenFile", {"x\\y", "X"}, kPathFileIsFolder, "x\\y"},
                      SetCase{"PrefixIsNoFolder", {"xy", "x\\y"}, kPathOk, ""}),
    CaseName<SetCase>);

// The installer's join: destination, one "\", path; 259 bytes at most and
// the folder 247.
TEST(FitsUnderDestination, CountsAsTheInstallerJoins) {
    // The destination's own backslash is not counted twice: 3 + 256 = 259 fits, and one more byte
    // does not.
    EXPECT_TRUE(FitsUnderDestination("C:\\", std::string(256, 'a')));
    EXPECT_FALSE(FitsUnderDestination("C:\\", std::string(257, 'a')));
    // Here the join adds a separator: 4 + 1 + 254 = 259.
    EXPECT_TRUE(FitsUnderDestination("C:\\T", std::string(254, 'a')));
    EXPECT_FALSE(FitsUnderDestination("C:\\T", std::string(255, 'a')));
    // Trailing separators and spaces of the destination do not count.
    EXPECT_TRUE(FitsUnderDestination("C:\\T\\ ", std::string(254, 'a')));
    // The folder is 3 + 200 + 1 + 43 = 247 bytes long. The whole path is only 249, so in this pair
    // the folder limit decides and not the one of 259.
    const std::string folder(200, 'd');
    EXPECT_TRUE(FitsUnderDestination("C:\\" + folder, std::string(43, 'e') + "\\f"));  // folder 247
    EXPECT_FALSE(FitsUnderDestination("C:\\" + folder, std::string(44, 'e') + "\\f")); // folder 248
    // The destination itself counts as part of the folder, so even a one-letter file name is
    // refused under it.
    EXPECT_FALSE(FitsUnderDestination("C:\\" + std::string(247, 'd'), "f")); // 250 bytes, folder 250
}

TEST(FolderFitsUnderDestination, AFolderToCreateIsHeldToCreateDirectorysLimit) {
    // The path is itself the folder to be created, so all of it is held to 247 bytes: 3 + 244
    // fits. A file path of that length would still have room up to 259.
    EXPECT_TRUE(FolderFitsUnderDestination("C:\\", std::string(244, 'f'))); // 247 joined
    EXPECT_FALSE(FolderFitsUnderDestination("C:\\", std::string(245, 'f')));
    // Without the trailing characters the destination has 4 bytes, and 4 + 1 + 242 = 247.
    EXPECT_TRUE(FolderFitsUnderDestination("C:\\T\\ ", std::string(242, 'f'))); // trailing "\ " dropped
    EXPECT_FALSE(FolderFitsUnderDestination("C:\\T", std::string(243, 'f')));
}

TEST(InstallPathSetFolders, FoldersMayHoldFilesButNeverBeOrLieBelowOne) {
    // All calls work on one set, so each result depends on the paths added before it.
    InstallPathSet paths;
    std::string other;
    ASSERT_EQ(paths.Add("docs/a.txt", nullptr), kPathOk);
    ASSERT_EQ(paths.Add("bin", nullptr), kPathOk);
    EXPECT_EQ(paths.AddFolder("DOCS", &other), kPathOk); // holds a file: allowed
    EXPECT_EQ(paths.AddFolder("empty\\inner", &other), kPathOk);
    // Differs from the earlier folder only in case and separator; the first spelling is what comes
    // back in `other`.
    EXPECT_EQ(paths.AddFolder("Empty/Inner", &other), kPathDuplicate);
    EXPECT_EQ(other, "empty\\inner");
    // The fault depends on which came first: a folder with the path of an existing file is a
    // duplicate, whereas a file with the path of an existing folder, as in the last call, gives
    // kPathFileIsFolder.
    EXPECT_EQ(paths.AddFolder("BIN", &other), kPathDuplicate); // a file's own path
    EXPECT_EQ(paths.AddFolder("bin/x", &other), kPathFileIsFolder);
    EXPECT_EQ(other, "bin");
    EXPECT_EQ(paths.Add("empty/inner", &other), kPathFileIsFolder); // a file where a folder is made
}

} // namespace
