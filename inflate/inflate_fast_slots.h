// inflate_fast_slots.h: the fast loop's packed codes, one 32-bit slot per
// index of a fixed number of input bits: their layout and the two tables.
//
// Internal to the engine. The loop decodes through tables of its own, built
// from the block's code lengths beside the HuffEntry tables: a symbol costs
// one load, and the bits to drop, the code's length and the value come out of
// that word by shifts. A slot whose code is longer than the index, or that no
// code owns, is marked slow; the loop then takes that symbol through the
// HuffEntry tables, and fails where the careful loop fails. The layout below
// is shared by the builder (inflate_fast_slots.cpp, whose entry points
// PackFastCode and FastLiteralEntry inflate_fast.h declares for the block
// decoder), the C loop (inflate_fast.cpp) and the 32-bit x86 inner loop
// (x86/).
#ifndef GANTRY_INFLATE_INFLATE_FAST_SLOTS_H
#define GANTRY_INFLATE_INFLATE_FAST_SLOTS_H

#include <stdint.h>

#include "inflate/huff_table.h"
#include "inflate/inflate_fast.h"
#include "inflate/inflate_fast_word.h"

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

// The current block's codes (inflate_fast_slots.cpp). The fixed codes stay
// packed until a dynamic block's replace them, so that a run of fixed blocks
// packs them once. The loop indexes these arrays directly: on the target that
// spares two of its few registers. One set for the process, as decoderState.
extern uint32_t literalSlots[kLiteralSlots];
extern uint32_t distanceSlots[kDistanceSlots];

#endif // GANTRY_INFLATE_INFLATE_FAST_SLOTS_H
