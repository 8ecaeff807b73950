// temp_path_test.cpp: creating the temporary library's file: the counter
// search on real files, each name created exclusively (a file already
// there, or one that appears meanwhile, keeps its bytes and its counter is
// passed over), the separator, a directory that refuses new files, the
// directories that leave no room for a name, and the user's temporary
// folder searched the same way when the Windows directory gives no file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "launcher/temp_path.h"
#include "launcher/texts.h"
#include "platform/posix_files.h"
#include "tests/unit/launcher/launcher_test.h"

namespace launcher_test {
namespace {

// A directory written as "@" stands for the test's temporary directory,
// where names are created for real; other directories are not the host's,
// and their creations are answered by kFakeFile.
constexpr int32_t kFakeFile = 1000;
// What the user's temporary folder query answers when a case names none.
const std::string kNoTempFolder;

enum class Taken { kFile, kFolder };

struct TempPathCase {
    const char *description;
    std::string directory;
    std::vector<int> existing; // counters whose name is taken
    Taken taken;               // by what
    bool found;
    std::string expected;                   // "@" as above
    size_t creates;                         // exclusive creations tried, in both directories
    size_t tests;                           // existence tests made (after a creation failed)
    std::string tempFolder = kNoTempFolder; // "@" as above; empty: the query fails
};

std::ostream &operator<<(std::ostream &out, const TempPathCase &c) { return out << c.description; }

const Bytes kOldBytes = {'o', 'l', 'd'};

class TempPathTest : public LauncherFixture, public ::testing::WithParamInterface<TempPathCase> {
protected:
    std::string Expand(const std::string &text) {
        std::string out;
        for (char c : text) out += c == '@' ? temp.path() : std::string(1, c);
        return out;
    }
    std::string Name(int counter) { return temp.File("gantry" + std::to_string(counter) + ".dll"); }
};

TEST_P(TempPathTest, FirstNameThatCanBeMadeOrFailure) {
    const TempPathCase &c = GetParam();
    const bool real = (c.found ? c.expected : c.directory).rfind("@", 0) == 0;
    fake::script().windowsDirectory = Expand(c.directory);
    fake::script().tempPath = Expand(c.tempFolder);
    const std::string testFolder = temp.path();
    fake::script().createNewOverride = [testFolder](const char *path) {
        return std::string(path).rfind(testFolder, 0) == 0 ? posix::FileCreateNew(path) : kFakeFile;
    };
    for (int counter : c.existing) {
        if (c.taken == Taken::kFile)
            WriteFile(Name(counter), kOldBytes);
        else
            ASSERT_EQ(::mkdir(Name(counter).c_str(), 0755), 0);
    }
    char path[kPathSize];
    std::memset(path, 'Z', sizeof path);

    const int32_t file = CreateTempLibraryFile(path);
    EXPECT_EQ(file >= 0, c.found);
    EXPECT_EQ(std::string(path), c.found ? Expand(c.expected) : std::string());
    EXPECT_EQ(CallsOf("FileCreateNew").size(), c.creates);
    EXPECT_EQ(CallsOf("FileAccess").size(), c.tests);
    // The temporary folder is asked for only when the Windows directory gave
    // no file (every case that names one makes the Windows directory fail).
    const bool windowsGaveFile = c.found && c.tempFolder.empty();
    EXPECT_EQ(CallsOf("GetTempPath").size(), windowsGaveFile ? 0u : 1u);
    for (const fake::Call &call : fake::calls()) {
        EXPECT_NE(call.name, "FileCreate") << "a creation that empties an existing file";
        EXPECT_NE(call.name, "FileOpen") << "a file opened, not made";
    }
    // What was there before is as it was.
    for (int counter : c.existing) {
        Bytes bytes;
        if (c.taken == Taken::kFile) {
            ASSERT_TRUE(ReadFile(Name(counter), &bytes));
            EXPECT_EQ(bytes, kOldBytes);
        }
    }
    if (real && file >= 0) {
        Bytes made;
        std::string host = Expand(c.expected);
        for (char &ch : host)
            if (ch == '\\') ch = '/';
        EXPECT_TRUE(ReadFile(host, &made));
        EXPECT_TRUE(made.empty());
        EXPECT_EQ(PlatFileWrite(file, "lib", 3), 3); // open for writing
        PlatFileClose(file);
    }
}

const std::string kDir239 = "C:\\" + std::string(236, 'd');

INSTANTIATE_TEST_SUITE_P(
    Launcher, TempPathTest,
    ::testing::Values(
        TempPathCase{"no file yet", "@", {}, Taken::kFile, true, "@\\gantry0.dll", 1, 0},
        TempPathCase{"counters 0, 1 and 2 taken", "@", {0, 1, 2}, Taken::kFile, true, "@\\gantry3.dll", 4, 3},
        TempPathCase{"a gap is used", "@", {0, 2}, Taken::kFile, true, "@\\gantry1.dll", 2, 1},
        TempPathCase{"a folder takes a name too", "@", {0}, Taken::kFolder, true, "@\\gantry1.dll", 2, 1},
        TempPathCase{"trailing backslash replaced", "@\\", {0}, Taken::kFile, true, "@\\gantry1.dll", 2, 1},
        TempPathCase{
            "a directory that refuses new files", "@\\no-such-dir", {}, Taken::kFile, false, "", 1, 1},
        TempPathCase{"drive root", "C:\\", {}, Taken::kFile, true, "C:\\gantry0.dll", 1, 0},
        TempPathCase{
            "no trailing backslash", "C:\\WINDOWS", {}, Taken::kFile, true, "C:\\WINDOWS\\gantry0.dll", 1, 0},
        // The longest name, "\gantry65535.dll" (16) and its zero, must fit.
        TempPathCase{"239 characters: the longest name just fits",
                     kDir239,
                     {},
                     Taken::kFile,
                     true,
                     kDir239 + "\\gantry0.dll",
                     1,
                     0},
        TempPathCase{"240 characters ending in a backslash fit too",
                     kDir239 + "\\",
                     {},
                     Taken::kFile,
                     true,
                     kDir239 + "\\gantry0.dll",
                     1,
                     0},
        TempPathCase{"240 characters do not", kDir239 + "e", {}, Taken::kFile, false, "", 0, 0},
        TempPathCase{"255 characters", "C:\\" + std::string(252, 'd'), {}, Taken::kFile, false, "", 0, 0},
        TempPathCase{
            "too long for the query", "C:\\" + std::string(253, 'd'), {}, Taken::kFile, false, "", 0, 0},
        TempPathCase{"failed query", "", {}, Taken::kFile, false, "", 0, 0},
        // The user's temporary folder, when the Windows directory gives no file.
        TempPathCase{"Windows directory refuses: the temporary folder",
                     "@\\no-such-dir",
                     {},
                     Taken::kFile,
                     true,
                     "@\\gantry0.dll",
                     2,
                     1,
                     "@\\"},
        TempPathCase{"temporary folder without its backslash",
                     "@\\no-such-dir",
                     {},
                     Taken::kFile,
                     true,
                     "@\\gantry0.dll",
                     2,
                     1,
                     "@"},
        TempPathCase{"names taken in the temporary folder too",
                     "@\\no-such-dir",
                     {0, 1},
                     Taken::kFile,
                     true,
                     "@\\gantry2.dll",
                     4,
                     3,
                     "@\\"},
        TempPathCase{"both refuse", "@\\no-such-dir", {}, Taken::kFile, false, "", 2, 2, "@\\no-such-tmp\\"},
        TempPathCase{"Windows directory unavailable: the temporary folder",
                     "",
                     {},
                     Taken::kFile,
                     true,
                     "@\\gantry0.dll",
                     1,
                     0,
                     "@\\"},
        TempPathCase{"Windows directory leaves no room: the temporary folder",
                     kDir239 + "e",
                     {},
                     Taken::kFile,
                     true,
                     "@\\gantry0.dll",
                     1,
                     0,
                     "@\\"},
        TempPathCase{"temporary folder of 240 characters and its backslash: the longest name just fits",
                     "@\\no-such-dir",
                     {},
                     Taken::kFile,
                     true,
                     kDir239 + "\\gantry0.dll",
                     2,
                     1,
                     kDir239 + "\\"},
        TempPathCase{"temporary folder one character longer does not",
                     "@\\no-such-dir",
                     {},
                     Taken::kFile,
                     false,
                     "",
                     1,
                     1,
                     kDir239 + "e\\"},
        TempPathCase{"temporary folder too long for the query",
                     "@\\no-such-dir",
                     {},
                     Taken::kFile,
                     false,
                     "",
                     1,
                     1,
                     "C:\\" + std::string(253, 'd')}));

static_assert(kTempNameMaxLength == 16, "\\gantry65535.dll");

class TempPathSearchTest : public LauncherFixture {};

// Every name taken: the search stops after the 65536 counter values.
TEST_F(TempPathSearchTest, AllNamesTakenFailsAfterEveryCounter) {
    fake::script().windowsDirectory = "C:\\WINDOWS";
    fake::script().createNewOverride = [](const char *) { return -1; };
    fake::script().accessOverride = [](const char *, int32_t) { return 0; }; // all exist
    char path[kPathSize];

    EXPECT_EQ(CreateTempLibraryFile(path), -1);
    EXPECT_EQ(path[0], 0);
    const std::vector<fake::Call> names = CallsOf("FormatNumber");
    ASSERT_EQ(names.size(), 65536u);
    EXPECT_EQ(names.front().args[0], 0);
    EXPECT_EQ(names.back().args[0], 65535);
    EXPECT_EQ(CallsOf("FileCreateNew").size(), 65536u);
    EXPECT_EQ(CallsOf("FileAccess").size(), 65536u);
}

// Every name of the Windows directory taken: the search goes on in the
// temporary folder, from the counter 0 again.
TEST_F(TempPathSearchTest, AllNamesTakenInTheWindowsDirectorySendsTheSearchOn) {
    fake::script().windowsDirectory = "C:\\WINDOWS";
    fake::script().tempPath = temp.path() + "\\";
    const std::string testFolder = temp.path();
    fake::script().createNewOverride = [testFolder](const char *path) {
        return std::string(path).rfind(testFolder, 0) == 0 ? posix::FileCreateNew(path) : -1;
    };
    fake::script().accessOverride = [](const char *, int32_t) { return 0; }; // all exist
    char path[kPathSize];

    const int32_t file = CreateTempLibraryFile(path);
    ASSERT_GE(file, 0);
    EXPECT_EQ(fake::callNames().back(), "FileCreateNew");
    PlatFileClose(file);
    EXPECT_EQ(std::string(path), temp.path() + "\\gantry0.dll");
    EXPECT_EQ(CallsOf("FileCreateNew").size(), 65537u);
    EXPECT_EQ(CallsOf("GetTempPath").size(), 1u);
}

// Another program puts a file at the first name while the launcher is about
// to make it there: that file keeps its bytes, and the next name is used.
TEST_F(TempPathSearchTest, AFileThatAppearsAtTheNameIsPassedOver) {
    fake::script().windowsDirectory = temp.path();
    const std::string first = temp.File("gantry0.dll");
    fake::script().createNewOverride = [&](const char *path) {
        std::string host = path;
        for (char &c : host)
            if (c == '\\') c = '/';
        if (host == first && !FileExists(first)) WriteFile(first, kOldBytes); // just before
        fake::script().createNewOverride = nullptr;
        return PlatFileCreateNew(path);
    };
    char path[kPathSize];
    const int32_t file = CreateTempLibraryFile(path);
    ASSERT_GE(file, 0);
    PlatFileClose(file);
    EXPECT_EQ(std::string(path), temp.path() + "\\gantry1.dll");
    Bytes bytes;
    ASSERT_TRUE(ReadFile(first, &bytes));
    EXPECT_EQ(bytes, kOldBytes);
}

} // namespace
} // namespace launcher_test
