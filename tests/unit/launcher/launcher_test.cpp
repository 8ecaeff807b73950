// launcher_test.cpp: the shared pieces of the launcher tests, and the payload
// offset record of this test program's "launcher file".
#include "tests/unit/launcher/launcher_test.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "inflate/decoder_state.h"
#include "inflate/output.h"
#include "launcher/payload_offset.h"

extern "C" const volatile PayloadOffsetRecord payloadOffsetRecord = {
    {'G', 'a', 'n', 't', 'r', 'y', 'P', 'a', 'y', 'O', 'f', 's'}, launcher_test::kTestPayloadOffset};

namespace launcher_test {

Bytes Text(const std::string &text) { return Bytes(text.begin(), text.end()); }

Bytes Pattern(size_t size, uint32_t seed) {
    // In every 64 bytes, 40 come from the 15-character phrase shifted by the seed and 24 from a
    // linear congruential generator. The same size and seed give the same bytes, so tests can
    // compare contents.
    Bytes out(size);
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        // Runs of repeated words with some noise: Deflate finds matches and
        // literals both, so the stream has real dynamic blocks.
        if (i % 64 < 40) {
            out[i] = static_cast<uint8_t>("gantry payload "[i % 15] + seed);
        } else {
            state = state * 1103515245u + 12345u;
            // Takes bits 16 to 23 because the low bits of such a generator repeat after very short
            // periods.
            out[i] = static_cast<uint8_t>(state >> 16);
        }
    }
    return out;
}

void Append(Bytes &to, const Bytes &more) { to.insert(to.end(), more.begin(), more.end()); }

Bytes RawEntry(const Bytes &data) { return testcommon::CompressedRawEntry(data, 9); }

Bytes Header(const HeaderFields &fields) {
    Bytes out;
    // The count is a single byte, so a name may hold at most 255 bytes, its zero included. Without
    // a name the header is 1+4+12+8+56 = 81 bytes; a 13-byte name adds itself and the 4-byte
    // library size, giving 98.
    out.push_back(static_cast<uint8_t>(fields.libraryName.size()));
    if (!fields.libraryName.empty()) {
        Append(out, fields.libraryName);
        testcommon::PutLe32(out, fields.librarySize);
    }
    testcommon::PutLe32(out, fields.headerFlags);
    for (int16_t value : fields.colourRamp) {
        out.push_back(static_cast<uint8_t>(value));
        // Low byte first. The unsigned cast keeps the sign out of the shift: -2 becomes FE FF.
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
    }
    out.insert(out.end(), fields.headerExtra, fields.headerExtra + 8);
    for (uint32_t size : fields.sizeTable) testcommon::PutLe32(out, size);
    return out;
}

Bytes Archive::Build() const {
    HeaderFields fields = header;
    const Bytes first = firstStored();
    const Bytes lib = libraryStored();
    if (fillSizes) {
        // Slot 0 takes the unpacked size of the first entry, while slots 1 and 2 take stored
        // sizes, CRC included. Slot 2 is filled even when a named header leaves the library's
        // entry out.
        fields.sizeTable[0] = static_cast<uint32_t>(firstEntry.size());
        fields.sizeTable[1] = static_cast<uint32_t>(first.size());
        fields.sizeTable[2] = static_cast<uint32_t>(lib.size());
    }
    // With the default prefix of 32 and an unnamed header of 81 bytes, the first entry starts at
    // offset 113.
    Bytes out(prefix, 'P');
    Append(out, Header(fields));
    Append(out, first);
    if (fields.libraryName.empty()) Append(out, lib);
    Append(out, trailing);
    return out;
}

void WriteFile(const std::string &path, const Bytes &bytes) {
    // A failed ASSERT returns from this helper only; the calling test is marked failed but carries
    // on.
    ASSERT_TRUE(testcommon::WriteBytes(path, bytes)) << path;
}

bool ReadFile(const std::string &path, Bytes *bytes) { return testcommon::ReadBytes(path, bytes); }

