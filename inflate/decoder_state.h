// decoder_state.h: the decompression engine's private variables.
//
// One set for the whole process, in static storage: extractions do not nest
// and the engine is not reentrant (a hook called during an extraction must
// not start another one). BeginEntry prepares the per-entry fields; the
// work buffers live from AllocWorkBuffers to FreeWorkBuffers.
#ifndef GANTRY_INFLATE_DECODER_STATE_H
#define GANTRY_INFLATE_DECODER_STATE_H

#include <stdint.h>

#include "platform/platform.h"

enum : uint32_t {
    kWindowSize = 0x8000, // the sliding window Deflate distances reach back over
    // The window's block. Bytes past kWindowSize hold nothing: a match copy
    // may write up to 7 of them, and puts back what was there.
    kWindowBlockSize = 0x10000,
    kInputReadMax = 0x8000,   // largest single read into the input buffer
    kInputBlockSize = 0x8040, // the input buffer's block: a read plus 64 bytes of slack
};
static_assert(kInputBlockSize >= kInputReadMax, "a full read fits the input block");
static_assert(kWindowBlockSize >= kWindowSize, "the window fits its block");

struct DecoderState {
    // input side (input.cpp)
    int32_t inputFile;      // handle the next read uses
    uint8_t *inputBuffer;   // kInputBlockSize bytes, reads go to its start
    uint32_t inputPos;      // index of the next byte to hand out
    uint32_t inputCount;    // valid bytes in inputBuffer
    int32_t inputRemaining; // compressed bytes of the entry not yet read
    // bit reader (inflate_block.cpp)
    uint32_t bitBuffer; // pending bits, next stream bit in bit 0
    uint32_t bitCount;  // valid bits in bitBuffer
    // output side (output.cpp)
    uint8_t *window;      // kWindowSize bytes used of a kWindowBlockSize block
    uint32_t windowPos;   // bytes written since the last flush, 0..kWindowSize
    int32_t outputFile;   // first argument of every write-hook call
    uint32_t entryCrc;    // CRC-32 of everything flushed for the current entry
    uint32_t *crcTable;   // 256 entries from the heap, built by AllocWorkBuffers
    uint32_t crcRegister; // running CRC register, uncomplemented
    PlatHandle windowBlock;
    PlatHandle inputBlock;
    // One past the last byte the memory target may receive, or null when the
    // target's room is the caller's business (a target the library set).
    // The launcher sets it with memoryTarget for its own first entry.
    uint8_t *memoryLimit;
};

extern DecoderState decoderState;

// Starts a new entry: the CRC-32 of an empty output, the bit reader and both
// buffers empty, reads from source and writes to destination. The window's
// bytes are left as they are (a match may reach back into what an earlier
// entry left), and so are inputRemaining, which the entry's framing sets,
// and memoryLimit, which belongs to the memory target's owner.
void BeginEntry(int32_t source, int32_t destination);

#endif // GANTRY_INFLATE_DECODER_STATE_H
