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
// The loop looks symbols up in packed tables of its own
// (inflate_fast_slots.h); the reader of a dynamic block's code lengths uses
// the same word, refill and exit (inflate_fast_word.h). The match copies are
// in inflate_fast_copy.h, and the pieces that only some x86 processors run in
// x86/: the BMI build's bit-field extraction and the 32-bit x86 inner loop.
//
// Leaving the loop gives back the whole bytes still in the bit word (those
// taken from the input buffer by this call): the careful loop then reads
// them again, and since it calls FillInput only when the bits in its buffer
// plus the bytes left in the input buffer cannot cover a request, its reads
// happen exactly where they would have without the fast loop.
#include "inflate/inflate_fast.h"

#include "inflate/inflate_fast_copy.h"
#include "inflate/inflate_fast_slots.h"
#include "inflate/inflate_fast_word.h"
#include "inflate/x86/inflate_fast_bmi2.h"
#ifdef GANTRY_FAST_I386
#include "inflate/x86/inflate_fast_i386.h"
#endif

bool fastInflateOff;
#if defined(GANTRY_FAST_SECOND_BUILD) && !defined(GANTRY_NO_TEST_SWITCHES)
bool fastInflatePlainBuild;
#endif

void SetFastInflate(bool enabled) { fastInflateOff = !enabled; }

