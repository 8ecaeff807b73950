// extract_entry.h: the extract-entry service offered to the installer library.
#ifndef GANTRY_INFLATE_EXTRACT_ENTRY_H
#define GANTRY_INFLATE_EXTRACT_ENTRY_H

#include <stdint.h>

#include "sdk/gantry.h"

extern "C" int32_t GANTRY_CALL ExtractEntry(int32_t sourceFile, int32_t destination, uint32_t storedSize,
                                            uint32_t *crcOut);

// The data part of an extraction, for ExtractEntry and for tools that decode a
// bare Deflate stream: decodes decoderState.inputRemaining bytes of Deflate
// data from `source` (standing at the data's first byte) into the sink,
// block by block with the progress hook before each, and flushes the rest of
// the window. Leaves the CRC-32 of the output in decoderState.entryCrc.
// Returns 0, or a failing block's result (errorCode 2 unless an abort is the
// cause; the window since the last flush is then dropped). The work buffers
// must exist.
int32_t InflateEntryData(int32_t source, int32_t destination);

#endif // GANTRY_INFLATE_EXTRACT_ENTRY_H
