// pack_fixture.h: a scratch folder with a fake launcher stub and input files,
// and helpers to build setups in it and read them back.
#ifndef GANTRY_TESTS_UNIT_PACK_FIXTURE_H
#define GANTRY_TESTS_UNIT_PACK_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pack/build/build.h"
#include "pack/common/pack_exit_codes.h"
#include "pack/read/engine_bridge.h"
#include "pack/read/payload_walker.h"
#include "tests/unit/common/scratch_files.h"

namespace packtest {

using testcommon::ReadBytes;
using testcommon::WriteBytes;
void WriteText(const std::string &path, const std::string &text);

// A fake stub: MZ and PE signatures for 32-bit x86 and the payload-offset
// record holding the file's size, padded to `size` bytes.
std::vector<uint8_t> FakeStub(size_t size = 512);

// Compressible text, incompressible bytes (a fixed pseudo-random sequence),
// and a mix, each of the given size.
std::vector<uint8_t> TextBytes(size_t size, uint32_t seed = 1);
std::vector<uint8_t> NoiseBytes(size_t size, uint32_t seed = 1);

// The decoded bytes of entry `number` (1-based) through the engine.
struct Extracted {
    bool ok = false;
    std::string message;
    std::vector<uint8_t> bytes;
};
Extracted ExtractEntryBytes(const pack::PayloadView &view, int number);

class PackTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string &name) const { return dir_ + "/" + name; }
    // Standard inputs: stub.exe, first.txt (text), lib.dll (noise),
    // text.txt, noise.bin, empty.bin.
    void MakeInputs();
    // Parses and runs `build` with -q; the status of either step.
    pack::Status Build(std::vector<std::string> args, pack::BuildReport *report = nullptr);
    // Walks (and verifies) a setup.
    pack::PayloadView Walk(const std::string &setup, bool verify = true);
    std::vector<std::string> Listing() const; // file names in the folder, sorted

    std::string dir_;
};

} // namespace packtest

#endif // GANTRY_TESTS_UNIT_PACK_FIXTURE_H
