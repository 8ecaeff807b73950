// decoder_fast_test.cpp: the fast paths change nothing anyone can observe.
//
// Every stream is extracted through ExtractEntry twice, once with the fast
// paths off (the careful byte-at-a-time loops alone) and once with them on,
// from the same starting window. Each run records a trace of everything
// outside the decoder sees: every read with its size, result and bytes,
// every flush with its size and bytes, every progress and volume hook call,
// then the result, errorCode, abortRequested, readPosition, crcOut, the
// entry's CRC-32 and the whole window. The two traces must be identical.
//
// Streams: zlib and libdeflate streams of real files at several levels and
// strategies, stored-heavy data, hand-written streams that fail in the
// middle of long valid data, truncated streams, and thousands of random
// mutations of real streams; read in full 32 KB reads, in tiny reads of 1 to
// 7 bytes (so that the fast loop meets the end of the input buffer all the
// time), in random sizes, across volume splits, and with aborts raised from
// a flush, a progress call or a read.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "context/context.h"
#include "format/entry_layout.h"
#include "inflate/decoder_state.h"
#include "inflate/extract_entry.h"
#include "inflate/huff_table.h"
#include "inflate/inflate_fast.h"
#include "inflate/output.h"
#include "platform/host_fake.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/common/deflate_streams.h"
#include "tests/unit/inflate/decoder/decoder_harness.h"

namespace {

using decodertest::BitWriter;
using decodertest::Bytes;
using decodertest::PutBlockHeader;
using decodertest::PutDynamicHeader;
using decodertest::PutFixedMatch;
using decodertest::PutFixedSymbol;
using decodertest::PutSymbol;
using testcommon::LibdeflateRaw;
using testcommon::RawEntry;
using testcommon::ZlibCrc;

constexpr size_t kFileBytes = 256 * 1024; // many blocks and windows, quick under ASan
constexpr int32_t kFirstVolume = 100;     // handle of the first volume; the next ones follow
constexpr int32_t kDestination = 7;       // the write hook's first argument

uint64_t Hash(const uint8_t *data, size_t size) {
    uint64_t hash = 0xCBF29CE484222325u; // FNV-1a 64
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001B3u;
    return hash;
}

// ---- One traced extraction ------------------------------------------------

struct RunSetup {
    Bytes entry;               // Deflate data and the 4-byte trailer
    uint32_t minRead = 0x8000; // each read hands out a random count in [minRead, maxRead]
    uint32_t maxRead = 0x8000;
    std::vector<size_t> volumeEnds; // offsets in entry where a volume file ends, increasing
    int32_t failFlush = -1;         // this flush (0-based) comes back one byte short
    int32_t abortAtProgress = -1;   // this progress call (0-based) sets abortRequested
    int32_t abortAtRead = -1;       // this read (0-based) sets abortRequested after it
};

struct Tracer {
    const RunSetup *setup = nullptr;
    std::vector<std::string> events;
    std::mt19937 random;
    size_t volume = 0;          // current volume file
    std::vector<size_t> cursor; // read position inside each volume file
    int32_t flushes = 0;
    int32_t progressCalls = 0;
    int32_t reads = 0;

