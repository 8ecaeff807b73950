// fuzz_inflate_diff.cpp: the block decoder's fast paths against its careful
// loops. Every input after its first byte is a raw Deflate stream, decoded
// twice from the same window, fast paths off and then on; the first byte
// picks the read sizes (its low 3 bits: 0 for reads of up to 32 KB, else
// reads of at most that many bytes, so the fast loop meets the end of the
// input buffer all the time). Each run keeps a trace of every read (size
// asked, size given), every flush (size and a hash of its bytes), the
// results, the bits left to read and the window's contents; any difference
// between the two traces stops the run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "context/context.h"
#include "inflate/decoder_state.h"
#include "inflate/inflate_block.h"
#include "inflate/inflate_fast.h"
#include "inflate/output.h"
#include "platform/host_fake.h"

namespace {

const uint8_t *streamData = nullptr;
size_t streamLeft = 0;
uint32_t readLimit = 0;
std::vector<uint64_t> *trace = nullptr;

uint64_t Hash(const uint8_t *data, size_t size) {
    uint64_t hash = 0xCBF29CE484222325u; // FNV-1a 64
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001B3u;
    return hash;
}

int32_t GANTRY_CALL TraceHook(int32_t, const void *buffer, int32_t count) {
    trace->push_back(0xF1u << 24 | static_cast<uint32_t>(count));
    trace->push_back(Hash(static_cast<const uint8_t *>(buffer), static_cast<size_t>(count)));
    return count;
}

int32_t ServeStream(int32_t, void *buffer, uint32_t count, const std::function<int32_t(uint32_t)> &) {
    size_t n = count < streamLeft ? count : streamLeft;
    if (readLimit != 0 && n > readLimit) n = readLimit;
    if (n != 0) std::memcpy(buffer, streamData, n);
    streamData += n;
    streamLeft -= n;
    trace->push_back(static_cast<uint64_t>(count) << 32 | n);
    return static_cast<int32_t>(n);
}

// Runaway guard: a decoder reading fill without end would loop here, so
// the number of blocks is bounded as every block takes real header bits.
void Decode(const uint8_t *data, size_t size, bool fast, std::vector<uint64_t> *out) {
    trace = out;
    SetFastInflate(fast);
    for (uint32_t i = 0; i < kWindowSize; ++i) decoderState.window[i] = static_cast<uint8_t>(i * 131 + 7);
    streamData = data;
    streamLeft = size;
    BeginEntry(3, 0); // source 3 is served by the override
    decoderState.inputRemaining = static_cast<int32_t>(size);
    decoderState.memoryLimit = nullptr;
    installContext.readPosition = 0;
    installContext.abortRequested = 0;
    installContext.errorCode = 0;
    installContext.memoryTarget = nullptr;
    installContext.writeHook = TraceHook;

    int32_t last = 0;
    int32_t result = 0;
    size_t blocks = 0;
    do {
        result = InflateBlock(&last);
        out->push_back(0xB0u << 24 | static_cast<uint32_t>(result & 0xFF));
    } while (result == 0 && !last && !installContext.abortRequested && !installContext.errorCode &&
             ++blocks <= size * 8 / 3 + 2);
    if (result == 0) FlushWindow();
    out->push_back(static_cast<uint64_t>(installContext.readPosition) << 32 | decoderState.entryCrc);
    if (result == 0) {
        // The bit reader is stored only on success. Whole bytes may sit in
        // the bit buffer after the careful loop and back in the input
        // buffer after the fast one: what counts is the bits still to read
        // (from both) and the partial byte at their front.
        uint32_t count = decoderState.bitCount;
        uint32_t bitsLeft = count + 8 * (decoderState.inputCount - decoderState.inputPos);
        uint32_t partial = decoderState.bitBuffer & ((1u << (count & 7)) - 1);
        out->push_back(static_cast<uint64_t>(partial) << 32 | bitsLeft);
    }
    out->push_back(Hash(decoderState.window, kWindowSize));
    SetFastInflate(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = (AllocWorkBuffers(), fake::script().readOverride = ServeStream, true);
    (void)ready;
    if (size == 0) return 0;
    fake::ClearCalls(); // the platform log would otherwise grow with every input
    readLimit = data[0] & 7;
    std::vector<uint64_t> careful;
    std::vector<uint64_t> fast;
    Decode(data + 1, size - 1, false, &careful);
    Decode(data + 1, size - 1, true, &fast);
    if (careful != fast) __builtin_trap();
#ifdef GANTRY_FAST_SECOND_BUILD
    // The fast loop's plain build too, where the processor chooses the other.
    std::vector<uint64_t> plain;
    fastInflatePlainBuild = true;
    Decode(data + 1, size - 1, true, &plain);
    fastInflatePlainBuild = false;
    if (careful != plain) __builtin_trap();
#endif
    return 0;
}
