// signature_rule_test.cpp: the rule that lets a built setup carry the
// certificate table a signing tool appends, at its edges.
#include <gtest/gtest.h>

#include <cstdint>

#include "format/signature_rule.h"

namespace {

// Runs the certificate table rule over edge cases, each a row of numbers with the answer expected.
// A table is accepted when it is not empty, starts at the first multiple of 8 at or after the
// built length, and ends exactly where the file ends. The rows vary one of these at a time, then
// repeat the check near the top of 32 bits, where a sum could wrap.
struct RuleCase {
    const char *description;
    uint32_t builtLength;
    uint32_t fileLength;
    uint32_t tableOffset; // the security entry as the PE header gives it
    // Offset and size must reach the file length without wrapping: 1008 + 0xFFFFFFF8 is 1000 in 32
    // bits, which would pass for a table ending at byte 1000.
    uint32_t tableSize;
    bool accepted;
};

// GoogleTest prints a parameter through this operator, so a failing row shows its description
// instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const RuleCase &c) { return out << c.description; }

class CertificateRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(CertificateRuleTest, AcceptsOnlyTheTableRightBehindTheBuiltBytes) {
    const RuleCase &c = GetParam();
    EXPECT_EQ(CertificateTableFollows(c.builtLength, c.fileLength, c.tableOffset, c.tableSize), c.accepted);
}

// A built setup of 1000 bytes (a multiple of 8) or 1001 (7 short of one).
INSTANTIATE_TEST_SUITE_P(
    Edges, CertificateRuleTest,
    ::testing::Values(
        RuleCase{"no padding: the table starts at the built length", 1000, 3000, 1000, 2000, true},
        RuleCase{"7 bytes of padding", 1001, 3008, 1008, 2000, true},
        RuleCase{"a one-byte table", 1000, 1001, 1000, 1, true},
        RuleCase{"8 bytes of padding", 1000, 3008, 1008, 2000, false},
        RuleCase{"padding to no boundary", 1001, 3004, 1004, 2000, false},
        RuleCase{"a boundary, but not the first one", 1001, 3016, 1016, 2000, false},
        RuleCase{"the table ends before the file: bytes appended", 1000, 3001, 1000, 2000, false},
        RuleCase{"the table runs past the file: bytes cut", 1000, 2999, 1000, 2000, false},
        RuleCase{"the table overlaps the built bytes", 1000, 3000, 992, 2008, false},
        RuleCase{"the table starts at the file's start", 1000, 3000, 0, 3000, false},
        RuleCase{"an empty table: padding alone appended", 1001, 1008, 1008, 0, false},
        RuleCase{"no table named", 1000, 1000, 0, 0, false},
        RuleCase{"a table past the end whose size wraps to the end", 1000, 1000, 1000 + 8, 0xFFFFFFF8u,
                 false},
        RuleCase{"a size that wraps the offset round to the end", 1000, 3000, 1000, 0xFFFFFFFFu, false},
        RuleCase{"near 4 GB: the first boundary", 0xFFFFFFF1u, 0xFFFFFFFFu, 0xFFFFFFF8u, 7, true},
        RuleCase{"near 4 GB: no boundary left", 0xFFFFFFF9u, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, false}));

} // namespace
