// crc32_fold.h: Crc32Update's folding kernels for x86 processors: 128-bit
// carry-less multiplication (PCLMULQDQ with SSE4.1) on 32-bit and 64-bit
// x86, and on x86-64 hosts whose processor has VPCLMULQDQ with AVX-512 the
// same folds in 512-bit registers; with the cpuid tests that choose them.
//
// Included once, by crc32.cpp, after the helpers it builds on (TimesX,
// UpdateBytes and the polynomial, in that file's unnamed namespace, which
// this one joins). It gives crc32.cpp ProcessorCanFold and UpdateFold, and on
// x86-64 foldWide and ProcessorCanFoldWide. Only the kernels are compiled for
// the instruction sets they use; they run only after cpuid said so.
#ifndef GANTRY_INFLATE_X86_CRC32_FOLD_H
#define GANTRY_INFLATE_X86_CRC32_FOLD_H

#include <cpuid.h>
#include <immintrin.h>
#include <stdint.h>

namespace {

// ---- Folding with carry-less multiplication --------------------------------
//
// The register after a message M (with the incoming register exclusive-ored
// into its first four bytes) is M * x^32 mod P. Only the remainder mod P
// matters, so a 128-bit piece X that has D more bits after it, contributing
// X * x^D, may be replaced by any X' = X * x^T (mod P) placed T bits later.
// With X = H * x^64 + L (H its first eight bytes, the lane's low half):
//   X * x^T = H * x^(T+64) + L * x^T = H * (x^(T+64) mod P) + L * (x^T mod P),
// two 64 x 32-bit products of at most 95 bits, which fit the later lane.
//
// PCLMULQDQ multiplies two 64-bit lanes; bit k of the product is the
// exclusive-or of a_i * b_j over i + j = k. With a_i the coefficient of
// x^(63-i) and b_j that of x^(32-j), bit k is the coefficient of x^(95-k):
// read as a 128-bit lane (bit k for x^(127-k)) the product is x^32 * A * B.
// A 32-bit register value r for K (bit m for x^(31-m)) gives b_j for
// x^(32-j) when shifted left by one, so a constant "for x^n" is
// (x^n mod P, reflected) << 1, a 33-bit value whose bit 0 is 0, and the
// lane product with it is x^(n+32) * A (mod P). Folding by T therefore takes
// the constant for x^(T+32) for H and the one for x^(T-32) for L.

// x^n mod P as a 32-bit register value: x^0 is bit 31, and each step
// multiplies by x.
constexpr uint32_t PowerOfX(uint32_t n) {
    uint32_t value = 0x80000000u; // x^0
    for (uint32_t i = 0; i < n; ++i) value = TimesX(value);
    return value;
}

// The lane constant for x^n (see above).
constexpr uint64_t FoldConstant(uint32_t n) { return static_cast<uint64_t>(PowerOfX(n)) << 1; }

// P itself as a 33-bit lane constant (bit j for x^(32-j)): its x^32 term in
// bit 0, the reflected low 32 terms above it.
constexpr uint64_t kPolyConstant = static_cast<uint64_t>(kCrcPolynomial) << 1 | 1;

// floor(x^64 / P), the Barrett constant, as a 33-bit lane constant. The long
// division runs in the usual bit order (bit i for x^i), with P =
// x^32 + reverse(kCrcPolynomial); the quotient has degree 32.
constexpr uint64_t BarrettConstant() {
    uint32_t reversed = 0;
    for (int i = 0; i < 32; ++i) reversed |= ((kCrcPolynomial >> i) & 1u) << (31 - i);
    const uint64_t divisor = (uint64_t{1} << 32) | reversed;
    uint64_t remainder = 0, quotient = 0;
    for (int i = 64; i >= 0; --i) { // dividend x^64: a single 1 bit, then zeros
        remainder = (remainder << 1) | (i == 64 ? 1u : 0u);
        if (remainder >> 32) {
            remainder ^= divisor;
            quotient |= uint64_t{1} << i;
        }
    }
    uint64_t lane = 0; // bit j for x^(32-j)
    for (int i = 0; i <= 32; ++i) lane |= ((quotient >> i) & 1u) << (32 - i);
    return lane;
}
constexpr uint64_t kBarrettConstant = BarrettConstant();
static_assert((kBarrettConstant & 1) && !(kBarrettConstant >> 33), "the quotient has degree exactly 32");
static_assert(PowerOfX(32) == kCrcPolynomial, "x^32 reduces to the polynomial's low terms");

constexpr uint32_t kLane = 16;                      // bytes in one 128-bit lane
constexpr uint32_t kFoldLanes = 4;                  // independent remainders, to hide the multiply latency
constexpr uint32_t kFoldBlock = kLane * kFoldLanes; // 64 bytes per main-loop step
constexpr uint32_t kFoldBlockBits = kFoldBlock * 8; // each lane moves 512 bits on
constexpr uint32_t kLaneBits = kLane * 8;           // folding one lane into the next
// The kernel needs one full block after the head aligns the data.
constexpr uint32_t kFoldMinimum = kFoldBlock + kLane - 1;

// cpuid leaf 1 feature bits the folding kernel needs: ECX bit 1 PCLMULQDQ,
// ECX bit 19 SSE4.1 (PEXTRD), EDX bit 26 SSE2 (the integer lane operations).
constexpr uint32_t kCpuidPclmul = 1u << 1;
constexpr uint32_t kCpuidSse41 = 1u << 19;
constexpr uint32_t kCpuidSse2 = 1u << 26;

bool ProcessorCanFold() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid fails on processors without cpuid or without leaf 1.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & kCpuidPclmul) && (ecx & kCpuidSse41) && (edx & kCpuidSse2);
}

