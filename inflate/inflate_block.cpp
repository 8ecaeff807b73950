// inflate_block.cpp: the Deflate block decoder (RFC 1951), one block per
// call of InflateBlock.
//
// The stream is read through a 32-bit bit buffer refilled a byte at a time
// from the input buffer (FillInput when it is used up); the next stream bit
// is bit 0. Symbols are decoded through the tables of huff_table.cpp, and
// every output byte goes into the 32 KB circular window, which FlushWindow
// hands to the sink each time it fills. Each block function copies the bit
// state (and the window position) into locals at entry and stores them back
// only on success: after a failure the caller abandons the entry. In the
// middle of the data the fast paths of inflate_fast.cpp take over, with the
// same result to the byte, the read and the flush.
//
// End of input: FillInput's -1 enters the bit buffer as eight one bits. The
// last lookups of a valid stream may ask for such bits but never drop them,
// so the decoder fails with -1 as soon as it drops a bit that lies past the
// real input; a truncated or damaged stream therefore stops instead of
// decoding the fill for ever.
//
// Tables: a dynamic block builds its codes in one static arena sized for
// the largest codes Deflate allows, reused by every block; the fixed codes
// are built once, on the first fixed block, and kept. Nothing is taken from
// the heap, so a block cannot fail for want of table memory. On 64-bit
// hosts, with the fast paths on, a dynamic block's first literal/length
// table holds only the links to its long codes: both loops read the short
// ones from the fast loop's packed slots, built for the block anyway.
// Results are those of inflate_result.h.
#include "inflate/inflate_block.h"

#include "context/context.h"
#include "inflate/decoder_state.h"
#include "inflate/inflate_fast.h"
#include "inflate/input.h"
#include "inflate/output.h"

