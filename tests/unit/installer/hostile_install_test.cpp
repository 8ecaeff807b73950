// hostile_install_test.cpp: whole runs of the installer's logic over a
// machine someone has tampered with, against the seam's fake: a record
// that names what the install did not write, links planted inside the
// destination or a shortcut folder, a registration moved to another
// folder. Each must leave what is not the product's exactly as it was: the
// uninstaller refuses a record it does not own with status 6 and removes
// nothing, no run ever acts on what lies behind a link, and an upgrade
// takes no folder the earlier record does not confirm.
#include <gtest/gtest.h>

#include <functional>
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
using installertest::StartMenuLink;
using installertest::StringValue;
using installertest::TestSetup;
using testcommon::CaseName;

constexpr const char *kStartMenu = "C:\\ProgramData\\Start Menu";
constexpr const char *kVictim = "C:\\Victim"; // what belongs to someone else

std::string InVictim(const std::string &path) { return std::string(kVictim) + "\\" + path; }

// The product: files three folders deep, a value, a Start menu link.
TestSetup Product(const std::string &version = "1.0") {
    TestSetup setup({{"readme.txt", "readme " + version},
                     {"bin\\app.exe", "program " + version},
                     {"bin\\plugins\\deep\\tool.dll", "a library three folders down " + version}},
                    kDestination, kProductId);
    setup.manifest.version = version;
    setup.manifest.registry = {StringValue(kValuesKey, "Home", "$DEST")};
    setup.manifest.shortcuts = {StartMenuLink("App", "bin\\app.exe")};
    return setup;
}

InstallRecord ReadRecord() {
    std::string text;
    InstallRecord record;
    EXPECT_TRUE(FakeReadFile(InDestination(kRecordName), &text));
    EXPECT_EQ(ParseInstallRecord(text.data(), text.size(), &record, nullptr), kRecordOk);
    return record;
}

void WriteRecord(const InstallRecord &record) {
    FakeAddFile(InDestination(kRecordName), WriteInstallRecord(record));
}

// ---- Records that name what the install did not write ----

struct HostileRecord {
    const char *name;
    std::function<void(InstallRecord *)> doctor; // adds the line, and plants what it names
};

const HostileRecord kHostileRecords[] = {
    {"UsersFileInAProductFolder",
     [](InstallRecord *r) {
         FakeAddFile(InDestination("bin\\keep.txt"), "the user's own notes");
         r->files.push_back(InDestination("bin\\keep.txt"));
     }},
    {"UsersFileInTheDestination",
     [](InstallRecord *r) {
         FakeAddFile(InDestination("userdata\\keep.txt"), "the user's data");
         r->files.push_back(InDestination("userdata\\keep.txt"));
     }},
    {"AFileOfTheManifestInAnotherCase",
     [](InstallRecord *r) {
         // Not a manifest file at all: a near name must not pass either.
         FakeAddFile(InDestination("bin\\app.exe.bak"), "a backup");
         r->files.push_back(InDestination("bin\\app.exe.bak"));
     }},
    {"AnAsideNameInAFolderOfNoProductFile",
     [](InstallRecord *r) {
         // The name an old file in use is left under, but where the product
         // has no file: a user's folder of the destination.
         FakeAddFile(InDestination("userdata\\~gs0000.tmp"), "the user's data");
         r->files.push_back(InDestination("userdata\\~gs0000.tmp"));
     }},
    {"ANearAsideNameInAProductFolder",
     [](InstallRecord *r) {
         FakeAddFile(InDestination("bin\\~gs00001.tmp"), "the user's data");
         r->files.push_back(InDestination("bin\\~gs00001.tmp"));
     }},
    {"AnotherProductsStartMenuLink",
     [](InstallRecord *r) {
         const std::string other = std::string(kStartMenu) + "\\Other Product\\Other.lnk";
         FakeAddFile(other, "another product's link");
         r->shortcuts.push_back(other);
     }},
    {"ALinkBesideItsOwn",
     [](InstallRecord *r) {
         const std::string other = std::string(kStartMenu) + "\\Gantry Test\\Manual.lnk";
         FakeAddFile(other, "a link the user made");
         r->shortcuts.push_back(other);
     }},
    {"AValueOfTheRunList",
     [](InstallRecord *r) {
         const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
         FakeAddTextValue(kMachineRoot, run, "Victim", "C:\\victim.exe");
         r->values.push_back(RecordValue{false, run, "Victim"});
     }},
    {"AnotherNameInItsOwnKey",
     [](InstallRecord *r) {
         FakeAddTextValue(kMachineRoot, kValuesKey, "Keep", "the user's setting");
         r->values.push_back(RecordValue{false, kValuesKey, "Keep"});
     }},
};

class RecordNotOwned : public ::testing::TestWithParam<HostileRecord> {};

TEST_P(RecordNotOwned, IsRefusedWithNothingRemoved) {
    Machine();
    TestSetup setup = Product();
    ASSERT_EQ(setup.Run(kCommandLine), kExitInstalled);
    InstallRecord record = ReadRecord();
    GetParam().doctor(&record);
    WriteRecord(record);
    const FakeSnapshot before = FakeState();
    FakeSetProgramPath(InDestination(kUninstallerName));
    EXPECT_EQ(setup.Run("", true), kExitBadRecord);
    EXPECT_EQ(FakeDifference(before, FakeState()), "");
}

