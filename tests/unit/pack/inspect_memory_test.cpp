// inspect_memory_test.cpp: inspect's report of a setup with very many
// entries, held to memory of the order of the report itself. The view is
// built here, as the walk leaves it for a setup of 250,000 installed files,
// and the report is written in a child process whose address space is
// capped at four reports' worth (the text, its last doubling and the
// returned string): a writer that built a tree of every value first,
// kilobytes an entry, dies there (where the build has no sanitizer, which reserves more up
// front). The streamed JSON is also held to the bytes nlohmann's own
// compact dump of the same document gives, strings that need escaping and
// bytes that are no UTF-8 included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "pack/read/inspect.h"
#include "tests/unit/common/address_cap.h"
#include "tests/unit/common/case_name.h"

namespace {

constexpr int kEntries = 250000;
// Each entry's report is under 400 bytes of JSON (its destination is
// 40 characters; 300 as written): the report under 100 MB. The cap allows
// the report as it grows by doublings, and little more.
constexpr uint64_t kReportBound = uint64_t{400} * kEntries;
constexpr uint64_t kHeadroom = 4 * kReportBound + (uint64_t{32} << 20);
static_assert(kHeadroom < (uint64_t{1} << 30), "below a tree of every value");

std::string Destination(int k) {
    char name[64];
    std::snprintf(name, sizeof name, "data\\folder%04d\\file%08d.bin", k % 1000, k);
    return name;
}

pack::PayloadView ManyEntries(int count) {
    pack::PayloadView view;
    view.path = "many.exe";
    view.entries.reserve(count);
    for (int k = 0; k < count; ++k) {
        pack::EntryInfo entry;
        entry.number = k + 1;
        entry.role = pack::EntryRole::kInstalled;
        entry.position = 4096 + uint64_t{24} * k;
        entry.stored = 24;
        entry.dataPosition = entry.position;
        entry.dataSize = 20;
        entry.destination = Destination(k);
        entry.hasExpected = true;
        entry.expectedSize = 1;
        entry.expectedCrc = 0xE8B7BE43u;
        entry.hasTrailerCrc = true;
        entry.trailerCrc = 0xE8B7BE43u;
        view.entries.push_back(std::move(entry));
    }
    return view;
}

struct FormatCase {
    const char *name;
    std::string (*format)(const pack::PayloadView &);
    const char *tail; // what the report ends with
};

const FormatCase kFormats[] = {
    {"Json", pack::FormatInspectJson, "\"notes\":[]}\n"},
    {"Text", pack::FormatInspectText, "problem(s)\n"},
};

class InspectMemoryTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(InspectMemoryTest, ReportOfVeryManyEntriesStaysNearItsOwnSize) {
    const pack::PayloadView view = ManyEntries(kEntries);
    const FormatCase c = GetParam();
    const std::string last = Destination(kEntries - 1);
    EXPECT_EXIT(
        {
            testcommon::CapAddressSpace(testcommon::AddressSpaceNow() + kHeadroom);
            const std::string report = c.format(view);
            const std::string tail = c.tail;
            const bool whole = report.size() <= kReportBound && report.size() > tail.size() &&
                               report.compare(report.size() - tail.size(), tail.size(), tail) == 0 &&
                               report.find(last.substr(last.size() - 16)) != std::string::npos;
            std::_Exit(whole ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, InspectMemoryTest, ::testing::ValuesIn(kFormats), testcommon::CaseName());

// Strings that the streamed writer must escape as nlohmann does: quotes,
// backslashes, control bytes, DEL, valid UTF-8 and bytes that are not.
struct TextCase {
    const char *name;
    std::string text;
};

const TextCase kTexts[] = {
    {"Plain", "app\\bin\\tool.exe"},
    {"QuoteAndControls", std::string("a\"b\tc\nd\re\x01\x1f\x7f", 13)},
    {"Utf8", "caf\xc3\xa9\\\xd0\x96\\\xe6\x97\xa5\xe6\x9c\xac"},
    {"NotUtf8", "caf\xe9\\\xff\xfe"},
    {"Empty", ""},
};

class InspectJsonBytesTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(InspectJsonBytesTest, StreamedBytesAreTheCompactDumpOfTheDocument) {
    pack::PayloadView view = ManyEntries(3);
    view.path = GetParam().text;
    view.entries[1].destination = GetParam().text;
    view.entries[2].problems = {GetParam().text, "second"};
    view.notes = {GetParam().text};
    const std::string streamed = pack::FormatInspectJson(view);
    ASSERT_FALSE(streamed.empty());
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(streamed);
    EXPECT_EQ(streamed, parsed.dump(-1, ' ', false) + "\n");
    EXPECT_EQ(parsed["entries"].size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Texts, InspectJsonBytesTest, ::testing::ValuesIn(kTexts), testcommon::CaseName());

} // namespace
