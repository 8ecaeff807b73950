// huff_table_test.cpp: the table builder, checked by walking the tables it
// builds: every coded symbol must decode from its canonical code with
// exactly its length in bits, every slot of every table must hold a valid
// entry (the arena is filled with a pattern that reads as garbage before
// each build), and the chain must hold exactly the blocks the build took
// from its arena, one after the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "inflate/huff_table.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/inflate/decoder/decoder_harness.h"

namespace {

using decodertest::CanonicalCodes;

constexpr uint32_t kMaxSymbols = 288;

// Base and extra tables the cases hand the builder for symbols at or above
// simpleCount: distinct values, so a decoded entry names its symbol.
struct SymbolTables {
    std::vector<uint16_t> base;
    std::vector<uint16_t> extra;
    SymbolTables() : base(kMaxSymbols), extra(kMaxSymbols) {
        for (uint32_t i = 0; i < kMaxSymbols; ++i) {
            base[i] = static_cast<uint16_t>(1000 + i);
            extra[i] = static_cast<uint16_t>(i % 14); // operations 0..13
        }
    }
};
const SymbolTables symbolTables;

struct ExpectedEntry {
    uint16_t value;
    uint8_t operation;
};

ExpectedEntry ExpectedFor(uint32_t symbol, uint32_t simpleCount) {
    if (symbol < simpleCount)
        return {static_cast<uint16_t>(symbol),
                static_cast<uint8_t>(symbol < 256 ? kOpLiteral : kOpEndOfBlock)};
    return {symbolTables.base[symbol - simpleCount],
            static_cast<uint8_t>(symbolTables.extra[symbol - simpleCount] & 0xFF)};
}

// A walk through the tables for one input bit sequence (read order).
struct Walk {
    const HuffEntry *entry = nullptr; // the final entry, or null when a link went wrong
    uint32_t bitsUsed = 0;
};

Walk WalkBits(const HuffEntry *table, int32_t lookupBits, const std::vector<int> &bits) {
    auto bitsFrom = [&](uint32_t at, uint32_t n) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < n; ++i)
            if (at + i < bits.size() && bits[at + i]) value |= 1u << i;
        return value;
    };
    Walk walk;
    const HuffEntry *entry = table + bitsFrom(0, static_cast<uint32_t>(lookupBits));
    for (int depth = 0; entry->operation > kOpLiteral && entry->operation != kOpInvalid; ++depth) {
        if (depth > 16) return walk;
        walk.bitsUsed += entry->bits;
        uint32_t subBits = entry->operation - kOpLiteral;
        entry = SubTable(entry) + bitsFrom(walk.bitsUsed, subBits);
    }
    walk.bitsUsed += entry->bits;
    walk.entry = entry;
    return walk;
}

std::vector<int> CodeBits(uint32_t code, uint32_t length) {
    std::vector<int> bits;
    for (uint32_t i = length; i-- > 0;) bits.push_back((code >> i) & 1);
    return bits;
}

std::vector<int> PatternBits(const std::string &pattern) {
    std::vector<int> bits;
    for (char c : pattern) bits.push_back(c == '1');
    return bits;
}

// The blocks of one build as the arena gave them out.
struct Allocation {
    const HuffEntry *table; // the block's second record
    uint32_t records;
};

// An arena for the tests, larger than any build of up to 288 symbols of up
// to 15 bits takes at any lookup width: complete codes take far less, and
// incomplete ones at most one table of at most 2^lookupBits + 1 records
// per code. Its records hold garbage wherever no build has written since
// the last Scrub.
class TestArena {
public:
    static constexpr uint32_t kRecords = 1u << 20;
    TestArena() : records_(kRecords) { Scrub(0, kRecords); }

