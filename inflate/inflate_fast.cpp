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
// The loop looks symbols up in packed tables of its own (below); the reader
// of a dynamic block's code lengths uses the same word, refill and exit.
//
// Leaving the loop gives back the whole bytes still in the bit word (those
// taken from the input buffer by this call): the careful loop then reads
// them again, and since it calls FillInput only when the bits in its buffer
// plus the bytes left in the input buffer cannot cover a request, its reads
// happen exactly where they would have without the fast loop.
#include "inflate/inflate_fast.h"

#include "inflate/word_copy.h"

bool fastInflateOff;
#if defined(GANTRY_FAST_SECOND_BUILD) && !defined(GANTRY_NO_TEST_SWITCHES)
bool fastInflatePlainBuild;
#endif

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

// Copies length bytes from a source at least 8 bytes before the destination,
// or anywhere after it, as a forward byte copy would, in whole 8-byte words
// from the start whatever the length: every word is loaded before it is
// stored, and no later load reaches a byte this copy stored. The first
// kCopyFirst bytes are copied with no test of the length (one word on the
// target, two on 64-bit hosts, where saving their overrun is as cheap): the
// bytes written past the end, at most kCopyFirst - 1 (history a later
// distance may still reach, or the block's spare room past the window), are
// saved first and put back after.
constexpr uint32_t kCopyFirst = 2 * sizeof(BitWord);
static_assert(kWindowBlockSize >= kWindowSize + kCopyFirst, "the overrun stays in the window's block");

inline void CopyWords(uint8_t *to, const uint8_t *from, uint32_t length) {
    uint8_t *const end = to + length;
    BitWord savedLow;
    BitWord savedHigh;
    __builtin_memcpy(&savedLow, end, sizeof(BitWord));
    __builtin_memcpy(&savedHigh, end + sizeof(BitWord), sizeof(BitWord));
    // The first kCopyFirst bytes, then the rest a word at a time. (The
    // shapes differ: each is what measured best on its machine.)
    if (kCopyFirst == 16) {
        Copy8(to, from);
        Copy8(to + 8, from + 8);
        if (length > kCopyFirst) {
            to += kCopyFirst;
            from += kCopyFirst;
            do {
                Copy8(to, from);
                to += 8;
                from += 8;
            } while (to < end);
        }
    } else {
        do {
            Copy8(to, from);
            to += 8;
            from += 8;
        } while (to < end);
    }
    __builtin_memcpy(end, &savedLow, sizeof(BitWord));
    __builtin_memcpy(end + sizeof(BitWord), &savedHigh, sizeof(BitWord));
}

#if UINTPTR_MAX > 0xFFFFFFFFu
// 64-bit hosts also copy 16 bytes at a time where the source lies at least
// 16 bytes before the destination, or anywhere after it, by the same rules
// as CopyWords: whole chunks from the start, the first two with no test of
// the length (most matches are no longer, and the loop's exit test is the
// one a short match would mispredict), the at most 31 bytes written past
// the end saved first and put back after.
inline void Copy16(uint8_t *to, const uint8_t *from) {
    uint8_t chunk[16];
    __builtin_memcpy(chunk, from, sizeof(chunk));
    __builtin_memcpy(to, chunk, sizeof(chunk));
}

inline void CopyWide(uint8_t *to, const uint8_t *from, uint32_t length) {
    uint8_t *const end = to + length;
    uint8_t saved[32];
    static_assert(kWindowBlockSize >= kWindowSize + sizeof(saved), "the overrun stays in the window's block");
    __builtin_memcpy(saved, end, sizeof(saved));
    Copy16(to, from);
    Copy16(to + 16, from + 16);
    for (; length > 32; length -= 16) {
        to += 16;
        from += 16;
        Copy16(to + 16, from + 16);
    }
    __builtin_memcpy(end, saved, sizeof(saved));
}
constexpr bool kCopyWide = true;
#else
inline void CopyWide(uint8_t *to, const uint8_t *from, uint32_t length) { CopyWords(to, from, length); }
constexpr bool kCopyWide = false;
#endif