INSTANTIATE_TEST_SUITE_P(Uninstall, RecordNotOwned, ::testing::ValuesIn(kHostileRecords), CaseName());

// ---- Links planted in the destination, at each depth ----

struct PlantedLink {
    const char *name;
    const char *link;   // below the destination: a folder of the product, replaced by a link
    const char *behind; // the victim's file behind it, named as the product's file there
};

const PlantedLink kPlantedLinks[] = {
    {"FirstLevel", "bin", "app.exe"},
    {"SecondLevel", "bin\\plugins", "deep\\tool.dll"},
    {"ThirdLevel", "bin\\plugins\\deep", "tool.dll"},
};

class LinkInDestination : public ::testing::TestWithParam<PlantedLink> {
protected:
    // The product installed, then one of its folders (emptied) replaced by
    // a link to the victim's folder, which holds a file of the same name.
    void Plant(TestSetup &setup) {
        Machine();
        ASSERT_EQ(setup.Run(kCommandLine), kExitInstalled);
        FakeSnapshot state = FakeState();
        const std::string folder = InDestination(GetParam().link);
        std::string folded = folder;
        for (char &c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        for (auto node = state.disk.begin(); node != state.disk.end();)
            node = node->first == folded || node->first.compare(0, folded.size() + 1, folded + "\\") == 0
                       ? state.disk.erase(node)
                       : std::next(node);
        FakeRestore(state);
        FakeAddFile(InVictim(GetParam().behind), "the victim's file");
        FakeAddFile(InVictim("other.txt"), "another of the victim's files");
        FakeAddFolderLink(folder, kVictim);
    }
    static std::string Victim() {
        std::string data;
        EXPECT_TRUE(FakeReadFile(InVictim(GetParam().behind), &data));
        return data;
    }
};

TEST_P(LinkInDestination, UninstallRemovesTheLinkNeverWhatIsBehindIt) {
    TestSetup setup = Product();
    Plant(setup);
    FakeSetProgramPath(InDestination(kUninstallerName));
    EXPECT_EQ(setup.Run("", true), kExitInstalled);
    EXPECT_EQ(Victim(), "the victim's file");
    std::string data;
    EXPECT_TRUE(FakeReadFile(InVictim("other.txt"), &data));
    EXPECT_FALSE(FakeReadFile(InDestination("readme.txt"), &data)); // the product's own files go
    EXPECT_FALSE(SystemExists(InDestination(GetParam().link)));     // and the link, as a link
}

TEST_P(LinkInDestination, UpgradeNeitherWritesNorDeletesBehindIt) {
    TestSetup setup = Product();
    Plant(setup);
    const FakeSnapshot before = FakeState();
    // Version 2 would write the file behind the link and take out the rest.
    TestSetup two = Product("2.0");
    EXPECT_EQ(two.Run(kCommandLine), kExitNotWritable);
    EXPECT_EQ(FakeDifference(before, FakeState()), "");
}

INSTANTIATE_TEST_SUITE_P(Depths, LinkInDestination, ::testing::ValuesIn(kPlantedLinks), CaseName());

TEST(LinkInShortcutFolder, TheLinksFolderReplacedByALinkIsLeftWithItsContents) {
    Machine();
    TestSetup setup = Product();
    ASSERT_EQ(setup.Run(kCommandLine), kExitInstalled);
    const std::string folder = std::string(kStartMenu) + "\\Gantry Test";
    FakeSnapshot state = FakeState();
    state.disk.erase("c:\\programdata\\start menu\\gantry test\\app.lnk");
    state.disk.erase("c:\\programdata\\start menu\\gantry test");
    FakeRestore(state);
    FakeAddFile(InVictim("App.lnk"), "the victim's link");
    FakeAddFolderLink(folder, kVictim);
    FakeSetProgramPath(InDestination(kUninstallerName));
    EXPECT_EQ(setup.Run("", true), kExitInstalled);
    std::string data;
    EXPECT_TRUE(FakeReadFile(InVictim("App.lnk"), &data));
}

TEST(LinkLineNamingAFolder, LeavesTheFolderAndItsContents) {
    Machine();
    TestSetup setup = Product();
    ASSERT_EQ(setup.Run(kCommandLine), kExitInstalled);
    const std::string link = std::string(kStartMenu) + "\\Gantry Test\\App.lnk";
    FakeSnapshot state = FakeState();
    state.disk.erase("c:\\programdata\\start menu\\gantry test\\app.lnk");
    FakeRestore(state);
    FakeAddFile(link + "\\inside.txt", "a file in a folder named as the link");
    FakeSetProgramPath(InDestination(kUninstallerName));
    EXPECT_EQ(setup.Run("", true), kExitInstalled);
    std::string data;
    EXPECT_TRUE(FakeReadFile(link + "\\inside.txt", &data));
}

// ---- A registration moved to another folder ----

struct MovedRegistration {
    const char *name;
    bool plantRecord;      // a record in the victim's folder naming it as the destination
    bool plantUninstaller; // and a file under the uninstaller's name beside it
};

const MovedRegistration kMovedRegistrations[] = {
    {"NoRecordThere", false, false},
    {"ARecordWithoutItsUninstaller", true, false},
};

class RegistrationMoved : public ::testing::TestWithParam<MovedRegistration> {};

TEST_P(RegistrationMoved, TheUpgradeTakesNothingOutThere) {
    Machine();
    ASSERT_EQ(Product().Run(kCommandLine), kExitInstalled);
    FakeAddFile(InVictim("readme.txt"), "the victim's readme");
    FakeAddFile(InVictim("important.txt"), "the victim's important file");
    if (GetParam().plantRecord) {
        InstallRecord record = ReadRecord();
        record.destination = kVictim;
        record.folders = {kVictim};
        record.files = {InVictim("important.txt"), InVictim("readme.txt")};
        record.shortcuts.clear();
        FakeAddFile(InVictim(kRecordName), WriteInstallRecord(record));
    }
    if (GetParam().plantUninstaller) FakeAddFile(InVictim(kUninstallerName), "not an uninstaller");
    FakeAddTextValue(kMachineRoot, RegistrationKey(kProductId), "InstallLocation", kVictim);
    const FakeSnapshot before = FakeState();
    // Version 2 without /D=: the registration's folder is not confirmed, so
    // it installs where its manifest says.
    ASSERT_EQ(Product("2.0").Run(""), kExitInstalled);
    const FakeSnapshot after = FakeState();
    for (const auto &node : before.disk)
        if (node.first.compare(0, 10, "c:\\victim\\") == 0) {
            ASSERT_EQ(after.disk.count(node.first), 1u) << node.second.name;
            EXPECT_EQ(after.disk.at(node.first), node.second) << node.second.name;
        }
}

INSTANTIATE_TEST_SUITE_P(Upgrade, RegistrationMoved, ::testing::ValuesIn(kMovedRegistrations), CaseName());

} // namespace

