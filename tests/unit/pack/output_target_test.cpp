// output_target_test.cpp: what `-o` does to what is already at its path. A
// regular file is replaced; a FIFO or a character device is written through
// and stays what it was; a symbolic link stays a link and the file it names
// is replaced; a link that leads nowhere, a folder and a socket are refused
// and left alone; "-" is standard output; a setup split into volumes cannot
// be written through. Each case runs the real gantry-pack program, as a
// user would, on the setup and entry of a small fixture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "pack/common/pack_exit_codes.h"
#include "pack_fixture.h"

namespace fs = std::filesystem;

namespace packtest {
namespace {

enum class Existing { kNothing, kFile, kFifo, kCharDevice, kLinkToFile, kDanglingLink, kFolder, kSocket };

struct TargetCase {
    const char *name;
    Existing existing;
    int status;          // gantry-pack's exit status
    fs::file_type after; // what the path is afterwards (links not followed)
    bool receives;       // the entry's bytes arrive (at the link's file, through the FIFO)
};

class OutputTargetTest : public PackTest, public ::testing::WithParamInterface<TargetCase> {
protected:
    void SetUp() override {
        PackTest::SetUp();
        MakeInputs();
        pack::Status status =
            Build({"-o", Path("setup.exe"), "--stub", Path("stub.exe"), "--first", Path("first.txt"),
                   "--library", Path("lib.dll"), "--entry", Path("text.txt")});
        ASSERT_TRUE(status.ok()) << status.message;
        entry_ = ReadBytes(Path("text.txt"));
    }

    int Run(const std::vector<std::string> &args) {
        std::string command = "'" GANTRY_PACK_BINARY "'";
        for (const std::string &arg : args) command += " '" + arg + "'";
        command += " >'" + Path("stdout") + "' 2>'" + Path("stderr") + "'";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Stderr() {
        std::vector<uint8_t> b = ReadBytes(Path("stderr"));
        return std::string(b.begin(), b.end());
    }

    std::vector<uint8_t> entry_;
};

// Reads a FIFO from a thread while gantry-pack writes it. The FIFO is opened
// without waiting for a writer, and read until `expected` bytes came or a
// few seconds passed, so a program that replaced the FIFO instead of writing
// it fails the test instead of hanging it.
class FifoReader {
public:
    FifoReader(const std::string &path, size_t expected) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        thread_ = std::thread([this, expected] {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            uint8_t piece[4096];
            while (fd_ >= 0 && bytes_.size() < expected && std::chrono::steady_clock::now() < deadline) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                ssize_t n = ::read(fd_, piece, sizeof piece);
                if (n > 0)
                    bytes_.insert(bytes_.end(), piece, piece + n);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(10)); // no writer yet, or it left
            }
        });
    }
    std::vector<uint8_t> Finish() {
        thread_.join();
        if (fd_ >= 0) ::close(fd_);
        return bytes_;
    }

private:
    int fd_ = -1;
    std::vector<uint8_t> bytes_;
    std::thread thread_;
};