bool FileExists(const std::string &path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

LibraryScript &library() {
    // Never deleted, so the script outlives all static destructors.
    static LibraryScript *script = new LibraryScript;
    return *script;
}

int32_t GANTRY_CALL TestMainEntry(InstallContext *context, char *commandLine, int32_t *restartFlag,
                                  char *runAfter, void *scratch) {
    LibraryScript &lib = library();
    ++lib.calls;
    lib.context = context;
    lib.commandLine = commandLine;
    lib.commandLineText = commandLine ? commandLine : "";
    lib.restartFlag = restartFlag;
    lib.restartAtEntry = *restartFlag;
    lib.runAfterBuffer = runAfter;
    lib.runAfterFirstAtEntry = runAfter[0];
    lib.scratch = scratch;
    lib.callsLoggedAtEntry = fake::calls().size();
    // A copy, because the launcher or `during` may change the record behind the pointer later.
    lib.recordAtEntry = *context;
    if (lib.during) lib.during();
    // Applied after `during`, so a scripted value replaces anything that callback wrote to the
    // flag.
    if (lib.setRestart) *restartFlag = lib.restartValue;
    // Copies exactly the scripted bytes, so a script that wants a terminated string must include
    // the zero.
    if (!lib.runAfter.empty()) std::memcpy(runAfter, lib.runAfter.data(), lib.runAfter.size());
    return lib.result;
}

void GANTRY_CALL TestProgressHook(int32_t) {}
void GANTRY_CALL TestPaintHook(void *, void *) {}
int32_t GANTRY_CALL TestVolumeHook(int32_t, int32_t) { return 1; }
int32_t GANTRY_CALL TestWriteHook(int32_t, const void *, int32_t count) { return count; }
void GANTRY_CALL TestMessageHook(uint32_t, uintptr_t, intptr_t) {}

std::map<std::string, void *> AllExports() {
    return {
        {GANTRY_EXPORT_MAIN, reinterpret_cast<void *>(&TestMainEntry)},
        {GANTRY_EXPORT_PROGRESS, reinterpret_cast<void *>(&TestProgressHook)},
        {GANTRY_EXPORT_PAINT, reinterpret_cast<void *>(&TestPaintHook)},
        {GANTRY_EXPORT_VOLUME, reinterpret_cast<void *>(&TestVolumeHook)},
        {GANTRY_EXPORT_WRITE, reinterpret_cast<void *>(&TestWriteHook)},
        {GANTRY_EXPORT_MESSAGE, reinterpret_cast<void *>(&TestMessageHook)},
    };
}

std::map<std::string, void *> ExportsWithout(std::initializer_list<const char *> names) {
    std::map<std::string, void *> exports = AllExports();
    // Erasing a name that isn't in the table does nothing.
    for (const char *name : names) exports.erase(name);
    return exports;
}

std::vector<std::string> NamesOnly(std::initializer_list<const char *> names) {
    std::vector<std::string> out;
    for (const fake::Call &call : fake::callsNamed(names)) out.push_back(call.name);
    return out;
}

std::vector<fake::Call> CallsOf(const char *name) { return fake::callsNamed({name}); }

// Gives a pointer the integer type of the recorded call arguments, so the two compare directly.
intptr_t H(const void *handle) { return reinterpret_cast<intptr_t>(handle); }

void LauncherFixture::SetUp() {
    // Work buffers left by an earlier test whose launch stopped before the
    // end steps.
    FreeWorkBuffers();
    std::memset(&decoderState, 0, sizeof decoderState);
    std::memset(&installContext, 0, sizeof installContext);
    mainWindowHandle = nullptr;
    volumeHook = nullptr;
    launcherState = LauncherState{};
    // Also drops the previous test's `during` callback, whose captures may refer to locals that
    // are gone.
    library() = LibraryScript{};
    fake::Reset();
}

void LauncherFixture::TearDown() {
    FreeWorkBuffers();
    // The launch never closes the archive; the test does.
    if (installContext.archiveFile > 0) PlatFileClose(installContext.archiveFile);
    installContext.archiveFile = -1;
    // The first entry's block is kept for the library until the process ends;
    // here the next test starts.
    if (installContext.firstEntryBlock) PlatGlobalFree(installContext.firstEntryBlock);
    // Comes last because the close and free above still go through the platform layer.
    fake::Reset();
}

} // namespace launcher_test
