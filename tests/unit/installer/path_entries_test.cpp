// path_entries_test.cpp: PATH entries on the seam's fake, whatever
// sequence of installs, upgrades, changes by other programs and an
// uninstall the list sees: the product's entry is appended once, an entry
// that was there before is never taken away, and the uninstall (or an
// upgrade that drops the entry) takes out that entry alone, keeping what
// others added since; each change is told to the running programs.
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
using installertest::TestSetup;
using testcommon::CaseName;

constexpr const char *kMachineEnvironment =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char *kEntry = "C:\\Program Files\\Gantry Test\\bin";

enum Step : int32_t {
    kWithEntry,    // a version naming $DEST\bin
    kWithoutEntry, // a version naming none
    kOtherAdds,    // another program appends C:\Other
    kUninstall,
};

struct PathCase {
    const char *name;
    bool perUser;
    const char *initial; // the list before; null: no Path value
    std::vector<Step> steps;
    const char *expected; // the list at the end
};

const std::string kWith = std::string("C:\\Windows;C:\\Tools;") + kEntry;

const PathCase kCases[] = {
    {"AppendedThenRemovedAlone",
     false,
     "C:\\Windows;C:\\Tools",
     {kWithEntry, kOtherAdds, kUninstall},
     "C:\\Windows;C:\\Tools;C:\\Other"},
    {"AppendedOnceOverASeparator", false, "C:\\Windows;C:\\Tools;", {kWithEntry}, kWith.c_str()},
    {"InstalledTwiceAppendedOnce", false, "C:\\Windows;C:\\Tools", {kWithEntry, kWithEntry}, kWith.c_str()},
    {"InstalledTwiceRemoved",
     false,
     "C:\\Windows;C:\\Tools",
     {kWithEntry, kWithEntry, kOtherAdds, kUninstall},
     "C:\\Windows;C:\\Tools;C:\\Other"},
    {"ThereBeforeStays",
     false,
     "C:\\Windows;c:\\program files\\gantry test\\BIN\\",
     {kWithEntry, kUninstall},
     "C:\\Windows;c:\\program files\\gantry test\\BIN\\"},
    {"UpgradeDropsIt",
     false,
     "C:\\Windows",
     {kWithEntry, kOtherAdds, kWithoutEntry},
     "C:\\Windows;C:\\Other"},
    {"UpgradeAddsIt",
     false,
     "C:\\Windows",
     {kWithoutEntry, kWithEntry},
     "C:\\Windows;C:\\Program Files\\Gantry Test\\bin"},
    {"PerUserWithoutAList", true, nullptr, {kWithEntry}, kEntry},
    {"PerUserWithoutAListUninstall", true, nullptr, {kWithEntry, kUninstall}, ""},
    {"PerUserKeepsTheMachines",
     true,
     "C:\\Users\\Tester\\bin",
     {kWithEntry, kOtherAdds, kUninstall},
     "C:\\Users\\Tester\\bin;C:\\Other"},
};

std::string Key(bool perUser) { return perUser ? "Environment" : kMachineEnvironment; }

TestSetup Version(const PathCase &c, bool withEntry) {
    TestSetup setup({{"bin\\app.exe", "the program"}}, kDestination, kProductId);
    setup.manifest.perUser = c.perUser;
    if (withEntry) setup.manifest.pathEntries = {"$DEST\\bin"};
    return setup;
}

class PathEntries : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathEntries, TheProductsEntryAloneComesAndGoes) {
    const PathCase &c = GetParam();
    FakeReset();
    FakeAddFolder("C:\\Program Files");
    FakeAddFolder("C:\\Temp");
    FakeAddKey(kMachineRoot, kUninstallKeyBase);
    FakeAddKey(kUserRoot, kUninstallKeyBase);
    FakeAddKey(kMachineRoot, kMachineEnvironment);
    FakeAddKey(kUserRoot, "Environment");
    const RegistryRoot root = RootOf(c.perUser);
    if (c.initial != nullptr) FakeAddTextValue(root, Key(c.perUser), "Path", c.initial);
    TestSetup last = Version(c, false);
    uint32_t broadcasts = 0;
    for (Step step : c.steps) {
        std::string list;
        switch (step) {
        case kOtherAdds:
            ASSERT_TRUE(FakeReadTextValue(root, Key(c.perUser), "Path", &list));
            FakeAddTextValue(root, Key(c.perUser), "Path", list + ";C:\\Other");
            continue;
        case kUninstall:
            FakeSetProgramPath(std::string(kDestination) + "\\" + kUninstallerName);
            ASSERT_EQ(last.Run("", true), kExitInstalled);
            break;
        default:
            last = Version(c, step == kWithEntry);
            ASSERT_EQ(last.Run(kCommandLine), kExitInstalled) << "step " << step;
        }
        broadcasts = FakeBroadcasts();
    }
    std::string list;
    ASSERT_TRUE(FakeReadTextValue(root, Key(c.perUser), "Path", &list));
    EXPECT_EQ(list, c.expected);
    if (c.initial == nullptr || std::string(c.initial) != c.expected) {
        EXPECT_GT(broadcasts, 0u);
    }
    // The other root's list is never touched.
    EXPECT_FALSE(FakeReadTextValue(RootOf(!c.perUser), Key(!c.perUser), "Path", &list));
}

INSTANTIATE_TEST_SUITE_P(Sequences, PathEntries, ::testing::ValuesIn(kCases), CaseName());

} // namespace