    size_t VolumeStart(size_t k) const { return k == 0 ? 0 : setup->volumeEnds[k - 1]; }
    size_t VolumeEnd(size_t k) const {
        return k < setup->volumeEnds.size() ? setup->volumeEnds[k] : setup->entry.size();
    }
    void Add(const std::string &event) { events.push_back(event); }
};
Tracer *tracer = nullptr;

std::string Format(const char *format, long long a, long long b, long long c, unsigned long long d = 0) {
    char text[160];
    std::snprintf(text, sizeof(text), format, a, b, c, d);
    return text;
}

int32_t GANTRY_CALL TraceWrite(int32_t handle, const void *buffer, int32_t count) {
    int32_t result = count;
    if (tracer->flushes++ == tracer->setup->failFlush) result = count - 1;
    tracer->Add(Format("write h=%lld n=%lld -> %lld #%016llx", handle, count, result,
                       Hash(static_cast<const uint8_t *>(buffer), static_cast<size_t>(count))));
    return result;
}

void GANTRY_CALL TraceProgress(int32_t reason) {
    tracer->Add(Format("progress %lld (window %lld, read %lld)", reason, decoderState.windowPos,
                       installContext.readPosition));
    if (tracer->progressCalls++ == tracer->setup->abortAtProgress) installContext.abortRequested = 1;
}

// The next volume file, positioned where readPosition falls in it.
int32_t GANTRY_CALL TraceVolume(int32_t remaining, int32_t requested) {
    Tracer &t = *tracer;
    int32_t result = 1;
    if (t.volume + 1 <= t.setup->volumeEnds.size()) {
        ++t.volume;
        installContext.archiveFile = kFirstVolume + static_cast<int32_t>(t.volume);
        installContext.volumeBase = static_cast<int32_t>(t.VolumeStart(t.volume));
        t.cursor[t.volume] = static_cast<size_t>(installContext.readPosition) - t.VolumeStart(t.volume);
        result = 0;
    }
    t.Add(Format("volume %lld %lld -> %lld", remaining, requested, result));
    return result;
}

int32_t TraceRead(int32_t file, void *buffer, uint32_t count) {
    Tracer &t = *tracer;
    int32_t result = 0;
    size_t k = static_cast<size_t>(file - kFirstVolume);
    if (file >= kFirstVolume && k < t.cursor.size()) {
        size_t start = t.VolumeStart(k) + t.cursor[k];
        size_t left = t.VolumeEnd(k) - std::min(t.VolumeEnd(k), start);
        // Short reads only for the data: the trailer is read whole, as
        // ExtractEntry requires of a file.
        uint32_t span = t.setup->maxRead - t.setup->minRead + 1;
        size_t most = decoderState.inputRemaining == 0 ? count : t.setup->minRead + t.random() % span;
        size_t n = std::min<size_t>({count, most, left});
        std::memcpy(buffer, t.setup->entry.data() + start, n);
        t.cursor[k] += n;
        result = static_cast<int32_t>(n);
    }
    t.Add(Format("read h=%lld n=%lld -> %lld #%016llx", file, count, result,
                 Hash(static_cast<const uint8_t *>(buffer), result > 0 ? result : 0)));
    if (t.reads++ == t.setup->abortAtRead) installContext.abortRequested = 1;
    return result;
}

struct Outcome {
    std::vector<std::string> events;
    std::string end; // results and state after the call
};

Outcome Extract(const RunSetup &setup, bool fast) {
    decodertest::EnsureWorkBuffers();
    fake::Reset();
    SetFastInflate(fast);
    Tracer t;
    t.setup = &setup;
    t.random.seed(12345);
    t.cursor.assign(setup.volumeEnds.size() + 1, 0);
    tracer = &t;
    fake::script().readOverride = [](int32_t file, void *buffer, uint32_t count,
                                     const std::function<int32_t(uint32_t)> &) {
        return TraceRead(file, buffer, count);
    };

    // The same history in the window for both runs: early matches read it.
    for (uint32_t i = 0; i < kWindowSize; ++i) decoderState.window[i] = static_cast<uint8_t>(i * 131 + 7);
    decoderState.memoryLimit = nullptr;
    installContext.abortRequested = 0;
    installContext.errorCode = 0;
    installContext.memoryTarget = nullptr;
    installContext.headerFlags = 0; // the raw layout
    installContext.writeHook = TraceWrite;
    installContext.progressHook = TraceProgress;
    installContext.readPosition = 0;
    installContext.volumeBase = 0;
    installContext.archiveFile = kFirstVolume;
    volumeHook = setup.volumeEnds.empty() ? nullptr : TraceVolume;

    uint32_t crcOut = 0xDEADBEEF;
    int32_t result =
        ExtractEntry(kFirstVolume, kDestination, static_cast<uint32_t>(setup.entry.size()), &crcOut);
    char end[256];
    std::snprintf(end, sizeof(end),
                  "result %d errorCode %d abort %d readPosition %d crcOut %08x entryCrc %08x "
                  "window #%016llx",
                  result, installContext.errorCode, installContext.abortRequested,
                  installContext.readPosition, crcOut, decoderState.entryCrc,
                  static_cast<unsigned long long>(Hash(decoderState.window, kWindowSize)));

    fake::script().readOverride = nullptr;
    installContext.progressHook = nullptr;
    volumeHook = nullptr;
    tracer = nullptr;
    SetFastInflate(true);
    return {t.events, end};
}

// Both runs, compared event by event so that a failure names the first
// difference.
void ExpectSameTrace(const Outcome &careful, const Outcome &fast, const std::string &what) {
    size_t common = std::min(careful.events.size(), fast.events.size());
    for (size_t i = 0; i < common; ++i) {
        ASSERT_EQ(careful.events[i], fast.events[i]) << what << ": event " << i;
    }
    ASSERT_EQ(careful.events.size(), fast.events.size()) << what;
    ASSERT_EQ(careful.end, fast.end) << what;
}

void ExpectSameTraces(const RunSetup &setup, const std::string &what) {
    Outcome careful = Extract(setup, false);
    ASSERT_NO_FATAL_FAILURE(ExpectSameTrace(careful, Extract(setup, true), what));
#ifdef GANTRY_FAST_SECOND_BUILD
    // The plain build of the fast loop too, where the processor would
    // choose the other.
    fastInflatePlainBuild = true;
    Outcome plain = Extract(setup, true);
    fastInflatePlainBuild = false;
    ExpectSameTrace(careful, plain, what + " (plain build)");
#endif
}

// ---- Data and streams --------------------------------------------------------

Bytes SourceText(size_t size) {
    static const char *files[] = {"inflate/inflate_block.cpp",
                                  "inflate/huff_table.cpp",
                                  "inflate/extract_entry.cpp",
                                  "inflate/output.cpp",
                                  "sdk/gantry.h",
                                  "launcher/launcher.cpp",
                                  "README.md",
                                  "tests/unit/inflate/decoder/inflate_malformed_test.cpp"};
    Bytes text;
    while (text.size() < size) {
        size_t before = text.size();
        for (const char *file : files) {
            Bytes part = decodertest::ReadFilePrefix(std::string(GANTRY_SOURCE_DIR) + "/" + file, size);
            text.insert(text.end(), part.begin(), part.end());
        }
        if (text.size() == before) break;
    }
    text.resize(std::min(size, text.size()));
    return text;
}

// A machine-code file: this test program itself.
Bytes Executable(size_t size) { return decodertest::ReadFilePrefix("/proc/self/exe", size); }

Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t &byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

// Text and incompressible runs in turn: compressors emit stored blocks for
// the runs and coded blocks between them.
Bytes StoredHeavy(size_t size) {
    Bytes text = SourceText(size);
    Bytes noise = RandomBytes(size, 99);
    Bytes mixed;
    for (size_t at = 0; mixed.size() < size; at += 24000) {
        mixed.insert(mixed.end(), noise.begin() + static_cast<long>(at % (size - 70000)),
                     noise.begin() + static_cast<long>(at % (size - 70000) + 70000));
        mixed.insert(mixed.end(), text.begin() + static_cast<long>(at % (size - 9000)),
                     text.begin() + static_cast<long>(at % (size - 9000) + 9000));
    }
    mixed.resize(size);
    return mixed;
}

// Long runs of one byte and of short periods (distances 1 to 7), whose
// matches take the copies' special cases.
Bytes ShortPeriods(size_t size) {
    std::mt19937 random(5);
    Bytes bytes;
    while (bytes.size() < size) {
        uint32_t period = 1 + random() % 9;
        uint32_t run = 3 + random() % 700;
        uint8_t pattern[9];
        for (uint8_t &byte : pattern) byte = static_cast<uint8_t>(random());
        for (uint32_t i = 0; i < run; ++i) bytes.push_back(pattern[i % period]);
        bytes.push_back(static_cast<uint8_t>(random())); // breaks the run
    }
    bytes.resize(size);
    return bytes;
}

// Strategy kAlternating: fixed-code and dynamic-code blocks in turn, two of
// each kind running, so that the fast loop's packed fixed code is kept,
// replaced by dynamic codes and packed again.
constexpr int kAlternating = -1;
constexpr size_t kAlternatingPiece = 8 * 1024; // input bytes per block

Bytes ZlibRaw(const Bytes &input, int level, int strategy) {
    z_stream stream{};
    const bool alternate = strategy == kAlternating;
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, alternate ? Z_FIXED : strategy), Z_OK);
    Bytes output(deflateBound(&stream, input.size()) * 2 + 64);
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    size_t at = 0;
    for (size_t piece = 0; alternate && at + kAlternatingPiece < input.size(); ++piece) {
        stream.next_in = const_cast<Bytef *>(input.data() + at);
        stream.avail_in = static_cast<uInt>(kAlternatingPiece);
        EXPECT_EQ(deflate(&stream, Z_BLOCK), Z_OK);
        EXPECT_EQ(stream.avail_in, 0u);
        at += kAlternatingPiece;
        // Ends the block just written: fixed, fixed, dynamic, dynamic, ...
        EXPECT_EQ(
            deflateParams(&stream, level, piece % 4 < 1 || piece % 4 == 3 ? Z_DEFAULT_STRATEGY : Z_FIXED),
            Z_OK);
    }
    stream.next_in = const_cast<Bytef *>(input.data() + at);
    stream.avail_in = static_cast<uInt>(input.size() - at);
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    return output;
}