// A match within the window, source distance bytes before the destination
// (no wrap). Distances of 8 or more copy whole words; a match of 3 copies
// three bytes; a distance of 1 repeats one byte; the rest goes a byte at a
// time.
inline void CopyMatch(uint8_t *to, uint32_t length, uint32_t distance) {
    const uint8_t *from = to - distance;
    if (kCopyWide && distance >= 16) {
        CopyWide(to, from, length);
        return;
    }
    if (distance >= 8) {
        CopyWords(to, from, length);
        return;
    }
    if (length == 3 && distance >= 3) {
        // The shortest match, and a common one: its source is all history.
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        return;
    }
    if (distance == 1 && length >= 8) {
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

// ---- Packed codes -----------------------------------------------------------
//
// The loop decodes through tables of its own, one 32-bit slot per index of a
// fixed number of input bits, built from the block's code lengths beside the
// HuffEntry tables: a symbol costs one load, and the bits to drop, the
// code's length and the value come out of that word by shifts. A slot whose
// code is longer than the index, or that no code owns, is marked slow; the
// loop then takes that symbol through the HuffEntry tables, and fails where
// the careful loop fails.
namespace {

// Literal/length slots: a literal has bit 31 set and its byte in bits 16-23;
// the end code has bit 30; a length has its value in bits 16-24. Bits 0-7
// hold the bits to drop: the code and, for a length, its extra bits. Where
// a length code and its extra bits fit the index, each slot holds the length
// itself; otherwise bit 15 says that the extra bits above the code (whose
// length is in bits 8-11) are still to be added to the base.
constexpr uint32_t kSlotLiteral = 1u << 31;
constexpr uint32_t kSlotEnd = 1u << 30;
constexpr uint32_t kSlotSlow = 1u << 29;
constexpr uint32_t kSlotExtra = 1u << 15;
// Distance slots: base in bits 16-30, code length in 8-11, bits to drop in
// 0-7 (bit 15 is set as for lengths but not used); bit 31 marks a slow slot.
constexpr uint32_t kSlotDistanceSlow = 1u << 31;
static_assert(kMaxLengthBase < (1u << 13), "a length base stays below the flags");
static_assert(kMaxDistanceBase < (1u << 15), "a distance base stays below the slow flag");

// 10 bits hold every fixed literal/length code and almost every symbol of a
// dynamic one (4 KB of slots); 8 bits the distance codes most used. 64-bit
// hosts take 11 (8 KB): fewer symbols go the slow way through the HuffEntry
// tables, which there costs more than the larger fill of each block (the
// target keeps 10, its code unchanged).
constexpr uint32_t kSlotLiteralBits = sizeof(void *) == 8 ? 11 : 10;
constexpr uint32_t kSlotDistanceBits = 8;
constexpr uint32_t kLiteralSlots = 1u << kSlotLiteralBits;
constexpr uint32_t kDistanceSlots = 1u << kSlotDistanceBits;
static_assert(kSlotLiteralBits >= 9, "the fixed literal/length codes fit one lookup");
static_assert(kSlotLiteralBits < sizeof(HuffOrder::lengthCount) / sizeof(uint32_t),
              "an order counts every length the slots hold");
// After the refill that follows a length, a packed distance code and its
// extra bits are in the word together, on 32-bit words too.
static_assert(kRefilledBits >= kSlotDistanceBits + kMaxDistanceExtraBits, "one refill per distance");
// Literals the loop takes between two refills on 64-bit words: each takes
// at most kSlotLiteralBits, and the lookup after the last still indexes
// stream bits only (a refilled word's 64 bits are all the stream's).
constexpr uint32_t kLiteralsPerRefill = 4;
static_assert(kWordBits == 32 || kWordBits - kLiteralsPerRefill * kSlotLiteralBits >= kSlotLiteralBits,
              "the packed literals of one refill and the lookup after them");

// 64-bit hosts: a literal's slot also holds the width of the index in bits
// 8-15, so that the bits to drop (bits 0-7) and the width make the control
// word of a bit-field extraction giving the next slot's index in one step
// (the BMI build).
constexpr uint32_t kSlotLiteralIndex = kWordBits == 64 ? kSlotLiteralBits << 8 : 0;
// 32-bit words: a literal's byte is in bits 8-15 as well, from where the
// 32-bit x86 inner loop stores it with one byte move.
constexpr uint32_t kSlotLiteralByteShift = kWordBits == 64 ? 16 : 8;

constexpr uint32_t kMaxSpread = 30; // symbols with a base: 29 lengths, 30 distances

// The current block's codes. The fixed codes stay packed until a dynamic
// block's replace them, so that a run of fixed blocks packs them once. The
// loop indexes these arrays directly: on the target that spares two of its
// few registers.
uint32_t literalSlots[kLiteralSlots];
uint32_t distanceSlots[kDistanceSlots];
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

namespace {

#ifdef GANTRY_FAST_BMI2
// Bits start to start + width of word, start in bits 0-7 of control and
// width in bits 8-15: one BEXTR, whose other control bits are ignored. Only
// the BMI build of the loop uses it, once cpuid has said BMI1 and BMI2.
// The control goes in as it is (the register's upper half is ignored), and
// the field comes out as a full word: no widening step before the next
// load uses it.
inline BitWord ExtractBits(BitWord word, uint32_t control) {
    BitWord field;
    __asm__("bextrq %q2, %1, %0" : "=r"(field) : "rm"(word), "r"(control));
    return field;
}
#else
inline BitWord ExtractBits(BitWord word, uint32_t control) {
    return (word >> (control & 0xFF)) & ((static_cast<BitWord>(1) << ((control >> 8) & 0xFF)) - 1);
}
#endif

#ifdef GANTRY_FAST_I386
// The 32-bit x86 inner loop. GCC keeps the bit count and the window
// position of the C loop in stack slots (seven registers do not hold all of
// its values), which puts a store and a reload on every symbol's chain.
// This loop takes the symbols the packed slots hold whole (literals, and
// lengths and distances with their extra bits) with each value in a
// register: esi the input, ebx the bit word, edx the count, ecx the slot
// (its low byte the bits to drop, its second byte a literal's byte or a
// length's code length), edi the output, eax and the scratch register
// free. Its steps are the C loop's, in the same order: the refills, the
// lookups, up to two literals per refill, so it leaves the bit state
// exactly as the C loop would after the same symbols. It hands
// back where the C loop goes on (the stops below): at the loop's edge (its
// conditions fail), at a symbol whose slot is the end code or slow (the
// word refilled for it), before a distance whose slot is slow (length set,
// the word refilled for the distance), or before a copy whose source runs
// over the window's end (length and distance set, the next slot looked
// up).
//
// Copies (below) write exactly the match's bytes, never past its end.
enum : uint32_t { kI386AtSlowSymbol = 0, kI386AtDistance = 1, kI386AtCopy = 2, kI386AtEdge = 3 };
static_assert(kWordBits == 32 && kRefilledBits == 24,
              "the refill below: three bytes less one per 8 bits held");
static_assert(kDistanceSlots == 256, "a distance slot's index is the word's low byte");
static_assert(kSlotLiteral == 1u << 31 && kSlotDistanceSlow == 1u << 31, "sign tests");
static_assert(kSlotLiteralByteShift == 8, "a literal's byte in the slot's second byte");
static_assert(kWindowSize == 0x8000, "the source's wrap is one mask");
// A refill leaves the whole word stream bits, and a lookup needs only its
// index's bits to be: after a packed length the distance slot's index
// still is, and after the refill that follows and a packed distance, the
// next literal/length slot's. So both lookups go ahead of their refills.
static_assert(kWordBits - (kSlotLiteralBits + kMaxLengthExtraBits) >= kSlotDistanceBits,
              "a distance slot's index after a packed length");
static_assert(kWordBits - (kSlotDistanceBits + kMaxDistanceExtraBits) >= kSlotLiteralBits,
              "a literal/length slot's index after a packed distance");
// The extra bits of a length or distance are (pre-drop word << (32 - total))
// >> (32 - total + codeLength), counts taken mod 32: the slot's second byte
// is 0x80 (kSlotExtra) plus the code length, and 0x80 is 0 mod 32.
static_assert(kSlotExtra == 0x8000 && kMaxCodeBits < 16, "a code length and kSlotExtra in the second byte");

__attribute__((always_inline)) inline uint32_t
RunI386(const uint8_t **inRef, BitWord *bufferRef, uint32_t *countRef, uint32_t *posRef, uint32_t *slotRef,
        uint32_t *lengthOut, uint32_t *distanceOut, const uint8_t *inputSafe, uint8_t *window) {
    const uint8_t *in = *inRef;
    BitWord buffer = *bufferRef;
    uint32_t count = *countRef;
    uint32_t slot = *slotRef;
    uint8_t *out = window + *posRef;
    uint8_t *const outLimit = window + kFastWindowLimit;
    uint32_t stop;
    uint32_t scratch;
    uint32_t savedCount;
    // Refill: word |= load(in) << count; in += 3 - count / 8; count |= 24.
    // clang-format off
#define I386_REFILL(temp)                                                                                    \
    "mov %%edx, %%ecx\n\t"                                                                                   \
    "mov (%%esi), " temp "\n\t"                                                                              \
    "shl %%cl, " temp "\n\t"                                                                                 \
    "or " temp ", %%ebx\n\t"                                                                                 \
    "shr $3, %%ecx\n\t"                                                                                      \
    "neg %%ecx\n\t"                                                                                          \
    "lea 3(%%esi,%%ecx), %%esi\n\t"                                                                          \
    "or $24, %%edx\n\t"
    // A packed literal in ecx: dropped, stored, the next slot looked up.
#define I386_LITERAL                                                                                         \
    "shr %%cl, %%ebx\n\t"                                                                                    \
    "sub %%cl, %%dl\n\t"                                                                                     \
    "mov %%ch, (%%edi)\n\t"                                                                                  \
    "inc %%edi\n\t"                                                                                          \
    "mov %%ebx, %%eax\n\t"                                                                                   \
    "and %[literalMask], %%eax\n\t"                                                                          \
    "mov %c[literals](,%%eax,4), %%ecx\n\t"
    __asm__ volatile(
        "head%=:\n\t"
        "cmp %[inputSafe], %%esi\n\t"
        "ja atEdge%=\n\t"
        "cmp %[outLimit], %%edi\n\t"
        "jae atEdge%=\n\t"
        "mov %%ecx, %%eax\n\t" // the slot, kept across the refill
        I386_REFILL("%[scratch]")
        "mov %%eax, %%ecx\n"
        "dispatch%=:\n\t"
        "test %%ecx, %%ecx\n\t"
        "jns notLiteral%=\n\t"
        I386_LITERAL
        "test %%ecx, %%ecx\n\t"
        "jns head%=\n\t"
        I386_LITERAL
        "jmp head%=\n"

        "notLiteral%=:\n\t"
        "test %[endOrSlow], %%ecx\n\t"
        "jnz atSlowSymbol%=\n\t"
        // A length: the base, plus the extra bits above the code when the
        // slot does not hold the length itself.
        "mov %%ebx, %%eax\n\t"
        "shr %%cl, %%ebx\n\t"
        "sub %%cl, %%dl\n\t"
        "test %[extraFlag], %%ecx\n\t"
        "jz wholeLength%=\n\t"
        "neg %%cl\n\t"
        "shl %%cl, %%eax\n\t"
        "add %%ch, %%cl\n\t"
        "shr %%cl, %%eax\n\t"
        "mov %%ecx, %[scratch]\n\t"
        "shr $16, %[scratch]\n\t"
        "add %[scratch], %%eax\n\t"
        "jmp haveLength%=\n"
        "wholeLength%=:\n\t"
        "mov %%ecx, %%eax\n\t"
        "shr $16, %%eax\n"
        "haveLength%=:\n\t"
        "mov %%eax, %[length]\n\t"

        // The distance: its slot looked up from the word as it is (its
        // index is stream bits, as asserted above) while the word is
        // refilled for the extra bits.
        "movzbl %%bl, %%eax\n\t"
        "mov %c[distances](,%%eax,4), %%eax\n\t"
        I386_REFILL("%[scratch]")
        "mov %%eax, %%ecx\n\t"
        "test %%ecx, %%ecx\n\t"
        "js atDistance%=\n\t"
        "mov $-1, %%eax\n\t"
        "shl %%cl, %%eax\n\t"
        "not %%eax\n\t"
        "and %%ebx, %%eax\n\t"
        "shr %%cl, %%ebx\n\t"
        "sub %%cl, %%dl\n\t"
        "mov %%ecx, %[scratch]\n\t"
        "shr $16, %[scratch]\n\t"
        "mov %%ch, %%cl\n\t"
        "shr %%cl, %%eax\n\t"
        "add %%eax, %[scratch]\n\t" // the distance

        // The next symbol's slot, looked up the same way while the word is
        // refilled for it; the distance waits in memory meanwhile.
        "mov %%ebx, %%eax\n\t"
        "and %[literalMask], %%eax\n\t"
        "mov %c[literals](,%%eax,4), %%eax\n\t"
        "mov %[scratch], %[distance]\n\t"
        I386_REFILL("%[scratch]")
        "mov %%eax, %%ecx\n\t"
        "mov %[distance], %[scratch]\n\t"

        // The source's place in the window: pos - distance, wrapped. The
        // bit count waits in memory while edx carries the copy's bytes; the
        // slot stays in ecx.
        "mov %%edi, %%eax\n\t"
        "sub %[scratch], %%eax\n\t"
        "sub %[window], %%eax\n\t"
        "and %[windowMask], %%eax\n\t"
        "mov %%edx, %[savedCount]\n\t"
        "mov %[length], %%edx\n\t"
        "add %%edx, %%eax\n\t"
        "cmp %[windowSize], %%eax\n\t"
        "ja atCopy%=\n\t"
        "sub %%edx, %%eax\n\t"
        // From here eax is the source less the destination, fixed for the
        // whole copy: loads address (edi + eax), and only edi moves on.
        "add %[window], %%eax\n\t"
        "sub %%edi, %%eax\n\t"
        "cmp $3, %%edx\n\t"
        "je three%=\n\t"
        "cmp $4, %[scratch]\n\t"
        "jb shortDistance%=\n\t"
        // A source 4 or more bytes away from the destination, before it or
        // after it (wrapped to the window's tail): words up to the last
        // one, then the last word ending at the match's end. Before the
        // destination it overwrites bytes already written with the same
        // values (its source is all history); after it, its source is 3 or
        // more bytes past anything stored. Closer sources go byte by byte.
        "cmp $4, %%eax\n\t"
        "jb bytes%=\n\t"
        // 8 or more bytes away both ways (the distance, and the source's
        // place after the destination), and 8 or more bytes long: the same
        // by pairs of words, the last pair ending at the match's end.
        "cmp $8, %%eax\n\t"
        "jb words%=\n\t"
        "cmp $8, %[scratch]\n\t"
        "jb words%=\n\t"
        "cmp $8, %%edx\n\t"
        "jb words%=\n\t"
        "lea -8(%%edi,%%edx), %[scratch]\n"
        "pairs%=:\n\t"
        "mov (%%edi,%%eax), %%edx\n\t"
        "mov %%edx, (%%edi)\n\t"
        "mov 4(%%edi,%%eax), %%edx\n\t"
        "mov %%edx, 4(%%edi)\n\t"
        "add $8, %%edi\n\t"
        "cmp %[scratch], %%edi\n\t"
        "jb pairs%=\n\t"
        "mov (%[scratch],%%eax), %%edx\n\t"
        "mov %%edx, (%[scratch])\n\t"
        "add $4, %[scratch]\n\t"
        "jmp lastWord%=\n"
        "words%=:\n\t"
        "lea -4(%%edi,%%edx), %[scratch]\n"
        "word%=:\n\t"
        "mov (%%edi,%%eax), %%edx\n\t"
        "mov %%edx, (%%edi)\n\t"
        "add $4, %%edi\n\t"
        "cmp %[scratch], %%edi\n\t"
        "jb word%=\n"
        "lastWord%=:\n\t"
        "mov (%[scratch],%%eax), %%edx\n\t"
        "mov %%edx, (%[scratch])\n\t"
        "lea 4(%[scratch]), %%edi\n"
        // The next symbol's word was refilled before the copy: its head
        // checks the loop's conditions and takes no refill.
        "copied%=:\n\t"
        "mov %[savedCount], %%edx\n\t"
        "cmp %[inputSafe], %%esi\n\t"
        "ja atEdge%=\n\t"
        "cmp %[outLimit], %%edi\n\t"
        "jb dispatch%=\n\t"
        "jmp atEdge%=\n"
        // The shortest match: a half word and a byte, each loaded before
        // it is stored, right for any source but the byte just before.
        "three%=:\n\t"
        "cmp $1, %[scratch]\n\t"
        "je bytes%=\n\t"
        "movw (%%edi,%%eax), %%dx\n\t"
        "movw %%dx, (%%edi)\n\t"
        "movb 2(%%edi,%%eax), %%dl\n\t"
        "movb %%dl, 2(%%edi)\n\t"
        "add $3, %%edi\n\t"
        "jmp copied%=\n"
        "bytes%=:\n\t"
        "lea (%%edi,%%edx), %[scratch]\n"
        "byte%=:\n\t"
        "movb (%%edi,%%eax), %%dl\n\t"
        "movb %%dl, (%%edi)\n\t"
        "inc %%edi\n\t"
        "cmp %[scratch], %%edi\n\t"
        "jb byte%=\n\t"
        "jmp copied%=\n"
        // Distances 1 to 3, in a match of 4 or more bytes: 1 stores its
        // byte repeated, by words and a last word as above. (A distance of
        // 1 never wraps: from the window's first byte the source would run
        // over its end.)
        "shortDistance%=:\n\t"
        "cmp $1, %[scratch]\n\t"
        "jne bytes%=\n\t"
        "lea -4(%%edi,%%edx), %[scratch]\n\t"
        "movzbl -1(%%edi), %%edx\n\t"
        "imul $0x01010101, %%edx, %%edx\n"
        "fill%=:\n\t"
        "mov %%edx, (%%edi)\n\t"
        "add $4, %%edi\n\t"
        "cmp %[scratch], %%edi\n\t"
        "jb fill%=\n\t"
        "mov %%edx, (%[scratch])\n\t"
        "lea 4(%[scratch]), %%edi\n\t"
        "jmp copied%=\n"

        "atCopy%=:\n\t"
        "mov %[scratch], %[distance]\n\t"
        "mov %[savedCount], %%edx\n\t"
        "mov %[copyStop], %%eax\n\t"
        "jmp stop%=\n"
        "atDistance%=:\n\t"
        "mov %[distanceStop], %%eax\n\t"
        "jmp stop%=\n"
        "atEdge%=:\n\t"
        "mov %[edgeStop], %%eax\n\t"
        "jmp stop%=\n"
        "atSlowSymbol%=:\n\t"
        "xor %%eax, %%eax\n"
        "stop%=:"
        : "=&a"(stop), "+b"(buffer), "+c"(slot), "+d"(count), "+S"(in), "+D"(out), [scratch] "=&r"(scratch),
          [length] "=m"(*lengthOut), [distance] "=m"(*distanceOut), [savedCount] "=m"(savedCount)
        : [inputSafe] "m"(inputSafe), [outLimit] "m"(outLimit), [window] "m"(window),
          [literals] "i"(literalSlots), [distances] "i"(distanceSlots), [literalMask] "i"(kLiteralSlots - 1),
          [endOrSlow] "i"(kSlotEnd | kSlotSlow), [extraFlag] "i"(kSlotExtra), [windowMask] "i"(kWindowSize - 1),
          [windowSize] "i"(kWindowSize), [copyStop] "i"(kI386AtCopy), [distanceStop] "i"(kI386AtDistance),
          [edgeStop] "i"(kI386AtEdge)
        : "cc", "memory");
    // clang-format on
#undef I386_REFILL
#undef I386_LITERAL
    static_assert(kI386AtSlowSymbol == 0, "that stop is a cleared eax");
    *inRef = in;
    *bufferRef = buffer;
    *countRef = count;
    *slotRef = slot;
    *posRef = static_cast<uint32_t>(out - window);
    return stop;
}
#endif

// The literal/length loop itself, inlined into each of its entry points
// below.
template <bool kExtract>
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
        if constexpr (kExtract)                                                                              \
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
__attribute__((target("bmi2"))) int32_t DecodeCodesBmi2(uint32_t *bitBuffer, uint32_t *bitCount,
                                                        uint32_t *windowPos, const HuffEntry *literalTable,
                                                        int32_t literalBits, const HuffEntry *distanceTable,
                                                        int32_t distanceBits) {
    return DecodeCodes<true>(bitBuffer, bitCount, windowPos, literalTable, literalBits, distanceTable,
                             distanceBits);
}
#endif

} // namespace

int32_t InflateCodesFast(uint32_t *bitBuffer, uint32_t *bitCount, uint32_t *windowPos,
                         const HuffEntry *literalTable, int32_t literalBits, const HuffEntry *distanceTable,
                         int32_t distanceBits) {
#ifdef GANTRY_FAST_BMI2
    if (!fastInflatePlainBuild && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("bmi"))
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
