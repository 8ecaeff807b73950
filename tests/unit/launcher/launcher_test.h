// launcher_test.h: what the launcher tests share: payload building (zlib as
// the compressor), a temporary directory, a stand-in installer library whose
// exports record what they receive, and a fixture that starts every test from
// a zero context and a fresh logging platform.
#ifndef GANTRY_TESTS_UNIT_LAUNCHER_TEST_H
#define GANTRY_TESTS_UNIT_LAUNCHER_TEST_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "context/context.h"
#include "launcher/launcher_state.h"
#include "platform/host_fake.h"
#include "tests/unit/common/deflate_streams.h"
#include "tests/unit/common/scratch_files.h"

namespace launcher_test {

using Bytes = std::vector<uint8_t>;
using testcommon::TempDir;
using testcommon::ZlibCrc;

// The payload offset the tests' own launcher file has: the value of the
// payload offset record this test program defines.
constexpr uint32_t kTestPayloadOffset = 32;

// ---- Payloads ----------------------------------------------------------------

Bytes Text(const std::string &text);
Bytes Pattern(size_t size, uint32_t seed); // compressible, seed-dependent bytes
// A raw entry of the data: zlib's Deflate at its best level, then the CRC-32
// of the data.
Bytes RawEntry(const Bytes &data);
void Append(Bytes &to, const Bytes &more);

struct HeaderFields {
    Bytes libraryName; // the counted bytes, zero included; empty: no name
    uint32_t librarySize = 0;
    uint32_t headerFlags = 0;
    int16_t colourRamp[6] = {0, 0, 64, 0, 0, 191}; // a blue ramp: not flat
    uint8_t headerExtra[8] = {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7};
    uint32_t sizeTable[14] = {};
};
Bytes Header(const HeaderFields &fields);

// A whole archive: `prefix` filler bytes, the header, the first entry and,
// when the header names no library, the library's entry, then `trailing`
// bytes (further entries). Size slots 0, 1 and 2 are filled in from the
// entries unless fillSizes is false.
struct Archive {
    size_t prefix = kTestPayloadOffset;
    HeaderFields header;
    Bytes firstEntry = Pattern(5000, 1);
    Bytes library = Pattern(70000, 2); // more than one 32 KB window
    Bytes trailing;
    bool fillSizes = true;
    Bytes firstStored() const { return RawEntry(firstEntry); }
    Bytes libraryStored() const { return RawEntry(library); }
    Bytes Build() const;
};

// ---- Files -----------------------------------------------------------------

void WriteFile(const std::string &path, const Bytes &bytes);
bool ReadFile(const std::string &path, Bytes *bytes);
bool FileExists(const std::string &path);

// ---- The stand-in installer library ------------------------------------------

// What TestMainEntry does and what it saw. Reset by the fixture.
struct LibraryScript {
    int32_t result = 0;
    bool setRestart = false;
    int32_t restartValue = 1;
    Bytes runAfter;               // copied into runAfter (no zero added)
    std::function<void()> during; // run inside the call
    // Seen at the call:
    int calls = 0;
    InstallContext *context = nullptr;
    char *commandLine = nullptr;
    std::string commandLineText;
    int32_t *restartFlag = nullptr;
    int32_t restartAtEntry = 0;
    char *runAfterBuffer = nullptr;
    char runAfterFirstAtEntry = 'x';
    void *scratch = nullptr;
    size_t callsLoggedAtEntry = 0;
    InstallContext recordAtEntry = {};
};
LibraryScript &library();

int32_t GANTRY_CALL TestMainEntry(InstallContext *context, char *commandLine, int32_t *restartFlag,
                                  char *runAfter, void *scratch);
void GANTRY_CALL TestProgressHook(int32_t reason);
void GANTRY_CALL TestPaintHook(void *window, void *dc);
int32_t GANTRY_CALL TestVolumeHook(int32_t remaining, int32_t requested);
int32_t GANTRY_CALL TestWriteHook(int32_t handle, const void *buffer, int32_t count);
void GANTRY_CALL TestMessageHook(uint32_t message, uintptr_t wParam, intptr_t lParam);

// The export table of a library with all six exports, or without the named
// ones.
std::map<std::string, void *> AllExports();
std::map<std::string, void *> ExportsWithout(std::initializer_list<const char *> names);

// ---- Inspection ------------------------------------------------------------

std::vector<std::string> NamesOnly(std::initializer_list<const char *> names);
// The calls named `name`, in order.
std::vector<fake::Call> CallsOf(const char *name);
intptr_t H(const void *handle);

// Every launcher test starts from a zero record, no window, no hook, no work
// buffers, a fresh launcherState and a reset logging platform.
class LauncherFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TempDir temp{"gantry-launcher"};
};

} // namespace launcher_test

#endif // GANTRY_TESTS_UNIT_LAUNCHER_TEST_H
