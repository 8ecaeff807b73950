// fuzz_extract.cpp: ExtractEntry on one entry of either layout, read whole
// from one file and then again across a volume set cut from the same bytes.
//
// An input is a small control block and then the entry as stored:
//
//   0   flags      1   bit 0: ZIP layout (headerFlags bit 8), else raw;
//                      bit 1: the split run starts from source -1 (the
//                      volume set) instead of the first volume's handle;
//                      bits 2-3: how many cuts (0..3) make the volumes;
//                      bit 4: storedSize is the entry's length, else below
//   1   cuts       6   three 16-bit cut positions, each taken modulo the
//                      entry's length + 1
//   7   storedSize 4   little-endian (bit 4 clear)
//   11  the entry
//
// The volumes are files in this program's own folder; the VolumeHook finds
// the volume that holds the entry's next byte as a library's hook does: it
// puts readPosition at the entry's true next position (storedSize less the
// unread bytes, less the trailer in the raw layout), then names the volume
// holding it and that volume's first logical position.
//
// Whatever the input, the sanitizers and the timeout watch both runs, every
// table is freed after each, and a failure always sets errorCode 2. When
// every cut lies inside the Deflate data (the only bytes the engine reads
// through the volume set) and the whole run's stream used its data to the
// last byte, the two runs must agree: the same result, errorCode, CRC-32
// and decoded bytes (their count and CRC-32). A stream that ends before its
// data leaves the trailer read wherever the reads stopped, which depends on
// the cuts: such entries are only required to stay safe. Each run starts
// from a zeroed window, since an early match reads the window's old bytes.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "context/context.h"
#include "format/entry_layout.h"
#include "inflate/decoder_state.h"
#include "inflate/extract_entry.h"
#include "inflate/output.h"
#include "platform/host_fake.h"

namespace {

constexpr size_t kFlagsAt = 0;
constexpr size_t kCutsAt = 1;
constexpr size_t kCutCount = 3;
constexpr size_t kStoredAt = kCutsAt + 2 * kCutCount;
constexpr size_t kEntryAt = kStoredAt + 4;
static_assert(kEntryAt == 11, "flags, three cuts and a stored size");

constexpr uint8_t kFlagZip = 0x01;
constexpr uint8_t kFlagFromVolumeSet = 0x02;
constexpr uint8_t kFlagCutShift = 2;
constexpr uint8_t kFlagCutMask = 0x03;
constexpr uint8_t kFlagWholeStored = 0x10;

constexpr size_t kMaxVolumes = kCutCount + 1;
constexpr int32_t kDestination = 5; // passed through to the write hook

std::string folder;
std::string VolumePath(size_t k) { return folder + "/volume" + std::to_string(k); }

struct Volume {
    int32_t start = 0; // logical position of its first byte, the entry's start being 0
    int32_t handle = -1;
};

struct SplitState {
    std::vector<Volume> volumes;
    uint32_t storedSize = 0;
    bool zip = false;
} split;

// The decoded bytes, counted and summed instead of kept: memory stays the
// same whatever an entry decodes to.
struct Output {
    uint64_t count = 0;
    uLong crc = 0;
} output;

int32_t GANTRY_CALL CountingWriteHook(int32_t, const void *buffer, int32_t count) {
    output.count += static_cast<uint32_t>(count);
    output.crc = crc32(output.crc, static_cast<const Bytef *>(buffer), static_cast<uInt>(count));
    return count;
}

int32_t GANTRY_CALL SplitVolumeHook(int32_t remaining, int32_t) {
    // Before a ZIP entry read from -1, and past an entry's end, nothing is
    // unread: the entry's start, or its end.
    int64_t next = 0;
    if (remaining > 0)
        next = int64_t{split.storedSize} - remaining - (split.zip ? 0 : int64_t{kRawTrailerBytes});
    if (next < 0) return 1;
    size_t part = 0;
    while (part + 1 < split.volumes.size() && next >= split.volumes[part + 1].start) ++part;
    Volume &volume = split.volumes[part];
    if (volume.handle < 0) volume.handle = ::open(VolumePath(part).c_str(), O_RDONLY);
    if (volume.handle < 0) __builtin_trap();
    installContext.readPosition = static_cast<int32_t>(next);
    installContext.volumeBase = volume.start;
    installContext.archiveFile = volume.handle;
    return 0;
}

void WriteVolume(size_t k, const uint8_t *data, size_t size) {
    std::FILE *file = std::fopen(VolumePath(k).c_str(), "wb");
    if (!file) __builtin_trap();
    if (size != 0 && std::fwrite(data, 1, size, file) != size) __builtin_trap();
    if (std::fclose(file) != 0) __builtin_trap();
}

void RemoveFolder() {
    for (size_t k = 0; k <= kMaxVolumes; ++k) ::unlink(VolumePath(k).c_str());
    ::rmdir(folder.c_str());
}

int32_t baselineHeapBlocks = 0;

void SetUpOnce() {
    char pattern[] = "/tmp/gantry-fuzz-extract-XXXXXX";
    if (!::mkdtemp(pattern)) __builtin_trap();
    folder = pattern;
    std::atexit(RemoveFolder);
    fake::Reset();
    fake::script().quiet = true; // no call log to grow over a campaign
    AllocWorkBuffers();
    baselineHeapBlocks = fake::liveHeapBlocks();
}

struct Run {
    int32_t result = 0;
    uint8_t errorCode = 0;
    uint32_t crc = 0;
    bool crcWritten = false;
    bool usedAllData = false; // every byte read and no whole byte left in the bit buffer
    Output output;
    bool operator==(const Run &o) const {
        return result == o.result && errorCode == o.errorCode && crcWritten == o.crcWritten &&
               (!crcWritten || crc == o.crc) && output.count == o.output.count && output.crc == o.output.crc;
    }
};

Run Extract(int32_t source, uint32_t storedSize, bool zip) {
    installContext.readPosition = 0;
    installContext.volumeBase = 0;
    installContext.abortRequested = 0;
    installContext.errorCode = 0;
    installContext.memoryTarget = nullptr;
    installContext.writeHook = CountingWriteHook;
    installContext.headerFlags = zip ? GANTRY_FLAG_ZIP : 0;
    decoderState.memoryLimit = nullptr;
    // A match may reach back before the entry's first byte and read what the
    // window holds (inflate_block.cpp): both runs start from the same window.
    std::memset(decoderState.window, 0, kWindowSize);
    // What an entry that returns before decoding leaves unread.
    decoderState.inputPos = 0;
    decoderState.inputCount = 0;
    decoderState.bitCount = 0;
    output = Output{};
    output.crc = crc32(0, nullptr, 0);
    Run run;
    const uint32_t unwritten = 0x5A5A5A5A;
    run.crc = unwritten;
    run.result = ExtractEntry(source, kDestination, storedSize, &run.crc);
    run.errorCode = installContext.errorCode;
    run.crcWritten = run.crc != unwritten;
    run.output = output;
    run.usedAllData = decoderState.inputRemaining == 0 && decoderState.inputPos == decoderState.inputCount &&
                      decoderState.bitCount < 8;
    if (run.result < 0 && run.errorCode != GANTRY_ERROR_DATA) __builtin_trap(); // a failure untold
    if (fake::liveHeapBlocks() != baselineHeapBlocks) __builtin_trap();         // a table not freed
    return run;
}

uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = (SetUpOnce(), true);
    (void)ready;
    if (size < kEntryAt) return 0;
    const uint8_t flags = data[kFlagsAt];
    const uint8_t *entry = data + kEntryAt;
    const size_t length = size - kEntryAt;
    const bool zip = (flags & kFlagZip) != 0;
    const uint32_t storedSize =
        (flags & kFlagWholeStored) ? static_cast<uint32_t>(length) : Le32(data + kStoredAt);

