// journal_test.cpp: the run's journal, step by step, on the seam's fake disk
// and registry: each kind of change it notes is taken back by JournalUndo to
// exactly what was there (a file's bytes, a value's type and data, a key's
// absence), and JournalKeep keeps the change and deletes only what was set
// aside.
#include <gtest/gtest.h>

#include <string>

#include "installer/journal/journal.h"
#include "installer/rules/install_rules.h"
#include "installer/system/fake_system.h"
#include "tests/unit/common/case_name.h"

namespace {

using testcommon::CaseName;

constexpr const char *kFolder = "C:\\App";
constexpr const char *kKey = "Software\\Gantry\\Test";
constexpr const char *kKeyParent = "Software\\Gantry"; // there before: the journal makes one level

// What each step works on, and what it leaves: a starting state made by
// `prepare`, the change made through the journal by `change` (true when it
// succeeds), and the look of the change that `kept` checks after a keep.
struct StepCase {
    const char *name;
    void (*prepare)();
    bool (*change)(Journal *journal);
    bool (*kept)();
};

bool HasFile(const std::string &path, const std::string &data) {
    std::string found;
    return FakeReadFile(path, &found) && found == data;
}

bool HasValue(const std::string &name, const std::string &text) {
    std::string found;
    return FakeReadTextValue(kMachineRoot, kKey, name, &found) && found == text;
}

bool SetText(Journal *journal, const std::string &name, const std::string &text) {
    RegistryKey key;
    if (JournalCreateKey(journal, kMachineRoot, kKey, true, &key, nullptr) != kRegistryOk) return false;
    const int32_t result = JournalSetValue(journal, kMachineRoot, kKey, key, name, kRegistryText, text, 0);
    SystemRegCloseKey(key);
    return result == kRegistryOk;
}

const StepCase kSteps[] = {
    {"CreatedFile", [] { FakeAddFolder(kFolder); },
     [](Journal *j) { return JournalWriteFile(j, "C:\\App\\new.txt", "new"); },
     [] { return HasFile("C:\\App\\new.txt", "new"); }},
    {"ReplacedFile", [] { FakeAddFile("C:\\App\\old.txt", "old bytes"); },
     [](Journal *j) { return JournalWriteFile(j, "C:\\App\\old.txt", "new bytes"); },
     [] { return HasFile("C:\\App\\old.txt", "new bytes") && !SystemExists("C:\\App\\~gs0000.tmp"); }},
    {"SetAsideFile", [] { FakeAddFile("C:\\App\\held.txt", "held"); },
     [](Journal *j) { return JournalSetAside(j, "C:\\App\\held.txt"); },
     [] { return !SystemExists("C:\\App\\held.txt") && !SystemExists("C:\\App\\~gs0000.tmp"); }},
    {"CreatedFolders", [] {},
     [](Journal *j) {
         std::string failed;
         return JournalCreateFolders(j, "C:\\App\\bin\\tools", &failed);
     },
     [] { return SystemIsFolder("C:\\App\\bin\\tools"); }},
    {"CreatedKeyAndValue", [] {}, [](Journal *j) { return SetText(j, "Path", "C:\\App"); },
     [] { return HasValue("Path", "C:\\App"); }},
    {"ReplacedValue", [] { FakeAddTextValue(kMachineRoot, kKey, "Path", "C:\\Old"); },
     [](Journal *j) { return SetText(j, "Path", "C:\\App"); }, [] { return HasValue("Path", "C:\\App"); }},
    {"DeletedValue", [] { FakeAddTextValue(kMachineRoot, kKey, "Path", "C:\\Old"); },
     [](Journal *j) {
         RegistryKey key;
         if (SystemRegOpenKey(kMachineRoot, kKey, true, &key) != kRegistryOk) return false;
         const int32_t result = JournalDeleteValue(j, kMachineRoot, kKey, key, "Path");
         SystemRegCloseKey(key);
         return result == kRegistryOk;
     },
     [] {
         std::string text;
         return !FakeReadTextValue(kMachineRoot, kKey, "Path", &text);
     }},
    {"MadeLink", [] { FakeAddFolder("C:\\Menu"); },
     [](Journal *j) {
         LinkTexts link{"C:\\Menu\\App.lnk", "C:\\App\\app.exe", "", "", "", "", 0};
         JournalCreatedFile(j, link.path); // noted before the save, as the shortcuts do
         return SystemSaveLink(link);
     },
     [] { return SystemExists("C:\\Menu\\App.lnk"); }},
};

class JournalStep : public ::testing::TestWithParam<StepCase> {
protected:
    void SetUp() override {
        FakeReset();
        FakeAddKey(kMachineRoot, kKeyParent);
        GetParam().prepare();
        before = FakeState();
        JournalBegin(&journal, nullptr, std::string());
        ASSERT_TRUE(GetParam().change(&journal));
        ASSERT_FALSE(FakeDifference(before, FakeState()).empty()) << "the step changed nothing";
    }
    Journal journal;
    FakeSnapshot before;
};

TEST_P(JournalStep, UndoPutsBackWhatWasThere) {
    JournalUndo(&journal);
    EXPECT_EQ(FakeDifference(before, FakeState()), "");
    EXPECT_TRUE(journal.entries.empty());
}

TEST_P(JournalStep, KeepLeavesTheChangeAndNoAsideFile) {
    JournalKeep(&journal);
    EXPECT_TRUE(GetParam().kept());
    EXPECT_TRUE(journal.entries.empty());
    JournalUndo(&journal); // nothing is left to undo once kept
    EXPECT_TRUE(GetParam().kept());
}

INSTANTIATE_TEST_SUITE_P(Steps, JournalStep, ::testing::ValuesIn(kSteps), CaseName());

// Changes of several kinds undone together, newest first: a file written
// twice (set aside twice) comes back as it first was, the folders it needed
// go after it, and a value written twice comes back as it was before both.
TEST(Journal, UndoOfSeveralChangesNewestFirst) {
    FakeReset();
    FakeAddFile("C:\\App\\readme.txt", "first");
    FakeAddTextValue(kMachineRoot, kKey, "Version", "1");
    const FakeSnapshot before = FakeState();
    Journal journal;
    JournalBegin(&journal, nullptr, std::string());
    std::string failed;
    ASSERT_TRUE(JournalCreateFolders(&journal, "C:\\App\\docs\\en", &failed));
    ASSERT_TRUE(JournalWriteFile(&journal, "C:\\App\\docs\\en\\guide.txt", "guide"));
    ASSERT_TRUE(JournalWriteFile(&journal, "C:\\App\\readme.txt", "second"));
    ASSERT_TRUE(JournalWriteFile(&journal, "C:\\App\\readme.txt", "third"));
    ASSERT_TRUE(SetText(&journal, "Version", "2"));
    ASSERT_TRUE(SetText(&journal, "Version", "3"));
    JournalUndo(&journal);
    EXPECT_EQ(FakeDifference(before, FakeState()), "");
}

// A step that fails notes nothing it did not do: the undo after a refused
// folder, a refused rename or a refused value leaves the rest as it was.
struct RefusedCase {
    const char *name;
    FakeCall kind;
    bool (*change)(Journal *journal);
};

const RefusedCase kRefused[] = {
    {"Folder", kFakeCreateFolder,
     [](Journal *j) {
         std::string failed;
         return JournalCreateFolders(j, "C:\\App\\bin", &failed);
     }},
    {"SetAside", kFakeMove, [](Journal *j) { return JournalWriteFile(j, "C:\\App\\old.txt", "new"); }},
    {"CreateFile", kFakeCreateFile,
     [](Journal *j) { return JournalWriteFile(j, "C:\\App\\old.txt", "new"); }},
    {"Write", kFakeWrite, [](Journal *j) { return JournalWriteFile(j, "C:\\App\\old.txt", "new"); }},
    {"Key", kFakeCreateKey, [](Journal *j) { return SetText(j, "Path", "C:\\App"); }},
    {"Value", kFakeSetValue, [](Journal *j) { return SetText(j, "Path", "C:\\App"); }},
};

class JournalRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(JournalRefused, UndoAfterAFailedStepLeavesNothing) {
    FakeReset();
    FakeAddKey(kMachineRoot, kKeyParent);
    FakeAddFile("C:\\App\\old.txt", "old");
    const FakeSnapshot before = FakeState();
    Journal journal;
    JournalBegin(&journal, nullptr, std::string());
    FakeFailNth(GetParam().kind, 1);
    EXPECT_FALSE(GetParam().change(&journal));
    EXPECT_TRUE(FakeFailed());
    JournalUndo(&journal);
    EXPECT_EQ(FakeDifference(before, FakeState()), "");
}

INSTANTIATE_TEST_SUITE_P(Steps, JournalRefused, ::testing::ValuesIn(kRefused), CaseName());

// ---- Free names ----------------------------------------------------------------

struct NameCostCase {
    const char *name;
    uint32_t taken; // set-aside names of earlier runs already in the folder
    uint32_t files; // files set aside by this run in the one folder
};

const NameCostCase kNameCosts[] = {
    {"EmptyFolder", 0, 400},
    {"NamesOfEarlierRuns", 300, 400},
};

class FreeNames : public ::testing::TestWithParam<NameCostCase> {};

// Each file set aside costs a few looks at the disk however many the folder
// holds already: a folder's next free number is kept, not searched for from
// 0 at every file (which would cost the square of the files). Names taken
// before the run are passed once.
TEST_P(FreeNames, EachFileCostsAFewLooksHoweverManyTheFolderHolds) {
    const NameCostCase &c = GetParam();
    FakeReset();
    for (uint32_t n = 0; n < c.taken; ++n) {
        std::string taken;
        ASSERT_TRUE(MakeAsidePath("C:\\App\\x", n, &taken));
        FakeAddFile(taken, "an earlier run's");
    }
    for (uint32_t n = 0; n < c.files; ++n) FakeAddFile("C:\\App\\file" + std::to_string(n), "old");
    Journal journal;
    JournalBegin(&journal, nullptr, std::string());
    const uint32_t before = FakeLookups();
    for (uint32_t n = 0; n < c.files; ++n)
        ASSERT_TRUE(JournalSetAside(&journal, "C:\\App\\file" + std::to_string(n))) << n;
    const uint32_t looks = FakeLookups() - before;
    EXPECT_LE(looks, c.taken + 2 * c.files) << looks << " looks for " << c.files << " files";
    std::string last;
    ASSERT_TRUE(MakeAsidePath("C:\\App\\x", c.taken + c.files - 1, &last));
    EXPECT_TRUE(SystemExists(last)) << "the names are taken in order, none skipped";
    JournalUndo(&journal);
}

INSTANTIATE_TEST_SUITE_P(Folders, FreeNames, ::testing::ValuesIn(kNameCosts), CaseName());

} // namespace