namespace {

// Lookup bits requested for the tables of a dynamic block. The builder's
// layout needs at least 8 for the literal/length code (288 symbols of up to
// 15 bits) and at least 4 for the distance code (30 symbols); above that
// they trade table memory and building time for fewer sub-tables. Most
// symbols are decoded by the fast loop through its own packed tables, so
// what these tables cost is mostly their building. 8 bits make a 2 KB first
// distance table (8-byte entries). The literal/length code's first table is
// as wide as the fast loop's slots: 11 bits on 64-bit hosts, where the
// careful loop reads the short codes from the slots (the table then holds
// only links); 10 bits on the target, an 8 KB table, half the entries each
// block fills at 11, for a few more sub-tables.
constexpr int32_t literalLookupBits = sizeof(void *) == 8 ? 11 : 10;
constexpr int32_t distanceLookupBits = 8;
static_assert(literalLookupBits >= 8 && literalLookupBits <= 15, "literal/length layout limit");
static_assert(distanceLookupBits >= 4 && distanceLookupBits <= 15, "distance layout limit");

// Fixed block and code-length code: 7 bits resolve every fixed code of up to
// 7 bits at once (the 24 shortest literal/length codes) and leave 8- and
// 9-bit codes to 1- and 2-bit sub-tables; every fixed distance code is 5
// bits; a code-length code length is a 3-bit field, so at most 7.
constexpr int32_t kFixedLiteralBits = 7;
constexpr int32_t kFixedDistanceBits = 5;
constexpr int32_t kCodeLengthBits = 7;

// Alphabet sizes (RFC 1951, 3.2.5 to 3.2.7).
constexpr uint32_t kFixedLiteralCount = 288; // 0-255 literals, 256 end, 257-287 lengths
constexpr uint32_t kFixedDistanceCount = 30;
constexpr uint32_t kLengthSymbolFirst = 257; // symbols from here on index lengthBase
constexpr uint32_t kMaxLiteralCount = 286;   // HLIT: 257 + at most 29 in a dynamic block
constexpr uint32_t kMaxDistanceCount = 30;   // HDIST: 1 + at most 29
constexpr uint32_t kCodeLengthCount = 19;
static_assert(kFixedLiteralCount - kLengthSymbolFirst == 31, "31 length table entries");
constexpr uint32_t kMaxCodeBits = 15; // no Deflate code is longer

// The arena of a dynamic block: the code-length code's table while the
// lengths are read, then the literal/length and the distance tables. Only
// complete codes are built (an incomplete one fails its block before it
// takes any room), which the bound counts on.
constexpr uint32_t kBlockArenaRecords = HuffRecordsBound(kMaxLiteralCount, literalLookupBits, kMaxCodeBits) +
                                        HuffRecordsBound(kMaxDistanceCount, distanceLookupBits, kMaxCodeBits);
static_assert(kBlockArenaRecords >= (1u << kCodeLengthBits) + 1, "the code-length table fits");
static_assert(kMaxCodeBits <= 2 * literalLookupBits && kMaxCodeBits <= 2 * distanceLookupBits,
              "two table levels at most, as the bound counts");
HuffEntry blockArenaRecords[kBlockArenaRecords];

// An empty arena over records. Filled field by field: an initialiser list
// here would become a copy of initialised data, which the launcher keeps
// out of its file.
inline void StartArena(HuffArena *arena, HuffEntry *records, uint32_t capacity) {
    arena->records = records;
    arena->capacity = capacity;
    arena->used = 0;
}

// The fixed codes' tables and lengths, made on the first fixed block.
constexpr uint32_t kFixedLongestLiteral = 9;
constexpr uint32_t kFixedArenaRecords =
    HuffRecordsBound(kFixedLiteralCount, kFixedLiteralBits, kFixedLongestLiteral) +
    HuffRecordsBound(kFixedDistanceCount, kFixedDistanceBits, kFixedDistanceBits);
HuffEntry fixedArenaRecords[kFixedArenaRecords];
struct FixedCodes {
    bool built;
    HuffEntry *literalTable;
    HuffEntry *distanceTable;
    int32_t literalBits;
    int32_t distanceBits;
    uint32_t lengths[kFixedLiteralCount + kFixedDistanceCount]; // the distance code's follow
    HuffOrder literalOrder;                                     // what the fast loop packs its copy from
    HuffOrder distanceOrder;
};
FixedCodes fixedCodes;

// Length symbols 257-287: base lengths and extra bits. 286 and 287 are
// never used; their extra count 255 makes the two fixed codes that carry
// them invalid entries.
const uint16_t lengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
                                 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const uint16_t lengthExtraBits[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,   2,  2,
                                      3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 255, 255};
// Distance codes 0-29.
const uint16_t distanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint16_t distanceExtraBits[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block stores the code-length code's lengths.
const uint32_t codeLengthOrder[kCodeLengthCount] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                    11, 4,  12, 3, 13, 2, 14, 1, 15};
// Entry n has the n low bits set; n is at most 16, the widest table index.
const uint16_t lowBitMask[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
                                 0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};
static_assert(kWindowSize == 0x8000, "15-bit window indexes, distances up to 32768");

// The bit reader's state as a block function holds it in locals.
struct BitState {
    uint32_t buffer; // pending bits, next stream bit in bit 0
    uint32_t count;  // valid bits in buffer, at most 23
    uint32_t fill;   // how many of the top bits lie past the real input
};

// The fill count between calls, beside decoderState's bitBuffer and
// bitCount. A buffer never holds more fill bits than bits, so the reset of
// bitCount to 0 that starts every entry clears it too.
uint32_t bitFill;

BitState LoadBits() {
    BitState bits = {decoderState.bitBuffer, decoderState.bitCount, bitFill};
    if (bits.fill > bits.count) bits.fill = bits.count;
    return bits;
}

void StoreBits(const BitState &bits) {
    decoderState.bitBuffer = bits.buffer;
    decoderState.bitCount = bits.count;
    bitFill = bits.fill;
}

// Makes sure the buffer holds at least n (0 to 16) bits; with at most 15
// before a byte enters, it never holds more than 23. Past the end of the
// input FillInput's -1 enters as 0xFF and counts as fill, and so does any
// byte above fill, which no valid stream can reach.
void NeedBits(uint32_t n, BitState *bits) {
    while (bits->count < n) {
        uint32_t byte;
        bool pastInput = false;
        DecoderState &state = decoderState;
        if (state.inputPos < state.inputCount) {
            byte = state.inputBuffer[state.inputPos++];
        } else {
            int32_t next = FillInput();
            byte = static_cast<uint32_t>(next) & 0xFF;
            pastInput = next < 0;
        }
        if (pastInput || bits->fill != 0) bits->fill += 8;
        bits->buffer |= byte << bits->count;
        bits->count += 8;
    }
}

// Drops n bits; false when that reaches into the fill, which only a
// truncated or damaged stream does.
bool DumpBits(uint32_t n, BitState *bits) {
    bits->buffer >>= n;
    bits->count -= n;
    return bits->fill <= bits->count;
}

// One-line validations: each returns the bad-data result from the function.
#define DROP_BITS(n, bits)                                                                                   \
    do {                                                                                                     \
        if (!DumpBits((n), (bits))) return kInflateBadData;                                                  \
    } while (0)
#define CHECK_DATA(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) return kInflateBadData;                                                            \
    } while (0)