struct Source {
    const char *name;
    Bytes (*make)(size_t);
};
const Source kSources[] = {
    {"text", SourceText},
    {"exe", Executable},
    {"storedheavy", StoredHeavy},
    {"periods", ShortPeriods},
};

struct Compressor {
    const char *name;
    bool zlib;
    int level;
    int strategy;
};
const Compressor kCompressors[] = {
    {"zlib0", true, 0, Z_DEFAULT_STRATEGY}, {"zlib1", true, 1, Z_DEFAULT_STRATEGY},
    {"zlib6", true, 6, Z_DEFAULT_STRATEGY}, {"zlib9", true, 9, Z_DEFAULT_STRATEGY},
    {"zlib6filtered", true, 6, Z_FILTERED}, {"zlib6huffman", true, 6, Z_HUFFMAN_ONLY},
    {"zlib6rle", true, 6, Z_RLE},           {"zlib9fixed", true, 9, Z_FIXED},
    {"libdeflate1", false, 1, 0},           {"libdeflate6", false, 6, 0},
    {"libdeflate12", false, 12, 0},         {"zlib6alternating", true, 6, kAlternating},
};

// Original and entry of a source under a compressor, made once.
const Bytes &EntryOf(const Source &source, const Compressor &compressor, Bytes *original = nullptr) {
    static std::map<std::string, std::pair<Bytes, Bytes>> made;
    std::string key = std::string(source.name) + "/" + compressor.name;
    auto found = made.find(key);
    if (found == made.end()) {
        Bytes input = source.make(kFileBytes);
        Bytes data = compressor.zlib ? ZlibRaw(input, compressor.level, compressor.strategy)
                                     : LibdeflateRaw(input, compressor.level);
        found = made.emplace(key, std::make_pair(input, RawEntry(data, ZlibCrc(input)))).first;
    }
    if (original) *original = found->second.first;
    return found->second.second;
}

