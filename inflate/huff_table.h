// huff_table.h: canonical prefix codes turned into multi-level lookup tables.
#ifndef GANTRY_INFLATE_HUFF_TABLE_H
#define GANTRY_INFLATE_HUFF_TABLE_H

#include <stdint.h>

// One table slot. operation: 0..14 a base in value with that many extra bits;
// 15 end of block; 16 a literal in value; 17..32 a link to the sub-table
// (SubTable) indexed by (operation - 16) further bits; 255 no symbol has
// this code. Links are distances within the arena rather than addresses, so
// that a slot is 8 bytes on 64-bit hosts as on the target: a dynamic block
// fills its 2^11-slot first table afresh, and half the bytes are half the
// stores.
struct HuffEntry {
    // A link: entries from this one to its sub-table. The record before a
    // table: entries from that record to the next table of the same build,
    // 0 for the last. Any other slot: 0.
    uint32_t next;
    uint16_t value;
    uint8_t bits; // input bits this entry accounts for
    uint8_t operation;
};
static_assert(sizeof(HuffEntry) == 8, "a table slot is 8 bytes");

// The sub-table a link entry leads to.
inline const HuffEntry *SubTable(const HuffEntry *link) { return link + link->next; }

// The table taken after table in the same build, or null after the last.
inline const HuffEntry *NextTable(const HuffEntry *table) {
    const HuffEntry *record = table - 1;
    return record->next != 0 ? record + record->next : nullptr;
}

enum : uint8_t {
    kOpEndOfBlock = 15,
    kOpLiteral = 16,
    kOpInvalid = 255,
};

// Results of BuildHuffTable.
enum : int32_t {
    kHuffOk = 0,              // complete, a single one-bit code, or every length 0
    kHuffIncomplete = -1,     // unused codes of the longest length: built with them as
                              // invalid entries, or nothing built when the caller refuses it
    kHuffNoRoom = -2,         // the arena cannot hold the tables: its used count is put
                              // back; table may hold a first table not to be used
    kHuffOversubscribed = -3, // more codes than exist; nothing built
};

// Where the tables of a build go: records taken in order from the start of
// a caller-owned array, never handed back one by one. The owner reuses the
// array by setting used back (to 0, or to where a build began). Each table
// of 2^j entries takes 2^j + 1 records: the first links to the table taken
// next in the same build (see NextTable), the table proper follows.
struct HuffArena {
    HuffEntry *records;
    uint32_t capacity; // records in the array
    uint32_t used;     // records taken so far
};

// Records that every table of one build takes at most, for codes of up to
// longestCode bits and a first table of lookupBits bits (the widest that can
// hold links) on a complete code of codedSymbols symbols: the first table,
// and for each symbol longer than lookupBits at most one sub-table, which
// takes the bits the longest code has left. Valid while the codes fit two
// levels (longestCode <= 2 * lookupBits); an incomplete code can take more,
// which is why the decoder refuses those before they are built.
constexpr uint32_t HuffRecordsBound(uint32_t codedSymbols, uint32_t lookupBits, uint32_t longestCode) {
    return (1u << lookupBits) + 1 + codedSymbols * ((1u << (longestCode - lookupBits)) + 1);
}

// The canonical code after code, a code of length bits held bit-reversed
// (bit 0 is the first bit read), as Deflate's codes are indexed.
inline uint32_t NextReversedCode(uint32_t code, uint32_t bits) {
    uint32_t bit = 1u << (bits - 1);
    while (code & bit) {
        code ^= bit;
        bit >>= 1;
    }
    return code | bit;
}

// A code's symbols in canonical order, as a build leaves them for the fast
// loop's packer, which needs the same order and need not sort again.
struct HuffOrder {
    uint32_t lengthCount[16 + 1]; // symbols of each code length, 0 (not coded) to 16
    uint16_t sorted[288];         // the coded symbols by increasing length, then symbol
};

// Builds the tables of one code in arena. refuseIncomplete: an incomplete
// code (other than a single one-bit code) returns kHuffIncomplete at once,
// with nothing built and table not written. order, when not null, receives
// the length counts in every case and the sorted symbols whenever the
// result is kHuffOk or kHuffIncomplete with tables built (counts of lengths
// up to 16, no dummy codes).
int32_t BuildHuffTable(uint32_t count, uint32_t simpleCount, const uint32_t *lengths,
                       const uint16_t *baseTable, const uint16_t *extraTable, HuffArena *arena,
                       bool refuseIncomplete, HuffEntry **table, int32_t *lookupBits,
                       HuffOrder *order = nullptr);

#if UINTPTR_MAX > 0xFFFFFFFFu
// 64-bit hosts: BuildHuffTable for a caller that reads the codes of up to
// *lookupBits bits from a table of its own (the fast loop's packed slots)
// and the longer ones through this build's links. *linksOnly says on
// return whether the first table holds only its link entries (a complete
// code), every other slot left as it was; otherwise the build is
// BuildHuffTable's, whole. Results are BuildHuffTable's.
int32_t BuildHuffLinks(uint32_t count, uint32_t simpleCount, const uint32_t *lengths,
                       const uint16_t *baseTable, const uint16_t *extraTable, HuffArena *arena,
                       bool refuseIncomplete, HuffEntry **table, int32_t *lookupBits, HuffOrder *order,
                       bool *linksOnly);
#endif

#endif // GANTRY_INFLATE_HUFF_TABLE_H
