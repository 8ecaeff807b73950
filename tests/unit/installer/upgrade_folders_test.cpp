// upgrade_folders_test.cpp: the folders of an install over an earlier one
// of the same product, on the seam's fake: every folder the new version
// lists (its empty folders among them) is there after the run, whether the
// run is an install of the same version again or an upgrade in place; an
// earlier version's folder that the new one does not list goes once empty,
// and stays while it holds anything the install did not make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/install_record.h"
#include "installer/install_status.h"
#include "installer/system/fake_system.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/installer/installer_fixture.h"

namespace {

using installertest::kCommandLine;
using installertest::kDestination;
using installertest::kProductId;
using installertest::Machine;
using installertest::SetupFile;
using installertest::TestSetup;
using testcommon::CaseName;

struct FolderCase {
    const char *name;
    std::vector<SetupFile> oneFiles;
    std::vector<std::string> oneFolders; // version 1's empty folders
    std::vector<std::string> twoFolders; // the second run's
    const char *userFile;                // put in by the user between the runs ("" none)
    std::vector<std::string> there;      // below the destination after the second run
    std::vector<std::string> gone;
};

const FolderCase kCases[] = {
    {"SameVersionAgain",
     {},
     {"data\\cache", "logs"},
     {"data\\cache", "logs"},
     "",
     {"data\\cache", "logs"},
     {}},
    {"UpgradeKeepsWhatItListsAndDropsTheRest", {}, {"cache", "old"}, {"cache"}, "", {"cache"}, {"old"}},
    {"UpgradeListsANewOne", {}, {"cache"}, {"cache", "new\\deeper"}, "", {"cache", "new\\deeper"}, {}},
    {"AFolderOfTheUsersStays", {}, {"old"}, {}, "old\\notes.txt", {"old"}, {}},
    {"ADroppedFilesFolderGoes",
     {{"plugins\\a.dll", "a plugin"}},
     {},
     {"plugins\\cache"},
     "",
     {"plugins\\cache"},
     {"plugins\\a.dll"}},
    {"ADroppedFilesFolderGoesWhole", {{"plugins\\a.dll", "a plugin"}}, {}, {}, "", {}, {"plugins"}},
};

TestSetup Version(const std::vector<SetupFile> &extra, const std::vector<std::string> &folders) {
    std::vector<SetupFile> files = {{"bin\\app.exe", "the program"}};
    files.insert(files.end(), extra.begin(), extra.end());
    TestSetup setup(files, kDestination, kProductId);
    setup.manifest.folders = folders;
    return setup;
}

class UpgradeFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UpgradeFolders, KeepEveryFolderTheNewVersionLists) {
    const FolderCase &c = GetParam();
    Machine();
    ASSERT_EQ(Version(c.oneFiles, c.oneFolders).Run(kCommandLine), kExitInstalled);
    if (c.userFile[0] != '\0') FakeAddFile(std::string(kDestination) + "\\" + c.userFile, "the user's");
    ASSERT_EQ(Version({}, c.twoFolders).Run(kCommandLine), kExitInstalled);
    for (const std::string &folder : c.there)
        EXPECT_TRUE(SystemIsFolder(std::string(kDestination) + "\\" + folder)) << folder;
    for (const std::string &path : c.gone)
        EXPECT_FALSE(SystemExists(std::string(kDestination) + "\\" + path)) << path;
    EXPECT_TRUE(SystemExists(std::string(kDestination) + "\\bin\\app.exe"));
}

INSTANTIATE_TEST_SUITE_P(Runs, UpgradeFolders, ::testing::ValuesIn(kCases), CaseName());

} // namespace