// ---- How the input arrives ------------------------------------------------------

struct Plan {
    const char *name;
    uint32_t minRead;
    uint32_t maxRead;
    uint32_t volumes; // volume files the entry is split over (1: none)
};
const Plan kPlans[] = {
    {"FullReads", 0x8000, 0x8000, 1}, {"TinyReads", 1, 7, 1},        {"RandomReads", 1, 5000, 1},
    {"Volumes", 0x8000, 0x8000, 4},   {"VolumesTinyReads", 1, 7, 3},
};

void ApplyPlan(const Plan &plan, RunSetup *setup, uint32_t seed) {
    setup->minRead = plan.minRead;
    setup->maxRead = plan.maxRead;
    setup->volumeEnds.clear();
    std::mt19937 random(seed);
    size_t dataSize = setup->entry.size() - kRawTrailerBytes; // the trailer stays in the last volume
    for (uint32_t k = 1; k < plan.volumes && dataSize > 1; ++k)
        setup->volumeEnds.push_back(1 + random() % (dataSize - 1));
    std::sort(setup->volumeEnds.begin(), setup->volumeEnds.end());
}

// ---- Valid streams: every source, compressor and plan --------------------------

using StreamParam = std::tuple<Source, Compressor, Plan>;

class DifferentialTest : public testing::TestWithParam<StreamParam> {};

