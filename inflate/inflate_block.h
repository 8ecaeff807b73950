// inflate_block.h: the Deflate block decoder (RFC 1951).
//
// Results: 0 success; -1 bad data or abort; -2 block type 3 or table memory
// exhausted; -3 an over-subscribed code.
#ifndef GANTRY_INFLATE_INFLATE_BLOCK_H
#define GANTRY_INFLATE_INFLATE_BLOCK_H

#include <stdint.h>

#include "inflate/huff_table.h"

int32_t InflateBlock(int32_t *last);
int32_t InflateStored();
int32_t InflateFixed();
int32_t InflateDynamic();
int32_t InflateCodes(const HuffEntry *literalTable, int32_t literalBits,
                     const HuffEntry *distanceTable, int32_t distanceBits);

#endif // GANTRY_INFLATE_INFLATE_BLOCK_H
