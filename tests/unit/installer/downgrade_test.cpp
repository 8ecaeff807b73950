// downgrade_test.cpp: the refusals before anything is installed, on the
// seam's fake. A setup over an install of the same product whose
// registered version is later: refused with status 9 and nothing changed
// unless the setup allows a downgrade; an equal or earlier registered
// version, or a version missing on either side, goes on as an upgrade. A
// setup that needs a later Windows than the machine's: status 10.
#include <gtest/gtest.h>

#include <string>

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
using installertest::TestSetup;
using testcommon::CaseName;

struct DowngradeCase {
    const char *name;
    const char *installed; // the version installed first ("" none)
    const char *running;   // the setup's version ("" none)
    bool allowed;          // built with --allow-downgrade
    ExitStatus status;
};

const DowngradeCase kCases[] = {
    {"Later", "2.0", "1.9", false, kExitDowngrade},
    {"LaterByANumberNotText", "1.10", "1.9", false, kExitDowngrade},
    {"LaterThanAPreRelease", "1.0", "1.0-rc1", false, kExitDowngrade},
    {"LaterButAllowed", "2.0", "1.9", true, kExitInstalled},
    {"Same", "2.0", "2.0.0", false, kExitInstalled},
    {"Earlier", "1.9", "1.10", false, kExitInstalled},
    {"NoVersionInstalled", "", "1.0", false, kExitInstalled},
    {"NoVersionRunning", "2.0", "", false, kExitInstalled},
};

TestSetup Version(const char *version, const char *data, bool allowed) {
    TestSetup setup({{"bin\\app.exe", data}}, kDestination, kProductId);
    setup.manifest.version = version;
    setup.manifest.allowDowngrade = allowed;
    return setup;
}

class Downgrade : public ::testing::TestWithParam<DowngradeCase> {};

TEST_P(Downgrade, IsRefusedUnlessAllowed) {
    const DowngradeCase &c = GetParam();
    Machine();
    ASSERT_EQ(Version(c.installed, "first", false).Run(kCommandLine), kExitInstalled);
    const FakeSnapshot before = FakeState();
    EXPECT_EQ(
        Version(c.running, "second", c.allowed).Run("/LOG=C:\\Temp\\setup.log " + std::string(kCommandLine)),
        c.status);
    std::string data, log;
    ASSERT_TRUE(FakeReadFile(std::string(kDestination) + "\\bin\\app.exe", &data));
    ASSERT_TRUE(FakeReadFile("C:\\Temp\\setup.log", &log));
    if (c.status == kExitInstalled) {
        EXPECT_EQ(data, "second");
        return;
    }
    EXPECT_NE(log.find(std::string("failure 9 ") + c.installed + ": a later version is installed"),
              std::string::npos)
        << log;
    FakeSnapshot now = FakeState();
    now.disk.erase("c:\\temp\\setup.log");
    EXPECT_EQ(FakeDifference(before, now), "");
}

INSTANTIATE_TEST_SUITE_P(Runs, Downgrade, ::testing::ValuesIn(kCases), CaseName());

struct WindowsCase {
    const char *name;
    uint32_t machine, needed; // major * 100 + minor; needed 0: any
    ExitStatus status;
};

const WindowsCase kWindows[] = {
    {"Older", 600, 601, kExitOldWindows},       {"OlderMajor", 603, 1000, kExitOldWindows},
    {"Same", 601, 601, kExitInstalled},         {"Later", 1000, 601, kExitInstalled},
    {"NinetyEightAny", 410, 0, kExitInstalled},
};

class MinimumWindows : public ::testing::TestWithParam<WindowsCase> {};

TEST_P(MinimumWindows, OlderIsRefusedBeforeAnything) {
    const WindowsCase &c = GetParam();
    Machine();
    FakeSetWindowsVersion(c.machine);
    TestSetup setup = Version("1.0", "the program", false);
    setup.manifest.minWindows = c.needed;
    installertest::PlaceProgram();
    const FakeSnapshot before = FakeState();
    EXPECT_EQ(setup.Run(kCommandLine), c.status);
    if (c.status != kExitInstalled) {
        EXPECT_EQ(FakeDifference(before, FakeState()), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, MinimumWindows, ::testing::ValuesIn(kWindows), CaseName());

} // namespace