// 32-bit Windows keeps only 4-byte stack alignment, and the installer
// library may call Crc32Update from any code: the kernel realigns its own
// frame for its 16-byte spills.
#if defined(__i386__)
#define GANTRY_FOLD_TARGET __attribute__((target("pclmul,sse4.1"), force_align_arg_pointer))
#else
#define GANTRY_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))
#endif
#define GANTRY_FOLD_INLINE __attribute__((target("pclmul,sse4.1"), always_inline)) inline

// X * x^T (mod P) as a lane T bits later; `k` holds the constant for H in
// its low half and the one for L in its high half.
GANTRY_FOLD_INLINE __m128i FoldLane(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// A lane of two constants: `first` multiplies the low half, `second` the
// high half.
GANTRY_FOLD_INLINE __m128i ConstantLane(uint64_t first, uint64_t second) {
    return _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
}

GANTRY_FOLD_INLINE __m128i LoadLane(const uint8_t *p) {
    return _mm_load_si128(static_cast<const __m128i *>(static_cast<const void *>(p)));
}

// The last lane X (no bits after it) reduced to X * x^32 mod P: the
// register after the message.
GANTRY_FOLD_INLINE uint32_t ReduceLane(__m128i x) {
    // The product of a (bit i for x^(31-i) or x^(63-i)) with the constant for
    // x^n is, read with bit k for x^(95-k) or x^(63-k), exactly A * (x^n mod
    // P): the frames below are chosen so.
    // Step 1: X * x^32 = H * x^96 + L * x^32 = H * (x^96 mod P) + L * x^32,
    // at most 96 bits Z with bit k for x^(95-k): L moves to the low half.
    const __m128i reduce = ConstantLane(FoldConstant(96), FoldConstant(64));
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i z = _mm_xor_si128(_mm_clmulepi64_si128(x, reduce, 0x00), _mm_srli_si128(x, 8));
    // Step 2: Z = Zh * x^64 + Zl with Zh its first 32 bits: Zh * (x^64 mod P)
    // + Zl, at most 64 bits W with bit k for x^(63-k): Zl moves down 32 bits.
    __m128i w =
        _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(z, low32), reduce, 0x10), _mm_srli_si128(z, 4));
    // Step 3, Barrett: with W = Wh * x^32 + Wl, the quotient W / P is
    // q = floor(Wh * floor(x^64 / P) / x^32), the first 32 bits of the
    // product; the remainder W + q * P has degree below 32, so it is Wl
    // plus the last 32 bits of q * P: bits 32..63 of the lane.
    const __m128i barrett = ConstantLane(kBarrettConstant, kPolyConstant);
    __m128i q = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(w, low32), barrett, 0x00), low32);
    __m128i r = _mm_xor_si128(w, _mm_clmulepi64_si128(q, barrett, 0x10));
    return static_cast<uint32_t>(_mm_extract_epi32(r, 1));
}