// The entry of the code at the front of the bit buffer, its bits dropped
// (all levels); null for an invalid code, an empty table (no code at all,
// nothing is read) or a code that runs past the input.
const HuffEntry *DecodeSymbol(const HuffEntry *table, int32_t lookupBits, BitState *bits) {
    if (table == nullptr) return nullptr;
    NeedBits(static_cast<uint32_t>(lookupBits), bits);
    const HuffEntry *entry = table + (bits->buffer & lowBitMask[lookupBits]);
    while (entry->operation > kOpLiteral) {
        if (entry->operation == kOpInvalid) return nullptr;
        if (!DumpBits(entry->bits, bits)) return nullptr;
        uint32_t subBits = entry->operation - kOpLiteral; // 1 to 16
        NeedBits(subBits, bits);
        entry = SubTable(entry) + (bits->buffer & lowBitMask[subBits]);
    }
    if (!DumpBits(entry->bits, bits)) return nullptr;
    return entry;
}

#if UINTPTR_MAX > 0xFFFFFFFFu
// 64-bit hosts: whether the current block's literal/length codes of up to
// its lookup bits are read from the fast loop's slots (its first table
// then holding only the links to the longer codes). Set by each block
// before InflateCodes.
bool literalsFromSlots;
static_assert(kFastLiteralSlotBits == literalLookupBits, "the slots are as wide as the first table");

// DecodeSymbol for such a block: the same bits asked for and dropped, the
// same entry found, the short codes through the slots.
const HuffEntry *DecodeSlotSymbol(const HuffEntry *table, int32_t lookupBits, BitState *bits,
                                  HuffEntry *found) {
    if (table == nullptr) return nullptr;
    NeedBits(static_cast<uint32_t>(lookupBits), bits);
    const uint32_t index = bits->buffer & lowBitMask[lookupBits];
    const HuffEntry *entry = found;
    if (!FastLiteralEntry(index, found)) {
        entry = table + index;
        while (entry->operation > kOpLiteral) {
            if (entry->operation == kOpInvalid) return nullptr;
            if (!DumpBits(entry->bits, bits)) return nullptr;
            uint32_t subBits = entry->operation - kOpLiteral;
            NeedBits(subBits, bits);
            entry = SubTable(entry) + (bits->buffer & lowBitMask[subBits]);
        }
    }
    if (!DumpBits(entry->bits, bits)) return nullptr;
    return entry;
}
#endif

// Reads n (0 to 16) bits as a number.
bool ReadBits(uint32_t n, BitState *bits, uint32_t *value) {
    NeedBits(n, bits);
    *value = bits->buffer & lowBitMask[n];
    return DumpBits(n, bits);
}

// Hands the full window to the sink and restarts it.
void FlushFullWindow(uint32_t *windowPos) {
    decoderState.windowPos = *windowPos;
    FlushWindow();
    *windowPos = 0;
}

// Builds one code's tables of a dynamic block in its arena, refusing an
// incomplete code (but a single one-bit code). The arena is sized for every
// code that gets that far, so its room never runs out; were it to, that
// would be reported as bad data, never as a result of its own.
int32_t BuildCode(uint32_t count, uint32_t simpleCount, const uint32_t *lengths, const uint16_t *baseTable,
                  const uint16_t *extraTable, HuffArena *arena, HuffEntry **table, int32_t *lookupBits,
                  HuffOrder *order) {
    int32_t result = BuildHuffTable(count, simpleCount, lengths, baseTable, extraTable, arena, true, table,
                                    lookupBits, order);
    return result == kHuffNoRoom ? kInflateBadData : result;
}
static_assert(int32_t{kHuffOk} == kInflateOk && int32_t{kHuffIncomplete} == kInflateBadData &&
                  int32_t{kHuffOversubscribed} == kInflateOversubscribed,
              "the builder's other results are the decoder's");

