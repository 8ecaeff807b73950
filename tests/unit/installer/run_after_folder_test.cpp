// run_after_folder_test.cpp: the folder the run-after program starts in,
// on the seam's fake: the destination by default, the setup's
// --run-after-folder (its folder variables expanded) when given, and none
// made current when run-after does not run.
#include <gtest/gtest.h>

#include <string>

#include "installer/install_status.h"
#include "installer/system/fake_system.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/installer/installer_fixture.h"

namespace {

using installertest::kDestination;
using installertest::Machine;
using installertest::TestSetup;
using testcommon::CaseName;

struct FolderCase {
    const char *name;
    const char *folder; // the manifest's run-after-folder
    bool silentRun;     // run-after-silent: a silent run starts it
    const char *current;
};

const FolderCase kCases[] = {
    {"TheDestinationByDefault", "", true, kDestination},
    {"AFolderOfTheInstall", "$DEST\\bin", true, "C:\\Program Files\\Gantry Test\\bin"},
    {"AFolderOfTheSystem", "C:\\Temp", true, "C:\\Temp"},
    {"NoneWhenItDoesNotRun", "$DEST\\bin", false, ""},
};

class RunAfterFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(RunAfterFolder, IsMadeCurrentForTheProgram) {
    const FolderCase &c = GetParam();
    Machine();
    TestSetup setup({{"bin\\app.exe", "the program"}}, kDestination, "");
    setup.manifest.hasRunAfter = true;
    setup.manifest.runAfter = "$DEST\\bin\\app.exe /first";
    setup.manifest.runAfterSilent = c.silentRun;
    setup.manifest.runAfterFolder = c.folder;
    ASSERT_EQ(setup.Run(std::string("/D=") + kDestination), kExitInstalled);
    EXPECT_EQ(FakeCurrentFolder(), c.current);
}

INSTANTIATE_TEST_SUITE_P(Runs, RunAfterFolder, ::testing::ValuesIn(kCases), CaseName());

} // namespace
