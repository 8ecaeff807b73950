// inflate_fast_slots.cpp: builds the fast loop's packed slot tables from a
// block's codes (see inflate_fast_slots.h for the slots' layout), and reads a
// literal/length slot back as a first-table entry for the careful loop of
// 64-bit hosts.
#include "inflate/inflate_fast_slots.h"

#include "inflate/word_copy.h"

uint32_t literalSlots[kLiteralSlots];
uint32_t distanceSlots[kDistanceSlots];

namespace {

constexpr uint32_t kMaxSpread = 30; // symbols with a base: 29 lengths, 30 distances

// For each table (by FastCode): whether it holds the fixed code's slots.
bool slotsHoldFixed[2];

// Copies n slots (a power of two) between parts of a table that do not
// overlap.
inline void CopySlots(uint32_t *to, const uint32_t *from, uint32_t n) { CopyWordsApart(to, from, n); }

// The slot of symbol, a code of length bits.
uint32_t SymbolSlot(FastCode which, uint32_t symbol, uint32_t length, const uint16_t *baseTable,
                    const uint16_t *extraTable) {
    uint32_t index = symbol;
    if (which == kFastLiteralCode) {
        if (symbol < 256)
            return kSlotLiteral | (symbol << 16) | kSlotLiteralIndex | (symbol << kSlotLiteralByteShift) |
                   length;
        if (symbol == 256) return kSlotEnd | length;
        index = symbol - 257;
    }
    uint32_t extra = extraTable[index] & 0xFF;
    uint32_t maxExtra = which == kFastLiteralCode ? kMaxLengthExtraBits : kMaxDistanceExtraBits;
    if (extra > maxExtra) return which == kFastLiteralCode ? kSlotSlow : kSlotDistanceSlow;
    return (static_cast<uint32_t>(baseTable[index]) << 16) | (extra != 0 ? kSlotExtra : 0) | (length << 8) |
           (length + extra);
}

// Fills 2^bits slots from a code's canonical order, codes taken least
// significant bit first as the stream holds them. The table is filled as it
// would look 2^k slots wide for k = 1, 2, ...: each code of length k goes
// into its one slot, and every step to k + 1 doubles the filled part by
// copying it, which repeats a shorter code's slot wherever its bits come
// first. The code space no code of up to bits bits takes is, in canonical
// order, the codes that follow the last of them: those slots are slow.
void PackCode(FastCode which, const HuffOrder &order, const uint16_t *baseTable, const uint16_t *extraTable,
              uint32_t *slots, uint32_t bits) {
    const uint32_t slow = which == kFastLiteralCode ? kSlotSlow : kSlotDistanceSlow;
    // The symbols of up to bits bits come first in the order: by increasing
    // length, then symbol, the order of their canonical codes.
    const uint32_t *const lengthCount = order.lengthCount;
    uint32_t code = 0;   // the next code, bit-reversed
    uint32_t filled = 1; // slots filled so far: a table 2^k wide
    uint32_t used = 0;   // code space the codes take, in 2^-bits units
    const uint16_t *symbol = order.sorted;
    // Length codes whose extra bits also fit the index, to be spread out at
    // the end.
    uint32_t spreadCode[kMaxSpread];
    uint32_t spreadSlot[kMaxSpread];
    uint32_t spreads = 0;
    for (uint32_t k = 1; k <= bits; ++k) {
        for (; filled < (1u << k); filled <<= 1) CopySlots(slots + filled, slots, filled);
        used += lengthCount[k] << (bits - k);
        for (uint32_t left = lengthCount[k]; left != 0; --left) {
            uint32_t slot = SymbolSlot(which, *symbol++, k, baseTable, extraTable);
            slots[code] = slot;
            if (which == kFastLiteralCode && !(slot & kSlotLiteral) && (slot & kSlotExtra) &&
                (slot & 0xFF) <= bits && spreads < kMaxSpread) {
                spreadCode[spreads] = code;
                spreadSlot[spreads++] = slot;
            }
            code = NextReversedCode(code, k);
        }
    }
    // Each slot of such a code, told apart by the extra bits above the code,
    // gets the value they make.
    for (uint32_t n = 0; n < spreads; ++n) {
        const uint32_t slot = spreadSlot[n];
        const uint32_t codeLength = (slot >> 8) & 0xF;
        const uint32_t extraMask = (1u << ((slot & 0xFF) - codeLength)) - 1;
        // 64-bit hosts keep the code's length in these slots too, for the
        // careful loop, which reads the base and the extra bits apart.
        const uint32_t keptLength = kWordBits == 64 ? slot & 0xF00 : 0;
        for (uint32_t high = 0; high < (1u << (bits - codeLength)); ++high)
            slots[spreadCode[n] | (high << codeLength)] =
                ((slot >> 16) + (high & extraMask)) << 16 | keptLength | (slot & 0xFF);
    }
    // A code space the lengths over-fill never gets here (its block fails
    // before it decodes); bound the loop all the same.
    for (uint32_t left = used < filled ? filled - used : 0; left != 0; --left) {
        slots[code] = slow;
        code = NextReversedCode(code, bits);
    }
}

} // namespace

#if UINTPTR_MAX > 0xFFFFFFFFu
bool FastLiteralEntry(uint32_t index, HuffEntry *entry) {
    static_assert(kSlotLiteralBits == kFastLiteralSlotBits, "the slots' width as the header gives it");
    const uint32_t slot = literalSlots[index & (kLiteralSlots - 1)];
    if (slot & kSlotSlow) return false;
    entry->next = 0;
    if (slot & kSlotLiteral) {
        entry->value = static_cast<uint16_t>((slot >> 16) & 0xFF);
        entry->bits = static_cast<uint8_t>(slot & 0xFF);
        entry->operation = kOpLiteral;
        return true;
    }
    if (slot & kSlotEnd) {
        entry->value = 256;
        entry->bits = static_cast<uint8_t>(slot & 0xFF);
        entry->operation = kOpEndOfBlock;
        return true;
    }
    // A length: the code's bits, then its extra bits; where the slot holds
    // the length itself, the extra bits its index gave are taken off again.
    const uint32_t codeLength = (slot >> 8) & 0xF;
    const uint32_t extra = (slot & 0xFF) - codeLength;
    uint32_t base = slot >> 16;
    if (!(slot & kSlotExtra)) base -= (index >> codeLength) & ((1u << extra) - 1);
    entry->value = static_cast<uint16_t>(base);
    entry->bits = static_cast<uint8_t>(codeLength);
    entry->operation = static_cast<uint8_t>(extra);
    return true;
}
#endif

void PackFastCode(FastCode which, bool fixedCode, const HuffOrder &order, const uint16_t *baseTable,
                  const uint16_t *extraTable) {
    if (fastInflateOff || (fixedCode && slotsHoldFixed[which])) return;
    const bool literal = which == kFastLiteralCode;
    PackCode(which, order, baseTable, extraTable, literal ? literalSlots : distanceSlots,
             literal ? kSlotLiteralBits : kSlotDistanceBits);
    slotsHoldFixed[which] = fixedCode;
}