// The fixed codes (RFC 1951, 3.2.6), once. Two of the 32 five-bit distance
// codes (30 and 31) carry no symbol: that code is incomplete, and those two
// decode as invalid.
void BuildFixedCodes() {
    FixedCodes &fixed = fixedCodes;
    for (uint32_t symbol = 0; symbol < kFixedLiteralCount; ++symbol)
        fixed.lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
    uint32_t *distanceLengths = fixed.lengths + kFixedLiteralCount;
    for (uint32_t symbol = 0; symbol < kFixedDistanceCount; ++symbol) distanceLengths[symbol] = 5;
    HuffArena arena;
    StartArena(&arena, fixedArenaRecords, kFixedArenaRecords);
    fixed.literalBits = kFixedLiteralBits;
    fixed.distanceBits = kFixedDistanceBits;
    BuildHuffTable(kFixedLiteralCount, kLengthSymbolFirst, fixed.lengths, lengthBase, lengthExtraBits, &arena,
                   false, &fixed.literalTable, &fixed.literalBits, &fixed.literalOrder);
    BuildHuffTable(kFixedDistanceCount, 0, distanceLengths, distanceBase, distanceExtraBits, &arena, false,
                   &fixed.distanceTable, &fixed.distanceBits, &fixed.distanceOrder);
    fixed.built = true;
}

// The fast loop's copy of a block's two codes, from the orders their
// builds left.
void PackBlockCodes(bool fixedCode, const HuffOrder &literalOrder, const HuffOrder &distanceOrder) {
    PackFastCode(kFastLiteralCode, fixedCode, literalOrder, lengthBase, lengthExtraBits);
    PackFastCode(kFastDistanceCode, fixedCode, distanceOrder, distanceBase, distanceExtraBits);
}

// The literal/length and distance code lengths of a dynamic block, total in
// all, decoded with the code-length code. A repeat may run from one code's
// lengths into the other's but not past the total; a repeat of the previous
// length before any length has been read repeats 0.
int32_t ReadCodeLengths(const HuffEntry *table, int32_t tableBits, uint32_t total, uint32_t *lengths,
                        BitState *bits) {
    uint32_t index = 0;
    uint32_t previous = 0;
    while (index < total) {
        if (bits->fill == 0 && FastInputReady()) {
            int32_t fast = ReadCodeLengthsFast(&bits->buffer, &bits->count, table, tableBits, total, lengths,
                                               &index, &previous);
            CHECK_DATA(fast == kFastEdge);
            if (index == total) break;
        }
        // The code-length table has one level: its codes are at most 7 bits.
        // The free half of a one-code code-length code is an invalid entry,
        // rejected here like every other invalid code.
        const HuffEntry *entry = DecodeSymbol(table, tableBits, bits);
        CHECK_DATA(entry != nullptr);
        uint32_t symbol = entry->value;
        if (symbol < 16) {
            lengths[index++] = symbol;
            previous = symbol;
            continue;
        }
        uint32_t repeat;
        uint32_t length = 0;
        if (symbol == 16) { // copy the previous length 3-6 times
            CHECK_DATA(ReadBits(2, bits, &repeat));
            repeat += 3;
            length = previous;
        } else if (symbol == 17) { // 3-10 zeros
            CHECK_DATA(ReadBits(3, bits, &repeat));
            repeat += 3;
        } else { // 18: 11-138 zeros
            CHECK_DATA(ReadBits(7, bits, &repeat));
            repeat += 11;
        }
        CHECK_DATA(repeat <= total - index);
        previous = length;
        while (repeat-- > 0) lengths[index++] = length;
    }
    return kInflateOk;
}

} // namespace

int32_t InflateBlock(int32_t *last) {
    BitState bits = LoadBits();
    NeedBits(1, &bits);
    *last = static_cast<int32_t>(bits.buffer & 1); // reported even when the body fails
    DROP_BITS(1, &bits);
    uint32_t type;
    CHECK_DATA(ReadBits(2, &bits, &type));
    StoreBits(bits);
    switch (type) {
    case 0: return InflateStored();
    case 1: return InflateFixed();
    case 2: return InflateDynamic();
    default: return kInflateReservedBlock;
    }
}

