// crc32.cpp: Crc32Update, the CRC-32 of ZIP, with its tables and kernels.
//
// The CRC is the reflected CRC-32 (CRC-32/ISO-HDLC): polynomial 0xEDB88320
// in reflected bit order, register preset to all ones, result complemented.
// The register lives uncomplemented in decoderState.crcRegister. Three
// kernels advance it and give the same value for every input:
//   - bytes: one lookup in the standard table per byte, the reference loop;
//   - slicing-by-8: eight tables, eight bytes per step with eight lookups;
//   - folding: carry-less multiplication (PCLMULQDQ) folds 64 bytes per step
//     into four 128-bit remainders, then reduces to 32 bits (Barrett).
// The fastest kernel the processor runs is chosen by cpuid when the tables
// are built. The folding kernel (x86/crc32_fold.h) alone is compiled for
// PCLMULQDQ and SSE4.1; everything else stays plain i686, and it runs only
// after cpuid said so.
//
// Reflected bit order, which every derivation here and in x86/crc32_fold.h
// uses: the message's first bit is bit 0 of its first byte and is its
// highest-degree coefficient. A 32-bit register value r stands for the
// polynomial whose coefficient of x^(31 - j) is bit j of r; likewise bit j of
// a 64- or 128-bit lane loaded from memory is the coefficient of x^(63 - j)
// or x^(127 - j). Multiplying by x is then a shift right by one, with the
// polynomial exclusive-ored in when bit 0 falls out.
#include "inflate/crc32.h"

#include "inflate/decoder_state.h"
#include "inflate/output.h"

#if defined(__i386__) || defined(__x86_64__)
#define GANTRY_CRC_FOLD 1 // the folding kernels of x86/crc32_fold.h
#else
#define GANTRY_CRC_FOLD 0
#endif

namespace {

constexpr uint32_t kCrcPolynomial = 0xEDB88320u; // x^32 + x^26 + ... + 1, reflected, x^32 implied
constexpr uint32_t kCrcPreset = 0xFFFFFFFFu;

// The kernel Crc32Update uses; chosen when the tables are built. Zero
// (kCrcKernelBest, which Crc32Update runs as the reference loop) until then:
// zero-initialised storage needs no bytes in the launcher's file and no
// constructor at start-up.
int32_t activeKernel;

// One shift-and-reduce step: the register value times x, mod P.
constexpr uint32_t TimesX(uint32_t value) { return (value & 1) ? (value >> 1) ^ kCrcPolynomial : value >> 1; }

// The value after eight steps: table entry `value`, and the per-byte step
// when the tables are missing.
uint32_t CrcOfByte(uint32_t value) {
    for (int bit = 0; bit < 8; ++bit) value = TimesX(value);
    return value;
}

// Used only when the tables could not be allocated: the same register, eight
// steps per byte.
uint32_t UpdateBitwise(uint32_t crc, const uint8_t *bytes, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) crc = CrcOfByte((crc ^ bytes[i]) & 0xFF) ^ (crc >> 8);
    return crc;
}

// The reference loop; also the head and tail of the faster kernels.
uint32_t UpdateBytes(const uint32_t *table, uint32_t crc, const uint8_t *bytes, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Four bytes as a little-endian value: the order the register consumes them
// in. Compilers turn this into one load on x86.
inline uint32_t LoadLe32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Slicing-by-8. Eight bytes b0..b7 after a register r: the register's four
// bytes meet b0..b3, so the step is the exclusive-or of table 7 at
// (r ^ b0), table 6 at (r >> 8 ^ b1), ..., table 0 at b7, since table k
// carries its byte over k more bytes. The head aligns the reads to eight
// bytes (some older processors split unaligned words); it and the tail of
// fewer than eight bytes go through the reference loop.
uint32_t UpdateSlice8(const uint32_t *table, uint32_t crc, const uint8_t *bytes, uint32_t length) {
    constexpr uint32_t kStep = 8; // bytes per step, one per table
    static_assert(kStep == kCrcSliceTables, "one table per byte of the step");
    uint32_t head = static_cast<uint32_t>(-reinterpret_cast<uintptr_t>(bytes)) & (kStep - 1);
    if (head > length) head = length;
    crc = UpdateBytes(table, crc, bytes, head);
    bytes += head;
    length -= head;

    const uint32_t *t0 = table, *t1 = t0 + kCrcTableEntries, *t2 = t1 + kCrcTableEntries,
                   *t3 = t2 + kCrcTableEntries, *t4 = t3 + kCrcTableEntries, *t5 = t4 + kCrcTableEntries,
                   *t6 = t5 + kCrcTableEntries, *t7 = t6 + kCrcTableEntries;
    for (; length >= kStep; bytes += kStep, length -= kStep) {
        uint32_t low = crc ^ LoadLe32(bytes);
        uint32_t high = LoadLe32(bytes + 4);
        crc = t7[low & 0xFF] ^ t6[(low >> 8) & 0xFF] ^ t5[(low >> 16) & 0xFF] ^ t4[low >> 24] ^
              t3[high & 0xFF] ^ t2[(high >> 8) & 0xFF] ^ t1[(high >> 16) & 0xFF] ^ t0[high >> 24];
    }
    return UpdateBytes(table, crc, bytes, length);
}

} // namespace

