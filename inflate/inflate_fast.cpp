// inflate_fast.cpp: the block decoder's fast paths for the middle of the
// data (see inflate_fast.h for the contract).
//
// The fast literal/length/distance loop keeps its bits in a word as wide as
// the machine's (64 bits on 64-bit hosts, 32 on the target) and refills it
// with one unaligned word load from the input buffer, taking as many whole
// bytes as fit. The bytes of a load beyond those taken are the stream's next
// bytes, so the bits above the count are either 0 or the right next bits and
// the next load can be or-ed over them. Loads stay inside the bytes already
// read: the loop runs only while kFastInputMargin bytes are left at a
// symbol's start. Matches are copied a word at a time where that writes
// exactly the bytes a forward byte copy would: every byte of the window
// beyond the match is still history that a later distance may reach, so no
// copy ever writes past the match's end.
//
// Leaving the loop gives back the whole bytes still in the bit word (those
// taken from the input buffer by this call): the careful loop then reads
// them again, and since it calls FillInput only when the bits in its buffer
// plus the bytes left in the input buffer cannot cover a request, its reads
// happen exactly where they would have without the fast loop.
#include "inflate_fast.h"

// The target's build optimises for size; this file is the decoder's hot
// loop, worth the kilobyte or so that speed costs the launcher.
#if defined(__GNUC__) && !defined(__clang__) && defined(__OPTIMIZE_SIZE__)
#pragma GCC optimize("O2")
#endif

bool fastInflateOff;

void SetFastInflate(bool enabled) { fastInflateOff = !enabled; }

namespace {

#if UINTPTR_MAX > 0xFFFFFFFFu
typedef uint64_t BitWord; // 64-bit hosts: one refill covers a whole symbol
#else
typedef uint32_t BitWord; // the target: refills between the parts of a match
#endif
constexpr uint32_t kWordBits = sizeof(BitWord) * 8;
// After a refill the word holds at least this many bits (whole bytes are
// taken while they fit).
constexpr uint32_t kRefilledBits = kWordBits - 8;
static_assert(kFastInputMargin >= 2 * sizeof(BitWord), "a symbol's refills load inside the margin");

// A code is at most 15 bits, a length's extra field at most 5 and a
// distance's at most 13: a refill always covers a length code and its extra
// bits, and on 64-bit words the whole symbol and two literal codes. The
// target's 32-bit word refills again before the distance code and, when
// needed, before the distance's extra bits.
constexpr uint32_t kMaxCodeBits = 15;
constexpr uint32_t kMaxLengthExtraBits = 5;
constexpr uint32_t kMaxDistanceExtraBits = 13;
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

// Fixed-size copies through a register: the load is complete before the
// store, so source and destination may overlap as a forward copy allows.
inline void Copy4(uint8_t *to, const uint8_t *from) {
    uint32_t word;
    __builtin_memcpy(&word, from, 4);
    __builtin_memcpy(to, &word, 4);
}
inline void Copy8(uint8_t *to, const uint8_t *from) {
    uint32_t low;
    uint32_t high;
    __builtin_memcpy(&low, from, 4);
    __builtin_memcpy(&high, from + 4, 4);
    __builtin_memcpy(to, &low, 4);
    __builtin_memcpy(to + 4, &high, 4);
}

// Forward copy of n bytes whose source lies at least 8 bytes before the
// destination, or anywhere at or after it: every word loaded has already
// got its final value, so the result equals the byte-at-a-time copy.
inline void CopyForward(uint8_t *to, const uint8_t *from, uint32_t n) {
    for (; n >= 8; n -= 8, to += 8, from += 8) Copy8(to, from);
    if (n >= 4) {
        Copy4(to, from);
        n -= 4;
        to += 4;
        from += 4;
    }
    for (; n != 0; --n) *to++ = *from++;
}

// A match within the window, source distance bytes before the destination
// (no wrap). Distances of 8 or more copy words, the last word ending at the
// match's end (it rewrites bytes with the values they already have); a
// distance of 1 repeats one byte; 2 to 7 go a byte at a time.
inline void CopyMatch(uint8_t *to, uint32_t length, uint32_t distance) {
    const uint8_t *from = to - distance;
    if (distance >= 8) {
        if (length >= 8) {
            uint8_t *end = to + length;
            for (; to + 8 < end; to += 8, from += 8) Copy8(to, from);
            Copy8(end - 8, from + (end - 8 - to));
            return;
        }
        if (length >= 4) {
            Copy4(to, from);
            Copy4(to + length - 4, from + length - 4);
            return;
        }
    } else if (distance == 1 && length >= 8) {
        uint32_t pattern = from[0] * 0x01010101u;
        uint8_t *end = to + length;
        for (; to + 8 < end; to += 8) {
            __builtin_memcpy(to, &pattern, 4);
            __builtin_memcpy(to + 4, &pattern, 4);
        }
        __builtin_memcpy(end - 8, &pattern, 4);
        __builtin_memcpy(end - 4, &pattern, 4);
        return;
    }
    for (; length != 0; --length) *to++ = *from++;
}

} // namespace