TEST_P(OutputTargetTest, ExtractLeavesWhatIsNotAFileAsItWas) {
    const TargetCase &c = GetParam();
    // A name of this process and case: a device or FIFO is written through a
    // temporary folder named after it in the system's temporary directory,
    // which other tests running beside this one use too.
    const std::string name = "out-" + std::to_string(::getpid()) + "-" + c.name;
    const std::string target = Path(name);
    const std::string named = Path("named.txt"); // what the link to a file names
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    int socketFd = -1;
    switch (c.existing) {
    case Existing::kNothing: break;
    case Existing::kFile: WriteBytes(target, old); break;
    case Existing::kFifo: ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); break;
    case Existing::kCharDevice:
        // The null device made anew in the test's folder, never /dev/null
        // itself: a program that replaced it would replace only this one.
        if (::mknod(target.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            GTEST_SKIP() << "no permission to make a device node";
        break;
    case Existing::kLinkToFile:
        WriteBytes(named, old);
        fs::create_symlink(named, target);
        break;
    case Existing::kDanglingLink: fs::create_symlink(Path("nowhere"), target); break;
    case Existing::kFolder: fs::create_directory(target); break;
    case Existing::kSocket: {
        // Bound by its name in the folder: the whole path is longer than a
        // socket address holds.
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(name.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
        fs::path here = fs::current_path();
        fs::current_path(dir_);
        int bound = ::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        fs::current_path(here);
        ASSERT_EQ(bound, 0);
        break;
    }
    }
    std::unique_ptr<FifoReader> reader;
    if (c.existing == Existing::kFifo) reader = std::make_unique<FifoReader>(target, entry_.size());

    EXPECT_EQ(Run({"extract", Path("setup.exe"), "--entry", "3", "-o", target}), c.status) << Stderr();
    std::vector<uint8_t> fromFifo = reader ? reader->Finish() : std::vector<uint8_t>();
    if (socketFd >= 0) ::close(socketFd);

    std::error_code error;
    EXPECT_EQ(fs::symlink_status(target, error).type(), c.after);
    if (c.status != pack::kExitOk) {
        EXPECT_NE(Stderr().find(target), std::string::npos) << Stderr();
    }
    switch (c.existing) {
    case Existing::kFifo: EXPECT_EQ(fromFifo, c.receives ? entry_ : std::vector<uint8_t>()); break;
    case Existing::kLinkToFile: EXPECT_EQ(ReadBytes(named), c.receives ? entry_ : old); break;
    case Existing::kFile:
    case Existing::kNothing: EXPECT_EQ(ReadBytes(target), entry_); break;
    default: break;
    }
    // Nothing of the run is left in the folder (its temporary folder) or in
    // the system's temporary directory.
    for (const fs::directory_entry &left : fs::directory_iterator(dir_))
        EXPECT_EQ(left.path().filename().string().find(".gantry-"), std::string::npos) << left.path();
    for (const fs::directory_entry &left : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_EQ(left.path().filename().string().rfind("." + name + ".gantry-", 0), std::string::npos)
            << left.path();
}

INSTANTIATE_TEST_SUITE_P(
    Existing, OutputTargetTest,
    ::testing::Values(
        TargetCase{"Nothing", Existing::kNothing, pack::kExitOk, fs::file_type::regular, true},
        TargetCase{"RegularFile", Existing::kFile, pack::kExitOk, fs::file_type::regular, true},
        TargetCase{"Fifo", Existing::kFifo, pack::kExitOk, fs::file_type::fifo, true},
        TargetCase{"CharacterDevice", Existing::kCharDevice, pack::kExitOk, fs::file_type::character, true},
        TargetCase{"LinkToAFile", Existing::kLinkToFile, pack::kExitOk, fs::file_type::symlink, true},
        TargetCase{"LinkToNothing", Existing::kDanglingLink, pack::kExitIo, fs::file_type::symlink, false},
        TargetCase{"Folder", Existing::kFolder, pack::kExitIo, fs::file_type::directory, false},
        TargetCase{"Socket", Existing::kSocket, pack::kExitIo, fs::file_type::socket, false}),
    [](const ::testing::TestParamInfo<TargetCase> &param) { return std::string(param.param.name); });

// "-o -": the setup's bytes on standard output, the summary on standard
// error, and no file named "-". A split setup cannot go there.
TEST_F(OutputTargetTest, BuildToStandardOutput) {
    const std::vector<std::string> args = {"build",         "--stub",          Path("stub.exe"),
                                           "--first",       Path("first.txt"), "--library",
                                           Path("lib.dll"), "--entry",         Path("text.txt")};
    std::vector<std::string> toFile = args, toStdout = args;
    toFile.insert(toFile.end(), {"-q", "-o", Path("file.exe")});
    toStdout.insert(toStdout.end(), {"-o", "-"});
    ASSERT_EQ(Run(toFile), pack::kExitOk) << Stderr();
    ASSERT_EQ(Run(toStdout), pack::kExitOk) << Stderr();
    EXPECT_EQ(ReadBytes(Path("stdout")), ReadBytes(Path("file.exe")));
    EXPECT_NE(Stderr().find("3 entries"), std::string::npos) << Stderr(); // the summary
    EXPECT_FALSE(fs::exists("-"));

    toStdout.insert(toStdout.end(), {"--volume-size", "2000"});
    EXPECT_EQ(Run(toStdout), pack::kExitIo);
    EXPECT_NE(Stderr().find("-: --volume-size splits the setup into"), std::string::npos) << Stderr();
    EXPECT_TRUE(ReadBytes(Path("stdout")).empty());
}

TEST_F(OutputTargetTest, ExtractToStandardOutputByDash) {
    ASSERT_EQ(Run({"extract", Path("setup.exe"), "--entry", "3", "-o", "-"}), pack::kExitOk) << Stderr();
    EXPECT_EQ(ReadBytes(Path("stdout")), entry_);
    EXPECT_FALSE(fs::exists("-"));
}

} // namespace
} // namespace packtest
