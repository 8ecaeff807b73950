// recovery_test.cpp: runs killed at every call, and the run after them. The
// seam's fake stops the disk and the registry at the Nth call of a kind (a
// killed process, a lost power: nothing more changes, the run's own undo
// included); then the product's journal alone must bring the machine back
// to exactly one version, and the same setup (or uninstaller) run again
// must end as a run that was never killed. Besides: what recovery leaves
// alone (another product's journal, one that cannot be read, one being
// written by a run going on) and the launcher's libraries that killed runs
// left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/install_status.h"
#include "installer/journal/recovery.h"
#include "installer/system/fake_system.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/installer/installer_fixture.h"

namespace {

using installertest::InDestination;
using installertest::kCommandLine;
using installertest::kProductId;
using installertest::Machine;
using installertest::TestSetup;
using installertest::VersionOne;
using installertest::VersionTwo;
using testcommon::CaseName;

constexpr const char *kJournalPath = "C:\\ProgramData\\Gantry\\Gantry.Test.journal";

enum Scenario : int32_t {
    kFirstInstall, // nothing of the product there
    kUpgrade,      // version 1 installed, version 2 runs
    kUninstall,    // version 1 installed, its uninstaller runs
    kPerUser,      // a first install for the user alone: its journal in the user's folder
};

std::string JournalPathOf(Scenario scenario) {
    return scenario == kPerUser ? "C:\\Users\\Tester\\AppData\\Local\\Gantry\\Gantry.Test.journal"
                                : kJournalPath;
}

struct KillCase {
    const char *name;
    Scenario scenario;
    FakeCall kind; // the kind of call at whose Nth the run is killed, for every N
};

const KillCase kKills[] = {
    {"FirstInstallCreateFile", kFirstInstall, kFakeCreateFile},
    {"FirstInstallWrite", kFirstInstall, kFakeWrite},
    {"FirstInstallMove", kFirstInstall, kFakeMove},
    {"FirstInstallCreateFolder", kFirstInstall, kFakeCreateFolder},
    {"FirstInstallCreateKey", kFirstInstall, kFakeCreateKey},
    {"FirstInstallSetValue", kFirstInstall, kFakeSetValue},
    {"FirstInstallSaveLink", kFirstInstall, kFakeSaveLink},
    {"FirstInstallDelete", kFirstInstall, kFakeDelete},
    {"UpgradeCreateFile", kUpgrade, kFakeCreateFile},
    {"UpgradeWrite", kUpgrade, kFakeWrite},
    {"UpgradeMove", kUpgrade, kFakeMove},
    {"UpgradeCreateKey", kUpgrade, kFakeCreateKey},
    {"UpgradeSetValue", kUpgrade, kFakeSetValue},
    {"UpgradeDeleteValue", kUpgrade, kFakeDeleteValue},
    {"UpgradeSaveLink", kUpgrade, kFakeSaveLink},
    {"UpgradeDelete", kUpgrade, kFakeDelete},
    {"UpgradeRemoveFolder", kUpgrade, kFakeRemoveFolder},
    {"UninstallMove", kUninstall, kFakeMove},
    {"UninstallWrite", kUninstall, kFakeWrite},
    {"UninstallDelete", kUninstall, kFakeDelete},
    {"UninstallDeleteKey", kUninstall, kFakeDeleteKey},
    {"UninstallRemoveFolder", kUninstall, kFakeRemoveFolder},
    {"PerUserCreateFolder", kPerUser, kFakeCreateFolder},
    {"PerUserMove", kPerUser, kFakeMove},
    {"PerUserSetValue", kPerUser, kFakeSetValue},
};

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
    case kUninstall: {
        TestSetup setup = VersionOne();
        EXPECT_EQ(setup.Run(kCommandLine), kExitInstalled);
        FakeSetProgramPath(InDestination(kUninstallerName));
        return setup;
    }
    }
    return VersionOne();
}

int32_t RunScenario(Scenario scenario, TestSetup &setup) {
    return scenario == kUninstall ? setup.Run("", true) : setup.Run(kCommandLine);
}

// `now` with the folders an earlier version made and left empty, which the
// end of a finished run removes (AfterCommit) and a finished commit may
// leave: the same product either way.
bool SameOrEmptyFoldersMore(const FakeSnapshot &expected, const FakeSnapshot &now) {
    FakeSnapshot trimmed = now;
    for (const auto &node : now.disk) {
        if (expected.disk.count(node.first) != 0 || !node.second.folder) continue;
        bool empty = true;
        for (const auto &other : now.disk)
            empty = empty && !(other.first.size() > node.first.size() + 1 &&
                               other.first.compare(0, node.first.size() + 1, node.first + "\\") == 0);
        if (empty) trimmed.disk.erase(node.first);
    }
    return FakeDifference(expected, trimmed).empty();
}