TEST_P(DifferentialTest, SameTraceAndOutput) {
    const auto &[source, compressor, plan] = GetParam();
    RunSetup setup;
    Bytes original;
    setup.entry = EntryOf(source, compressor, &original);
    ASSERT_FALSE(original.empty());
    ApplyPlan(plan, &setup, 7);
    ExpectSameTraces(setup, "whole stream");

    // The stream decodes right, so the traces compare real work.
    Outcome fast = Extract(setup, true);
    EXPECT_EQ(fast.end.rfind("result 0 errorCode 0 abort 0", 0), 0u) << fast.end;
}

std::string StreamName(const testing::TestParamInfo<StreamParam> &info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
           std::get<2>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Streams, DifferentialTest,
                         testing::Combine(testing::ValuesIn(kSources), testing::ValuesIn(kCompressors),
                                          testing::ValuesIn(kPlans)),
                         StreamName);

// ---- Aborts from each kind of call, truncations, mutations -------------------

struct Damage {
    const char *name;
    const Source *source;
    const Compressor *compressor;
};
const Damage kDamaged[] = {
    {"text_zlib9", &kSources[0], &kCompressors[3]},
    {"exe_libdeflate12", &kSources[1], &kCompressors[10]},
    {"storedheavy_libdeflate6", &kSources[2], &kCompressors[9]},
    {"periods_zlib6rle", &kSources[3], &kCompressors[6]},
    {"text_zlib9fixed", &kSources[0], &kCompressors[7]},
};

class DamagedTest : public testing::TestWithParam<Damage> {};

// Aborts raised inside a flush, a progress call and a read stop both runs
// at the same symbol or byte.
TEST_P(DamagedTest, AbortsStopAtTheSamePoint) {
    const Damage &d = GetParam();
    const Bytes &entry = EntryOf(*d.source, *d.compressor);
    for (const Plan &plan : {kPlans[0], kPlans[1]}) {
        for (int32_t at : {0, 1, 3, 6}) {
            RunSetup setup;
            setup.entry = entry;
            ApplyPlan(plan, &setup, 1);
            setup.failFlush = at;
            ExpectSameTraces(setup, std::string(plan.name) + " failed flush " + std::to_string(at));
            setup.failFlush = -1;
            setup.abortAtProgress = at;
            ExpectSameTraces(setup, std::string(plan.name) + " abort at progress " + std::to_string(at));
            setup.abortAtProgress = -1;
            setup.abortAtRead = at * 37 + 2;
            ExpectSameTraces(setup, std::string(plan.name) + " abort at read " + std::to_string(at));
        }
    }
}

// Streams cut short at many points, each completed with a trailer: the
// careful loop's fill guard and the fast loop's edge meet there.
TEST_P(DamagedTest, TruncatedStreams) {
    const Damage &d = GetParam();
    const Bytes &entry = EntryOf(*d.source, *d.compressor);
    size_t dataSize = entry.size() - kRawTrailerBytes;
    std::mt19937 random(3);
    for (int i = 0; i < 48; ++i) {
        size_t cut = i < 24 ? dataSize * static_cast<size_t>(i) / 24 + 1 : 1 + random() % dataSize;
        RunSetup setup;
        setup.entry.assign(entry.begin(), entry.begin() + static_cast<long>(cut));
        setup.entry.insert(setup.entry.end(), entry.end() - kRawTrailerBytes, entry.end());
        ApplyPlan(kPlans[i % 3], &setup, static_cast<uint32_t>(i));
        ExpectSameTraces(setup, "cut at " + std::to_string(cut));
    }
}

