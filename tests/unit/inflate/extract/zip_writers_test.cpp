// zip_writers_test.cpp: ZIP-layout entries as real ZIP writers lay them out
// (Python's zipfile, Info-ZIP zip, 7-Zip), made at run time and extracted
// back to back from one handle.
//
// The layout takes the data to begin right after the name, so only archives
// whose local headers carry no extra field, no data descriptor and Deflate
// data qualify; an archive that does not is skipped with the reason.
#include <cstdlib>
#include <map>
#include <tuple>

#include "inflate/extract_entry.h"
#include "inflate/output.h"
#include "tests/unit/inflate/extract/engine_fixture.h"

namespace enginetest {
namespace {

struct Writer {
    const char *name;
    const char *tool;    // the program found at configure time, "" when missing
    const char *command; // %s: the tool; run in the test's directory
};

const Writer kWriters[] = {
    {"pythonZipfile", GANTRY_TEST_PYTHON,
     "\"%s\" -c \"import sys, zipfile; z = zipfile.ZipFile('out.zip', 'w', zipfile.ZIP_DEFLATED); "
     "[z.write(name) for name in sys.argv[1:]]; z.close()\" data.bin more.bin"},
    {"infoZip", GANTRY_TEST_ZIP, "\"%s\" -X -q out.zip data.bin more.bin"},
    {"infoZipBest", GANTRY_TEST_ZIP, "\"%s\" -X -q -9 out.zip data.bin more.bin"},
    {"sevenZip", GANTRY_TEST_7Z, "\"%s\" a -tzip -mm=Deflate out.zip data.bin more.bin > /dev/null"},
    {"sevenZipUltra", GANTRY_TEST_7Z,
     "\"%s\" a -tzip -mm=Deflate -mx=9 out.zip data.bin more.bin > /dev/null"},
};

struct DataKind {
    const char *name;
    Bytes (*make)();
};

Bytes RepeatedChunks() {
    // Matches reaching back across most of the window.
    Bytes chunk = RandomData(30000, 21);
    return Concat({chunk, TextData(2000), chunk, chunk, RandomData(100, 22), chunk});
}

const DataKind kKinds[] = {
    {"text", [] { return TextData(300000); }},
    {"noise", [] { return NoisyData(120000, 23); }},
    {"repeats", RepeatedChunks},
};

struct LocalEntry {
    std::string name;
    uint32_t crc;
    uint32_t storedSize;
};

class ZipWriterTest : public EngineParamTest<std::tuple<int, int>> {};

TEST_P(ZipWriterTest, EntriesDecodeAndVerifyBackToBack) {
    const Writer &writer = kWriters[std::get<0>(GetParam())];
    const DataKind &kind = kKinds[std::get<1>(GetParam())];
    if (writer.tool[0] == '\0') GTEST_SKIP() << writer.name << ": the tool is not installed";

    std::map<std::string, Bytes> files = {{"data.bin", kind.make()}, {"more.bin", TextData(5000)}};
    for (const auto &file : files) WriteFile(file.first, file.second);
    char command[1024];
    std::snprintf(command, sizeof command, writer.command, writer.tool);
    const std::string line = "cd \"" + directory + "\" && " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
    const Bytes archive = ReadFile("out.zip");

    // Walk the local headers: each entry's data ends where the next begins.
    std::vector<LocalEntry> entries;
    for (size_t at = 0; entries.size() < files.size();) {
        ASSERT_LE(at + kZipHeaderSize, archive.size());
        const uint8_t *h = archive.data() + at;
        ASSERT_EQ(GetLe32(h), 0x04034B50u) << "a local file header at " << at;
        const uint32_t flags = GetLe16(h + 6), method = GetLe16(h + 8);
        const uint32_t nameLength = GetLe16(h + 26), extraLength = GetLe16(h + 28);
        std::string name(reinterpret_cast<const char *>(h + 30), nameLength);
        if (extraLength != 0)
            GTEST_SKIP() << writer.name << " wrote an extra field of " << extraLength << " bytes for " << name
                         << "; the layout needs none";
        if (flags & 8) GTEST_SKIP() << writer.name << " wrote a data descriptor for " << name;
        if (method != 8) GTEST_SKIP() << writer.name << " stored " << name << " with method " << method;
        const uint32_t storedSize = kZipHeaderSize + nameLength + GetLe32(h + 18);
        entries.push_back({name, GetLe32(h + 14), storedSize});
        at += storedSize;
    }

    installContext.headerFlags = GANTRY_FLAG_ZIP;
    installContext.writeHook = DefaultWriteHook;
    const int32_t source = OpenRead("out.zip");
    int64_t expectedPosition = 0;
    for (const LocalEntry &entry : entries) {
        SCOPED_TRACE(entry.name);
        ASSERT_EQ(files.count(entry.name), 1u);
        const int32_t out = Create("decoded-" + entry.name);
        uint32_t crc = 0;
        EXPECT_EQ(ExtractEntry(source, out, entry.storedSize, &crc), 0);
        EXPECT_EQ(installContext.errorCode, 0);
        EXPECT_EQ(installContext.abortRequested, 0);
        EXPECT_EQ(crc, ZlibCrc(files[entry.name]));
        EXPECT_EQ(crc, entry.crc);
        EXPECT_EQ(ReadFile("decoded-" + entry.name), files[entry.name]);
        expectedPosition += entry.storedSize;
        EXPECT_EQ(Position(source), expectedPosition) << "the next entry follows without a seek";
    }
}

INSTANTIATE_TEST_SUITE_P(Zip, ZipWriterTest,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kWriters))),
                                            ::testing::Range(0, static_cast<int>(std::size(kKinds)))),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>> &p) {
                             return std::string(kWriters[std::get<0>(p.param)].name) + "_" +
                                    kKinds[std::get<1>(p.param)].name;
                         });

} // namespace
} // namespace enginetest