// A stored block: from the next byte boundary, LEN and its complement NLEN
// (16 bits each), then LEN bytes. Whole bytes still in the bit buffer are
// the stream's next bytes and are used first.
int32_t InflateStored() {
    BitState bits = LoadBits();
    DROP_BITS(bits.count & 7, &bits);
    uint32_t length;
    uint32_t complement;
    CHECK_DATA(ReadBits(16, &bits, &length));
    CHECK_DATA(ReadBits(16, &bits, &complement));
    CHECK_DATA((~complement & 0xFFFF) == length);

    uint8_t *window = decoderState.window;
    uint32_t windowPos = decoderState.windowPos;
    while (length != 0) {
        CHECK_DATA(installContext.abortRequested == 0);
        // With the bit buffer empty, the bytes already in the input buffer
        // go over in one run up to the window's end: no call falls between
        // them, so one abort check serves them all.
        uint32_t copied = bits.count == 0 ? CopyStoredFast(&windowPos, length) : 0;
        if (copied == 0) {
            uint32_t byte;
            CHECK_DATA(ReadBits(8, &bits, &byte)); // dropped before it is stored: no fill is written
            window[windowPos++] = static_cast<uint8_t>(byte);
            copied = 1;
        }
        length -= copied;
        if (windowPos == kWindowSize) FlushFullWindow(&windowPos);
    }
    StoreBits(bits);
    decoderState.windowPos = windowPos;
    return kInflateOk;
}

// A block with the fixed codes.
int32_t InflateFixed() {
    if (!fixedCodes.built) BuildFixedCodes();
    const FixedCodes &fixed = fixedCodes;
    PackBlockCodes(true, fixed.literalOrder, fixed.distanceOrder);
#if UINTPTR_MAX > 0xFFFFFFFFu
    literalsFromSlots = false;
#endif
    return InflateCodes(fixed.literalTable, fixed.literalBits, fixed.distanceTable, fixed.distanceBits);
}

// A block with its own codes (RFC 1951, 3.2.7): HLIT, HDIST, HCLEN, the
// code-length code's lengths, then the literal/length and distance lengths
// coded with it. The header and lengths are read without abort checks.
int32_t InflateDynamic() {
    BitState bits = LoadBits();
    uint32_t literalCount;
    uint32_t distanceCount;
    uint32_t codeLengthCount;
    CHECK_DATA(ReadBits(5, &bits, &literalCount));
    CHECK_DATA(ReadBits(5, &bits, &distanceCount));
    CHECK_DATA(ReadBits(4, &bits, &codeLengthCount));
    literalCount += kLengthSymbolFirst;
    distanceCount += 1;
    codeLengthCount += 4;
    CHECK_DATA(literalCount <= kMaxLiteralCount && distanceCount <= kMaxDistanceCount);

    // One array for the block: first the code-length code's lengths, then
    // the literal/length lengths followed by the distance lengths.
    uint32_t lengths[kMaxLiteralCount + kMaxDistanceCount];
    static_assert(kMaxLiteralCount + kMaxDistanceCount >= kCodeLengthCount, "one array serves both");
    uint32_t position = 0;
    for (; position < codeLengthCount; ++position)
        CHECK_DATA(ReadBits(3, &bits, &lengths[codeLengthOrder[position]]));
    for (; position < kCodeLengthCount; ++position) lengths[codeLengthOrder[position]] = 0;

    HuffArena arena;
    StartArena(&arena, blockArenaRecords, kBlockArenaRecords);
    HuffEntry *codeLengthTable;
    int32_t codeLengthBits = kCodeLengthBits;
    HuffOrder literalOrder; // the code-length code's first, which nothing packs
    int32_t result = BuildCode(kCodeLengthCount, kCodeLengthCount, lengths, nullptr, nullptr, &arena,
                               &codeLengthTable, &codeLengthBits, &literalOrder);
    if (result != kInflateOk) return result;
    result = ReadCodeLengths(codeLengthTable, codeLengthBits, literalCount + distanceCount, lengths, &bits);
    if (result != kInflateOk) return result;
    StoreBits(bits); // InflateCodes loads it again
    arena.used = 0;  // the code-length table is done with

    HuffEntry *literalTable;
    int32_t literalBits = literalLookupBits;
#if UINTPTR_MAX > 0xFFFFFFFFu
    // With the fast paths on, the slots packed below hold the short codes
    // for the careful loop too: the first table needs only its links.
    bool fromSlots = false;
    if (!fastInflateOff) {
        result = BuildHuffLinks(literalCount, kLengthSymbolFirst, lengths, lengthBase, lengthExtraBits,
                                &arena, true, &literalTable, &literalBits, &literalOrder, &fromSlots);
        if (result == kHuffNoRoom) result = kInflateBadData;
    } else {
        result = BuildCode(literalCount, kLengthSymbolFirst, lengths, lengthBase, lengthExtraBits, &arena,
                           &literalTable, &literalBits, &literalOrder);
    }
#else
    result = BuildCode(literalCount, kLengthSymbolFirst, lengths, lengthBase, lengthExtraBits, &arena,
                       &literalTable, &literalBits, &literalOrder);
#endif
    if (result != kInflateOk) return result;

    // An incomplete distance code is rejected, except a single one-bit code
    // (which the builder reports as complete); all-zero distance lengths give
    // an empty table, fine for a block of literals only.
    HuffEntry *distanceTable;
    int32_t distanceBits = distanceLookupBits;
    HuffOrder distanceOrder;
    result = BuildCode(distanceCount, 0, lengths + literalCount, distanceBase, distanceExtraBits, &arena,
                       &distanceTable, &distanceBits, &distanceOrder);
    if (result != kInflateOk) return result;
    PackBlockCodes(false, literalOrder, distanceOrder);
#if UINTPTR_MAX > 0xFFFFFFFFu
    literalsFromSlots = fromSlots;
#endif

    return InflateCodes(literalTable, literalBits, distanceTable, distanceBits);
}

