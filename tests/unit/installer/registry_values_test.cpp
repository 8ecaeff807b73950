// registry_values_test.cpp: the registry values of a product over values
// that were there before it, on the seam's fake: whatever sequence of
// installs, upgrades and an uninstall a machine sees, a value the product
// wrote over is the machine's again once the product no longer writes it,
// with its type and bytes; a value the product made goes with it. The
// default value ("@") alike.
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
using installertest::TestSetup;
using testcommon::CaseName;

constexpr const char *kMachineEnvironment =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char *kUserEnvironment = "Environment";
constexpr const char *kOriginal = "C:\\Windows\\system32;C:\\Windows";

// One run on the machine: a version of the product (what it writes to the
// value) or its uninstaller.
enum Step : int32_t {
    kWritesOne,  // version 1, writing the value
    kWritesTwo,  // version 2, writing it other data
    kWritesNone, // a version that does not write it (a value of its own elsewhere)
    kUninstall,  // the last version's uninstaller
};

struct PriorCase {
    const char *name;
    const char *value; // the value's name; "@" the key's default
    bool perUser;
    bool existed; // the value was there before the first install
    std::vector<Step> steps;
    bool ownAtTheEnd; // the product's data is there at the end (else the machine's own state)
};

const PriorCase kCases[] = {
    {"InstallOverAValueUninstall", "Path", false, true, {kWritesOne, kUninstall}, false},
    {"InstallOfANewValueUninstall", "Path", false, false, {kWritesOne, kUninstall}, false},
    {"UpgradeWritesItAgainUninstall", "Path", false, true, {kWritesOne, kWritesTwo, kUninstall}, false},
    {"ReinstallUninstall", "Path", false, true, {kWritesOne, kWritesOne, kUninstall}, false},
    {"UpgradeDropsIt", "Path", false, true, {kWritesOne, kWritesNone}, false},
    {"UpgradeDropsANewValue", "Path", false, false, {kWritesOne, kWritesNone}, false},
    {"DropThenWriteAgainUninstall",
     "Path",
     false,
     true,
     {kWritesOne, kWritesNone, kWritesTwo, kUninstall},
     false},
    {"FirstWrittenByAnUpgrade", "Path", false, true, {kWritesNone, kWritesTwo, kUninstall}, false},
    {"UpgradeKeepsTheProductsValue", "Path", false, true, {kWritesOne, kWritesTwo}, true},
    {"PerUserOverAValueUninstall", "Path", true, true, {kWritesOne, kWritesTwo, kUninstall}, false},
    {"DefaultOverAValueUninstall", "@", false, true, {kWritesOne, kUninstall}, false},
    {"DefaultNewUninstall", "@", false, false, {kWritesOne, kUninstall}, false},
    {"DefaultUpgradeDropsIt", "@", true, true, {kWritesOne, kWritesNone}, false},
};

std::string Key(bool perUser) { return perUser ? kUserEnvironment : kMachineEnvironment; }

TestSetup Version(Step step, const PriorCase &c) {
    TestSetup setup({{"bin\\app.exe", "the program"}}, kDestination, kProductId);
    setup.manifest.perUser = c.perUser;
    setup.manifest.registry = {installertest::StringValue("Software\\Gantry Test", "Home", "$DEST")};
    if (step == kWritesOne)
        setup.manifest.registry.push_back(
            ManifestRegistryValue{kRegistryExpand, Key(c.perUser), c.value, "%SystemRoot%;$DEST\\bin"});
    if (step == kWritesTwo)
        setup.manifest.registry.push_back(installertest::StringValue(Key(c.perUser), c.value, "version 2"));
    return setup;
}

// The environment key's values as the machine has them.
FakeKey Environment(const PriorCase &c) {
    const FakeSnapshot state = FakeState();
    for (const auto &key : state.registry)
        if (key.first.first == RootOf(c.perUser) && SamePath(key.second.name, Key(c.perUser)))
            return key.second;
    return FakeKey();
}

class PriorValues : public ::testing::TestWithParam<PriorCase> {};

