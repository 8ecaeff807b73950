// word_copy.h: copies of whole 32-bit words between blocks that do not
// overlap, for the table builders' doubling fills.
//
// Internal to the engine. On 32-bit x86 one string move (rep movsd): it
// costs a few bytes of code, takes whole cache lines a step on current
// processors and is the fastest copy the 386 and 486 have. Elsewhere the
// library copy, which the host's compiler inlines or vectorises.
#ifndef GANTRY_INFLATE_WORD_COPY_H
#define GANTRY_INFLATE_WORD_COPY_H

#include <stddef.h>
#include <stdint.h>

inline void CopyWordsApart(void *to, const void *from, uint32_t words) {
#if defined(__i386__) && defined(__GNUC__)
    // The direction flag is clear at every call, as the ABI requires.
    __asm__ volatile("rep movsl" : "+D"(to), "+S"(from), "+c"(words) : : "memory");
#else
    __builtin_memcpy(to, from, static_cast<size_t>(words) * 4);
#endif
}

#endif // GANTRY_INFLATE_WORD_COPY_H
