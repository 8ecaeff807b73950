// pack_fixture.cpp: the scratch folder and its inputs.
#include "tests/unit/pack/pack_fixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include <unistd.h>

#include "pack/cli/build_options.h"
#include "pack/common/payload_format.h"

namespace fs = std::filesystem;

namespace packtest {

// Gives each test its own scratch folder, fills it with inputs that come out the same on every
// run, and drives build, walk and extract on them in-process. SetUp must run before any path is
// formed, since it sets the folder name that Path, Listing and TearDown use. Tests then call
// MakeInputs, Build and Walk in that order, and the view from Walk is what ExtractEntryBytes
// reads.
void WriteText(const std::string &path, const std::string &text) {
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Needs a size of at least 0x110 (272), because the size field ends at 0x10F and nothing here
// checks the bound.
std::vector<uint8_t> FakeStub(size_t size) {
    // MZ at 0, e_lfanew (0x3C) = 0x80, "PE\0\0" there, machine 0x014C;
    // the record at 0x100: marker then the file size.
    std::vector<uint8_t> stub(size, 0);
    stub[0] = 'M';
    stub[1] = 'Z';
    stub[0x3C] = 0x80;
    const char pe[] = {'P', 'E', 0, 0, 0x4C, 0x01};
    std::copy(pe, pe + sizeof pe, stub.begin() + 0x80);
    const char *marker = GANTRY_PAYLOAD_MARKER;
    std::copy(marker, marker + 12, stub.begin() + 0x100);
    // Little-endian, lowest byte first: the default 512 (0x200) is stored as 00 02 00 00.
    for (int i = 0; i < 4; ++i) stub[0x10C + i] = static_cast<uint8_t>(size >> (8 * i));
    return stub;
}

std::vector<uint8_t> TextBytes(size_t size, uint32_t seed) {
    static const char *const words[] = {"gantry ", "setup ", "launcher ", "volume ", "entry ", "deflate\n"};
    std::mt19937 random(seed);
    std::vector<uint8_t> out;
    while (out.size() < size) {
        const char *word = words[random() % 6];
        // Whole words are added until the size is reached or passed, so the last one may be cut by
        // the resize below.
        out.insert(out.end(), word, word + std::char_traits<char>::length(word));
    }
    out.resize(size);
    return out;
}

std::vector<uint8_t> NoiseBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(size);
    // Keeps the low 8 bits of each draw. The standard fixes mt19937's sequence, so a seed gives
    // the same bytes with any library.
    for (uint8_t &b : out) b = static_cast<uint8_t>(random());
    return out;
}

Extracted ExtractEntryBytes(const pack::PayloadView &view, int number) {
    Extracted result;
    // Entry numbers start at 1, so 0 and anything past the last entry end here with ok still
    // false.
    if (number < 1 || static_cast<size_t>(number) > view.entries.size()) {
        result.message = "no such entry";
        return result;
    }
    const pack::EntryInfo &entry = view.entries[static_cast<size_t>(number - 1)];
    pack::ByteSink keep = [&result](const uint8_t *data, size_t size) {
        result.bytes.insert(result.bytes.end(), data, data + size);
        return true;
    };
    pack::EngineOutcome outcome =
        pack::ExtractFromArchive(view.archive, entry.position, entry.stored, view.layout, keep);
    result.ok = outcome.ok();
    result.message = outcome.message;
    return result;
}

void PackTest::SetUp() {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Names of parameterized tests hold slashes, which would turn the one folder into nested ones:
    // "Cases/LicenseFileTest" becomes "Cases_LicenseFileTest".
    for (char &c : name)
        if (c == '/') c = '_';
    dir_ = (fs::temp_directory_path() / ("gantry-pack-test-" + std::to_string(::getpid()) + "-" + name))
               .string();
    // A failed run leaves its folder behind, and a later process may get the same id.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
}

void PackTest::TearDown() {
    if (!HasFailure()) fs::remove_all(dir_);
}

void PackTest::MakeInputs() {
    WriteBytes(Path("stub.exe"), FakeStub());
    WriteBytes(Path("first.txt"), TextBytes(3000, 7));
    WriteBytes(Path("lib.dll"), NoiseBytes(5000, 8));
    WriteBytes(Path("text.txt"), TextBytes(200000, 9));
    WriteBytes(Path("noise.bin"), NoiseBytes(150000, 10));
    WriteBytes(Path("empty.bin"), {});
}

pack::Status PackTest::Build(std::vector<std::string> args, pack::BuildReport *report) {
    args.push_back("-q");
    pack::BuildOptions options;
    pack::Status status = pack::ParseBuildOptions(args, &options);
    if (!status.ok()) return status;
    pack::BuildReport local;
    return pack::RunBuild(options, report ? report : &local);
}

pack::PayloadView PackTest::Walk(const std::string &setup, bool verify) {
    pack::PayloadView view;
    pack::WalkOptions options;
    options.verify = verify;
    pack::Status status = pack::WalkPayload(setup, options, &view);
    // A failed walk is recorded but does not stop the test, as gtest's ASSERT macros need a
    // function returning void. The caller still gets the view as far as it was filled.
    EXPECT_TRUE(status.ok()) << status.message;
    return view;
}

std::vector<std::string> PackTest::Listing() const {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir_))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so callers could not compare the list without this.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace packtest