    // The whole entry from one file.
    WriteVolume(kMaxVolumes, entry, length);
    volumeHook = nullptr;
    const int32_t whole = ::open(VolumePath(kMaxVolumes).c_str(), O_RDONLY);
    if (whole < 0) __builtin_trap();
    const Run wholeRun = Extract(whole, storedSize, zip);
    ::close(whole);

    // The same bytes cut into volumes.
    std::vector<size_t> cuts;
    const size_t cutCount = (flags >> kFlagCutShift) & kFlagCutMask;
    for (size_t k = 0; k < cutCount; ++k) {
        const size_t value = data[kCutsAt + 2 * k] | data[kCutsAt + 2 * k + 1] << 8;
        cuts.push_back(value % (length + 1));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    split = SplitState{};
    split.storedSize = storedSize;
    split.zip = zip;
    size_t start = 0;
    for (size_t k = 0; k <= cuts.size(); ++k) {
        const size_t end = k < cuts.size() ? cuts[k] : length;
        WriteVolume(k, entry + start, end - start);
        Volume volume;
        volume.start = static_cast<int32_t>(start);
        split.volumes.push_back(volume);
        start = end;
    }
    volumeHook = SplitVolumeHook;
    int32_t source = GANTRY_SOURCE_VOLUME_SET;
    if (!(flags & kFlagFromVolumeSet)) {
        source = ::open(VolumePath(0).c_str(), O_RDONLY);
        if (source < 0) __builtin_trap();
        split.volumes[0].handle = source;
    }
    const Run splitRun = Extract(source, storedSize, zip);
    for (const Volume &volume : split.volumes)
        if (volume.handle >= 0) ::close(volume.handle);
    volumeHook = nullptr;

    // Where the engine reads through the volume set: the Deflate data, after
    // the ZIP header and its name, before the raw trailer.
    size_t dataBegin = 0;
    size_t dataEnd = std::min<size_t>(length, storedSize);
    if (zip) {
        if (length < kZipHeaderBytes) return 0;
        dataBegin = kZipHeaderBytes + (entry[kZipNameLengthOffset] | entry[kZipNameLengthOffset + 1] << 8);
    } else {
        dataEnd = storedSize < kRawTrailerBytes ? 0 : std::min<size_t>(length, storedSize - kRawTrailerBytes);
    }
    bool cutsInData = true;
    for (size_t cut : cuts)
        if (cut < dataBegin || cut >= dataEnd) cutsInData = false;
    if (cutsInData && wholeRun.usedAllData && !(wholeRun == splitRun)) __builtin_trap();
    return 0;
}