    // An arena whose room starts at `start` and ends at `capacity`.
    HuffArena Arena(uint32_t start = 0, uint32_t capacity = kRecords) {
        return HuffArena{records_.data(), capacity, start};
    }
    // Garbage again over what a build took, for the next one.
    void Scrub(uint32_t from, uint32_t to) {
        std::memset(static_cast<void *>(records_.data() + from), 0xCD, (to - from) * sizeof(HuffEntry));
    }
    const HuffEntry *records() const { return records_.data(); }

private:
    std::vector<HuffEntry> records_;
};

TestArena &testArena() {
    static TestArena arena;
    return arena;
}

// The blocks on the chain from first, sized by where the next one begins:
// the first begins at the arena's starting point, each further one where
// the one before it ends, and the last ends where the arena's room is now
// used up to. Empty (with a failure) when the chain leaves that order.
std::vector<Allocation> ArenaBlocks(const HuffEntry *first, const HuffArena &arena, uint32_t start) {
    std::vector<const HuffEntry *> tables;
    for (const HuffEntry *table = first; table != nullptr && tables.size() <= TestArena::kRecords;
         table = NextTable(table))
        tables.push_back(table);
    tables.push_back(arena.records + arena.used + 1); // where a next block would begin
    EXPECT_EQ(tables[0], arena.records + start + 1) << "the first block opens the build";
    std::vector<Allocation> blocks;
    for (size_t n = 0; n + 1 < tables.size(); ++n) {
        if (tables[n + 1] <= tables[n] + 1) {
            ADD_FAILURE() << "block " << n + 1 << " does not follow block " << n;
            return {};
        }
        blocks.push_back({tables[n], static_cast<uint32_t>(tables[n + 1] - tables[n])});
    }
    return blocks;
}

// Checks the chain against the arena's blocks and every slot of every
// table; returns the table sizes (entries, chain order).
std::vector<uint32_t> CheckLayout(const HuffEntry *first, int32_t lookupBits, const HuffArena &arena,
                                  uint32_t start) {
    std::vector<Allocation> blocks = ArenaBlocks(first, arena, start);
    for (const Allocation &block : blocks) {
        uint32_t size = block.records - 1;
        EXPECT_TRUE(size >= 2 && (size & (size - 1)) == 0) << "a table of " << size << " entries";
    }
    std::map<const HuffEntry *, uint32_t> sizeOf;
    for (const Allocation &block : blocks) sizeOf[block.table] = block.records - 1;

    std::vector<uint32_t> sizes;
    size_t index = 0;
    for (const HuffEntry *table = first; table != nullptr; table = NextTable(table), ++index) {
        if (index >= blocks.size()) {
            ADD_FAILURE() << "the chain is longer than the blocks allocated";
            return sizes;
        }
        EXPECT_EQ(table, blocks[index].table) << "chain link " << index;
        sizes.push_back(blocks[index].records - 1);
    }
    EXPECT_EQ(sizes.size(), blocks.size()) << "every block is on the chain";

    EXPECT_EQ(sizeOf[first], 1u << lookupBits) << "the first table is lookupBits wide";
    std::set<const HuffEntry *> linked;
    for (const auto &[table, size] : sizeOf) {
        uint32_t tableBits = 0;
        while ((1u << tableBits) < size) ++tableBits;
        for (uint32_t slot = 0; slot < size; ++slot) {
            const HuffEntry &entry = table[slot];
            if (entry.operation == kOpInvalid) continue;
            if (entry.operation > kOpLiteral) {
                EXPECT_LE(entry.operation, kOpLiteral + 16) << "link operation, slot " << slot;
                EXPECT_EQ(entry.bits, lookupBits) << "a link drops the lookup bits, slot " << slot;
                if (!sizeOf.count(SubTable(&entry))) {
                    ADD_FAILURE() << "link to a table outside this build, slot " << slot;
                    continue;
                }
                EXPECT_EQ(sizeOf[SubTable(&entry)], 1u << (entry.operation - kOpLiteral))
                    << "the link's width is its sub-table's";
                EXPECT_EQ(tableBits, static_cast<uint32_t>(lookupBits))
                    << "a table with links is lookupBits wide";
                linked.insert(SubTable(&entry));
            } else {
                EXPECT_GE(entry.bits, 1) << "slot " << slot << " of a " << size << "-entry table";
                EXPECT_LE(entry.bits, tableBits) << "slot " << slot;
            }
        }
    }
    EXPECT_EQ(linked.size() + 1, sizeOf.size()) << "every sub-table is reached by a link";
    return sizes;
}

