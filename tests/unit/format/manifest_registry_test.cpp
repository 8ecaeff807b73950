// manifest_registry_test.cpp: the manifest's registry values, three lines
// each, as gantry-pack writes them and the installer library reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/manifest.h"
#include "tests/unit/common/case_name.h"
#include "tests/unit/format/manifest_fixture.h"

namespace {

using manifesttest::kHead;
using manifesttest::kTail;
using manifesttest::Parse;
using testcommon::CaseName;

std::string Value(const std::string &type, const std::string &key, const std::string &name,
                  const std::string &data) {
    return "registry " + type + " " + key + "\nregistry-name " + name + "\nregistry-data " + data + "\n";
}

// The text keeps the writer's own order (file, id, registry values), or the comparison at the end
// could not hold byte for byte. $DEST and %APPDATA% must come through as plain text, not replaced
// by a folder. 4294967295 is the largest number 32 bits hold; its data is checked only by that
// last comparison.
TEST(ManifestRegistry, ReadsEachTypeAndWritesItBack) {
    Manifest m;
    const std::string text = std::string(kHead) + "file 0 1 1 00000000 a\n" + "id P\n" +
                             Value("string", "Software\\Gantry Demo", "Install Path", "$DEST\\bin") +
                             Value("expand", "Software\\Gantry Demo", "Data", "%APPDATA%\\x y") +
                             Value("dword", "Software\\Gantry Demo\\Caf\xC3\xA9", "Runs", "4294967295");
    ASSERT_EQ(Parse(text, &m), kManifestOk);
    ASSERT_EQ(m.registry.size(), 3u);
    EXPECT_EQ(m.registry[0].type, kRegistryString);
    EXPECT_EQ(m.registry[0].key, "Software\\Gantry Demo");
    EXPECT_EQ(m.registry[0].name, "Install Path");
    EXPECT_EQ(m.registry[0].data, "$DEST\\bin");
    EXPECT_EQ(m.registry[1].type, kRegistryExpand);
    EXPECT_EQ(m.registry[1].data, "%APPDATA%\\x y");
    EXPECT_EQ(m.registry[2].type, kRegistryDword);
    EXPECT_EQ(WriteManifest(m), text);
}

TEST(ManifestRegistry, AnyWhereAfterTheFirstLineAndSkippedLinesBetween) {
    Manifest m;
    // The first value stands before the title. The second has a blank line and the unknown key
    // "later" between its first two lines, and neither breaks it off; a known key there would, as
    // "AnotherKeyInside" shows.
    const std::string text = "gantry-manifest 1\n" + Value("string", "K", "N", "D") + "title T\n" +
                             "registry string K2\n\nlater x\nregistry-name N2\nregistry-data D2\n" +
                             "destination C:\\T\nheader-length 81\nlayout raw\n";
    ASSERT_EQ(Parse(text, &m), kManifestOk);
    ASSERT_EQ(m.registry.size(), 2u);
    EXPECT_EQ(m.registry[1].key, "K2");
}

struct RegistryCase {
    const char *name;
    std::string tail;
    ManifestResult result;
    // Counted in the whole text, kHead included; 0 where the fault shows only at the end of the
    // text.
    uint32_t line;
};

class ManifestRegistryReject : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(ManifestRegistryReject, IsRefused) {
    Manifest m;
    uint32_t line = 12345;
    EXPECT_EQ(Parse(std::string(kHead) + GetParam().tail, &m, &line), GetParam().result);
    EXPECT_EQ(line, GetParam().line);
}

// Apart from the field under test, Value gives a well-formed block, so the expected line tells
// which of the three was refused. 4294967296 is one more than the largest dword read above, and
// "0x10" fails because the number must be decimal. A misplaced line is itself the line at fault:
// with "id P" after the key and the name, that is kTail + 2. A value cut off by the end of the
// text is a missing key instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestRegistryReject,
    ::testing::Values(
        RegistryCase{"UnknownType", Value("binary", "K", "N", "D"), kManifestBadField, kTail},
        RegistryCase{"NoKey", "registry string\n", kManifestBadField, kTail},
        RegistryCase{"LeadingSeparator", Value("string", "\\K", "N", "D"), kManifestBadField, kTail},
        RegistryCase{"TrailingSeparator", Value("string", "K\\", "N", "D"), kManifestBadField, kTail},
        RegistryCase{"EmptyKeyName", Value("string", "A\\\\B", "N", "D"), kManifestBadField, kTail},
        RegistryCase{"KeyTooLong", Value("string", std::string(256, 'k'), "N", "D"), kManifestTooLong, kTail},
        RegistryCase{"KeyNotUtf8", Value("string", "Caf\xE9", "N", "D"), kManifestBadField, kTail},
        RegistryCase{"NameTooLong", Value("string", "K", std::string(256, 'n'), "D"), kManifestTooLong,
                     kTail + 1},
        RegistryCase{"EmptyName", "registry string K\nregistry-name \nregistry-data D\n", kManifestBadField,
                     kTail + 1},
        RegistryCase{"DataTooLong", Value("string", "K", "N", std::string(1025, 'd')), kManifestTooLong,
                     kTail + 2},
        RegistryCase{"DataNotUtf8", Value("string", "K", "N", "\xC0\xAF"), kManifestNotUtf8, kTail + 2},
        RegistryCase{"DwordNotDecimal", Value("dword", "K", "N", "0x10"), kManifestBadNumber, kTail + 2},
        RegistryCase{"DwordTooLarge", Value("dword", "K", "N", "4294967296"), kManifestBadNumber, kTail + 2},
        RegistryCase{"DataBeforeName", "registry string K\nregistry-data D\n", kManifestBadOrder, kTail + 1},
        RegistryCase{"NameWithoutValue", "registry-name N\n", kManifestBadOrder, kTail},
        RegistryCase{"AnotherKeyInside", "registry string K\nfile 0 1 1 00000000 a\n", kManifestBadOrder,
                     kTail + 1},
        RegistryCase{"ProductKeyInside", "registry string K\nregistry-name N\nid P\n", kManifestBadOrder,
                     kTail + 2},
        RegistryCase{"CutAtTheEnd", "registry string K\nregistry-name N\n", kManifestMissingKey, 0}),
    CaseName());

} // namespace