// Preconditions: `bytes` is 16-byte aligned, `length` is a multiple of 16
// and at least 64. Returns the register after the bytes.
__attribute__((noinline)) GANTRY_FOLD_TARGET uint32_t FoldKernel(uint32_t crc, const uint8_t *bytes,
                                                                 uint32_t length) {
    const __m128i foldBlock =
        ConstantLane(FoldConstant(kFoldBlockBits + 32), FoldConstant(kFoldBlockBits - 32));
    const __m128i foldLane = ConstantLane(FoldConstant(kLaneBits + 32), FoldConstant(kLaneBits - 32));

    // The incoming register joins the message's first four bytes.
    __m128i x0 = _mm_xor_si128(LoadLane(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = LoadLane(bytes + kLane);
    __m128i x2 = LoadLane(bytes + 2 * kLane);
    __m128i x3 = LoadLane(bytes + 3 * kLane);
    bytes += kFoldBlock;
    length -= kFoldBlock;
    for (; length >= kFoldBlock; bytes += kFoldBlock, length -= kFoldBlock) {
        x0 = _mm_xor_si128(FoldLane(x0, foldBlock), LoadLane(bytes));
        x1 = _mm_xor_si128(FoldLane(x1, foldBlock), LoadLane(bytes + kLane));
        x2 = _mm_xor_si128(FoldLane(x2, foldBlock), LoadLane(bytes + 2 * kLane));
        x3 = _mm_xor_si128(FoldLane(x3, foldBlock), LoadLane(bytes + 3 * kLane));
    }
    // Four remainders into one, each folded onto the lane after it.
    __m128i x = _mm_xor_si128(FoldLane(x0, foldLane), x1);
    x = _mm_xor_si128(FoldLane(x, foldLane), x2);
    x = _mm_xor_si128(FoldLane(x, foldLane), x3);
    for (; length >= kLane; bytes += kLane, length -= kLane)
        x = _mm_xor_si128(FoldLane(x, foldLane), LoadLane(bytes));

    return ReduceLane(x);
}

#if defined(__x86_64__)
// ---- Folding four 512-bit lanes at a time ----------------------------------
//
// 64-bit hosts whose processor has VPCLMULQDQ with AVX-512 fold with the
// same arithmetic in 512-bit registers: each holds four 128-bit lanes, each
// lane multiplied as FoldLane does, so four registers fold 256 bytes a step
// and each lane moves 2048 bits on. At the end the four registers fold into
// one (512 bits apart), its four lanes into the last (384, 256 and 128 bits
// apart), and the narrow kernel's reduction finishes.
#define GANTRY_WIDE_TARGET __attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1")))
#define GANTRY_WIDE_INLINE                                                                                   \
    __attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1"), always_inline)) inline

constexpr uint32_t kWideLane = 64;                      // bytes in one 512-bit register
constexpr uint32_t kWideLanes = 4;                      // independent registers
constexpr uint32_t kWideBlock = kWideLane * kWideLanes; // 256 bytes per main-loop step
constexpr uint32_t kWideBlockBits = kWideBlock * 8;     // each lane moves 2048 bits on
constexpr uint32_t kWideLaneBits = kWideLane * 8;       // folding one register into the next
constexpr uint32_t kWideMinimum = kWideBlock;           // the kernel's first step needs a whole block
static_assert(kWideLane == 4 * kLane, "a wide register holds four lanes");

// The lane constants for a fold by bits, in all four lanes.
GANTRY_WIDE_INLINE __m512i WideConstant(uint64_t first, uint64_t second) {
    const long long low = static_cast<long long>(first), high = static_cast<long long>(second);
    return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

// X * x^T per lane, added to next (three-way exclusive-or).
GANTRY_WIDE_INLINE __m512i WideFold(__m512i x, __m512i k, __m512i next) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00),
                                     _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96);
}