struct TableCase {
    const char *name;
    std::vector<uint32_t> lengths;
    uint32_t simpleCount;
    int32_t requestedBits;
    int32_t result;
    int32_t usedBits;
    std::vector<std::string> invalidPatterns; // read order; each must reach an invalid entry
    // Table sizes by count: size -> how many tables of that size; empty
    // means not checked.
    std::map<uint32_t, uint32_t> tableSizes;
    uint32_t records = 0; // all blocks' records, 0: not checked
    bool refuseIncomplete = false;
};

std::vector<uint32_t> Repeat(std::initializer_list<std::pair<uint32_t, uint32_t>> runs) {
    std::vector<uint32_t> lengths;
    for (auto [count, length] : runs) lengths.insert(lengths.end(), count, length);
    return lengths;
}

std::vector<uint32_t> FixedLiteralLengths() { return Repeat({{144, 8}, {112, 9}, {24, 7}, {8, 8}}); }

// 1, 2, ..., 14 and two of 15: complete, and at 4 lookup bits the longest
// codes sit on the fourth level (12 bits resolved above them).
std::vector<uint32_t> ChainLengths() {
    std::vector<uint32_t> lengths;
    for (uint32_t length = 1; length <= 14; ++length) lengths.push_back(length);
    lengths.push_back(15);
    lengths.push_back(15);
    return lengths;
}

// 15 codes of 4 bits, then 5..14 one each and two of 15: 27 symbols,
// complete, most of the code space in a single first-level table.
std::vector<uint32_t> WideDistanceLengths() {
    std::vector<uint32_t> lengths(15, 4);
    for (uint32_t length = 5; length <= 14; ++length) lengths.push_back(length);
    lengths.push_back(15);
    lengths.push_back(15);
    return lengths;
}

const TableCase kTableCases[] = {
    {"SingleOneBitCode", Repeat({{5, 0}, {1, 1}, {13, 0}}), 19, 7, kHuffOk, 1, {"1"}, {{2, 1}}, 3},
    {"OneAndTwoBits", {1, 2}, 2, 7, kHuffIncomplete, 2, {"11"}, {{4, 1}}, 5},
    {"LookupClampedDownToLongest", {2, 2, 3, 3, 3, 4, 5, 6, 7, 7}, 10, 9, kHuffOk, 7, {}, {{128, 1}}, 129},
    {"LookupClampedUpToShortest", Repeat({{256, 8}}), 256, 5, kHuffOk, 8, {}, {{256, 1}}, 257},
    {"FixedLiteralLength", FixedLiteralLengths(), 257, 7, kHuffOk, 7, {}, {{128, 1}, {2, 76}, {4, 28}}, 497},
    {"FixedDistance", Repeat({{30, 5}}), 0, 5, kHuffIncomplete, 5, {"11110", "11111"}, {{32, 1}}, 33},
    {"ChainToFourLevels", ChainLengths(), 0, 4, kHuffOk, 4, {}, {}, 0},
    {"WideDistance", WideDistanceLengths(), 0, 4, kHuffOk, 4, {}, {}, 0},
    {"LiteralLengthsUpTo15",
     Repeat({{1, 1},
             {1, 2},
             {1, 3},
             {1, 4},
             {1, 5},
             {1, 6},
             {1, 7},
             {250, 0},
             {2, 15},
             {1, 14},
             {1, 13},
             {1, 12},
             {1, 11},
             {1, 10},
             {1, 9},
             {1, 8}}),
     257,
     8,
     kHuffOk,
     8,
     {},
     {},
     0},
    // A code far longer than its prefix's lookup bits under a sparse
    // (incomplete) code: its table must stay lookupBits wide so that every
    // slot is filled.
    {"LongCodeUnderShortPrefix",
     {1, 15},
     0,
     4,
     kHuffIncomplete,
     4,
     {"100000000000001", "111111111111111", "110000000000000"},
     {},
     0},
    // A single one-bit code counts as complete: built even when the caller
    // refuses incomplete codes.
    {"SingleOneBitCodeWhenRefusing",
     Repeat({{5, 0}, {1, 1}, {13, 0}}),
     19,
     7,
     kHuffOk,
     1,
     {"1"},
     {{2, 1}},
     3,
     true},
};

