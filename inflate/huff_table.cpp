// huff_table.cpp: turns the code lengths of a canonical prefix code into
// multi-level lookup tables in a caller's arena.
//
// Codes are indexed least significant bit first, the order in which Deflate
// packs a code's bits. The first table of a set is indexed by lookupBits
// input bits; a code no longer than that is resolved by one lookup, its
// entry copied into every slot whose low bits equal the code. Longer codes
// continue in sub-tables reached through link entries. Every table is one
// run of 2^j + 1 records of the arena: the first record only links to the
// table taken next in the same build (0 for the last), the table proper
// follows it, and every table address handed out is that of the second
// record. Nothing is allocated: the arena's owner decides how long the
// tables live. On 64-bit hosts a build may leave out the first table's
// short codes, which its caller reads from the fast loop's slots
// (BuildHuffLinks).
//
// The builder knows of Deflate only that a symbol below simpleCount stands
// for itself and, from 256 up, ends a block; base values and extra-bit
// counts of the other symbols come from the caller's tables.
#include "inflate/huff_table.h"

#include "inflate/word_copy.h"

namespace {

// Working data is sized for Deflate: its largest alphabet is the 288
// literal/length symbols, and its codes are at most 15 bits long (the
// builder lays out up to 16).
constexpr uint32_t kMaxSymbols = 288;
constexpr uint32_t kMaxCodeLength = 16;
// Every level resolves at least one bit, so a 16-bit code needs at most 16.
constexpr uint32_t kMaxLevels = kMaxCodeLength;
static_assert(sizeof(HuffOrder::sorted) / sizeof(uint16_t) == kMaxSymbols &&
                  sizeof(HuffOrder::lengthCount) / sizeof(uint32_t) == kMaxCodeLength + 1,
              "an order holds what a build sorts");
// 64-bit hosts count the lengths in four sets of counts, symbol n in set
// n mod 4, and add them up after. The target keeps its one short loop.
constexpr bool kCountInParts = sizeof(void *) == 8;
constexpr uint32_t kCountParts = 4;
// A link entry's operation is 16 plus the bits its sub-table is indexed by.
constexpr uint32_t kOpLinkBase = 16;
static_assert(kOpLinkBase + kMaxCodeLength < kOpInvalid, "link operations stay below invalid");
static_assert(kOpLiteral == kOpLinkBase, "operations above the literal are links");

// Copies count entries (a power of two, at least 2) between parts of a
// table that do not overlap. The first table of a dynamic block is mostly
// filled by these copies.
void CopyEntries(HuffEntry *to, const HuffEntry *from, uint32_t count) {
    static_assert(sizeof(HuffEntry) % 4 == 0, "entries are whole words");
    CopyWordsApart(to, from, count * (sizeof(HuffEntry) / 4));
}

// The next table of 2^tableBits entries from the arena, its link record
// first; null when the arena has no room left.
HuffEntry *TakeTable(HuffArena *arena, uint32_t tableBits) {
    const uint32_t records = (1u << tableBits) + 1; // tableBits is at most 16
    if (records > arena->capacity - arena->used) return nullptr;
    HuffEntry *block = arena->records + arena->used;
    arena->used += records;
    return block;
}

} // namespace

