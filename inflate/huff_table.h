// huff_table.h: canonical prefix codes turned into multi-level lookup tables.
#ifndef GANTRY_INFLATE_HUFF_TABLE_H
#define GANTRY_INFLATE_HUFF_TABLE_H

#include <stdint.h>

// One table slot. operation: 0..14 a base in value with that many extra bits;
// 15 end of block; 16 a literal in value; 17..32 a link to subTable indexed by
// (operation - 16) further bits; 255 no symbol has this code.
struct HuffEntry {
    HuffEntry *subTable;
    uint16_t value;
    uint8_t bits;      // input bits this entry accounts for
    uint8_t operation;
};
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(HuffEntry) == 8, "a table slot is 8 bytes on the target");
#endif

enum : uint8_t {
    kOpEndOfBlock = 15,
    kOpLiteral = 16,
    kOpInvalid = 255,
};

// Results of BuildHuffTable.
enum : int32_t {
    kHuffOk = 0,              // complete, a single one-bit code, or every length 0
    kHuffIncomplete = -1,     // built; unused codes of the longest length are invalid entries
    kHuffNoMemory = -2,       // a block allocation failed; everything freed
    kHuffOversubscribed = -3, // more codes than exist; nothing allocated
};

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

int32_t BuildHuffTable(uint32_t count, uint32_t simpleCount, const uint32_t *lengths,
                       const uint16_t *baseTable, const uint16_t *extraTable,
                       HuffEntry **table, int32_t *lookupBits);
void FreeHuffTable(HuffEntry *table);

#endif // GANTRY_INFLATE_HUFF_TABLE_H