// Builds start here in the arena, so that a build that ignored the
// arena's starting point shows.
constexpr uint32_t kBuildStart = 7;

void PrintTo(const TableCase &c, std::ostream *out) { *out << c.name; }

class BuildTableTest : public testing::TestWithParam<TableCase> {};

TEST_P(BuildTableTest, DecodesEveryCodeAndFillsEverySlot) {
    const TableCase &c = GetParam();
    HuffArena arena = testArena().Arena(kBuildStart);
    HuffEntry *table = nullptr;
    int32_t bits = c.requestedBits;
    int32_t result = BuildHuffTable(static_cast<uint32_t>(c.lengths.size()), c.simpleCount, c.lengths.data(),
                                    symbolTables.base.data(), symbolTables.extra.data(), &arena,
                                    c.refuseIncomplete, &table, &bits);
    ASSERT_EQ(result, c.result);
    EXPECT_EQ(bits, c.usedBits);
    ASSERT_NE(table, nullptr);

    std::vector<uint32_t> sizes = CheckLayout(table, bits, arena, kBuildStart);
    if (!c.tableSizes.empty()) {
        std::map<uint32_t, uint32_t> bySize;
        for (uint32_t size : sizes) ++bySize[size];
        EXPECT_EQ(bySize, c.tableSizes);
    }
    if (c.records != 0) {
        uint32_t records = 0;
        for (uint32_t size : sizes) records += size + 1;
        EXPECT_EQ(records, c.records);
    }

    std::vector<uint32_t> codes = CanonicalCodes(c.lengths);
    for (uint32_t symbol = 0; symbol < c.lengths.size(); ++symbol) {
        if (c.lengths[symbol] == 0) continue;
        Walk walk = WalkBits(table, bits, CodeBits(codes[symbol], c.lengths[symbol]));
        ASSERT_NE(walk.entry, nullptr) << "symbol " << symbol;
        ExpectedEntry expected = ExpectedFor(symbol, c.simpleCount);
        EXPECT_EQ(walk.entry->operation, expected.operation) << "symbol " << symbol;
        EXPECT_EQ(walk.entry->value, expected.value) << "symbol " << symbol;
        EXPECT_EQ(walk.bitsUsed, c.lengths[symbol]) << "symbol " << symbol;
    }
    for (const std::string &pattern : c.invalidPatterns) {
        Walk walk = WalkBits(table, bits, PatternBits(pattern));
        ASSERT_NE(walk.entry, nullptr) << pattern;
        EXPECT_EQ(walk.entry->operation, kOpInvalid) << pattern;
    }
    testArena().Scrub(kBuildStart, arena.used);
}

INSTANTIATE_TEST_SUITE_P(Codes, BuildTableTest, testing::ValuesIn(kTableCases), testcommon::CaseName());

// Results that build nothing: no allocation, lookupBits still written.
struct EmptyBuildCase {
    const char *name;
    std::vector<uint32_t> lengths;
    int32_t result;
    int32_t usedBits;
    bool tableWritten; // null stored in table
    bool refuseIncomplete = false;
};

