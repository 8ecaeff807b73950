// fuzz_inflate.cpp: every input is a raw Deflate stream for the block
// decoder, run as an extraction runs it (InflateBlock until the last block,
// a failure or an abort, then the final flush).
//
// The stream reaches FillInput through the host platform's read override,
// in reads of up to 32 KB. Odd-sized inputs go to a write hook that
// discards; even-sized ones to a bounded memory target, so that both sinks
// see damaged streams. Whatever the input, the decoder must stay inside
// its buffers and tables (the sanitizers watch), stop (libFuzzer's timeout
// watches), and free every table of every block it ran (checked here).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "context/context.h"
#include "inflate/decoder_state.h"
#include "inflate/inflate_block.h"
#include "inflate/output.h"
#include "platform/host_fake.h"

namespace {

constexpr size_t kMemoryTargetBytes = 1 << 20; // room for 32 flushes of a full window

const uint8_t *streamData = nullptr;
size_t streamLeft = 0;

int32_t GANTRY_CALL DiscardHook(int32_t, const void *, int32_t count) { return count; }

int32_t ServeStream(int32_t, void *buffer, uint32_t count, const std::function<int32_t(uint32_t)> &) {
    size_t n = count < streamLeft ? count : streamLeft;
    if (n != 0) std::memcpy(buffer, streamData, n);
    streamData += n;
    streamLeft -= n;
    return static_cast<int32_t>(n);
}

int32_t baselineHeapBlocks = 0;

void SetUpOnce() {
    AllocWorkBuffers();
    fake::script().readOverride = ServeStream;
    baselineHeapBlocks = fake::liveHeapBlocks();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = (SetUpOnce(), true);
    (void)ready;
    static std::vector<uint8_t> memoryTarget(kMemoryTargetBytes);
    fake::ClearCalls(); // the platform log would otherwise grow with every input

    streamData = data;
    streamLeft = size;
    BeginEntry(3, 0); // source 3 is served by the override
    decoderState.inputRemaining = static_cast<int32_t>(size);
    installContext.readPosition = 0; // each input is an archive of its own
    installContext.abortRequested = 0;
    installContext.errorCode = 0;
    installContext.writeHook = DiscardHook;
    if (size % 2 == 0) {
        installContext.memoryTarget = memoryTarget.data();
        decoderState.memoryLimit = memoryTarget.data() + memoryTarget.size();
    } else {
        installContext.memoryTarget = nullptr;
        decoderState.memoryLimit = nullptr;
    }

    int32_t last = 0;
    int32_t result = 0;
    do {
        result = InflateBlock(&last);
        if (decoderState.bitCount > 23 || decoderState.windowPos >= kWindowSize) __builtin_trap();
    } while (result == 0 && !last && !installContext.abortRequested && !installContext.errorCode);
    if (result == 0) FlushWindow();

    if (fake::liveHeapBlocks() != baselineHeapBlocks) __builtin_trap(); // a table was not freed
    return 0;
}
