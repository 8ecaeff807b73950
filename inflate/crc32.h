// crc32.h: the CRC-32 tables and the choice of kernel behind Crc32Update.
//
// Internal to the engine. AllocWorkBuffers builds the tables into its heap
// block and thereby picks the fastest kernel this processor runs; tests and
// benchmarks use Crc32SelectKernel to run each kernel in turn. Every kernel
// gives the same register as the reference loop, one table lookup per byte,
// so the choice can change between any two calls.
#ifndef GANTRY_INFLATE_CRC32_H
#define GANTRY_INFLATE_CRC32_H

#include <stdint.h>

// The kernels, by the value Crc32SelectKernel takes and returns.
enum CrcKernel : int32_t {
    kCrcKernelBest = 0,   // only as a request: the fastest available kernel
    kCrcKernelBytes = 1,  // one table lookup per byte: the reference loop
    kCrcKernelSlice8 = 2, // eight tables, eight bytes per step
    kCrcKernelFold = 3,   // carry-less multiplication folding (PCLMULQDQ, SSE4.1); on x86-64
                          // hosts in 512-bit registers where VPCLMULQDQ and AVX-512 allow
#if defined(__x86_64__)
    kCrcKernelFoldNarrow = 4, // x86-64 hosts: the folding kernel in 128-bit registers only
#endif
};

enum : uint32_t {
    kCrcTableEntries = 256,                // one entry per byte value
    kCrcSliceTables = 8,                   // slicing-by-8: table k advances a byte over k more bytes
    kCrcTableBytes = kCrcTableEntries * 4, // the standard table: 1024 bytes
    kCrcTablesBytes = kCrcSliceTables * kCrcTableBytes, // the heap block: 8192 bytes
};
static_assert(kCrcTableBytes == 1024, "the standard table is 256 32-bit entries");
static_assert(kCrcTablesBytes == 8192, "eight tables of 1024 bytes");

// Fills `tables` (kCrcSliceTables * kCrcTableEntries entries, kCrcTablesBytes
// bytes): the first 256 entries are the standard table of the reflected
// polynomial 0xEDB88320, entry k * 256 + i the register after byte i and k
// zero bytes, from a register of 0. Then selects kCrcKernelBest. The caller
// stores the address in decoderState.crcTable.
void Crc32BuildTables(uint32_t *tables);

// Makes `kernel` the one Crc32Update uses and returns the kernel now in use:
// the one asked for, the fastest available for kCrcKernelBest, or the one in
// use before when the processor lacks the kernel asked for (or the value is
// none of the above). Without tables (their allocation failed) every kernel
// falls back to the bit-by-bit loop.
int32_t Crc32SelectKernel(int32_t kernel);

#endif // GANTRY_INFLATE_CRC32_H