const EmptyBuildCase kEmptyBuildCases[] = {
    {"AllLengthsZero", std::vector<uint32_t>(19, 0), kHuffOk, 0, true},
    {"AllLengthsZeroWhenRefusing", std::vector<uint32_t>(19, 0), kHuffOk, 0, true, true},
    {"ThreeOneBitCodes", {1, 1, 1}, kHuffOversubscribed, 1, false},
    {"OversubscribedAtLongest", {2, 2, 2, 3, 3, 3}, kHuffOversubscribed, 3, false},
    {"OversubscribedBeforeLongest", {1, 1, 1, 9}, kHuffOversubscribed, 7, false},
    {"IncompleteRefused", {1, 2}, kHuffIncomplete, 2, false, true},
    {"IncompleteLongCodeRefused", {1, 15}, kHuffIncomplete, 7, false, true},
};

void PrintTo(const EmptyBuildCase &c, std::ostream *out) { *out << c.name; }

class EmptyBuildTest : public testing::TestWithParam<EmptyBuildCase> {};

TEST_P(EmptyBuildTest, TakesNothing) {
    const EmptyBuildCase &c = GetParam();
    HuffEntry sentinel;
    HuffEntry *table = &sentinel;
    int32_t bits = 7;
    HuffArena arena = testArena().Arena(kBuildStart);
    int32_t result =
        BuildHuffTable(static_cast<uint32_t>(c.lengths.size()), static_cast<uint32_t>(c.lengths.size()),
                       c.lengths.data(), nullptr, nullptr, &arena, c.refuseIncomplete, &table, &bits);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(bits, c.usedBits);
    EXPECT_EQ(table, c.tableWritten ? nullptr : &sentinel);
    EXPECT_EQ(arena.used, kBuildStart);
}

INSTANTIATE_TEST_SUITE_P(Codes, EmptyBuildTest, testing::ValuesIn(kEmptyBuildCases), testcommon::CaseName());

// An arena without room for a build's tables: the build fails and leaves
// the arena where it found it, whether the first table or a later one is
// the one that does not fit. The fixed literal/length code takes a
// 129-record first table, then 3-record sub-tables.
struct NoRoomCase {
    const char *name;
    uint32_t room; // records from the build's start
    bool tableWritten;
};

const NoRoomCase kNoRoomCases[] = {
    {"FirstTable", 128, false},
    {"ThirdTable", 129 + 3 + 2, true},
    {"LastRecord", 497 - 1, true},
};

void PrintTo(const NoRoomCase &c, std::ostream *out) { *out << c.name; }

class NoRoomTest : public testing::TestWithParam<NoRoomCase> {};

TEST_P(NoRoomTest, LeavesTheArenaAsItWas) {
    const NoRoomCase &c = GetParam();
    std::vector<uint32_t> lengths = FixedLiteralLengths();
    HuffEntry sentinel;
    HuffEntry *table = &sentinel;
    int32_t bits = 7;
    HuffArena arena = testArena().Arena(kBuildStart, kBuildStart + c.room);
    EXPECT_EQ(BuildHuffTable(288, 257, lengths.data(), symbolTables.base.data(), symbolTables.extra.data(),
                             &arena, false, &table, &bits),
              kHuffNoRoom);
    EXPECT_EQ(bits, 7);
    EXPECT_EQ(arena.used, kBuildStart);
    EXPECT_EQ(table != &sentinel, c.tableWritten);
    testArena().Scrub(kBuildStart, kBuildStart + c.room);

    // With exactly the room the build takes, it fits.
    arena = testArena().Arena(kBuildStart, kBuildStart + 497);
    EXPECT_EQ(BuildHuffTable(288, 257, lengths.data(), symbolTables.base.data(), symbolTables.extra.data(),
                             &arena, false, &table, &bits),
              kHuffOk);
    EXPECT_EQ(arena.used, kBuildStart + 497);
    testArena().Scrub(kBuildStart, arena.used);
}

INSTANTIATE_TEST_SUITE_P(Arena, NoRoomTest, testing::ValuesIn(kNoRoomCases),
                         [](const testing::TestParamInfo<NoRoomCase> &row) {
                             return std::string(row.param.name);
                         });

