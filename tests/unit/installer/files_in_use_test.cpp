// files_in_use_test.cpp: an old file that cannot be deleted once the run
// is kept (a program holds it open: it could be renamed aside, not
// deleted), on the seam's fake. Whichever delete of the run fails, the run
// either ends installed as if nothing failed, or ends installed with
// status 3010 and the file that stayed left to the next restart (Windows'
// own list for a machine install, the user's run-once list for a per-user
// one) and, when it lies in the destination, in the install record, so
// that the uninstaller removes it should it run before the restart.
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

constexpr const char *kRunOnceKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

struct InUseCase {
    const char *name;
    bool perUser;
    bool product;      // with an id: an upgrade of version 1 (else plain files over an earlier copy)
    uint32_t replaced; // the old files set aside: the two files, and an upgrade's uninstaller and record
};

const InUseCase kCases[] = {
    {"MachineUpgrade", false, true, 4},
    {"PerUserUpgrade", true, true, 4},
    {"PlainFilesOverACopy", false, false, 2},
};

TestSetup Version(const InUseCase &c, const char *data) {
    TestSetup setup({{"bin\\app.exe", data}, {"readme.txt", data}}, kDestination,
                    c.product ? kProductId : "");
    setup.manifest.perUser = c.perUser;
    return setup;
}

bool Recorded(const std::string &path) {
    std::string text;
    InstallRecord record;
    if (!FakeReadFile(std::string(kDestination) + "\\" + kRecordName, &text) ||
        ParseInstallRecord(text.data(), text.size(), &record, nullptr) != kRecordOk)
        return false;
    for (const std::string &file : record.files)
        if (file == path) return true;
    return false;
}

// The aside names the run left in the destination's folders.
std::vector<std::string> LeftAside() {
    std::vector<std::string> left;
    for (const auto &node : FakeState().disk)
        if (node.second.name.find("\\~gs") != std::string::npos) left.push_back(node.second.name);
    return left;
}

class FilesInUse : public ::testing::TestWithParam<InUseCase> {};

TEST_P(FilesInUse, AFileThatStaysIsLeftToTheRestartAndTheRunSaysSo) {
    const InUseCase &c = GetParam();
    Machine();
    if (c.product) {
        ASSERT_EQ(Version(c, "version 1").Run(kCommandLine), kExitInstalled);
    } else {
        FakeAddFile(std::string(kDestination) + "\\bin\\app.exe", "an earlier copy");
        FakeAddFile(std::string(kDestination) + "\\readme.txt", "an earlier copy");
    }
    TestSetup two = Version(c, "version 2");
    const FakeSnapshot before = FakeState();
    const uint32_t counted = FakeCalls(kFakeDelete);
    ASSERT_EQ(two.Run(kCommandLine), kExitInstalled);
    const uint32_t calls = FakeCalls(kFakeDelete) - counted;
    uint32_t leftRuns = 0;
    for (uint32_t n = 1; n <= calls; ++n) {
        FakeRestore(before);
        const size_t restartsBefore = FakeLeftToRestart().size();
        FakeFailNth(kFakeDelete, n);
        const int32_t status = two.Run(kCommandLine);
        FakeFailNth(kFakeDelete, 0);
        std::string data;
        ASSERT_TRUE(FakeReadFile(std::string(kDestination) + "\\bin\\app.exe", &data)) << n;
        EXPECT_EQ(data, "version 2") << n;
        const std::vector<std::string> left = LeftAside();
        if (status == kExitInstalled) {
            EXPECT_TRUE(left.empty()) << "delete " << n << " left " << left[0] << " and said nothing";
            continue;
        }
        ASSERT_EQ(status, kExitRestartNeeded) << "delete " << n;
        ++leftRuns;
        ASSERT_EQ(left.size(), 1u) << "delete " << n;
        if (c.perUser) {
            std::string command;
            EXPECT_TRUE(FakeReadTextValue(kUserRoot, kRunOnceKey, "Gantry cleanup " + left[0], &command))
                << n;
            EXPECT_NE(command.find("del /f /q \"" + left[0] + "\""), std::string::npos) << command;
        } else {
            ASSERT_EQ(FakeLeftToRestart().size(), restartsBefore + 1) << n;
            EXPECT_EQ(FakeLeftToRestart().back(), left[0]);
        }
        EXPECT_EQ(Recorded(left[0]), c.product) << left[0];
    }
    EXPECT_EQ(leftRuns, c.replaced) << "each old file, once its delete fails";
}

INSTANTIATE_TEST_SUITE_P(Runs, FilesInUse, ::testing::ValuesIn(kCases), CaseName());

} // namespace

namespace {

// The message of a run that cannot set an old file aside (held open, not
// even to be renamed) names the file, says it may be in use, and tells an
// upgrade's user that the earlier version is still installed.
struct MessageCase {
    const char *name;
    bool upgrade;
    const char *told;
};

const MessageCase kMessages[] = {
    {"Upgrade", true, "Nothing was changed: the version installed before is still installed."},
    {"OverPlainFiles", false, "Nothing was installed."},
};

class HeldFileMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(HeldFileMessage, SaysWhatIsStillInstalled) {
    const MessageCase &c = GetParam();
    Machine();
    const InUseCase product{"", false, c.upgrade, 0};
    if (c.upgrade) {
        ASSERT_EQ(Version(product, "version 1").Run(kCommandLine), kExitInstalled);
    } else {
        FakeAddFile(std::string(kDestination) + "\\bin\\app.exe", "an earlier copy");
    }
    FakeFailNth(kFakeMove, 1); // the first old file cannot be set aside
    ASSERT_EQ(Version(product, "version 2").Run(std::string("/LOG=C:\\Temp\\setup.log ") + kCommandLine),
              kExitNotWritable);
    std::string log;
    ASSERT_TRUE(FakeReadFile("C:\\Temp\\setup.log", &log));
    const size_t message = log.find("message Setup could not create or write");
    ASSERT_NE(message, std::string::npos) << log;
    const std::string line = log.substr(message, log.find('\n', message) - message);
    EXPECT_NE(line.find("bin\\app.exe"), std::string::npos) << line;
    EXPECT_NE(line.find("It may be in use"), std::string::npos) << line;
    EXPECT_NE(line.find(c.told), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Runs, HeldFileMessage, ::testing::ValuesIn(kMessages), CaseName());

} // namespace