#if GANTRY_CRC_FOLD
#include "inflate/x86/crc32_fold.h"
#else
namespace {
// No folding kernel on this processor family.
bool ProcessorCanFold() { return false; }
uint32_t UpdateFold(const uint32_t *table, uint32_t crc, const uint8_t *bytes, uint32_t length) {
    return UpdateSlice8(table, crc, bytes, length);
}
} // namespace
#endif

void Crc32BuildTables(uint32_t *tables) {
    tables[0] = 0; // eight steps leave 0 at 0
    for (uint32_t i = 1; i < kCrcTableEntries; ++i) tables[i] = CrcOfByte(i);
    // One more zero byte after the entry of table k - 1.
    for (uint32_t k = 1; k < kCrcSliceTables; ++k) {
        const uint32_t *previous = tables + (k - 1) * kCrcTableEntries;
        uint32_t *current = tables + k * kCrcTableEntries;
        for (uint32_t i = 0; i < kCrcTableEntries; ++i)
            current[i] = tables[previous[i] & 0xFF] ^ (previous[i] >> 8);
    }
    Crc32SelectKernel(kCrcKernelBest);
}

int32_t Crc32SelectKernel(int32_t kernel) {
    switch (kernel) {
    case kCrcKernelBest: activeKernel = ProcessorCanFold() ? kCrcKernelFold : kCrcKernelSlice8; break;
    case kCrcKernelBytes:
    case kCrcKernelSlice8: activeKernel = kernel; break;
    case kCrcKernelFold:
        if (ProcessorCanFold()) activeKernel = kernel;
        break;
#if defined(__x86_64__)
    case kCrcKernelFoldNarrow:
        if (ProcessorCanFold()) activeKernel = kernel;
        break;
#endif
    default: break;
    }
#if defined(__x86_64__)
    // The folding kernel takes the wide registers where they are.
    foldWide = activeKernel == kCrcKernelFold && ProcessorCanFoldWide();
#endif
    return activeKernel;
}

// crcRegister is kept uncomplemented between calls; the value returned is its
// complement. data null: reset, return 0 (length ignored). length 0: the
// complement of the register, which stays as it was.
extern "C" uint32_t GANTRY_CALL Crc32Update(const void *data, uint32_t length) {
    if (!data) {
        decoderState.crcRegister = kCrcPreset;
        return ~kCrcPreset;
    }
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    uint32_t crc = decoderState.crcRegister;
    const uint32_t *table = decoderState.crcTable;
    if (!table) {
        crc = UpdateBitwise(crc, bytes, length);
    } else if (activeKernel == kCrcKernelFold) {
        crc = UpdateFold(table, crc, bytes, length);
#if defined(__x86_64__)
    } else if (activeKernel == kCrcKernelFoldNarrow) {
        crc = UpdateFold(table, crc, bytes, length); // foldWide is off
#endif
    } else if (activeKernel == kCrcKernelSlice8) {
        crc = UpdateSlice8(table, crc, bytes, length);
    } else {
        crc = UpdateBytes(table, crc, bytes, length);
    }
    decoderState.crcRegister = crc;
    return ~crc;
}
