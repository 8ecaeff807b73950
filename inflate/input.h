// input.h: the compressed-data source, with volume switching.
#ifndef GANTRY_INFLATE_INPUT_H
#define GANTRY_INFLATE_INPUT_H

#include <stdint.h>

// Refill the input buffer; the next byte of the entry's data (0..255), or -1
// when none can be had (abort, end of data, a refused or missing volume).
int32_t FillInput();

#endif // GANTRY_INFLATE_INPUT_H
