// inflate_fast.h: the block decoder's fast paths for the middle of the data.
//
// Internal to the engine. InflateCodes, the code-length reader of dynamic
// blocks and InflateStored hand over to these functions while the input
// buffer holds enough bytes for the largest symbol and the window has room
// for the longest match, so that no FillInput and no FlushWindow call can
// fall inside them. They never call out, so
// abortRequested cannot change while they run, and they leave the decoder in
// exactly the state the byte-at-a-time loops would have reached: the same
// output bytes in the window, the same bits still to read (unconsumed whole
// bytes go back to the input buffer), hence the same later reads, flushes
// and hook calls. Tests switch them off to compare the two.
#ifndef GANTRY_INFLATE_INFLATE_FAST_H
#define GANTRY_INFLATE_INFLATE_FAST_H

#include <stdint.h>

#include "inflate/decoder_state.h"
#include "inflate/huff_table.h"
#include "inflate/x86/inflate_fast_cpu.h"

// Results of InflateCodesFast.
enum : int32_t {
    kFastEdge = 0,       // stopped where the careful loop must take the next symbol
    kFastEndOfBlock = 1, // the end-of-block code was taken
    kFastBadData = -1,   // an invalid code, or a match without a distance code
};

enum : uint32_t {
    kMaxMatchLength = 258,
    // Bytes the input buffer must hold at a symbol's start: a symbol takes
    // at most 48 bits (a 15-bit length code, 5 extra bits, a 15-bit
    // distance code, 13 extra bits), and a refill loads one 8-byte word.
    // 16 covers both with room, and also the careful loop's look-ahead of
    // up to 16 bits past the symbol's last bit.
    kFastInputMargin = 16,
    // A symbol starting below this window position cannot fill the window.
    kFastWindowLimit = kWindowSize - kMaxMatchLength,
};
static_assert(kFastInputMargin * 8 >= 48 + 16, "a whole symbol and the look-ahead are in the buffer");

// On by default; tests switch the fast paths off to compare against the
// careful loops alone. Kept as "off" so that it starts zero, in no
// initialised data section of the launcher.
extern bool fastInflateOff;
void SetFastInflate(bool enabled);

#if defined(GANTRY_FAST_SECOND_BUILD) && !defined(GANTRY_NO_TEST_SWITCHES)
// Tests set this to run the plain build of the loop too, so that both are
// compared against the careful loop.
extern bool fastInflatePlainBuild;
#elif defined(GANTRY_FAST_SECOND_BUILD)
// Programs no test drives (the target's): the plain build is never chosen,
// and what only it runs is left out.
constexpr bool fastInflatePlainBuild = false;
#endif

// True when the input buffer holds the margin a fast loop needs at a
// symbol's start.
inline bool FastInputReady() {
    const DecoderState &state = decoderState;
    return !fastInflateOff && state.inputPos <= state.inputCount &&
           state.inputCount - state.inputPos >= kFastInputMargin;
}

// True when InflateCodesFast can take at least one symbol at windowPos.
inline bool FastCodesReady(uint32_t windowPos) { return windowPos < kFastWindowLimit && FastInputReady(); }

// The fast loop's own copy of a block's two codes (inflate_fast_slots.cpp),
// packed from their symbols in canonical order as the table builder left
// them; the block decoder calls it for both codes after their tables are
// built and before InflateCodes. Symbols below 256 of the literal/length code
// are literals, 256 ends the block, and from 257 on (and every distance
// symbol) base and extra bits come from the tables, indexed from 257 (from
// 0). fixedCode: the order is the fixed code's, packed once and kept. Nothing
// happens while the fast paths are off.
enum FastCode : uint32_t { kFastLiteralCode = 0, kFastDistanceCode = 1 };
void PackFastCode(FastCode which, bool fixedCode, const HuffOrder &order, const uint16_t *baseTable,
                  const uint16_t *extraTable);

#if UINTPTR_MAX > 0xFFFFFFFFu
// 64-bit hosts: the literal/length slots are kFastLiteralSlotBits wide, as
// wide as a dynamic block's first literal/length table, so that the careful
// loop can read a packed dynamic code's short codes from them too. For the
// slot at index (its low bits the code, the bits above it the stream's
// next): false when the code is longer than the slots (the first table's
// link at index leads on); otherwise true with entry as the first table
// would hold it (a literal, the end code, or a length's base with its extra
// bit count in operation; bits the code's length). Valid after
// PackFastCode packed a complete literal/length code, until the next one.
enum : uint32_t { kFastLiteralSlotBits = 11 };
bool FastLiteralEntry(uint32_t index, HuffEntry *entry);
#endif

// Decodes literals and matches while FastCodesReady holds before each
// symbol. bitBuffer, bitCount and windowPos are the caller's locals (a
// buffer of at most 23 bits, no fill bits); they and decoderState.inputPos
// are left as the careful loop would have them after the same symbols, with
// at most 7 bits in the buffer beyond those it held on entry. Returns
// kFastEdge, kFastEndOfBlock (the end code dropped) or kFastBadData.
int32_t InflateCodesFast(uint32_t *bitBuffer, uint32_t *bitCount, uint32_t *windowPos,
                         const HuffEntry *literalTable, int32_t literalBits, const HuffEntry *distanceTable,
                         int32_t distanceBits);

// A dynamic block's code lengths, decoded with the code-length code from
// lengths[*index] on, while FastInputReady holds before each symbol and
// *index is below total; *previous is the last length read (what a repeat
// copies). The bit state is taken and left as InflateCodesFast takes and
// leaves it. Returns kFastEdge (stopped at total or at the margin), or
// kFastBadData for an invalid code or a repeat past total, where the
// careful loop fails too.
int32_t ReadCodeLengthsFast(uint32_t *bitBuffer, uint32_t *bitCount, const HuffEntry *table,
                            int32_t tableBits, uint32_t total, uint32_t *lengths, uint32_t *index,
                            uint32_t *previous);

// A stored block's run of whole bytes, with the bit buffer empty: copies
// the smallest of length, the bytes left in the input buffer and the room
// left in the window from inputBuffer[inputPos] to window[windowPos], and
// advances both. Returns the count copied; 0 when the input buffer is used
// up, the window is full, or the fast paths are off.
uint32_t CopyStoredFast(uint32_t *windowPos, uint32_t length);

#endif // GANTRY_INFLATE_INFLATE_FAST_H
