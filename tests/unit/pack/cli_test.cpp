// cli_test.cpp: the command line: extract in its four forms through
// RunExtract, and a few runs of the real gantry-pack program for its exit
// statuses and streams.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "pack/cli/cli.h"
#include "pack/read/extract_command.h"
#include "tests/unit/pack/pack_fixture.h"

namespace fs = std::filesystem;

namespace packtest {
namespace {

// A temporary stream for a command's output, read back as bytes.
class Captured {
public:
    // std::tmpfile gives an unnamed file that vanishes when closed, so nothing of it appears in
    // the scratch folder that Listing() compares.
    Captured() : file_(std::tmpfile()) {}
    ~Captured() { std::fclose(file_); }
    std::FILE *file() { return file_; }
    // The stream is written first and read here, and C requires a flush or a reposition between
    // the two. Reading runs to the end of the file, so later output is appended and a second call
    // returns everything from the start again.
    std::vector<uint8_t> bytes() {
        std::fflush(file_);
        std::rewind(file_);
        std::vector<uint8_t> out;
        // An int, so that a 0xFF byte stays distinct from EOF.
        int c;
        while ((c = std::fgetc(file_)) != EOF) out.push_back(static_cast<uint8_t>(c));
        return out;
    }
    std::string text() {
        std::vector<uint8_t> b = bytes();
        return std::string(b.begin(), b.end());
    }

private:
    std::FILE *file_;
};

// Each test starts with raw.exe and zip.exe, the same three inputs packed in the two layouts.
// Entries are numbered from 1: first.txt, lib.dll, text.txt.
class ExtractTest : public PackTest {
protected:
    // The base SetUp creates the folder that MakeInputs writes to, so it has to run first. A
    // failed build ends SetUp with a fatal failure, and GoogleTest then skips the test body.
    void SetUp() override {
        PackTest::SetUp();
        MakeInputs();
        for (const char *layout : {"raw", "zip"}) {
            pack::Status status = Build({"-o", Path(std::string(layout) + ".exe"), "--stub", Path("stub.exe"),
                                         "--first", Path("first.txt"), "--library", Path("lib.dll"),
                                         "--entry", Path("text.txt"), "--layout", layout});
            ASSERT_TRUE(status.ok()) << status.message;
        }
    }

    // Entry `number` of a built setup, cut out into a file of its own.
    std::string CutEntry(const std::string &setup, int number, const std::string &name,
                         bool dataOnly = false) {
        // Only the positions are needed here, so the walk does not verify. `number` is not
        // range-checked: it must lie between 1 and the number of entries.
        pack::PayloadView view = Walk(Path(setup), false);
        const pack::EntryInfo &entry = view.entries[static_cast<size_t>(number - 1)];
        std::vector<uint8_t> bytes = ReadBytes(Path(setup));
        // The data alone leaves out what the layout puts around it: the local header of a zip
        // entry, the trailing CRC of a raw one. Positions index straight into the file because
        // these setups are built as a single volume.
        uint64_t begin = dataOnly ? entry.dataPosition : entry.position;
        uint64_t size = dataOnly ? entry.dataSize : entry.stored;
        WriteBytes(Path(name), std::vector<uint8_t>(bytes.begin() + static_cast<long>(begin),
                                                    bytes.begin() + static_cast<long>(begin + size)));
        return Path(name);
    }

    // Output accumulates in the shared streams, so after two calls in one test err.text() holds
    // the messages of both.
    int Extract(std::vector<std::string> args) { return pack::RunExtract(args, out.file(), err.file()); }