// ---- /LOG= naming one of the setup's own files ----

struct OwnLog {
    const char *name;
    const char *log;        // the /LOG= path
    const char *file;       // the file of the setup's that must stay whole
    bool uninstall = false; // the run is the uninstaller's (its program in the destination)
};

const OwnLog kOwnLogs[] = {
    {"TheSetupItself", "C:\\Setup\\setup.exe", "C:\\Setup\\setup.exe"},
    {"ItsSecondVolume", "C:\\Setup\\setup.w02", "C:\\Setup\\setup.w02"},
    {"ItsLastPossibleVolume", "C:\\Setup\\setup.w99", "C:\\Setup\\setup.w99"},
    {"AVolumeInOtherCase", "C:\\SETUP\\Setup.W03", "C:\\Setup\\setup.w03"},
    {"AVolumeWithForwardSlashes", "C:/Setup/setup.w04", "C:\\Setup\\setup.w04"},
    {"TheUninstallersRecord", "C:\\Program Files\\Gantry Test\\uninstall.dat",
     "C:\\Program Files\\Gantry Test\\uninstall.dat", true},
    {"TheUninstallerItself", "C:\\Program Files\\Gantry Test\\uninstall.exe",
     "C:\\Program Files\\Gantry Test\\uninstall.exe", true},
};

class LogOnOwnFile : public ::testing::TestWithParam<OwnLog> {};

TEST_P(LogOnOwnFile, IsRefusedAndTheFileStaysWhole) {
    Machine();
    TestSetup setup = Product();
    const OwnLog &c = GetParam();
    if (c.uninstall) {
        ASSERT_EQ(setup.Run(kCommandLine), kExitInstalled);
        FakeSetProgramPath(InDestination(kUninstallerName));
    } else if (!SystemExists(c.file)) {
        FakeAddFile(c.file, "a volume of the setup's data");
    }
    std::string before, after;
    ASSERT_TRUE(FakeReadFile(c.file, &before));
    // The uninstaller's own file goes with the uninstall (its cleanup copy
    // deletes it); the record goes only once the uninstall has read it.
    const int32_t status = setup.Run(std::string("/LOG=") + c.log + " " + kCommandLine, c.uninstall);
    EXPECT_EQ(status, kExitInstalled);
    if (!c.uninstall || std::string(c.file).find(kUninstallerName) != std::string::npos) {
        ASSERT_TRUE(FakeReadFile(c.file, &after));
        EXPECT_EQ(after, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Log, LogOnOwnFile, ::testing::ValuesIn(kOwnLogs), CaseName());

TEST(LogBesideTheSetup, AnotherNameThereIsWritten) {
    Machine();
    FakeAddFile("C:\\Setup\\setup.w02", "a volume");
    ASSERT_EQ(Product().Run(std::string("/LOG=C:\\Setup\\setup.w02.log ") + kCommandLine), kExitInstalled);
    std::string log;
    ASSERT_TRUE(FakeReadFile("C:\\Setup\\setup.w02.log", &log));
    EXPECT_NE(log.find("status 0"), std::string::npos);
}