namespace {

// The literal/length loop itself, inlined into each of its entry points
// below. kNextIndexByBitField: the next literal's slot index comes from one
// bit-field extraction of the word before the literal's bits were dropped
// (the BMI build, x86/inflate_fast_bmi2.h) instead of a shift and a mask after.
template <bool kNextIndexByBitField>
__attribute__((always_inline)) inline int32_t
DecodeCodes(uint32_t *bitBuffer, uint32_t *bitCount, uint32_t *windowPos, const HuffEntry *literalTable,
            int32_t literalBits, const HuffEntry *distanceTable, int32_t distanceBits) {
    if (literalTable == nullptr) return kFastEdge; // the careful loop rejects the lookup
    DecoderState &state = decoderState;
    const uint8_t *const inputStart = state.inputBuffer + state.inputPos;
    const uint8_t *const inputSafe = state.inputBuffer + state.inputCount - kFastInputMargin;
    const uint8_t *in = inputStart;
    uint8_t *const window = state.window;
    uint32_t pos = *windowPos;
    BitWord buffer = *bitBuffer;
    uint32_t count = *bitCount;
    int32_t result = kFastEdge;

#define FAST_REFILL()                                                                                        \
    do {                                                                                                     \
        buffer |= LoadWord(in) << count;                                                                     \
        in += (kWordBits - 1 - count) >> 3;                                                                  \
        count |= kRefilledBits;                                                                              \
    } while (0)
#define FAST_DROP(n)                                                                                         \
    do {                                                                                                     \
        buffer >>= (n);                                                                                      \
        count -= (n);                                                                                        \
    } while (0)
// From a first-table entry to the symbol entry: through the link entries
// into their sub-tables; an entry without a symbol ends the loop as bad data.
#define FAST_FOLLOW_LINKS()                                                                                  \
    do {                                                                                                     \
        while (operation > kOpLiteral) {                                                                     \
            if (operation == kOpInvalid) {                                                                   \
                result = kFastBadData;                                                                       \
                goto done;                                                                                   \
            }                                                                                                \
            FAST_DROP(entry->bits);                                                                          \
            uint32_t subBits = operation - kOpLiteral;                                                       \
            entry = SubTable(entry) + (buffer & ((1u << subBits) - 1));                                      \
            operation = entry->operation;                                                                    \
        }                                                                                                    \
    } while (0)
// A packed length or distance: the base plus the extra bits above the code.
#define FAST_SLOT_EXTRA(slot)                                                                                \
    ((static_cast<uint32_t>(buffer) & ((1u << ((slot)&0xFF)) - 1)) >> (((slot) >> 8) & 0xF))

// The literal/length slot at the front of the bit word. Each symbol
// looks up the next one as soon as its own bits are dropped, so that the
// load is under way while the symbol's output is stored or its match
// copied. The slot stays right across a refill, which only adds bits above
// the count: a refill fills the word with input bytes (the bits above the
// count are the stream's next ones too), and a symbol takes at most 48 of
// its bits (or kLiteralsPerRefill packed literals) on 64-bit words and
// 30 (two literal codes, or a code and its extra bits) before the next
// lookup on 32-bit ones, so the lookup's index bits are always stream bits.
#define FAST_LOOKUP() (literalSlots[buffer & (kLiteralSlots - 1)])
// A packed literal: its bits dropped, its byte stored, the next slot looked
// up. The BMI build takes the next index from the word as it was, with the
// slot as the extraction's control: one step from the slot's load to the
// next load instead of a shift and a mask.
#define FAST_LITERAL()                                                                                       \
    do {                                                                                                     \
        const BitWord before = buffer;                                                                       \
        FAST_DROP(slot & 0xFF);                                                                              \
        window[pos++] = static_cast<uint8_t>(slot >> 16);                                                    \
        if constexpr (kNextIndexByBitField)                                                                  \
            slot = literalSlots[ExtractBits(before, slot)];                                                  \
        else                                                                                                 \
            slot = FAST_LOOKUP();                                                                            \
    } while (0)
    static_assert(kWordBits - 48 >= kSlotLiteralBits || kWordBits == 32, "64-bit lookups");
    static_assert(kWordBits - 2 * kSlotLiteralBits >= kSlotLiteralBits, "32-bit lookups after literals");

    // A refill whose count is at least kRefilledBits takes no byte, so the
    // one at the loop's head right after this one reads no further.
    FAST_REFILL();
    uint32_t slot = FAST_LOOKUP();
    while (in <= inputSafe && pos < kFastWindowLimit) {
        uint32_t length;
        uint32_t distance;
#ifdef GANTRY_FAST_I386
        if (!fastInflatePlainBuild) {
            switch (RunI386(&in, &buffer, &count, &pos, &slot, &length, &distance, inputSafe, window)) {
            case kI386AtDistance: goto atSlowDistance;
            case kI386AtCopy: goto atCopy;
            case kI386AtEdge: goto done;
            default: goto atSlowSymbol; // the end code or a slow slot, the word refilled
            }
        }
#endif
        FAST_REFILL();
        if (slot & kSlotLiteral) {
            // A refill leaves at least 24 bits (56 on 64-bit words) and a
            // packed code takes at most kSlotLiteralBits: two literals (on
            // 64-bit words kLiteralsPerRefill) need no test of the count.
            static_assert(kRefilledBits >= 2 * kSlotLiteralBits, "two packed literals per refill");
            FAST_LITERAL();
            if (slot & kSlotLiteral) {
                FAST_LITERAL();
                if (kWordBits == 64 && (slot & kSlotLiteral)) {
                    FAST_LITERAL();
                    if (kWordBits == 64 && (slot & kSlotLiteral)) FAST_LITERAL();
                }
            }
            continue;
        }
        if (!(slot & (kSlotEnd | kSlotSlow))) {
            // Most lengths are whole in their slots; the test is well predicted.
            length = slot >> 16;
            if (slot & kSlotExtra) length += FAST_SLOT_EXTRA(slot);
            FAST_DROP(slot & 0xFF);
        } else {
#ifdef GANTRY_FAST_I386
        atSlowSymbol:
#endif
            if (slot & kSlotEnd) {
                FAST_DROP(slot & 0xFF);
                result = kFastEndOfBlock;
                break;
            }
            // A code the slots do not hold: through the HuffEntry tables.
            const HuffEntry *entry = literalTable + (buffer & ((1u << literalBits) - 1));
            uint32_t operation = entry->operation;
            FAST_FOLLOW_LINKS();
            FAST_DROP(entry->bits);
            if (operation == kOpLiteral) {
                window[pos++] = static_cast<uint8_t>(entry->value);
                slot = FAST_LOOKUP();
                continue;
            }
            if (operation == kOpEndOfBlock) {
                result = kFastEndOfBlock;
                break;
            }
            length = entry->value + (static_cast<uint32_t>(buffer) & ((1u << operation) - 1));
            FAST_DROP(operation);
        }

        // The distance: its code and extra bits.
        if (kWordBits == 32) FAST_REFILL();
        slot = distanceSlots[buffer & (kDistanceSlots - 1)];
        if (!(slot & kSlotDistanceSlow)) {
            // Distances mostly have extra bits, and a test whether they do
            // would be poorly predicted: always added (0 bits give 0).
            distance = (slot >> 16) + FAST_SLOT_EXTRA(slot);
            FAST_DROP(slot & 0xFF);
        } else {
#ifdef GANTRY_FAST_I386
        atSlowDistance: // the word refilled for the distance
#endif
            if (distanceTable == nullptr) { // no distance code: the careful loop fails here too
                result = kFastBadData;
                break;
            }
            const HuffEntry *entry = distanceTable + (buffer & ((1u << distanceBits) - 1));
            uint32_t operation = entry->operation;
            FAST_FOLLOW_LINKS();
            FAST_DROP(entry->bits);
            if (kWordBits == 32 && count < operation) FAST_REFILL();
            distance = entry->value + (static_cast<uint32_t>(buffer) & ((1u << operation) - 1));
            FAST_DROP(operation);
        }

        // The next symbol's slot, from a word refilled for it (the second
        // refill of this symbol on 64-bit words).
        FAST_REFILL();
        slot = FAST_LOOKUP();

#ifdef GANTRY_FAST_I386
    atCopy:
#endif
        // pos + length stays below kWindowSize. A distance above pos reaches
        // around the circular window: first the bytes from its end, which
        // lie after the destination, then from its start.
        uint8_t *to = window + pos;
        if constexpr (kWordBits == 64) {
            // The source found with no test of the wrap, which a fifth of
            // the matches take: a distance above pos lands in the window's
            // tail, after the destination, where the wide copy may read.
            // Only a source running over the window's end is split.
            const uint8_t *from = window + ((pos - distance) & (kWindowSize - 1));
            if (from + length <= window + kWindowSize) {
                if (distance >= 16 || from >= to)
                    CopyWide(to, from, length);
                else
                    CopyMatch(to, length, distance);
            } else {
                uint32_t first = static_cast<uint32_t>(window + kWindowSize - from);
                CopyForward(to, from, first);
                CopyMatch(to + first, length - first, distance);
            }
        } else if (distance <= pos) {
            CopyMatch(to, length, distance);
        } else {
            uint32_t source = pos + kWindowSize - distance;
            uint32_t first = kWindowSize - source;
            if (first >= length) {
                CopyWide(to, window + source, length);
            } else {
                CopyForward(to, window + source, first);
                CopyMatch(to + first, length - first, distance);
            }
        }
        pos += length;
    }
done:
#undef FAST_REFILL
#undef FAST_DROP
#undef FAST_FOLLOW_LINKS
#undef FAST_SLOT_EXTRA
#undef FAST_LOOKUP
#undef FAST_LITERAL

    LeaveFastLoop(inputStart, in, buffer, count, bitBuffer, bitCount);
    *windowPos = pos;
    return result;
}

#ifdef GANTRY_FAST_BMI2
// The second build of the loop: its shifts by a count are one instruction
// each, with no flags to keep. The same source, hence the same result.
GANTRY_FAST_BMI2_TARGET int32_t DecodeCodesBmi2(uint32_t *bitBuffer, uint32_t *bitCount, uint32_t *windowPos,
                                                const HuffEntry *literalTable, int32_t literalBits,
                                                const HuffEntry *distanceTable, int32_t distanceBits) {
    return DecodeCodes<true>(bitBuffer, bitCount, windowPos, literalTable, literalBits, distanceTable,
                             distanceBits);
}
#endif

} // namespace