namespace {

// The builder behind both entry points. kLinksAsked: the first table of a
// complete code gets only its link entries, the caller reading the shorter
// codes from a table of its own, and *linksOnly says whether the build did
// that (an incomplete code's first table is filled whole, its invalid
// entries with it); otherwise linksOnly is not used.
template <bool kLinksAsked>
int32_t BuildTables(uint32_t count, uint32_t simpleCount, const uint32_t *lengths, const uint16_t *baseTable,
                    const uint16_t *extraTable, HuffArena *arena, bool refuseIncomplete, HuffEntry **table,
                    int32_t *lookupBits, HuffOrder *order, bool *linksOnly) {
    // How many codes each length has.
    uint32_t lengthCount[kMaxCodeLength + 1] = {};
    if constexpr (kCountInParts) {
        // Runs of equal lengths are the rule; with one set of counts each
        // update would wait for the one before.
        uint32_t partCount[kCountParts][kMaxCodeLength + 1] = {};
        uint32_t symbol = 0;
        for (; symbol + kCountParts <= count; symbol += kCountParts)
            for (uint32_t part = 0; part < kCountParts; ++part) ++partCount[part][lengths[symbol + part]];
        for (; symbol < count; ++symbol) ++partCount[0][lengths[symbol]];
        for (uint32_t length = 0; length <= kMaxCodeLength; ++length)
            for (uint32_t part = 0; part < kCountParts; ++part)
                lengthCount[length] += partCount[part][length];
    } else {
        for (uint32_t symbol = 0; symbol < count; ++symbol) ++lengthCount[lengths[symbol]];
    }
    uint16_t ownSorted[kMaxSymbols];
    uint16_t *sorted = ownSorted;
    if (order != nullptr) {
        for (uint32_t length = 0; length <= kMaxCodeLength; ++length)
            order->lengthCount[length] = lengthCount[length];
        sorted = order->sorted;
    }

    // No code at all: no table.
    if (lengthCount[0] == count) {
        *table = nullptr;
        *lookupBits = 0;
        if constexpr (kLinksAsked) *linksOnly = false;
        return kHuffOk;
    }

    // The first table's width, within [shortest, longest].
    uint32_t shortest = 1;
    while (lengthCount[shortest] == 0) ++shortest;
    uint32_t longest = kMaxCodeLength;
    while (lengthCount[longest] == 0) --longest;
    int32_t requested = *lookupBits;
    uint32_t l = requested < static_cast<int32_t>(shortest) ? shortest : static_cast<uint32_t>(requested);
    if (l > longest) l = longest;
    *lookupBits = static_cast<int32_t>(l);

    // Code space: over-subscription fails; the codes of the longest
    // length left unused become dummy codes, completing the code so that
    // every table slot is filled (dummies are invalid entries).
    int32_t space = 1 << shortest;
    for (uint32_t length = shortest; length < longest; ++length) {
        space -= static_cast<int32_t>(lengthCount[length]);
        if (space < 0) return kHuffOversubscribed;
        space <<= 1;
    }
    space -= static_cast<int32_t>(lengthCount[longest]);
    if (space < 0) return kHuffOversubscribed;
    uint32_t dummyCodes = static_cast<uint32_t>(space);
    const bool incomplete = dummyCodes != 0 && longest != 1;
    if (incomplete && refuseIncomplete) return kHuffIncomplete;

    // The coded symbols by increasing length, then increasing symbol: the
    // order in which canonical codes are assigned.
    uint32_t nextSlot[kMaxCodeLength + 1];
    nextSlot[1] = 0;
    for (uint32_t length = 1; length < kMaxCodeLength; ++length)
        nextSlot[length + 1] = nextSlot[length] + lengthCount[length];
    for (uint32_t symbol = 0; symbol < count; ++symbol)
        if (lengths[symbol] != 0) sorted[nextSlot[lengths[symbol]]++] = static_cast<uint16_t>(symbol);
    const uint32_t codedSymbols = count - lengthCount[0];
    lengthCount[longest] += dummyCodes;

    // The codes in canonical order, each held bit-reversed (bit 0
    // is the first bit read), opening tables as the codes need them.
    HuffEntry *levelTable[kMaxLevels];
    uint32_t levelBits[kMaxLevels];          // the table of each level is 2^levelBits wide
    uint32_t levelOpenedAt[kMaxLevels] = {}; // the code at which each level was opened
    HuffEntry *chainRecord = nullptr;        // the record of the build's last table so far
    uint32_t code = 0;
    uint32_t nextSymbol = 0;

    // The entry of the next code in canonical order, bitsLeft bits past its
    // table's prefix.
    auto nextEntry = [&](uint32_t bitsLeft) {
        HuffEntry entry;
        entry.next = 0;
        entry.bits = static_cast<uint8_t>(bitsLeft);
        if (nextSymbol >= codedSymbols) {
            entry.value = 0;
            entry.operation = kOpInvalid;
        } else {
            uint32_t symbol = sorted[nextSymbol++];
            if (symbol < simpleCount) {
                entry.value = static_cast<uint16_t>(symbol);
                entry.operation = symbol < 256 ? kOpLiteral : kOpEndOfBlock;
            } else {
                entry.value = baseTable[symbol - simpleCount];
                entry.operation = static_cast<uint8_t>(extraTable[symbol - simpleCount] & 0xFF);
            }
        }
        return entry;
    };

    // First the codes of up to l bits, which all land in the first
    // table (always l bits wide: the codes fill the code space, so its
    // width never stops short of l). The table is filled as it would look
    // 2^k slots wide for k = shortest, shortest + 1, ...: each code of length
    // k goes into its one slot, and every step to k + 1 doubles the filled
    // part by copying it, which repeats each shorter code's entry exactly
    // where a stride loop would put it. Slots no code of up to k bits owns
    // are copied unfilled; longer codes or links fill them later.
    const uint32_t usedBefore = arena->used;
    HuffEntry *block = TakeTable(arena, l);
    if (block == nullptr) return kHuffNoRoom;
    *table = block + 1;
    block[0].next = 0;
    chainRecord = block;
    HuffEntry *const first = block + 1;
    levelTable[0] = first;
    levelBits[0] = l;
    if constexpr (kLinksAsked) *linksOnly = dummyCodes == 0;
    if (kLinksAsked && *linksOnly) {
        // Past the codes of up to l bits without writing them: the next
        // code, as an l-bit canonical value, counts the code space they
        // take; held bit-reversed like every code here.
        uint32_t canonical = 0;
        for (uint32_t k = shortest; k <= l; ++k) {
            canonical += lengthCount[k] << (l - k);
            nextSymbol += lengthCount[k];
        }
        for (uint32_t bit = 0; bit < l; ++bit) code |= ((canonical >> (l - 1 - bit)) & 1) << bit;
    } else {
        uint32_t filled = 1u << shortest;
        for (uint32_t k = shortest; k <= l; ++k) {
            for (; filled < (1u << k); filled <<= 1) CopyEntries(first + filled, first, filled);
            for (uint32_t left = lengthCount[k]; left-- > 0;) {
                first[code] = nextEntry(k);
                code = NextReversedCode(code, k);
            }
        }
        for (; filled < (1u << l); filled <<= 1) CopyEntries(first + filled, first, filled);
    }
    int32_t level = 0;
    int32_t resolved = 0; // code bits resolved by the levels above

    // The longer codes, through sub-tables.
    for (uint32_t k = l + 1; k <= longest; ++k) {
        for (uint32_t left = lengthCount[k]; left-- > 0;) { // left: codes of length k after this one
            // Open tables until the current level reaches k bits.
            while (static_cast<int32_t>(k) > resolved + static_cast<int32_t>(l)) {
                ++level;
                resolved += static_cast<int32_t>(l);
                const uint32_t w = static_cast<uint32_t>(resolved);
                const uint32_t z = longest - w < l ? longest - w : l; // the most bits this table may take
                // A code more than l bits past the prefix still gets an
                // l-bit table here: the levels below count l bits per level,
                // and a wider table would have slots that nothing fills.
                uint32_t j = k - w < z ? k - w : z;
                if ((1u << j) > left + 1 && j < z) {
                    // Too few codes of length k to fill a j-bit table: widen it
                    // while the longer codes under this prefix fill what is left.
                    uint32_t freeSlots = (1u << j) - (left + 1);
                    ++j;
                    while (j < z) {
                        freeSlots <<= 1;
                        if (lengthCount[w + j] >= freeSlots) break;
                        freeSlots -= lengthCount[w + j];
                        ++j;
                    }
                }
                block = TakeTable(arena, j);
                if (block == nullptr) {
                    arena->used = usedBefore;
                    return kHuffNoRoom;
                }
                chainRecord->next = static_cast<uint32_t>(block + 1 - chainRecord);
                block[0].next = 0;
                chainRecord = block;
                levelTable[level] = block + 1;
                levelBits[level] = j;
                levelOpenedAt[level] = code;
                HuffEntry *link = &levelTable[level - 1][code >> (w - l)];
                link->next = static_cast<uint32_t>(block + 1 - link);
                link->value = 0;
                link->bits = static_cast<uint8_t>(l);
                link->operation = static_cast<uint8_t>(kOpLinkBase + j);
            }

            // The current code's entry, in every slot of its table whose
            // low k - w bits are the code's.
            const uint32_t w = static_cast<uint32_t>(resolved);
            const HuffEntry entry = nextEntry(k - w);
            HuffEntry *current = levelTable[level];
            const uint32_t size = 1u << levelBits[level];
            for (uint32_t index = code >> w; index < size; index += 1u << (k - w)) current[index] = entry;
            code = NextReversedCode(code, k);

            // Back up to the level whose prefix the next code still has.
            while ((code & ((1u << resolved) - 1)) != levelOpenedAt[level]) {
                --level;
                resolved -= static_cast<int32_t>(l);
            }
        }
    }

    // Dummy codes make the code incomplete, except for a single one-bit code.
    return incomplete ? kHuffIncomplete : kHuffOk;
}

} // namespace

// Results and table states are listed with kHuffOk in huff_table.h. The
// caller guarantees 1 <= count <= 288, lengths of at most 16, and base and
// extra tables for every coded symbol at or above simpleCount.
int32_t BuildHuffTable(uint32_t count, uint32_t simpleCount, const uint32_t *lengths,
                       const uint16_t *baseTable, const uint16_t *extraTable, HuffArena *arena,
                       bool refuseIncomplete, HuffEntry **table, int32_t *lookupBits, HuffOrder *order) {
    return BuildTables<false>(count, simpleCount, lengths, baseTable, extraTable, arena, refuseIncomplete,
                              table, lookupBits, order, nullptr);
}

#if UINTPTR_MAX > 0xFFFFFFFFu
int32_t BuildHuffLinks(uint32_t count, uint32_t simpleCount, const uint32_t *lengths,
                       const uint16_t *baseTable, const uint16_t *extraTable, HuffArena *arena,
                       bool refuseIncomplete, HuffEntry **table, int32_t *lookupBits, HuffOrder *order,
                       bool *linksOnly) {
    return BuildTables<true>(count, simpleCount, lengths, baseTable, extraTable, arena, refuseIncomplete,
                             table, lookupBits, order, linksOnly);
}
#endif
