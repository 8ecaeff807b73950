// inflate_fast_bmi2.h: the pieces of the fast loop's BMI build, for x86-64
// hosts.
//
// Internal to inflate_fast.cpp. x86-64 hosts whose processor has BMI1 and
// BMI2 run a second build of the literal/length loop from the same source:
// its shifts by a count are one instruction each, with no flags to keep, and
// it finds the next literal's slot index with one bit-field extraction
// (BEXTR) of the word as it was before the literal's bits were dropped.
#ifndef GANTRY_INFLATE_X86_INFLATE_FAST_BMI2_H
#define GANTRY_INFLATE_X86_INFLATE_FAST_BMI2_H

#include <stdint.h>

#include "inflate/inflate_fast_word.h"

#ifdef GANTRY_FAST_BMI2
// The attribute of the BMI build's entry point.
#define GANTRY_FAST_BMI2_TARGET __attribute__((target("bmi2")))

// True when cpuid says this processor runs the BMI build.
inline bool FastBmi2Present() { return __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("bmi"); }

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
// Elsewhere the same field by shifts, for a loop source that names the
// extraction in a branch only the BMI build takes.
inline BitWord ExtractBits(BitWord word, uint32_t control) {
    return (word >> (control & 0xFF)) & ((static_cast<BitWord>(1) << ((control >> 8) & 0xFF)) - 1);
}
#endif

#endif // GANTRY_INFLATE_X86_INFLATE_FAST_BMI2_H
