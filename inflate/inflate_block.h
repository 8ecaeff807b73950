// inflate_block.h: the Deflate block decoder (RFC 1951). Every function
// returns one of the results of inflate_result.h.
#ifndef GANTRY_INFLATE_INFLATE_BLOCK_H
#define GANTRY_INFLATE_INFLATE_BLOCK_H

#include <stdint.h>

#include "inflate/huff_table.h"
#include "inflate/inflate_result.h"

int32_t InflateBlock(int32_t *last);
int32_t InflateStored();
int32_t InflateFixed();
int32_t InflateDynamic();
int32_t InflateCodes(const HuffEntry *literalTable, int32_t literalBits, const HuffEntry *distanceTable,
                     int32_t distanceBits);

#endif // GANTRY_INFLATE_INFLATE_BLOCK_H
