// engine_fixture.cpp: the shared set-up and helpers of the engine tests.
#include "tests/unit/inflate/extract/engine_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "inflate/output.h"
#include "platform/constants.h"

namespace enginetest {

// ---- Data ------------------------------------------------------------------

Bytes TextData(size_t size) {
    static const char *const words[] = {"the ",   "setup ",    "launcher ", "reads ",  "its ",    "payload ",
                                        "and ",   "inflates ", "entries ",  "into ",   "memory ", "or ",
                                        "files ", "with ",     "a ",        "window\n"};
    Bytes out;
    uint32_t state = 12345;
    while (out.size() < size) {
        // The fixed starting state makes every call give the same text. The word is picked from
        // the high bits, because the low bits of a generator modulo 2^32 repeat after short
        // periods.
        state = state * 1103515245u + 12345u;
        const char *word = words[(state >> 16) % 16];
        out.insert(out.end(), word, word + std::strlen(word));
    }
    // The loop may overshoot by part of a word, so this cuts the text to the exact size.
    out.resize(size);
    return out;
}

Bytes NoisyData(size_t size, uint32_t seed) {
    Bytes out(size);
    uint32_t state = seed;
    for (auto &byte : out) {
        state = state * 1664525u + 1013904223u;
        // Four high bits choose one of the 16 letters 'a' to 'p'.
        byte = static_cast<uint8_t>('a' + ((state >> 24) & 15));
    }
    return out;
}

Bytes RandomData(size_t size, uint32_t seed) {
    Bytes out(size);
    uint32_t state = seed;
    for (auto &byte : out) {
        // An xorshift step maps 0 to 0, so the seed must not be zero: a zero seed would fill the
        // buffer with zero bytes.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state);
    }
    return out;
}

Bytes Concat(const std::vector<Bytes> &pieces) {
    Bytes out;
    for (const Bytes &piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

Bytes StoredBlock(const Bytes &data, bool last) {
    Bytes out;
    // A whole byte can hold the header only because the block starts on a byte boundary. Stored
    // blocks also end on one, so they can be joined end to end.
    out.push_back(last ? 1 : 0); // BFINAL in bit 0, BTYPE 00, then padding to the byte
    // LEN has 16 bits, so one block carries at most 65535 bytes. For 3 bytes LEN is 0x0003 and
    // NLEN, its complement, 0xFFFC.
    PutLe16(out, static_cast<uint32_t>(data.size()));
    PutLe16(out, static_cast<uint32_t>(~data.size() & 0xFFFF));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes StoredBlocks(const std::vector<Bytes> &pieces) {
    Bytes out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        Bytes block = StoredBlock(pieces[i], i + 1 == pieces.size());
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// The fixed fields add up to kZipHeaderSize, so the name starts at offset 30 and the Deflate data
// at 30 plus the name's length. The CRC is written as passed, not computed, so a test can store a
// wrong one.
Bytes ZipEntry(const std::string &name, const Bytes &deflate, uint32_t crc) {
    Bytes out;
    PutLe32(out, 0x04034B50); // local file header signature
    PutLe16(out, 20);         // version needed: 2.0, Deflate
    PutLe16(out, 0);          // flags
    PutLe16(out, 8);          // method: Deflate
    PutLe16(out, 0);          // time
    PutLe16(out, 0x21);       // date: 1980-01-01
    PutLe32(out, crc);
    PutLe32(out, static_cast<uint32_t>(deflate.size()));
    PutLe32(out, 0); // uncompressed size: not used by the reader
    PutLe16(out, static_cast<uint32_t>(name.size()));
    PutLe16(out, 0); // extra length
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), deflate.begin(), deflate.end());
    return out;
}

// The bytes are widened before shifting, since a top byte of 0x80 or more shifted by 24 would not
// fit an int. Reading byte by byte also works at any alignment.
uint32_t GetLe32(const uint8_t *p) {
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint32_t GetLe16(const uint8_t *p) { return p[0] | (uint32_t(p[1]) << 8); }

// ---- Hooks -----------------------------------------------------------------

WriteLog &writeLog() {
    static WriteLog log;
    return log;
}

int32_t GANTRY_CALL CollectingWriteHook(int32_t handle, const void *buffer, int32_t count) {
    WriteLog &log = writeLog();
    const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
    log.data.insert(log.data.end(), bytes, bytes + count);
    log.counts.push_back(count);
    log.handles.push_back(handle);
    log.buffers.push_back(buffer);
    // All the bytes are logged whatever the result says: with a count of 100 and resultDelta -1,
    // the log gains 100 bytes and the caller is told 99.
    return count + log.resultDelta;
}

ProgressLog &progressLog() {
    static ProgressLog log;
    return log;
}

void GANTRY_CALL LoggingProgressHook(int32_t reason) { progressLog().reasons.push_back(reason); }

VolumeSet &volumeSet() {
    static VolumeSet set;
    return set;
}

int32_t GANTRY_CALL VolumeSetHook(int32_t remaining, int32_t requested) {
    VolumeSet &set = volumeSet();
    set.calls.emplace_back(remaining, requested);
    // The call is already logged here, and a forced result or an empty set (result 1) returns
    // before installContext is touched.
    if (set.result != 0 || set.paths.empty()) return set.result ? set.result : 1;
    // With starts 0, 100 and 250, position 99 selects part 0 and 100 selects part 1. From 250 on
    // no later start exists, so the last part stays chosen.
    size_t part = set.paths.size() - 1;
    for (size_t i = 0; i + 1 < set.paths.size(); ++i)
        if (installContext.readPosition < set.starts[i + 1]) {
            part = i;
            break;
        }
    if (set.handles[part] < 0) set.handles[part] = ::open(set.paths[part].c_str(), O_RDONLY);
    installContext.archiveFile = set.handles[part];
    // The base is the part's logical start, so readPosition minus volumeBase is the offset inside
    // the part's file.
    if (!set.leaveBaseZero) installContext.volumeBase = set.starts[part];
    return 0;
}

// ---- Fixture ---------------------------------------------------------------

void EngineEnvironment::SetUpEngine() {
    fake::Reset();
    std::memset(&installContext, 0, sizeof installContext);
    volumeHook = nullptr;
    std::memset(&decoderState, 0, sizeof decoderState);
    // Both structs are cleared before this call, so nothing it stores in them is wiped. The write
    // hook is set afterwards for the same reason.
    AllocWorkBuffers();
    installContext.writeHook = DefaultWriteHook;
    writeLog() = WriteLog{};
    progressLog() = ProgressLog{};
    volumeSet() = VolumeSet{};

    temp_ = std::make_unique<testcommon::TempDir>("gantry-extract");
    directory = temp_->path();
}

void EngineEnvironment::TearDownEngine() {
    FreeWorkBuffers();
    // The counts are read after the buffers are freed and before the fake is reset. These checks
    // don't end the function, so the clean-up below still runs.
    EXPECT_EQ(fake::liveGlobalBlocks(), 0) << "work buffers left allocated";
    EXPECT_EQ(fake::liveHeapBlocks(), 0) << "CRC table left allocated";
    // A test that closes one of these files itself must also take it out of openFiles, or this may
    // close a descriptor number reused since.
    for (int32_t file : openFiles) ::close(file);
    for (int32_t file : volumeSet().handles)
        if (file >= 0) ::close(file);
    volumeSet() = VolumeSet{};
    openFiles.clear();
    temp_.reset();
    fake::Reset();
}

std::string EngineEnvironment::Path(const std::string &name) const { return directory + "/" + name; }

void EngineEnvironment::WriteFile(const std::string &name, const Bytes &bytes) const {
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(testcommon::WriteBytes(Path(name), bytes)) << name;
}

Bytes EngineEnvironment::ReadFile(const std::string &name) const { return testcommon::ReadBytes(Path(name)); }

int32_t EngineEnvironment::OpenRead(const std::string &name) {
    int32_t file = PlatFileOpen(Path(name).c_str(), OF_READ);
    EXPECT_GE(file, 0) << name;
    if (file >= 0) openFiles.push_back(file);
    return file;
}

int32_t EngineEnvironment::Create(const std::string &name) {
    int32_t file = PlatFileCreate(Path(name).c_str(), 0);
    EXPECT_GE(file, 0) << name;
    if (file >= 0) openFiles.push_back(file);
    return file;
}

int64_t EngineEnvironment::Position(int32_t file) { return ::lseek(file, 0, SEEK_CUR); }

void EngineEnvironment::MakeVolumeSet(const Bytes &stream, const std::vector<size_t> &cuts) {
    VolumeSet &set = volumeSet();
    size_t start = 0;
    // N cuts give N + 1 parts: 10 bytes cut at 4 and 7 become bytes 0-3, 4-6 and 7-9, with starts
    // 0, 4 and 7. Cuts must be in ascending order and not exceed the stream's size, or the
    // iterator ranges are invalid.
    for (size_t i = 0; i <= cuts.size(); ++i) {
        size_t end = i < cuts.size() ? cuts[i] : stream.size();
        std::string name = "part" + std::to_string(i);
        WriteFile(name, Bytes(stream.begin() + static_cast<std::ptrdiff_t>(start),
                              stream.begin() + static_cast<std::ptrdiff_t>(end)));
        set.paths.push_back(Path(name));
        set.starts.push_back(static_cast<int32_t>(start));
        set.handles.push_back(-1);
        start = end;
    }
}

std::vector<fake::Call> EngineEnvironment::Calls(const char *name) { return fake::callsNamed({name}); }

std::vector<intptr_t> EngineEnvironment::ReadCounts() {
    std::vector<intptr_t> counts;
    for (const fake::Call &call : fake::callsNamed({"FileRead"})) counts.push_back(call.args[1]);
    return counts;
}

} // namespace enginetest
