// output.h: work buffers, the window flush to the sinks, and CRC-32.
#ifndef GANTRY_INFLATE_OUTPUT_H
#define GANTRY_INFLATE_OUTPUT_H

#include <stdint.h>

#include "sdk/gantry.h"

void AllocWorkBuffers();
void FreeWorkBuffers();
void FlushWindow();
extern "C" uint32_t GANTRY_CALL Crc32Update(const void *data, uint32_t length);
extern "C" int32_t GANTRY_CALL DefaultWriteHook(int32_t handle, const void *buffer, int32_t byteCount);

#endif // GANTRY_INFLATE_OUTPUT_H
