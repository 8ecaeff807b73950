// inflate_fast_copy.h: the fast loop's match copies inside the window.
//
// Internal to inflate_fast.cpp. A match may overlap its own output, so no
// copy here is a library move: each writes exactly the bytes a forward byte
// copy would, loading every word before it stores it. Where a copy writes
// whole words past the match's end, it saves those bytes first and puts them
// back after: every byte of the window beyond the match is still history
// that a later distance may reach.
#ifndef GANTRY_INFLATE_INFLATE_FAST_COPY_H
#define GANTRY_INFLATE_INFLATE_FAST_COPY_H

#include <stdint.h>

#include "inflate/decoder_state.h"
#include "inflate/inflate_fast_word.h"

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

#endif // GANTRY_INFLATE_INFLATE_FAST_COPY_H