class KilledRun : public ::testing::TestWithParam<KillCase> {};

// Killed at each call of the kind: the journal alone leaves the machine as
// before the run or as after it (an install: one version whole, never a
// mix), and the next run ends as the run that was never killed did.
TEST_P(KilledRun, TheNextRunFindsOneVersionAndEndsAsAnUnbrokenRun) {
    const KillCase &kill = GetParam();
    TestSetup setup = Prepare(kill.scenario);
    const FakeSnapshot before = FakeState();
    const uint32_t counted = FakeCalls(kill.kind);
    ASSERT_EQ(RunScenario(kill.scenario, setup), kExitInstalled);
    const uint32_t calls = FakeCalls(kill.kind) - counted;
    const FakeSnapshot after = FakeState();
    ASSERT_GT(calls, 0u) << "the run makes no call of the kind: the case tests nothing";
    for (uint32_t n = 1; n <= calls; ++n) {
        FakeRestore(before);
        FakeKillAt(kill.kind, n);
        RunScenario(kill.scenario, setup);
        ASSERT_TRUE(FakeKilled()) << "call " << n << " of " << calls;
        FakeRevive();
        JournalHeader found;
        const std::string journal = JournalPathOf(kill.scenario);
        const RecoveryOutcome outcome = JournalRecover(journal, kProductId, &found);
        ASSERT_NE(outcome, kRecoveryUnreadable) << "call " << n;
        ASSERT_NE(outcome, kRecoveryOtherProduct) << "call " << n;
        EXPECT_FALSE(SystemExists(journal)) << "call " << n;
        if (kill.scenario != kUninstall) {
            const FakeSnapshot recovered = FakeState();
            EXPECT_TRUE(FakeDifference(before, recovered).empty() || SameOrEmptyFoldersMore(after, recovered))
                << "call " << n << " of " << calls << ", recovery " << outcome << ":\nas before:\n"
                << FakeDifference(before, recovered) << "as after:\n"
                << FakeDifference(after, recovered);
            if (outcome == kRecoveryUndone) {
                EXPECT_EQ(FakeDifference(before, recovered), "") << "call " << n;
            }
        }
        ASSERT_EQ(RunScenario(kill.scenario, setup), kExitInstalled) << "call " << n << " of " << calls;
        EXPECT_EQ(FakeDifference(after, FakeState()), "") << "call " << n << " of " << calls;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, KilledRun, ::testing::ValuesIn(kKills), CaseName());

// The whole run, killed at each call, then run again at once: the setup's
// own start finds the journal (no separate recovery step).
TEST(KilledRun, TheSetupRunAgainRecoversByItself) {
    TestSetup setup = Prepare(kUpgrade);
    const FakeSnapshot before = FakeState();
    const uint32_t counted = FakeCalls(kFakeMove);
    ASSERT_EQ(setup.Run(kCommandLine), kExitInstalled);
    const uint32_t calls = FakeCalls(kFakeMove) - counted;
    const FakeSnapshot after = FakeState();
    for (uint32_t n = 1; n <= calls; ++n) {
        FakeRestore(before);
        FakeKillAt(kFakeMove, n);
        setup.Run(kCommandLine);
        FakeRevive();
        ASSERT_EQ(setup.Run("/LOG=C:\\Temp\\again.log " + std::string(kCommandLine)), kExitInstalled);
        std::string log;
        ASSERT_TRUE(FakeReadFile("C:\\Temp\\again.log", &log));
        EXPECT_NE(log.find("recovered "), std::string::npos) << "call " << n << ":\n" << log;
        SystemDeleteFile("C:\\Temp\\again.log"); // the one difference the log makes
        EXPECT_EQ(FakeDifference(after, FakeState()), "") << "call " << n;
    }
}

// A lost power may keep a rename but not the record written, unflushed,
// before it: the set-aside's record (flushed) is on the disk, the new
// file's placement record is not, and the new file holds the name. The old
// file still comes back under its name.
TEST(KilledRun, APlacementWhoseRecordWasLostStillGivesTheOldFileBack) {
    Machine();
    FakeAddFile(InDestination("readme.txt"), "new readme");
    FakeAddFile(InDestination("~gs0000.tmp"), "old readme");
    JournalHeader header;
    header.id = kProductId;
    const JournalEntry aside{kMovedAside,
                             InDestination("readme.txt"),
                             InDestination("~gs0000.tmp"),
                             kMachineRoot,
                             std::string(),
                             false,
                             0,
                             std::string()};
    FakeAddFile(kJournalPath, EncodeJournalHeader(header) + EncodeJournalEntry(aside));
    JournalHeader found;
    EXPECT_EQ(JournalRecover(kJournalPath, kProductId, &found), kRecoveryUndone);
    std::string data;
    ASSERT_TRUE(FakeReadFile(InDestination("readme.txt"), &data));
    EXPECT_EQ(data, "old readme");
    EXPECT_FALSE(SystemExists(InDestination("~gs0000.tmp")));
    EXPECT_FALSE(SystemExists(kJournalPath));
}

// ---- Journals recovery leaves alone ----------------------------------------------

struct LeftCase {
    const char *name;
    void (*place)(); // puts the file at kJournalPath
    RecoveryOutcome outcome;
    ExitStatus install;   // what the setup's run then ends with
    ExitStatus uninstall; // and the uninstaller's
};

// A journal of product `id` that set aside the installed readme.
std::string JournalOf(const std::string &id) {
    JournalHeader header;
    header.id = id;
    header.destination = installertest::kDestination;
    JournalEntry aside{kMovedAside,
                       InDestination("readme.txt"),
                       InDestination("~gs0000.tmp"),
                       kMachineRoot,
                       std::string(),
                       false,
                       0,
                       std::string()};
    return EncodeJournalHeader(header) + EncodeJournalEntry(aside);
}

const LeftCase kLeft[] = {
    {"OtherProduct", [] { FakeAddFile(kJournalPath, JournalOf("Another.Product")); }, kRecoveryOtherProduct,
     kExitNotWritable, kExitInUse},
    {"NotAJournal", [] { FakeAddFile(kJournalPath, "some notes the user keeps here, of whatever kind"); },
     kRecoveryUnreadable, kExitNotWritable, kExitInUse},
    {"NewerFormat",
     [] {
         std::string bytes = JournalOf(kProductId);
         bytes[4 + 1 + 4 + 14] = 2; // the format's number, past the kind and the magic text
         FakeAddFile(kJournalPath, bytes);
     },
     kRecoveryUnreadable, kExitNotWritable, kExitInUse},
};

class LeftJournal : public ::testing::TestWithParam<LeftCase> {
protected:
    void SetUp() override {
        setup = Prepare(kUninstall);
        FakeSetProgramPath(installertest::kSetupProgram);
        GetParam().place();
        before = FakeState();
    }
    TestSetup setup = VersionOne();
    FakeSnapshot before;
};

TEST_P(LeftJournal, RecoveryLeavesItAndTheMachineAsTheyAre) {
    JournalHeader found;
    EXPECT_EQ(JournalRecover(kJournalPath, kProductId, &found), GetParam().outcome);
    EXPECT_EQ(FakeDifference(before, FakeState()), "");
}

TEST_P(LeftJournal, TheSetupStopsAndChangesNothing) {
    EXPECT_EQ(setup.Run(kCommandLine), GetParam().install);
    EXPECT_EQ(FakeDifference(before, FakeState()), "");
}

TEST_P(LeftJournal, TheUninstallerStopsAndRemovesNothing) {
    FakeSetProgramPath(InDestination(kUninstallerName));
    EXPECT_EQ(setup.Run("", true), GetParam().uninstall);
    EXPECT_EQ(FakeDifference(before, FakeState()), "");
}

INSTANTIATE_TEST_SUITE_P(Journals, LeftJournal, ::testing::ValuesIn(kLeft), CaseName());

// A journal held open by a run going on (shared with no one) cannot be read:
// the second run leaves it and the first one's changes alone.
TEST(LeftJournal, ARunGoingOnKeepsItsJournal) {
    TestSetup setup = Prepare(kFirstInstall);
    Journal running;
    JournalBegin(&running, nullptr, std::string());
    JournalHeader header;
    header.id = kProductId;
    ASSERT_TRUE(JournalOpenFile(&running, kJournalPath, header));
    std::string failed;
    ASSERT_TRUE(JournalCreateFolders(&running, InDestination("bin"), &failed));
    const FakeSnapshot before = FakeState();
    JournalHeader found;
    EXPECT_EQ(JournalRecover(kJournalPath, kProductId, &found), kRecoveryUnreadable);
    EXPECT_EQ(setup.Run(kCommandLine), kExitNotWritable);
    EXPECT_EQ(FakeDifference(before, FakeState()), "");
    JournalUndo(&running);
}

// A file cut within its header (the run killed while writing it) held no
// change: it is deleted, with its folder, and the run goes on.
TEST(LeftJournal, AHeaderCutShortIsDeleted) {
    TestSetup setup = Prepare(kFirstInstall);
    const FakeSnapshot before = FakeState();
    JournalHeader header;
    header.id = kProductId;
    const std::string whole = EncodeJournalHeader(header);
    FakeAddFile(kJournalPath, whole.substr(0, whole.size() - 1));
    JournalHeader found;
    EXPECT_EQ(JournalRecover(kJournalPath, kProductId, &found), kRecoveryNothing);
    EXPECT_EQ(FakeDifference(before, FakeState()), "");
}

// ---- Where the journal lies ------------------------------------------------------

struct PlaceCase {
    const char *name;
    bool perUser;
    bool shellKnows; // the shell answers for the scope's application data folder
    const char *path;
};

const PlaceCase kPlaces[] = {
    {"Machine", false, true, "C:\\ProgramData\\Gantry\\Gantry.Test.journal"},
    {"User", true, true, "C:\\Users\\Tester\\AppData\\Local\\Gantry\\Gantry.Test.journal"},
    {"MachineWithoutTheShellsFolder", false, false, "C:\\Windows\\Gantry\\Gantry.Test.journal"},
    {"UserWithoutTheShellsFolder", true, false, "C:\\Temp\\Gantry\\Gantry.Test.journal"},
};

class JournalPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(JournalPlace, ByScopeWithAFallback) {
    const PlaceCase &c = GetParam();
    FakeReset();
    if (!c.shellKnows) FakeSetShellFolder(c.perUser ? kShellLocalAppData : kShellCommonAppData, "");
    std::string path;
    ASSERT_TRUE(JournalPathFor(kProductId, c.perUser, &path));
    EXPECT_EQ(path, c.path);
}

INSTANTIATE_TEST_SUITE_P(Scopes, JournalPlace, ::testing::ValuesIn(kPlaces), CaseName());

// ---- The launcher's libraries of killed runs -----------------------------------------

struct LibraryCase {
    const char *path;
    uint64_t written; // against this run's own, written at 1000
    const char *bytes;
    bool swept;
};

constexpr const char *kLibrary = "MZ the installer library";

const LibraryCase kLibraries[] = {
    {"C:\\Windows\\gantry0.dll", 10, kLibrary, true},              // a killed run's, older
    {"C:\\Windows\\gantry1.dll", 1000, kLibrary, false},           // this run's own
    {"C:\\Windows\\gantry2.dll", 1500, kLibrary, false},           // a run started after this one
    {"C:\\Windows\\gantry3.dll", 10, "MZ another setup's", false}, // not this library
    {"C:\\Windows\\gantry4.dll", 10, "MZ the installer library, longer", false},
    {"C:\\Windows\\gantry9.dll", 20, kLibrary, true},   // past a gap of free numbers
    {"C:\\Windows\\gantryX.dll", 20, kLibrary, false},  // not a name the launcher gives
    {"C:\\Windows\\gantry40.dll", 20, kLibrary, false}, // past the sixteen free numbers that end the search
    {"C:\\Temp\\gantry0.dll", 30, kLibrary, true},      // the second folder's
    {"C:\\Temp\\gantry3.dll", 999, kLibrary, true},     // older by a tick
    {"C:\\Temp\\setup.dll", 30, kLibrary, false},       // another name
};

TEST(SweptLibraries, OlderLibrariesOfTheLauncherGoAndNothingElse) {
    Machine();
    FakeAddFolder("C:\\Windows");
    for (const LibraryCase &library : kLibraries) {
        FakeAddFile(library.path, library.bytes);
        FakeSetFileTime(library.path, library.written);
    }
    FakeSetLibraryPath("C:\\Windows\\gantry1.dll");
    TestSetup setup = VersionOne();
    ASSERT_EQ(setup.Run(kCommandLine), kExitInstalled);
    for (const LibraryCase &library : kLibraries)
        EXPECT_EQ(SystemExists(library.path), !library.swept) << library.path;
}

} // namespace