int32_t InflateCodesFast(uint32_t *bitBuffer, uint32_t *bitCount, uint32_t *windowPos,
                         const HuffEntry *literalTable, int32_t literalBits,
                         const HuffEntry *distanceTable, int32_t distanceBits) {
    if (literalTable == nullptr) return kFastEdge; // the careful loop rejects the lookup
    DecoderState &state = decoderState;
    const uint8_t *const inputStart = state.inputBuffer + state.inputPos;
    const uint8_t *const inputSafe = state.inputBuffer + state.inputCount - kFastInputMargin;
    const uint8_t *in = inputStart;
    uint8_t *const window = state.window;
    uint32_t pos = *windowPos;
    BitWord buffer = *bitBuffer;
    uint32_t count = *bitCount;
    const uint32_t literalMask = (1u << literalBits) - 1;
    const uint32_t distanceMask = (1u << distanceBits) - 1;
    int32_t result = kFastEdge;

#define FAST_REFILL()                                                      \
    do {                                                                   \
        buffer |= LoadWord(in) << count;                                   \
        in += (kWordBits - 1 - count) >> 3;                                \
        count |= kRefilledBits;                                            \
    } while (0)
#define FAST_DROP(n)                                                       \
    do {                                                                   \
        buffer >>= (n);                                                    \
        count -= (n);                                                      \
    } while (0)
// From a first-table entry to the symbol entry: through the link entries
// into their sub-tables; an entry without a symbol ends the loop as bad data.
#define FAST_FOLLOW_LINKS()                                                \
    do {                                                                   \
        while (operation > kOpLiteral) {                                   \
            if (operation == kOpInvalid) {                                 \
                result = kFastBadData;                                     \
                goto done;                                                 \
            }                                                              \
            FAST_DROP(entry->bits);                                        \
            uint32_t subBits = operation - kOpLiteral;                     \
            entry = entry->subTable + (buffer & ((1u << subBits) - 1));    \
            operation = entry->operation;                                  \
        }                                                                  \
    } while (0)

    while (in <= inputSafe && pos < kFastWindowLimit) {
        FAST_REFILL();
        const HuffEntry *entry = literalTable + (buffer & literalMask);
        uint32_t operation = entry->operation;
        FAST_FOLLOW_LINKS();
        FAST_DROP(entry->bits);
        if (operation == kOpLiteral) {
            window[pos++] = static_cast<uint8_t>(entry->value);
            // 64-bit words: a second symbol's code fits in what is left, and
            // a literal there needs no refill and no further check.
            if (kWordBits == 64) {
                entry = literalTable + (buffer & literalMask);
                if (entry->operation == kOpLiteral) {
                    FAST_DROP(entry->bits);
                    window[pos++] = static_cast<uint8_t>(entry->value);
                }
            }
            continue;
        }
        if (operation == kOpEndOfBlock) {
            result = kFastEndOfBlock;
            break;
        }

        // A match: the length's extra bits, then its distance code.
        uint32_t length = entry->value + (static_cast<uint32_t>(buffer) & ((1u << operation) - 1));
        FAST_DROP(operation);
        if (distanceTable == nullptr) { // no distance code: the careful loop fails here too
            result = kFastBadData;
            break;
        }
        if (kWordBits == 32) FAST_REFILL();
        entry = distanceTable + (buffer & distanceMask);
        operation = entry->operation;
        FAST_FOLLOW_LINKS();
        FAST_DROP(entry->bits);
        if (kWordBits == 32 && count < operation) FAST_REFILL();
        uint32_t distance = entry->value + (static_cast<uint32_t>(buffer) & ((1u << operation) - 1));
        FAST_DROP(operation);

        // pos + length stays below kWindowSize. A distance above pos reaches
        // around the circular window: first the bytes from its end, which
        // lie at or after the destination, then from its start.
        uint8_t *to = window + pos;
        if (distance <= pos) {
            CopyMatch(to, length, distance);
        } else {
            uint32_t source = pos + kWindowSize - distance;
            uint32_t first = kWindowSize - source;
            if (first > length) first = length;
            CopyForward(to, window + source, first);
            if (length > first) CopyMatch(to + first, length - first, distance);
        }
        pos += length;
    }
done:
#undef FAST_REFILL
#undef FAST_DROP
#undef FAST_FOLLOW_LINKS

    // Whole bytes still in the word go back to the input buffer, at most
    // those this call took; the rest of the buffer is cleared above the
    // count, as the careful loop keeps it.
    uint32_t giveBack = count >> 3;
    uint32_t taken = static_cast<uint32_t>(in - inputStart);
    if (giveBack > taken) giveBack = taken;
    in -= giveBack;
    count -= giveBack * 8;
    buffer &= (static_cast<BitWord>(1) << count) - 1;
    state.inputPos = static_cast<uint32_t>(in - state.inputBuffer);
    *bitBuffer = static_cast<uint32_t>(buffer);
    *bitCount = count;
    *windowPos = pos;
    return result;
}

uint32_t CopyStoredFast(uint32_t *windowPos, uint32_t length) {
    if (fastInflateOff) return 0;
    DecoderState &state = decoderState;
    if (state.inputPos >= state.inputCount) return 0;
    uint32_t n = state.inputCount - state.inputPos;
    uint32_t room = kWindowSize - *windowPos;
    if (n > room) n = room;
    if (n > length) n = length;
    // The input buffer and the window are different blocks.
    CopyForward(state.window + *windowPos, state.inputBuffer + state.inputPos, n);
    state.inputPos += n;
    *windowPos += n;
    return n;
}
