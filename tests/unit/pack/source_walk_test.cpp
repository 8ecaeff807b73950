// source_walk_test.cpp: gantry-pack's walk of a source folder held to its
// bounds over trees built to make it run away: folders nested far deeper
// than any installed path can reach, and meshes of folder links that give
// a folder exponentially many paths. Each walk must end with a problem
// naming the folder at fault, every real folder's files listed once. The
// walks run in a child process whose address space is capped, so a walk
// whose memory grew with the links or the depth dies there instead of
// passing (where the build has no sanitizer, which reserves more up front).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "pack/build/source_tree.h"
#include "tests/unit/common/address_cap.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/common/scratch_files.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kCapBytes = uint64_t{1} << 30; // far above a bounded walk, far below a runaway one

void Touch(const std::string &path) { std::ofstream(path) << "data"; }

// `levels` folders "d" nested below `top`, a file in the deepest; made
// through descriptors, each one level down, as the full path would outgrow
// what one call takes.
void Nest(const std::string &top, int levels) {
    int folder = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(mkdirat(folder, "d", 0755), 0);
        const int next = openat(folder, "d", O_RDONLY | O_DIRECTORY);
        close(folder);
        ASSERT_GE(next, 0);
        folder = next;
    }
    const int file = openat(folder, "bottom.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    close(file);
    close(folder);
}

// `count` folders m0.. below `top`, each with a file and a link to every
// one of them (itself too): a mesh of count * count links.
void Mesh(const std::string &top, int count) {
    for (int i = 0; i < count; ++i) {
        fs::create_directory(top + "/m" + std::to_string(i));
        Touch(top + "/m" + std::to_string(i) + "/f.txt");
    }
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j)
            fs::create_directory_symlink("../m" + std::to_string(j),
                                         top + "/m" + std::to_string(i) + "/l" + std::to_string(j));
}

struct WalkCase {
    const char *name;
    std::function<void(const std::string &)> make;
    size_t files;        // the files listed
    const char *problem; // a part of every problem's message
};

const WalkCase kCases[] = {
    {"NestedFifteenHundredDeep", [](const std::string &top) { Nest(top, 1500); }, 0, "levels down"},
    {"NestedJustWithinTheBound", [](const std::string &top) { Nest(top, 127); }, 1, nullptr},
    {"MeshOfNine", [](const std::string &top) { Mesh(top, 9); }, 9, "symbolic link"},
    {"TwoLinksToOneFolder",
     [](const std::string &top) {
         fs::create_directory(top + "/shared");
         Touch(top + "/shared/lib.dll");
         fs::create_directory_symlink("shared", top + "/one");
         fs::create_directory_symlink("shared", top + "/two");
     },
     1, "already walked"},
};

class BoundedWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(BoundedWalk, EndsWithEachRealFolderOnceAndAProblemNamingTheFolder) {
    testcommon::TempDir dir;
    const std::string top = dir.File("tree");
    fs::create_directory(top);
    GetParam().make(top);
    const WalkCase &c = GetParam();
    EXPECT_EXIT(
        {
            testcommon::CapAddressSpace(kCapBytes);
            pack::TreeWalk walk;
            pack::Problems problems;
            pack::WalkTree(top, {}, "", 0, &walk, &problems);
            bool ok = walk.files.size() == c.files && (c.problem == nullptr) == problems.empty();
            const std::string message = problems.Combined().message;
            if (c.problem != nullptr)
                ok = ok && message.find(c.problem) != std::string::npos &&
                     message.find(top) != std::string::npos;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Trees, BoundedWalk, ::testing::ValuesIn(kCases), testcommon::CaseName());

} // namespace
