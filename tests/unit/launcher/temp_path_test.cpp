// temp_path_test.cpp: choosing the temporary library's path in the Windows
// directory: the counter search on real files, the separator, and the
// directories that leave no room for a name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/temp_path.h"
#include "launcher/texts.h"
#include "tests/unit/launcher/launcher_test.h"

namespace launcher_test {
namespace {

// A directory written as "@" stands for the test's temporary directory.
struct TempPathCase {
    const char *description;
    std::string directory;
    std::vector<int> existing; // counters whose file exists
    bool found;
    std::string expected; // "@" as above
    size_t tests;         // existence tests made
};

std::ostream &operator<<(std::ostream &out, const TempPathCase &c) { return out << c.description; }

class TempPathTest : public LauncherFixture, public ::testing::WithParamInterface<TempPathCase> {
protected:
    std::string Expand(const std::string &text) {
        std::string out;
        for (char c : text) out += c == '@' ? temp.path() : std::string(1, c);
        return out;
    }
};

TEST_P(TempPathTest, FirstFreeNameOrFailure) {
    const TempPathCase &c = GetParam();
    fake::script().windowsDirectory = Expand(c.directory);
    for (int counter : c.existing)
        WriteFile(temp.File("gantry" + std::to_string(counter) + ".dll"), Bytes{1});
    char path[kPathSize];
    std::memset(path, 'Z', sizeof path);

    EXPECT_EQ(MakeTempLibraryPath(path), c.found);
    EXPECT_EQ(std::string(path), c.found ? Expand(c.expected) : std::string());
    EXPECT_EQ(CallsOf("FileAccess").size(), c.tests);
    // Nothing is created here.
    for (const fake::Call &call : fake::calls()) EXPECT_NE(call.name, "FileCreate");
}

const std::string kDir239 = "C:\\" + std::string(236, 'd');

INSTANTIATE_TEST_SUITE_P(
    Launcher, TempPathTest,
    ::testing::Values(
        TempPathCase{"no file yet", "@", {}, true, "@\\gantry0.dll", 1},
        TempPathCase{"counters 0, 1 and 2 taken", "@", {0, 1, 2}, true, "@\\gantry3.dll", 4},
        TempPathCase{"a gap is used", "@", {0, 2}, true, "@\\gantry1.dll", 2},
        TempPathCase{"trailing backslash replaced", "@\\", {0}, true, "@\\gantry1.dll", 2},
        TempPathCase{"drive root", "C:\\", {}, true, "C:\\gantry0.dll", 1},
        TempPathCase{"no trailing backslash", "C:\\WINDOWS", {}, true, "C:\\WINDOWS\\gantry0.dll",
                     1},
        // The longest name, "\gantry65535.dll" (16) and its zero, must fit.
        TempPathCase{"239 characters: the longest name just fits", kDir239, {}, true,
                     kDir239 + "\\gantry0.dll", 1},
        TempPathCase{"240 characters ending in a backslash fit too", kDir239 + "\\", {}, true,
                     kDir239 + "\\gantry0.dll", 1},
        TempPathCase{"240 characters do not", kDir239 + "e", {}, false, "", 0},
        TempPathCase{"255 characters", "C:\\" + std::string(252, 'd'), {}, false, "", 0},
        TempPathCase{"too long for the query", "C:\\" + std::string(253, 'd'), {}, false, "", 0},
        TempPathCase{"failed query", "", {}, false, "", 0}));

static_assert(kTempNameMaxLength == 16, "\\gantry65535.dll");

// Every name taken: the search stops after the 65536 counter values.
class TempPathSearchTest : public LauncherFixture {};

TEST_F(TempPathSearchTest, AllNamesTakenFailsAfterEveryCounter) {
    fake::script().windowsDirectory = "C:\\WINDOWS";
    fake::script().accessOverride = [](const char *, int32_t) { return 0; }; // all exist
    char path[kPathSize];

    EXPECT_FALSE(MakeTempLibraryPath(path));
    EXPECT_EQ(path[0], 0);
    const std::vector<fake::Call> names = CallsOf("FormatNumber");
    ASSERT_EQ(names.size(), 65536u);
    EXPECT_EQ(names.front().args[0], 0);
    EXPECT_EQ(names.back().args[0], 65535);
    EXPECT_EQ(CallsOf("FileAccess").size(), 65536u);
}

} // namespace
} // namespace launcher_test