    Captured out, err;
};

// Success must leave standard error empty, so that standard output carries the entry's bytes and
// nothing else has to be explained.
TEST_F(ExtractTest, EntryOfASetupGoesToStandardOutput) {
    EXPECT_EQ(Extract({Path("zip.exe"), "--entry", "3"}), 0) << err.text();
    EXPECT_EQ(out.bytes(), ReadBytes(Path("text.txt")));
    EXPECT_EQ(err.text(), "");
}

TEST_F(ExtractTest, OutputFileIsWrittenOnlyWhenTheEntryVerifies) {
    // This call also covers the --entry=N spelling, where the value is joined to the option.
    EXPECT_EQ(Extract({Path("raw.exe"), "--entry=2", "-o", Path("lib.out")}), 0) << err.text();
    EXPECT_EQ(ReadBytes(Path("lib.out")), ReadBytes(Path("lib.dll")));
    EXPECT_TRUE(out.bytes().empty());

    std::vector<uint8_t> bytes = ReadBytes(Path("raw.exe"));
    pack::PayloadView view = Walk(Path("raw.exe"), false);
    // Index 2 is entry 3. One flipped bit at offset 10 of its compressed data is all the damage;
    // the setup keeps its size and structure.
    bytes[view.entries[2].dataPosition + 10] ^= 1;
    WriteBytes(Path("bad.exe"), bytes);
    // Taken after bad.exe is written, so that file is in both listings and only leftovers of the
    // failed run could make them differ.
    std::vector<std::string> before = Listing();
    EXPECT_EQ(Extract({Path("bad.exe"), "--entry", "3", "-o", Path("text.out")}), pack::kExitVerifyFailed);
    EXPECT_EQ(Listing(), before); // no text.out, no temporary folder
    std::string message = err.text();
    // err has collected both runs, so this also shows that the successful one printed no line.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

// One way to cut entry 3 out of a setup and the --layout value that decodes the cut file. With
// dataOnly the file is bare Deflate data, which has no checksum of its own, so only the early end
// can reveal the truncation.
struct SingleCase {
    const char *setup;
    const char *layout;
    bool dataOnly;
};

class SingleEntryTest : public ExtractTest, public ::testing::WithParamInterface<SingleCase> {};

TEST_P(SingleEntryTest, DecodesAndADamagedCopyFails) {
    const SingleCase &c = GetParam();
    std::string file = CutEntry(c.setup, 3, "entry.bin", c.dataOnly);
    // There is no --entry here: with --layout the file itself is the single entry.
    EXPECT_EQ(Extract({"--layout", c.layout, file}), 0) << err.text();
    EXPECT_EQ(out.bytes(), ReadBytes(Path("text.txt")));

    // Cut in half: the data ends early (and the raw entry's CRC is gone).
    std::vector<uint8_t> bytes = ReadBytes(file);
    bytes.resize(bytes.size() / 2);
    WriteBytes(file, bytes);
    // New streams, because out and err still hold the first run's output.
    Captured out2, err2;
    int status = pack::RunExtract({"--layout", c.layout, file}, out2.file(), err2.file());
    EXPECT_EQ(status, pack::kExitVerifyFailed);
    EXPECT_NE(err2.text().find("entry.bin"), std::string::npos) << err2.text();
}

INSTANTIATE_TEST_SUITE_P(Layouts, SingleEntryTest,
                         ::testing::Values(SingleCase{"raw.exe", "raw", false},
                                           SingleCase{"zip.exe", "zip", false},
                                           SingleCase{"raw.exe", "deflate", true},
                                           SingleCase{"zip.exe", "deflate", true}));

// The setup has three entries, so 0 and 9 fall on either side of the valid range. The last two
// rows are not usage errors: their arguments are well formed, and it is the file that is absent or
// is no setup.
TEST_F(ExtractTest, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{}, pack::kExitUsage},
        {{Path("raw.exe")}, pack::kExitUsage},
        {{Path("raw.exe"), "--entry", "0"}, pack::kExitUsage},
        {{Path("raw.exe"), "--entry", "9"}, pack::kExitUsage},
        {{"--layout", "gzip", Path("raw.exe")}, pack::kExitUsage},
        {{"--layout", "raw", Path("raw.exe"), "--entry", "1"}, pack::kExitUsage},
        {{Path("raw.exe"), "--entry", "1", "-o", Path("raw.exe")}, pack::kExitUsage},
        {{Path("none.exe"), "--entry", "1"}, pack::kExitIo},
        {{Path("first.txt"), "--entry", "1"}, pack::kExitVerifyFailed}, // no payload-offset record
    };
    for (const Case &c : cases) {
        Captured o, e;
        EXPECT_EQ(pack::RunExtract(c.args, o.file(), e.file()), c.code) << e.text();
        // A refused command must not have put even part of an entry on standard output.
        EXPECT_TRUE(o.bytes().empty());
    }
}

// ---- The real program -------------------------------------------------------------

class ProgramTest : public PackTest {
protected:
    // Runs gantry-pack with arguments (shell-quoted here); returns its exit
    // status, with stdout and stderr in files.
    int Run(const std::vector<std::string> &args) {
        // The macro is a string literal joined to the quotes around it. Single quotes keep the
        // shell from splitting or expanding an argument, so no argument may itself contain one.
        std::string command = "'" GANTRY_PACK_BINARY "'";
        for (const std::string &arg : args) command += " '" + arg + "'";
        // Both files are truncated by each run, so Stdout() and Stderr() show the latest run only
        // and must be read before the next.
        command += " >'" + Path("stdout") + "' 2>'" + Path("stderr") + "'";
        int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code; -1 stands for a shell that did not
        // exit normally and matches no expected status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Stdout() {
        auto b = ReadBytes(Path("stdout"));
        return std::string(b.begin(), b.end());
    }
    std::string Stderr() {
        auto b = ReadBytes(Path("stderr"));
        return std::string(b.begin(), b.end());
    }
};

// The statuses are written as plain numbers, so renumbering the constants would fail here: 0 ok, 1
// verification failed, 2 usage, 3 input or output.
TEST_F(ProgramTest, ExitStatusesAndStreams) {
    MakeInputs();
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(Stdout().find("exit status: 0 ok"), std::string::npos);
    for (const char *command : {"build", "inspect", "extract"}) {
        EXPECT_EQ(Run({command, "--help"}), 0) << command;
        EXPECT_NE(Stdout().find("exit status:"), std::string::npos) << command;
    }
    EXPECT_EQ(Run({"frobnicate"}), 2);

    EXPECT_EQ(
        Run({"build", "-o", Path("setup.exe"), "--stub", Path("stub.exe"), "--install",
             Path("text.txt") + "=doc/text.txt", "--library", Path("lib.dll"), "--volume-size", "20000"}),
        0)
        << Stderr();
    std::string summary = Stdout();
    EXPECT_NE(summary.find("setup.exe"), std::string::npos) << summary;
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 1) << summary; // the one-line summary
    EXPECT_EQ(Run({"inspect", Path("setup.exe")}), 0) << Stdout();
    EXPECT_NE(Stdout().find("result: ok"), std::string::npos);
    EXPECT_EQ(Run({"inspect", "--json", Path("setup.exe")}), 0);
    // rfind with position 0 can match only at the start, so this tests that the output begins with
    // a brace.
    EXPECT_EQ(Stdout().rfind("{", 0), 0u);
    EXPECT_EQ(Run({"extract", Path("setup.exe"), "--entry", "3"}), 0) << Stderr();
    EXPECT_EQ(ReadBytes(Path("stdout")), ReadBytes(Path("text.txt")));

    // A missing volume: inspect fails and says which.
    fs::rename(Path("setup.w02"), Path("moved.w02"));
    EXPECT_EQ(Run({"inspect", Path("setup.exe")}), 1);
    EXPECT_NE(Stdout().find("setup.w02) is missing"), std::string::npos) << Stdout();
    EXPECT_EQ(Run({"extract", Path("setup.exe"), "--entry", "3"}), 1);
    fs::rename(Path("moved.w02"), Path("setup.w02"));

    EXPECT_EQ(Run({"inspect", Path("nothing.exe")}), 3);
    EXPECT_NE(Stderr().find("nothing.exe: no such file"), std::string::npos) << Stderr();
    EXPECT_EQ(Run({"build", "-o", Path("x.exe"), "--stub", Path("stub.exe"), "--first", Path("first.txt"),
                   "--library", Path("nothing.dll")}),
              3);
    // An option without its value is a usage error.
    EXPECT_EQ(Run({"build", "--stub"}), 2);
    EXPECT_EQ(Run({"inspect", Path("first.txt")}), 1); // not a setup
    EXPECT_EQ(Run({"inspect", Path("first.txt"), "--offset", "0"}), 1);
}

} // namespace
} // namespace packtest