int32_t InflateCodesFast(uint32_t *bitBuffer, uint32_t *bitCount, uint32_t *windowPos,
                         const HuffEntry *literalTable, int32_t literalBits, const HuffEntry *distanceTable,
                         int32_t distanceBits) {
#ifdef GANTRY_FAST_BMI2
    if (!fastInflatePlainBuild && FastBmi2Present())
        return DecodeCodesBmi2(bitBuffer, bitCount, windowPos, literalTable, literalBits, distanceTable,
                               distanceBits);
#endif
    return DecodeCodes<false>(bitBuffer, bitCount, windowPos, literalTable, literalBits, distanceTable,
                              distanceBits);
}

int32_t ReadCodeLengthsFast(uint32_t *bitBuffer, uint32_t *bitCount, const HuffEntry *table,
                            int32_t tableBits, uint32_t total, uint32_t *lengths, uint32_t *index,
                            uint32_t *previous) {
    if (table == nullptr) return kFastEdge; // the careful loop rejects the lookup
    DecoderState &state = decoderState;
    const uint8_t *const inputStart = state.inputBuffer + state.inputPos;
    const uint8_t *const inputSafe = state.inputBuffer + state.inputCount - kFastInputMargin;
    const uint8_t *in = inputStart;
    BitWord buffer = *bitBuffer;
    uint32_t count = *bitCount;
    uint32_t at = *index;
    uint32_t last = *previous;
    const uint32_t mask = (1u << tableBits) - 1;
    int32_t result = kFastEdge;
    // A code-length symbol is at most 7 bits, its repeat count at most 7 more.
    constexpr uint32_t kMaxSymbolBits = 14;
    static_assert(kRefilledBits >= kMaxSymbolBits, "one refill covers a symbol");

    while (at < total && in <= inputSafe) {
        if (count < kMaxSymbolBits) {
            buffer |= LoadWord(in) << count;
            in += (kWordBits - 1 - count) >> 3;
            count |= kRefilledBits;
        }
        // One level: the code-length table's codes are at most 7 bits.
        const HuffEntry *entry = table + (buffer & mask);
        if (entry->operation == kOpInvalid) {
            result = kFastBadData;
            break;
        }
        buffer >>= entry->bits;
        count -= entry->bits;
        const uint32_t symbol = entry->value;
        if (symbol < 16) {
            lengths[at++] = symbol;
            last = symbol;
            continue;
        }
        uint32_t repeat;
        uint32_t length = 0;
        uint32_t repeatBits;
        if (symbol == 16) { // the previous length 3-6 times
            repeatBits = 2;
            repeat = 3;
            length = last;
        } else if (symbol == 17) { // 3-10 zeros
            repeatBits = 3;
            repeat = 3;
        } else { // 18: 11-138 zeros
            repeatBits = 7;
            repeat = 11;
        }
        repeat += static_cast<uint32_t>(buffer) & ((1u << repeatBits) - 1);
        buffer >>= repeatBits;
        count -= repeatBits;
        if (repeat > total - at) {
            result = kFastBadData;
            break;
        }
        last = length;
        while (repeat-- > 0) lengths[at++] = length;
    }

    LeaveFastLoop(inputStart, in, buffer, count, bitBuffer, bitCount);
    *index = at;
    *previous = last;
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
        // The input buffer and the window are different blocks. 64-bit hosts
        // take the run in one library copy; the target keeps its own loop,
        // which costs it no call.
#if UINTPTR_MAX > 0xFFFFFFFFu
    __builtin_memcpy(state.window + *windowPos, state.inputBuffer + state.inputPos, n);
#else
    CopyForward(state.window + *windowPos, state.inputBuffer + state.inputPos, n);
#endif
    state.inputPos += n;
    *windowPos += n;
    return n;
}
