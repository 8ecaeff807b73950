// output.cpp: the engine's work buffers, the window flush to the two sinks,
// and the launcher's own file-writing hook. The CRC-32 is in crc32.cpp.
//
// The block decoder writes every output byte into the 32 KB window and calls
// FlushWindow when it is full; ExtractEntry calls it once more after the last
// block. A flush hands the bytes to the memory target when one is set, to the
// write hook otherwise, and always advances the entry's CRC-32.
#include "inflate/output.h"

#include <string.h>

#include "context/context.h"
#include "inflate/crc32.h"
#include "inflate/decoder_state.h"
#include "platform/constants.h"

namespace {

// Takes a movable block of the given size (not zeroed) and locks it for the
// run. On failure both outputs stay null and nothing is held.
void AllocLockedBlock(uint32_t size, PlatHandle *block, uint8_t **address) {
    *block = nullptr;
    *address = nullptr;
    PlatHandle handle = PlatGlobalAlloc(GMEM_MOVEABLE, size);
    if (!handle) return;
    void *locked = PlatGlobalLock(handle);
    if (!locked) {
        PlatGlobalFree(handle);
        return;
    }
    *block = handle;
    *address = static_cast<uint8_t *>(locked);
}

void FreeLockedBlock(PlatHandle *block, uint8_t **address) {
    if (*block) {
        PlatGlobalUnlock(*block);
        PlatGlobalFree(*block);
    }
    *block = nullptr;
    *address = nullptr;
}

} // namespace

// Each of the three buffers is taken on its own. The CRC table's block also
// holds the slicing tables after its first 1024 bytes, which are the
// standard table crcTable names. A failed allocation leaves its pointer
// null: ExtractEntry then fails every entry with errorCode 2 before
// decoding, FlushWindow and FillInput refuse to touch a missing buffer, and
// Crc32Update falls back to a bit-by-bit loop without the tables.
void AllocWorkBuffers() {
    AllocLockedBlock(kWindowBlockSize, &decoderState.windowBlock, &decoderState.window);
    AllocLockedBlock(kInputBlockSize, &decoderState.inputBlock, &decoderState.inputBuffer);

    uint32_t *tables = static_cast<uint32_t *>(PlatHeapAlloc(kCrcTablesBytes));
    if (tables) Crc32BuildTables(tables);
    decoderState.crcTable = tables;
}

// Safe to call with any of the buffers missing, and more than once.
void FreeWorkBuffers() {
    FreeLockedBlock(&decoderState.windowBlock, &decoderState.window);
    FreeLockedBlock(&decoderState.inputBlock, &decoderState.inputBuffer);
    if (decoderState.crcTable) PlatHeapFree(decoderState.crcTable);
    decoderState.crcTable = nullptr;
}

// Hands window bytes 0..windowPos-1 to the sink and into entryCrc, then
// starts the window over at 0; its contents stay, later matches read them.
// A sink failure never stops the flush itself: the CRC still covers all the
// bytes. It sets abortRequested so that the decoder stops at its next check,
// and errorCode 1 (a write fell short) or 2 (the memory target would
// overflow its limit, or the window is missing).
void FlushWindow() {
    uint32_t count = decoderState.windowPos;
    if (count == 0) return;
    uint8_t *window = decoderState.window;
    if (!window) {
        installContext.errorCode = GANTRY_ERROR_DATA;
        installContext.abortRequested = 1;
        decoderState.windowPos = 0;
        return;
    }

    uint8_t *target = installContext.memoryTarget;
    if (target) {
        // memoryLimit is one past the last byte the target may receive. A
        // damaged entry can decode to more than the caller made room for:
        // then nothing of this flush is copied and the entry stops.
        const uint8_t *limit = decoderState.memoryLimit;
        if (limit && (target > limit || count > static_cast<uintptr_t>(limit - target))) {
            installContext.errorCode = GANTRY_ERROR_DATA;
            installContext.abortRequested = 1;
        } else {
            memcpy(target, window, count);
            installContext.memoryTarget = target + count;
        }
    } else {
        // Counted before the call and whatever it returns. A missing hook
        // has nowhere to put the bytes: that is a failed write.
        if (installContext.headerFlags & GANTRY_FLAG_COUNT_WRITES) installContext.bytesWritten += count;
        GantryWriteHook hook = installContext.writeHook;
        int32_t written = hook ? hook(decoderState.outputFile, window, static_cast<int32_t>(count)) : -1;
        if (written != static_cast<int32_t>(count)) {
            installContext.abortRequested = 1;
            installContext.errorCode = GANTRY_ERROR_WRITE;
        }
    }

    decoderState.entryCrc = Crc32Update(window, count);
    decoderState.windowPos = 0;
}

// The file write's result unchanged: the bytes written, or -1. A negative
// count (outside the hook contract) writes nothing and fails.
extern "C" int32_t GANTRY_CALL DefaultWriteHook(int32_t handle, const void *buffer, int32_t byteCount) {
    if (byteCount < 0) return -1;
    return PlatFileWrite(handle, buffer, static_cast<uint32_t>(byteCount));
}