// Random damage to real streams: flipped bits, replaced bytes, a run
// cleared; the data is cut to its first 24 KB of output's worth so that
// thousands of cases run quickly.
TEST_P(DamagedTest, MutatedStreams) {
    const Damage &d = GetParam();
    const Bytes &entry = EntryOf(*d.source, *d.compressor);
    size_t dataSize = std::min<size_t>(entry.size() - kRawTrailerBytes, 12000);
    std::mt19937 random(2024);
    for (int i = 0; i < 700; ++i) {
        RunSetup setup;
        setup.entry.assign(entry.begin(), entry.begin() + static_cast<long>(dataSize));
        int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            size_t at = random() % dataSize;
            switch (random() % 3) {
            case 0: setup.entry[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
            case 1: setup.entry[at] = static_cast<uint8_t>(random()); break;
            default:
                for (size_t k = at; k < std::min(dataSize, at + 1 + random() % 16); ++k) setup.entry[k] = 0;
            }
        }
        setup.entry.insert(setup.entry.end(), entry.end() - kRawTrailerBytes, entry.end());
        // Tiny reads for every fifth: they make the runs long.
        ApplyPlan(kPlans[i % 5 == 0 ? 1 : i % 2 == 0 ? 0 : 2], &setup, static_cast<uint32_t>(i));
        ExpectSameTraces(setup, "mutation " + std::to_string(i));
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, DamagedTest, testing::ValuesIn(kDamaged), testcommon::CaseName());

// ---- Hand-written streams that fail in the middle of long valid data ---------

constexpr uint32_t kEnd = 256;

// Enough fixed-code literals and matches for the fast loop to be running
// when the fault comes, and padding behind it so that it lies well inside
// the input buffer.
void PutFixedPrelude(BitWriter &w) {
    std::mt19937 random(11);
    for (int i = 0; i < 3000; ++i) {
        if (i > 40 && random() % 3 == 0)
            PutFixedMatch(w, 3 + random() % 256, 1 + random() % 40);
        else
            PutFixedSymbol(w, random() % 256);
    }
}
void Pad(BitWriter &w) {
    for (int i = 0; i < 32; ++i) w.Byte(0);
}

// A literal/length code of 9-bit literals, a 2-bit end code and a 2-bit
// length symbol 257 (256/512 + 1/4 + 1/4 = 1), with no distance code.
std::vector<uint32_t> NoDistanceCode() {
    std::vector<uint32_t> lengths(258, 9);
    lengths[kEnd] = 2;
    lengths[257] = 2;
    return lengths;
}

struct Handmade {
    const char *name;
    std::function<void(BitWriter &)> write;
};
const Handmade kHandmade[] = {
    {"FixedLength286",
     [](BitWriter &w) {
         PutBlockHeader(w, true, 1);
         PutFixedPrelude(w);
         PutFixedSymbol(w, 286);
         Pad(w);
     }},
    {"FixedLength287",
     [](BitWriter &w) {
         PutBlockHeader(w, true, 1);
         PutFixedPrelude(w);
         PutFixedSymbol(w, 287);
         Pad(w);
     }},
    {"FixedDistance30",
     [](BitWriter &w) {
         PutBlockHeader(w, true, 1);
         PutFixedPrelude(w);
         PutFixedSymbol(w, 257);
         w.Code(30, 5);
         Pad(w);
     }},
    {"FixedDistance31AfterExtraBits",
     [](BitWriter &w) {
         PutBlockHeader(w, true, 1);
         PutFixedPrelude(w);
         PutFixedSymbol(w, 284); // 5 extra bits
         w.Field(17, 5);
         w.Code(31, 5);
         Pad(w);
     }},
    {"MatchWithoutDistanceCode",
     [](BitWriter &w) {
         std::vector<uint32_t> literal = NoDistanceCode();
         std::vector<uint32_t> all = literal;
         all.push_back(0); // one distance length, 0: an empty distance table
         PutDynamicHeader(w, true, 1, 0, 15, decodertest::FullCodeLengthCode(), decodertest::EachLength(all));
         for (int i = 0; i < 2000; ++i) PutSymbol(w, literal, static_cast<uint32_t>(i * 7 % 256));
         PutSymbol(w, literal, 257);
         Pad(w);
     }},
    {"FarMatchesThenEnd",
     [](BitWriter &w) {
         // Matches that reach before the entry's start and around the
         // window, then a clean end: decodes. Around the window, sources
         // from 0 to 8 bytes after the destination and further; and
         // distances on each side of the word copies' limits.
         PutBlockHeader(w, true, 1);
         PutFixedPrelude(w);
         for (uint32_t distance :
              {32768u, 32767u, 32766u, 32765u, 32764u, 32761u, 32760u, 20000u, 9u, 8u, 7u, 4u, 3u, 2u, 1u})
             for (int i = 0; i < 200; ++i) PutFixedMatch(w, 3 + (i * 13) % 256, distance);
         PutFixedSymbol(w, kEnd);
         Pad(w);
     }},
    {"FixedBlockWithoutItsEnd",
     [](BitWriter &w) {
         PutBlockHeader(w, true, 1);
         PutFixedPrelude(w);
     }},
    {"StoredComplementMismatchAfterData",
     [](BitWriter &w) {
         PutBlockHeader(w, false, 1);
         PutFixedPrelude(w);
         PutFixedSymbol(w, kEnd);
         PutBlockHeader(w, true, 0);
         w.AlignToByte();
         w.Field(3000, 16);
         w.Field(0x1234, 16);
         Pad(w);
     }},
    {"StoredShorterThanItsLength",
     [](BitWriter &w) {
         PutBlockHeader(w, true, 0);
         w.AlignToByte();
         w.Field(60000, 16);
         w.Field(static_cast<uint16_t>(~60000u), 16);
         for (int i = 0; i < 50000; ++i) w.Byte(static_cast<uint8_t>(i * 31));
     }},
    {"StoredBlocksBetweenFixedBlocks",
     [](BitWriter &w) {
         for (int block = 0; block < 6; ++block) {
             PutBlockHeader(w, false, 1);
             PutFixedPrelude(w);
             PutFixedSymbol(w, kEnd);
             PutBlockHeader(w, block == 5, 0);
             w.AlignToByte();
             uint32_t size = 1 + static_cast<uint32_t>(block) * 13000;
             w.Field(size, 16);
             w.Field(~size & 0xFFFF, 16);
             for (uint32_t i = 0; i < size; ++i) w.Byte(static_cast<uint8_t>(i * 7 + block));
         }
     }},
};

class HandmadeTest : public testing::TestWithParam<Handmade> {};

TEST_P(HandmadeTest, SameTrace) {
    BitWriter writer;
    GetParam().write(writer);
    Bytes entry = writer.bytes();
    for (int i = 0; i < 4; ++i) entry.push_back(static_cast<uint8_t>(0x5A + i)); // a trailer
    for (const Plan &plan : kPlans) {
        RunSetup setup;
        setup.entry = entry;
        ApplyPlan(plan, &setup, 9);
        ExpectSameTraces(setup, plan.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, HandmadeTest, testing::ValuesIn(kHandmade), testcommon::CaseName());

#if UINTPTR_MAX > 0xFFFFFFFFu
// ---- The careful loop's view of the packed slots ---------------------------
//
// On 64-bit hosts a dynamic block's first literal/length table holds only
// its links, and the careful loop reads the shorter codes from the fast
// loop's slots. For every index of the first table, the slot must give the
// entry the whole table holds, or say that the code is longer, where the
// links-only build must hold the same link to the same sub-table.

// The length symbols' bases and extra bits (RFC 1951, 3.2.5).
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint16_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint32_t kLiteralSymbols = 286; // the most a dynamic block codes
constexpr uint32_t kLengthSymbolFirst = 257;

struct SlotCase {
    std::string name;
    uint32_t seed;     // lengths from splitting codes at random
    uint32_t maxShort; // codes are split while shorter than this
};

// A complete code of kLiteralSymbols lengths of at most maxLength bits:
// from one code of length 0, split a random code until there are enough,
// then hand the lengths to the symbols in a random order.
std::vector<uint32_t> CompleteLengths(uint32_t seed, uint32_t maxLength) {
    std::mt19937 random(seed);
    std::vector<uint32_t> codes = {0};
    while (codes.size() < kLiteralSymbols) {
        size_t pick = random() % codes.size();
        if (codes[pick] >= maxLength) continue;
        codes[pick] += 1;
        codes.push_back(codes[pick]);
    }
    std::shuffle(codes.begin(), codes.end(), random);
    return codes;
}

const SlotCase kSlotCases[] = {
    {"ShortCodesOnly", 1, 10}, // the first table narrower than the slots
    {"UpToElevenBits", 2, 11}, // every code in the slots
    {"LongCodesSeed3", 3, 15}, // sub-tables behind many slots
    {"LongCodesSeed4", 4, 15}, {"LongCodesSeed5", 5, 13}, {"TwelveBitsAtMost", 6, 12},
};

class SlotTableTest : public testing::TestWithParam<SlotCase> {};

TEST_P(SlotTableTest, SlotsGiveTheFirstTablesEntries) {
    const std::vector<uint32_t> lengths = CompleteLengths(GetParam().seed, GetParam().maxShort);
    std::vector<HuffEntry> wholeRecords(4096), linkRecords(4096);
    HuffArena whole = {wholeRecords.data(), static_cast<uint32_t>(wholeRecords.size()), 0};
    HuffArena links = {linkRecords.data(), static_cast<uint32_t>(linkRecords.size()), 0};
    // Garbage where the links-only build writes nothing.
    std::memset(linkRecords.data(), 0xA5, linkRecords.size() * sizeof(HuffEntry));
    HuffEntry *wholeTable = nullptr;
    HuffEntry *linkTable = nullptr;
    int32_t wholeBits = kFastLiteralSlotBits;
    int32_t linkBits = kFastLiteralSlotBits;
    HuffOrder order;
    ASSERT_EQ(BuildHuffTable(kLiteralSymbols, kLengthSymbolFirst, lengths.data(), kLengthBase, kLengthExtra,
                             &whole, true, &wholeTable, &wholeBits),
              kHuffOk);
    bool linksOnly = false;
    ASSERT_EQ(BuildHuffLinks(kLiteralSymbols, kLengthSymbolFirst, lengths.data(), kLengthBase, kLengthExtra,
                             &links, true, &linkTable, &linkBits, &order, &linksOnly),
              kHuffOk);
    ASSERT_TRUE(linksOnly) << "a complete code";
    ASSERT_EQ(linkBits, wholeBits);
    ASSERT_EQ(links.used, whole.used) << "the same tables taken";
    SetFastInflate(true);
    PackFastCode(kFastLiteralCode, false, order, kLengthBase, kLengthExtra);

    uint32_t fromSlots = 0;
    for (uint32_t index = 0; index < (1u << wholeBits); ++index) {
        const HuffEntry &expected = wholeTable[index];
        HuffEntry found;
        if (FastLiteralEntry(index, &found)) {
            ++fromSlots;
            EXPECT_EQ(found.value, expected.value) << "index " << index;
            EXPECT_EQ(found.bits, expected.bits) << "index " << index;
            EXPECT_EQ(found.operation, expected.operation) << "index " << index;
            continue;
        }
        // A longer code: the same link, to a sub-table with the same entries.
        ASSERT_GT(expected.operation, kOpLiteral) << "index " << index;
        ASSERT_NE(expected.operation, kOpInvalid) << "index " << index;
        const HuffEntry &link = linkTable[index];
        ASSERT_EQ(link.operation, expected.operation) << "index " << index;
        EXPECT_EQ(link.bits, expected.bits) << "index " << index;
        ASSERT_EQ(link.next, expected.next) << "index " << index;
        const uint32_t subSlots = 1u << (expected.operation - kOpLiteral);
        EXPECT_EQ(std::memcmp(SubTable(&link), SubTable(&expected), subSlots * sizeof(HuffEntry)), 0)
            << "index " << index;
    }
    EXPECT_GT(fromSlots, 0u);
}

INSTANTIATE_TEST_SUITE_P(Codes, SlotTableTest, testing::ValuesIn(kSlotCases), testcommon::CaseName());

TEST(SlotTableTest, AnIncompleteCodeIsBuiltWhole) {
    // A single one-bit code: the other half of the first table is invalid,
    // which the slots cannot say, so the build is the whole one.
    std::vector<uint32_t> lengths(kLiteralSymbols, 0);
    lengths[65] = 1;
    std::vector<HuffEntry> records(4096);
    HuffArena arena = {records.data(), static_cast<uint32_t>(records.size()), 0};
    HuffEntry *table = nullptr;
    int32_t bits = kFastLiteralSlotBits;
    HuffOrder order;
    bool linksOnly = true;
    ASSERT_EQ(BuildHuffLinks(kLiteralSymbols, kLengthSymbolFirst, lengths.data(), kLengthBase, kLengthExtra,
                             &arena, true, &table, &bits, &order, &linksOnly),
              kHuffOk);
    EXPECT_FALSE(linksOnly);
    ASSERT_EQ(bits, 1);
    EXPECT_EQ(table[0].operation, kOpLiteral);
    EXPECT_EQ(table[1].operation, kOpInvalid);
}
#endif

} // namespace
