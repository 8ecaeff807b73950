// inflate_fast_i386.h: the fast loop's hand-scheduled inner loop for 32-bit
// x86 (the target, and the host's 32-bit build).
//
// Internal to inflate_fast.cpp, which inlines RunI386 at the head of its C
// loop and goes on where it stops. It reads the packed slots of
// inflate_fast_slots.h by their addresses, so it needs a build without
// position-independent code (x86/inflate_fast_cpu.h says when it is compiled).
#ifndef GANTRY_INFLATE_X86_INFLATE_FAST_I386_H
#define GANTRY_INFLATE_X86_INFLATE_FAST_I386_H

#include <stdint.h>

#include "inflate/inflate_fast_slots.h"
#include "inflate/inflate_fast_word.h"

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

#endif // GANTRY_INFLATE_X86_INFLATE_FAST_I386_H
