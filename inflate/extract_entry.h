// extract_entry.h: the extract-entry service offered to the installer library.
#ifndef GANTRY_INFLATE_EXTRACT_ENTRY_H
#define GANTRY_INFLATE_EXTRACT_ENTRY_H

#include <stdint.h>

#include "../sdk/gantry.h"

extern "C" int32_t GANTRY_CALL ExtractEntry(int32_t sourceFile, int32_t destination,
                                            uint32_t storedSize, uint32_t *crcOut);

#endif // GANTRY_INFLATE_EXTRACT_ENTRY_H