// Literals and matches up to and including the end-of-block code: 0 or
// bad data, the only results it has. The
// window position stays within 0 to 0x7FFF between symbols (a full window
// is flushed at once), so every index below is inside the window.
int32_t InflateCodes(const HuffEntry *literalTable, int32_t literalBits, const HuffEntry *distanceTable,
                     int32_t distanceBits) {
    BitState bits = LoadBits();
    uint8_t *window = decoderState.window;
    uint32_t windowPos = decoderState.windowPos;
    for (;;) {
        CHECK_DATA(installContext.abortRequested == 0);
        // In the middle of the data the fast loop takes the symbols that
        // need no refill and no flush; the flag cannot change inside it.
        if (bits.fill == 0 && FastCodesReady(windowPos)) {
            int32_t fast = InflateCodesFast(&bits.buffer, &bits.count, &windowPos, literalTable, literalBits,
                                            distanceTable, distanceBits);
            if (fast == kFastEndOfBlock) break;
            CHECK_DATA(fast == kFastEdge);
        }
#if UINTPTR_MAX > 0xFFFFFFFFu
        HuffEntry found;
        const HuffEntry *entry = literalsFromSlots
                                     ? DecodeSlotSymbol(literalTable, literalBits, &bits, &found)
                                     : DecodeSymbol(literalTable, literalBits, &bits);
#else
        const HuffEntry *entry = DecodeSymbol(literalTable, literalBits, &bits);
#endif
        CHECK_DATA(entry != nullptr);
        if (entry->operation == kOpLiteral) {
            window[windowPos++] = static_cast<uint8_t>(entry->value);
            if (windowPos == kWindowSize) FlushFullWindow(&windowPos);
            continue;
        }
        if (entry->operation == kOpEndOfBlock) break;

        // A match: length base and extra bits, then its distance.
        uint32_t extra;
        CHECK_DATA(ReadBits(entry->operation, &bits, &extra));
        uint32_t length = entry->value + extra;
        entry = DecodeSymbol(distanceTable, distanceBits, &bits);
        CHECK_DATA(entry != nullptr);
        CHECK_DATA(ReadBits(entry->operation, &bits, &extra));
        // The source counts back from windowPos in the circular window; a
        // distance of 32768 lands on windowPos itself, the byte written
        // 32768 bytes earlier. Nothing checks the distance against the
        // bytes of the entry: an early match reads what the window holds.
        uint32_t source = windowPos - entry->value - extra;

        // Chunks that end where the source or the destination reaches the
        // window's end; a byte at a time, so an overlapping source repeats
        // the most recent bytes.
        while (length != 0) {
            source &= kWindowSize - 1;
            uint32_t chunk = kWindowSize - (source > windowPos ? source : windowPos);
            if (chunk > length) chunk = length;
            length -= chunk;
            for (; chunk != 0; --chunk) window[windowPos++] = window[source++];
            if (windowPos == kWindowSize) FlushFullWindow(&windowPos);
        }
    }
    StoreBits(bits);
    decoderState.windowPos = windowPos;
    return kInflateOk;
}
