// inflate_fast_word.h: the bit word of the fast loops, its refill's bounds
// and the hand-back of its unused bytes.
//
// Internal to the fast paths (inflate_fast.cpp, the packed slots of
// inflate_fast_slots.h and the 32-bit x86 inner loop of x86/). The word is as
// wide as the machine's: 64 bits on 64-bit hosts, 32 on the target. A refill
// loads one unaligned word from the input buffer and takes as many whole
// bytes as fit; the constants below bound what one refill covers, and the
// static_asserts tie them to the input margin of inflate_fast.h.
#ifndef GANTRY_INFLATE_INFLATE_FAST_WORD_H
#define GANTRY_INFLATE_INFLATE_FAST_WORD_H

#include <stdint.h>

#include "inflate/decoder_state.h"
#include "inflate/inflate_fast.h"

#if UINTPTR_MAX > 0xFFFFFFFFu
typedef uint64_t BitWord; // 64-bit hosts: one refill covers a whole symbol
#else
typedef uint32_t BitWord; // the target: refills between the parts of a match
#endif
constexpr uint32_t kWordBits = sizeof(BitWord) * 8;
// After a refill the word holds at least this many bits (whole bytes are
// taken while they fit).
constexpr uint32_t kRefilledBits = kWordBits - 8;
// Refills within one symbol of the literal/length loop: at its start and
// before the next lookup on 64-bit words; on 32-bit ones also before the
// distance code and before a long distance code's extra bits. Each takes at
// most sizeof(BitWord) - 1 bytes and loads sizeof(BitWord).
constexpr uint32_t kRefillsPerSymbol = sizeof(BitWord) == 8 ? 2 : 4;
static_assert(kFastInputMargin >= (kRefillsPerSymbol - 1) * (sizeof(BitWord) - 1) + sizeof(BitWord),
              "a symbol's refills load inside the margin");

// A code is at most 15 bits, a length's extra field at most 5 and a
// distance's at most 13: a refill always covers a length code and its extra
// bits, and on 64-bit words the whole symbol and two literal codes. The
// target's 32-bit word refills again before the distance code and, when
// needed, before the distance's extra bits.
constexpr uint32_t kMaxCodeBits = 15;
constexpr uint32_t kMaxLengthExtraBits = 5;
constexpr uint32_t kMaxDistanceExtraBits = 13;
constexpr uint32_t kMaxLengthBase = 258;
constexpr uint32_t kMaxDistanceBase = 24577;
static_assert(kRefilledBits >= kMaxCodeBits + kMaxLengthExtraBits, "a length code and its extras");
static_assert(kRefilledBits >= kMaxCodeBits + 1, "a distance code, or extras of up to 16 bits");
static_assert(kWordBits == 32 ||
                  kRefilledBits >= 2 * kMaxCodeBits + kMaxLengthExtraBits + kMaxDistanceExtraBits,
              "one refill per symbol on 64-bit words");
static_assert(kWordBits == 32 || kRefilledBits >= 2 * kMaxCodeBits, "two literal codes per refill");

inline BitWord LoadWord(const uint8_t *p) {
    BitWord word;
    __builtin_memcpy(&word, p, sizeof(word));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = sizeof(word) == 8 ? __builtin_bswap64(word) : __builtin_bswap32(word);
#endif
    return word;
}

// Leaving a fast loop: the whole bytes still in the word go back to the
// input buffer, at most those the loop took (from inputStart on); the rest
// of the buffer is cleared above the count, as the careful loop keeps it.
inline void LeaveFastLoop(const uint8_t *inputStart, const uint8_t *in, BitWord buffer, uint32_t count,
                          uint32_t *bitBuffer, uint32_t *bitCount) {
    uint32_t giveBack = count >> 3;
    uint32_t taken = static_cast<uint32_t>(in - inputStart);
    if (giveBack > taken) giveBack = taken;
    in -= giveBack;
    count -= giveBack * 8;
    buffer &= (static_cast<BitWord>(1) << count) - 1;
    decoderState.inputPos = static_cast<uint32_t>(in - decoderState.inputBuffer);
    *bitBuffer = static_cast<uint32_t>(buffer);
    *bitCount = count;
}

#endif // GANTRY_INFLATE_INFLATE_FAST_WORD_H