TEST_P(PriorValues, TheMachinesValueComesBackWhenTheProductNoLongerWritesIt) {
    const PriorCase &c = GetParam();
    Machine();
    FakeAddTextValue(RootOf(c.perUser), Key(c.perUser), "Other", "stays");
    const std::string systemName = std::string(c.value) == "@" ? "" : c.value;
    if (c.existed) FakeAddTextValue(RootOf(c.perUser), Key(c.perUser), systemName, kOriginal);
    const FakeKey before = Environment(c);
    TestSetup last = Version(kWritesNone, c);
    for (Step step : c.steps) {
        if (step == kUninstall) {
            FakeSetProgramPath(std::string(kDestination) + "\\" + kUninstallerName);
            ASSERT_EQ(last.Run("", true), kExitInstalled);
            continue;
        }
        last = Version(step, c);
        ASSERT_EQ(last.Run(kCommandLine), kExitInstalled) << "step " << step;
    }
    std::string data;
    if (c.ownAtTheEnd) {
        ASSERT_TRUE(FakeReadTextValue(RootOf(c.perUser), Key(c.perUser), systemName, &data));
        EXPECT_EQ(data, "version 2");
        return;
    }
    FakeSnapshot expected, now;
    expected.registry[{kMachineRoot, "x"}] = before;
    now.registry[{kMachineRoot, "x"}] = Environment(c);
    EXPECT_EQ(FakeDifference(expected, now), "");
}

INSTANTIATE_TEST_SUITE_P(Sequences, PriorValues, ::testing::ValuesIn(kCases), CaseName());

// A value written over is kept in the record with its type and bytes, once
// however often the manifest names it.
TEST(PriorValues, TheRecordKeepsTheEarlierValueOnce) {
    Machine();
    FakeAddTextValue(kMachineRoot, kMachineEnvironment, "Path", kOriginal);
    PriorCase c{"", "Path", false, true, {}, false};
    TestSetup setup = Version(kWritesOne, c);
    setup.manifest.registry.push_back(installertest::StringValue(kMachineEnvironment, "PATH", "again"));
    ASSERT_EQ(setup.Run(kCommandLine), kExitInstalled);
    std::string text;
    ASSERT_TRUE(FakeReadFile(std::string(kDestination) + "\\" + kRecordName, &text));
    InstallRecord record;
    ASSERT_EQ(ParseInstallRecord(text.data(), text.size(), &record, nullptr), kRecordOk);
    ASSERT_EQ(record.priorValues.size(), 1u) << text;
    EXPECT_EQ(record.priorValues[0].type, kRegistryText);
    EXPECT_EQ(record.priorValues[0].data, std::string(kOriginal) + '\0');
}

} // namespace

namespace {

// The shell is told of a change of file types after an install and an
// uninstall whose values lie below Software\Classes, and only then.
struct NoticeCase {
    const char *name;
    const char *key;
    uint32_t notices; // after the install and the uninstall
};

const NoticeCase kNotices[] = {
    {"FileType", "Software\\Classes\\.gxd", 2},
    {"ClassesOfTheUser", "software\\classes\\Gantry.Doc\\shell\\open\\command", 2},
    {"OtherKey", "Software\\Gantry Test", 0},
    {"ClassesItself", "Software\\Classes", 0},
};

class AssociationNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(AssociationNotice, FollowsAChangeBelowClasses) {
    Machine();
    TestSetup setup({{"app.exe", "the program"}}, kDestination, kProductId);
    setup.manifest.registry = {installertest::StringValue(GetParam().key, "@", "Gantry.Doc")};
    ASSERT_EQ(setup.Run(kCommandLine), kExitInstalled);
    FakeSetProgramPath(std::string(kDestination) + "\\" + kUninstallerName);
    ASSERT_EQ(setup.Run("", true), kExitInstalled);
    EXPECT_EQ(FakeAssociationNotices(), GetParam().notices);
}

INSTANTIATE_TEST_SUITE_P(Runs, AssociationNotice, ::testing::ValuesIn(kNotices), CaseName());

} // namespace