// Random length sets of every kind (complete, incomplete, over-subscribed,
// sparse), at every lookup width: results agree with a count of the code
// space, built tables decode every symbol and fill every slot, and nothing
// leaks. Under the sanitizers this also shows that no build writes outside
// its blocks.
TEST(BuildTableRandom, AgreesWithTheCodeSpace) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        uint32_t count = 1 + rng() % kMaxSymbols;
        uint32_t maxLength = 1 + rng() % 15;
        uint32_t density = 1 + rng() % 100; // percent of symbols coded
        std::vector<uint32_t> lengths(count, 0);
        for (uint32_t &length : lengths)
            if (rng() % 100 < density) length = 1 + rng() % maxLength;
        // Half the rounds: make the code complete by giving the unused code
        // space to extra symbols at the longest length, when they fit.
        if (round % 2 == 0) {
            uint64_t used = 0;
            uint32_t longest = 0;
            for (uint32_t length : lengths)
                if (length) {
                    used += uint64_t(1) << (15 - length);
                    longest = std::max(longest, length);
                }
            if (longest != 0 && used < (uint64_t(1) << 15)) {
                uint64_t freeAtLongest = ((uint64_t(1) << 15) - used) >> (15 - longest);
                for (uint32_t &length : lengths)
                    if (length == 0 && freeAtLongest != 0) {
                        length = longest;
                        --freeAtLongest;
                    }
            }
        }
        uint32_t simpleCount = rng() % (count + 1);
        int32_t requested = static_cast<int32_t>(rng() % 17);

        // The expected result from the code space, counted in 2^-15 units.
        uint64_t used = 0;
        uint32_t longest = 0;
        bool any = false;
        for (uint32_t length : lengths)
            if (length) {
                used += uint64_t(1) << (15 - length);
                longest = std::max(longest, length);
                any = true;
            }
        int32_t expected = !any                          ? kHuffOk
                           : used > (uint64_t(1) << 15)  ? kHuffOversubscribed
                           : used == (uint64_t(1) << 15) ? kHuffOk
                           : longest == 1                ? kHuffOk
                                                         : kHuffIncomplete;

        const bool refuse = round % 3 == 0;
        HuffEntry *table = nullptr;
        int32_t bits = requested;
        HuffArena arena = testArena().Arena(kBuildStart);
        int32_t result = BuildHuffTable(count, simpleCount, lengths.data(), symbolTables.base.data(),
                                        symbolTables.extra.data(), &arena, refuse, &table, &bits);
        ASSERT_EQ(result, expected) << "round " << round;
        if (result == kHuffOversubscribed || !any || (refuse && result == kHuffIncomplete)) {
            EXPECT_EQ(arena.used, kBuildStart);
            continue;
        }
        CheckLayout(table, bits, arena, kBuildStart);
        if (testing::Test::HasFailure()) {
            std::string all;
            for (uint32_t length : lengths) all += std::to_string(length) + ",";
            ADD_FAILURE() << "round " << round << " bits " << requested << " simple " << simpleCount
                          << " lengths " << all;
            return;
        }
        std::vector<uint32_t> codes = CanonicalCodes(lengths);
        for (uint32_t symbol = 0; symbol < count; ++symbol) {
            if (lengths[symbol] == 0) continue;
            Walk walk = WalkBits(table, bits, CodeBits(codes[symbol], lengths[symbol]));
            ASSERT_NE(walk.entry, nullptr);
            ExpectedEntry want = ExpectedFor(symbol, simpleCount);
            ASSERT_EQ(walk.entry->value, want.value) << "round " << round << " symbol " << symbol;
            ASSERT_EQ(walk.entry->operation, want.operation);
            ASSERT_EQ(walk.bitsUsed, lengths[symbol]);
        }
        testArena().Scrub(kBuildStart, arena.used);
        if (testing::Test::HasFailure()) return;
    }
}

} // namespace
