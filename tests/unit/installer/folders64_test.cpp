// folders64_test.cpp: the 64-bit folders on the seam's fake: a setup whose
// destination begins with $PROGRAMFILES64 or $COMMONFILES64 installs into
// the folder 64-bit Windows names in the environment (ProgramW6432,
// CommonProgramW6432), and on 32-bit Windows, which has none, is refused
// with status 11 before anything is made.
#include <gtest/gtest.h>

#include <string>

#include "installer/install_status.h"
#include "installer/system/fake_system.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/installer/installer_fixture.h"

namespace {

using installertest::TestSetup;
using testcommon::CaseName;

struct Folder64Case {
    const char *name;
    const char *destination;
    bool windows64; // the environment names the 64-bit folders
    ExitStatus status;
    const char *installed; // the program's path when installed
};

const Folder64Case kCases[] = {
    {"ProgramFiles64", "$PROGRAMFILES64\\Gantry Test", true, kExitInstalled,
     "C:\\Program Files\\Gantry Test\\app.exe"},
    {"CommonFiles64", "$COMMONFILES64\\Gantry", true, kExitInstalled,
     "C:\\Program Files\\Common Files\\Gantry\\app.exe"},
    {"ProgramFiles64On32Bit", "$PROGRAMFILES64\\Gantry Test", false, kExitNeeds64Bit, ""},
    {"CommonFiles64On32Bit", "$COMMONFILES64\\Gantry", false, kExitNeeds64Bit, ""},
    {"ProgramFilesOn32Bit", "$PROGRAMFILES\\Gantry Test", false, kExitInstalled,
     "C:\\Program Files (x86)\\Gantry Test\\app.exe"},
};

class Folders64 : public ::testing::TestWithParam<Folder64Case> {};

TEST_P(Folders64, ResolveOrRefuse) {
    const Folder64Case &c = GetParam();
    FakeReset();
    FakeAddFolder("C:\\Program Files\\Common Files");
    FakeAddFolder("C:\\Program Files (x86)");
    FakeSetShellFolder(kShellProgramFiles, "C:\\Program Files (x86)");
    if (c.windows64) {
        FakeSetEnvironment("ProgramW6432", "C:\\Program Files");
        FakeSetEnvironment("CommonProgramW6432", "C:\\Program Files\\Common Files\\");
    }
    TestSetup setup({{"app.exe", "the program"}}, c.destination, "");
    installertest::PlaceProgram();
    const FakeSnapshot before = FakeState();
    ASSERT_EQ(setup.Run(""), c.status);
    if (c.status != kExitInstalled) {
        EXPECT_EQ(FakeDifference(before, FakeState()), "");
        return;
    }
    std::string data;
    EXPECT_TRUE(FakeReadFile(c.installed, &data)) << c.installed;
}

INSTANTIATE_TEST_SUITE_P(Runs, Folders64, ::testing::ValuesIn(kCases), CaseName());

} // namespace
