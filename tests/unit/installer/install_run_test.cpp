// install_run_test.cpp: whole runs of the installer's logic, MainEntry down
// to the seam's fake, with the promise of install_status.h held to a
// failing system: for each kind of call a run makes, the Nth such call
// fails, for every N the run makes, and the disk and the registry must then
// be exactly as they were before the run. A first install leaves nothing; an
// upgrade leaves the old version, its record and its registration whole; an
// uninstall that cannot finish removes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/install_record.h"
#include "installer/install_status.h"
#include "installer/system/fake_system.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/installer/installer_fixture.h"

namespace {

using installertest::InDestination;
using installertest::kCommandLine;
using installertest::kDestination;
using installertest::kProductId;
using installertest::kValuesKey;
using installertest::Machine;
using installertest::SetupFile;
using installertest::StartMenuLink;
using installertest::StringValue;
using installertest::TestSetup;
using installertest::VersionOne;
using installertest::VersionTwo;
using testcommon::CaseName;

constexpr const char *kEnvironment = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Files large enough (1.5 MB in all) for the writer to run on a thread of
// its own on a machine of two processors, handed over in the launcher's
// largest flushes: one file replaces an earlier copy.
TestSetup LargeFiles() {
    std::string first(768 * 1024, '\0'), second(768 * 1024, '\0');
    for (size_t i = 0; i < first.size(); ++i) {
        first[i] = static_cast<char>(i * 7 + i / 4096);
        second[i] = static_cast<char>(i * 13 + 5);
    }
    TestSetup setup({{"data\\first.bin", first}, {"data\\second.bin", second}}, kDestination, "");
    setup.flush = 32768;
    return setup;
}

// Files without a product over an earlier copy: the old file is set aside
// and replaced.
TestSetup PlainFiles() {
    return TestSetup({{"readme.txt", "new readme"}, {"data\\table.bin", "a table"}}, kDestination, "");
}

TEST(InstallRun, FirstInstallWritesFilesRecordRegistrationAndLink) {
    Machine();
    TestSetup setup = VersionOne();
    ASSERT_EQ(setup.Run(kCommandLine), kExitInstalled);
    std::string data;
    ASSERT_TRUE(FakeReadFile(InDestination("bin\\app.exe"), &data));
    EXPECT_EQ(data, "version 1 program, a few flushes long");
    EXPECT_TRUE(FakeReadFile(InDestination(kUninstallerName), &data));
    ASSERT_TRUE(FakeReadFile(InDestination(kRecordName), &data));
    InstallRecord record;
    ASSERT_EQ(ParseInstallRecord(data.data(), data.size(), &record, nullptr), kRecordOk);
    EXPECT_EQ(record.files.size(), 3u); // the uninstaller and the record are not lines of their own
    EXPECT_EQ(record.shortcuts,
              std::vector<std::string>{"C:\\ProgramData\\Start Menu\\Gantry Test\\App.lnk"});
    EXPECT_TRUE(FakeReadTextValue(kMachineRoot, RegistrationKey(kProductId), "InstallLocation", &data));
    EXPECT_EQ(data, kDestination);
    EXPECT_TRUE(FakeReadTextValue(kMachineRoot, kValuesKey, "Home", &data));
    EXPECT_EQ(data, kDestination);
}

TEST(InstallRun, UpgradeTakesOutWhatTheNewVersionDrops) {
    Machine();
    ASSERT_EQ(VersionOne().Run(kCommandLine), kExitInstalled);
    ASSERT_EQ(VersionTwo().Run(kCommandLine), kExitInstalled);
    std::string data;
    EXPECT_FALSE(FakeReadFile(InDestination("bin\\old.dll"), &data));
    EXPECT_TRUE(FakeReadFile(InDestination("docs\\guide.txt"), &data));
    EXPECT_FALSE(FakeReadTextValue(kMachineRoot, kValuesKey, "Dropped", &data));
    EXPECT_TRUE(FakeReadTextValue(kMachineRoot, RegistrationKey(kProductId), "DisplayVersion", &data));
    EXPECT_EQ(data, "2.0");
}

TEST(InstallRun, TheWriterThreadWritesEveryFileWhole) {
    Machine();
    FakeSetProcessors(2);
    TestSetup setup = LargeFiles();
    ASSERT_EQ(setup.Run(kCommandLine), kExitInstalled);
    EXPECT_EQ(FakeThreadsStarted(), 1u);
    std::string data;
    ASSERT_TRUE(FakeReadFile(InDestination("data\\second.bin"), &data));
    EXPECT_EQ(data.size(), 768u * 1024u);
    EXPECT_EQ(data[12345], static_cast<char>(12345 * 13 + 5));
}

// The log is a courtesy: a write of it that fails ends the log, and the run
// installs all the same.
TEST(InstallRun, AFailedLogWriteEndsTheLogNotTheRun) {
    Machine();
    TestSetup setup = VersionOne();
    FakeFailNth(kFakeWrite, 2); // the log's second line; its first is written
    ASSERT_EQ(setup.Run(std::string("/LOG=C:\\Temp\\setup.log ") + kCommandLine), kExitInstalled);
    ASSERT_TRUE(FakeFailed());
    std::string log, program;
    ASSERT_TRUE(FakeReadFile("C:\\Temp\\setup.log", &log));
    EXPECT_EQ(log, "gantry-installer-log 1\r\n");
    EXPECT_TRUE(FakeReadFile(InDestination("bin\\app.exe"), &program));
}

TEST(InstallRun, UninstallRemovesTheRecordedInstall) {
    Machine();
    TestSetup setup = VersionOne();
    const FakeSnapshot before = FakeState();
    ASSERT_EQ(setup.Run(kCommandLine), kExitInstalled);
    FakeSetProgramPath(InDestination(kUninstallerName));
    ASSERT_EQ(setup.Run("", true), kExitInstalled);
    // What is left: the uninstaller itself and the folder holding it, for
    // its cleanup copy (started from the temporary folder) to remove.
    EXPECT_EQ(FakeDifference(before, FakeState()), "left: C:\\Program Files\\Gantry Test\n"
                                                   "left: C:\\Program Files\\Gantry Test\\uninstall.exe\n"
                                                   "left: C:\\Temp\\~gu0000.exe\n");
    ASSERT_EQ(FakeStarted().size(), 1u);
}

// ---- Failing calls -----------------------------------------------------------

// A starting machine, and the setup whose run the failures are injected into.
enum Scenario : int32_t {
    kFirstInstall, // nothing of the product there
    kPerUser,      // the same, installed for the user alone (HKCU, the user's Start menu)
    kUpgrade,      // version 1 installed, version 2 runs
    kReplaceFiles, // an earlier copy of plain files there
    kWriterThread, // large files over an earlier copy, written by the writer's own thread
    kUninstall,    // version 1 installed, its uninstaller runs
    kRestoreValue, // version 1 wrote over a value of the machine's; version 2 puts it back
    kPathEntry,    // version 1 appends to the machine's PATH list; version 2 takes it out
};

struct FaultCase {
    const char *name;
    Scenario scenario;
    FakeCall kind;
    ExitStatus status; // what every failing run ends with
    // A run that goes on past the failure may leave empty registry keys:
    // the uninstaller's last steps remove a key only when they can, once
    // nothing can be put back.
    bool emptyKeysMayStay = false;
};

const FaultCase kFaults[] = {
    {"FirstInstallCreateFile", kFirstInstall, kFakeCreateFile, kExitNotWritable},
    {"FirstInstallWrite", kFirstInstall, kFakeWrite, kExitNotWritable},
    {"FirstInstallCreateFolder", kFirstInstall, kFakeCreateFolder, kExitNotWritable},
    {"FirstInstallCreateKey", kFirstInstall, kFakeCreateKey, kExitRegistration},
    {"FirstInstallSetValue", kFirstInstall, kFakeSetValue, kExitRegistration},
    {"FirstInstallSaveLink", kFirstInstall, kFakeSaveLink, kExitNotWritable},
    {"PerUserCreateFolder", kPerUser, kFakeCreateFolder, kExitNotWritable},
    {"PerUserCreateKey", kPerUser, kFakeCreateKey, kExitRegistration},
    {"PerUserSetValue", kPerUser, kFakeSetValue, kExitRegistration},
    {"PerUserSaveLink", kPerUser, kFakeSaveLink, kExitNotWritable},
    {"UpgradeCreateFile", kUpgrade, kFakeCreateFile, kExitNotWritable},
    {"UpgradeWrite", kUpgrade, kFakeWrite, kExitNotWritable},
    {"UpgradeMove", kUpgrade, kFakeMove, kExitNotWritable},
    {"UpgradeCreateFolder", kUpgrade, kFakeCreateFolder, kExitNotWritable},
    {"UpgradeCreateKey", kUpgrade, kFakeCreateKey, kExitRegistration},
    {"UpgradeSetValue", kUpgrade, kFakeSetValue, kExitRegistration},
    {"UpgradeDeleteValue", kUpgrade, kFakeDeleteValue, kExitRegistration},
    {"UpgradeSaveLink", kUpgrade, kFakeSaveLink, kExitNotWritable},
    {"ReplaceFilesCreateFile", kReplaceFiles, kFakeCreateFile, kExitNotWritable},
    {"ReplaceFilesWrite", kReplaceFiles, kFakeWrite, kExitNotWritable},
    {"ReplaceFilesMove", kReplaceFiles, kFakeMove, kExitNotWritable},
    {"WriterThreadCreateFile", kWriterThread, kFakeCreateFile, kExitNotWritable},
    {"WriterThreadWrite", kWriterThread, kFakeWrite, kExitNotWritable},
    {"WriterThreadMove", kWriterThread, kFakeMove, kExitNotWritable},
    {"UninstallMove", kUninstall, kFakeMove, kExitInUse},
    {"UninstallDeleteKey", kUninstall, kFakeDeleteKey, kExitRegistration, true},
    {"RestoreValueSetValue", kRestoreValue, kFakeSetValue, kExitRegistration},
    {"RestoreValueCreateFile", kRestoreValue, kFakeCreateFile, kExitNotWritable},
    {"PathEntrySetValue", kPathEntry, kFakeSetValue, kExitRegistration},
    {"PathEntryCreateFile", kPathEntry, kFakeCreateFile, kExitNotWritable},
};

// The machine of a scenario, and the run into which calls fail.
TestSetup Prepare(Scenario scenario) {
    Machine();
    switch (scenario) {
    case kFirstInstall: return VersionOne();
    case kPerUser: {
        TestSetup setup = VersionOne();
        setup.manifest.perUser = true;
        return setup;
    }
    case kUpgrade: EXPECT_EQ(VersionOne().Run(kCommandLine), kExitInstalled); return VersionTwo();
    case kReplaceFiles:
        FakeAddFile(InDestination("readme.txt"), "old readme");
        FakeAddFile(InDestination("data\\table.bin"), "old table");
        return PlainFiles();
    case kWriterThread:
        FakeSetProcessors(2);
        FakeAddFile(InDestination("data\\second.bin"), "old second");
        return LargeFiles();
    case kUninstall: {
        TestSetup setup = VersionOne();
        EXPECT_EQ(setup.Run(kCommandLine), kExitInstalled);
        FakeSetProgramPath(InDestination(kUninstallerName));
        return setup;
    }
    case kRestoreValue: {
        FakeAddTextValue(kMachineRoot, "Environment", "Path", "C:\\Windows");
        TestSetup one = VersionOne();
        one.manifest.registry.push_back(StringValue("Environment", "Path", "$DEST"));
        EXPECT_EQ(one.Run(kCommandLine), kExitInstalled);
        return VersionTwo();
    }
    case kPathEntry: {
        FakeAddTextValue(kMachineRoot, kEnvironment, "Path", "C:\\Windows");
        TestSetup one = VersionOne();
        one.manifest.pathEntries = {"$DEST\\bin"};
        EXPECT_EQ(one.Run(kCommandLine), kExitInstalled);
        return VersionTwo();
    }
    }
    return VersionOne();
}

int32_t RunScenario(Scenario scenario, TestSetup &setup) {
    return scenario == kUninstall ? setup.Run("", true) : setup.Run(kCommandLine);
}

// True when `now` is `after` with, at most (when `emptyKeysMayStay`), some
// empty keys more.
bool SameOrEmptyKeysMore(const FakeSnapshot &after, const FakeSnapshot &now, bool emptyKeysMayStay) {
    FakeSnapshot trimmed = now;
    if (emptyKeysMayStay) {
        for (const auto &key : now.registry)
            if (after.registry.count(key.first) == 0 && key.second.values.empty())
                trimmed.registry.erase(key.first);
    }
    return FakeDifference(after, trimmed).empty();
}

class FailingCall : public ::testing::TestWithParam<FaultCase> {};

// A failed call either ends the run, which then leaves the machine as it
// was, or is one the run goes on from (a create that is tried again, an
// undo's own call), and the run then ends as a run that fails nowhere.
TEST_P(FailingCall, EveryNthFailureLeavesTheMachineAsItWasOrInstalled) {
    const FaultCase &fault = GetParam();
    TestSetup setup = Prepare(fault.scenario);
    const FakeSnapshot before = FakeState();
    // The calls of the kind that a run which fails nowhere makes, and what
    // it leaves.
    const uint32_t counted = FakeCalls(fault.kind);
    ASSERT_EQ(RunScenario(fault.scenario, setup), kExitInstalled);
    const uint32_t calls = FakeCalls(fault.kind) - counted;
    const FakeSnapshot after = FakeState();
    uint32_t failedRuns = 0;
    for (uint32_t n = 1; n <= calls; ++n) {
        FakeRestore(before);
        FakeFailNth(fault.kind, n);
        const int32_t status = RunScenario(fault.scenario, setup);
        ASSERT_TRUE(FakeFailed()) << "call " << n << " of " << calls;
        FakeFailNth(fault.kind, 0);
        if (status == kExitInstalled) {
            EXPECT_TRUE(SameOrEmptyKeysMore(after, FakeState(), fault.emptyKeysMayStay))
                << "call " << n << " of " << calls << ":\n"
                << FakeDifference(after, FakeState());
            continue;
        }
        ++failedRuns;
        EXPECT_EQ(status, fault.status) << "call " << n << " of " << calls;
        EXPECT_EQ(FakeDifference(before, FakeState()), "") << "call " << n << " of " << calls;
    }
    EXPECT_GT(failedRuns, 0u) << "no failure of the kind ends the run: the case tests nothing";
}

INSTANTIATE_TEST_SUITE_P(Runs, FailingCall, ::testing::ValuesIn(kFaults), CaseName());

} // namespace