// Preconditions: length is a multiple of 16 and at least kWideMinimum; any
// alignment. Returns the register after the bytes.
__attribute__((noinline)) GANTRY_WIDE_TARGET uint32_t FoldWideKernel(uint32_t crc, const uint8_t *bytes,
                                                                     uint32_t length) {
    const __m512i foldBlock =
        WideConstant(FoldConstant(kWideBlockBits + 32), FoldConstant(kWideBlockBits - 32));
    const __m512i foldLane = WideConstant(FoldConstant(kWideLaneBits + 32), FoldConstant(kWideLaneBits - 32));

    // The incoming register joins the message's first four bytes.
    __m512i z0 = _mm512_xor_si512(_mm512_loadu_si512(bytes),
                                  _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m512i z1 = _mm512_loadu_si512(bytes + kWideLane);
    __m512i z2 = _mm512_loadu_si512(bytes + 2 * kWideLane);
    __m512i z3 = _mm512_loadu_si512(bytes + 3 * kWideLane);
    bytes += kWideBlock;
    length -= kWideBlock;
    for (; length >= kWideBlock; bytes += kWideBlock, length -= kWideBlock) {
        z0 = WideFold(z0, foldBlock, _mm512_loadu_si512(bytes));
        z1 = WideFold(z1, foldBlock, _mm512_loadu_si512(bytes + kWideLane));
        z2 = WideFold(z2, foldBlock, _mm512_loadu_si512(bytes + 2 * kWideLane));
        z3 = WideFold(z3, foldBlock, _mm512_loadu_si512(bytes + 3 * kWideLane));
    }
    __m512i z = WideFold(z0, foldLane, z1);
    z = WideFold(z, foldLane, z2);
    z = WideFold(z, foldLane, z3);
    for (; length >= kWideLane; bytes += kWideLane, length -= kWideLane)
        z = WideFold(z, foldLane, _mm512_loadu_si512(bytes));

    // The four lanes onto the last: lane j moves (3 - j) * 128 bits on; the
    // last lane's constants are 0 and it is added as it is.
    const __m512i toLast = _mm512_set_epi64(0, 0, static_cast<long long>(FoldConstant(kLaneBits - 32)),
                                            static_cast<long long>(FoldConstant(kLaneBits + 32)),
                                            static_cast<long long>(FoldConstant(2 * kLaneBits - 32)),
                                            static_cast<long long>(FoldConstant(2 * kLaneBits + 32)),
                                            static_cast<long long>(FoldConstant(3 * kLaneBits - 32)),
                                            static_cast<long long>(FoldConstant(3 * kLaneBits + 32)));
    const __m512i folded = WideFold(z, toLast, _mm512_maskz_mov_epi64(0xC0, z));
    // Through memory: this compiler's lane extractions warn of an
    // uninitialised operand they never read.
    alignas(64) uint8_t lanes[kWideLane];
    _mm512_store_si512(lanes, folded);
    __m128i x = _mm_xor_si128(_mm_xor_si128(LoadLane(lanes), LoadLane(lanes + kLane)),
                              _mm_xor_si128(LoadLane(lanes + 2 * kLane), LoadLane(lanes + 3 * kLane)));

    const __m128i foldOne = ConstantLane(FoldConstant(kLaneBits + 32), FoldConstant(kLaneBits - 32));
    for (; length >= kLane; bytes += kLane, length -= kLane)
        x = _mm_xor_si128(FoldLane(x, foldOne),
                          _mm_loadu_si128(static_cast<const __m128i *>(static_cast<const void *>(bytes))));
    return ReduceLane(x);
}

// Whether the wide kernel runs here: chosen with the folding kernel; tests
// and benchmarks turn it off to run the narrow one (kCrcKernelFoldNarrow).
bool foldWide;

bool ProcessorCanFoldWide() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("pclmul") &&
           __builtin_cpu_supports("sse4.1");
}
#endif

// The folding kernel with its edges: the reference loop up to a 16-byte
// boundary and for the last 0..15 bytes, and alone for short pieces.
uint32_t UpdateFold(const uint32_t *table, uint32_t crc, const uint8_t *bytes, uint32_t length) {
#if defined(__x86_64__)
    if (foldWide && length >= kWideMinimum) {
        const uint32_t body = length & ~(kLane - 1);
        crc = FoldWideKernel(crc, bytes, body);
        return UpdateBytes(table, crc, bytes + body, length - body);
    }
#endif
    if (length < kFoldMinimum) return UpdateBytes(table, crc, bytes, length);
    uint32_t head = static_cast<uint32_t>(-reinterpret_cast<uintptr_t>(bytes)) & (kLane - 1);
    crc = UpdateBytes(table, crc, bytes, head);
    bytes += head;
    length -= head;
    uint32_t body = length & ~(kLane - 1); // at least kFoldBlock, by kFoldMinimum
    crc = FoldKernel(crc, bytes, body);
    return UpdateBytes(table, crc, bytes + body, length - body);
}

} // namespace

#endif // GANTRY_INFLATE_X86_CRC32_FOLD_H
