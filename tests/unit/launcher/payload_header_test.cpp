// payload_header_test.cpp: reading the payload header into the record, the
// installed-library check and the archive size check, on real files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/payload_header.h"
#include "platform/constants.h"
#include "tests/unit/launcher/launcher_test.h"

namespace launcher_test {
namespace {

class PayloadHeaderTest : public LauncherFixture {
protected:
    // Writes the archive, opens it as the launch does and positions nothing:
    // the header read begins with its own seek.
    void Open(const Bytes &archive, int32_t payloadBase = kTestPayloadOffset) {
        WriteFile(archivePath(), archive);
        installContext.archiveFile = PlatFileOpen(archivePath().c_str(), OF_READ);
        ASSERT_GE(installContext.archiveFile, 0);
        installContext.payloadBase = payloadBase;
        installContext.readPosition = payloadBase;
        fake::ClearCalls();
    }
    std::string archivePath() const { return temp.File("archive.bin"); }
    int32_t Position() { return PlatFileSeek(installContext.archiveFile, 0, FILE_CURRENT); }
    std::vector<intptr_t> ReadCounts() {
        std::vector<intptr_t> counts;
        for (const fake::Call &call : CallsOf("FileRead")) counts.push_back(call.args[1]);
        return counts;
    }
};

TEST_F(PayloadHeaderTest, UnnamedHeaderIs81BytesAndFillsTheRecord) {
    Archive archive;
    archive.header.headerFlags = 0x12345678;
    for (uint32_t i = 0; i < 14; ++i) archive.header.sizeTable[i] = 0x01010101u * (i + 1);
    archive.fillSizes = false;
    Open(archive.Build());

    ASSERT_TRUE(ReadPayloadHeader());

    EXPECT_EQ(launcherState.nameLength, 0);
    EXPECT_EQ(installContext.headerFlags, 0x12345678u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(installContext.colourRamp[i], archive.header.colourRamp[i]);
    EXPECT_EQ(0, std::memcmp(installContext.headerExtra, archive.header.headerExtra, 8));
    for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(installContext.sizeTable[i], 0x01010101u * (i + 1));
    EXPECT_EQ(installContext.readPosition, static_cast<int32_t>(kTestPayloadOffset));
    // One seek to the header, one read per field with its exact size, and
    // nothing after: the file stands at the first entry.
    const std::vector<fake::Call> seeks = CallsOf("FileSeek");
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].args, (std::vector<intptr_t>{installContext.archiveFile,
                                                    kTestPayloadOffset, FILE_BEGIN}));
    EXPECT_EQ(ReadCounts(), (std::vector<intptr_t>{1, 4, 12, 8, 56}));
    EXPECT_EQ(Position(), static_cast<int32_t>(kTestPayloadOffset + 81));
}

TEST_F(PayloadHeaderTest, ThirteenByteNameMakesA98ByteHeader) {
    Archive archive;
    archive.header.libraryName = Text("missing1.dll"); // 12 characters and the zero
    archive.header.libraryName.push_back(0);
    ASSERT_EQ(archive.header.libraryName.size(), 13u);
    archive.header.headerFlags = 0x100;
    Open(archive.Build());

    ASSERT_TRUE(ReadPayloadHeader());
    EXPECT_EQ(launcherState.nameLength, 13);
    EXPECT_EQ(installContext.headerFlags, 0x100u);
    EXPECT_EQ(ReadCounts(), (std::vector<intptr_t>{1, 13, 4, 4, 12, 8, 56}));
    EXPECT_EQ(Position(), static_cast<int32_t>(kTestPayloadOffset + 98));
    // No such copy: the name is dropped.
    EXPECT_EQ(launcherState.libraryPath[0], 0);
}

struct InstalledCase {
    const char *description;
    bool exists;
    uint32_t fileSize;
    uint32_t librarySize;
    bool terminated;
    bool kept;
};

std::ostream &operator<<(std::ostream &out, const InstalledCase &c) { return out << c.description; }

class InstalledLibraryTest : public PayloadHeaderTest,
                             public ::testing::WithParamInterface<InstalledCase> {};

TEST_P(InstalledLibraryTest, KeepsOnlyAnExactTerminatedCopy) {
    const InstalledCase &c = GetParam();
    const std::string path = temp.File("installed.dll");
    if (c.exists) WriteFile(path, Bytes(c.fileSize, 1));
    Archive archive;
    archive.header.libraryName = Text(path);
    if (c.terminated) archive.header.libraryName.push_back(0);
    archive.header.librarySize = c.librarySize;
    Open(archive.Build());

    ASSERT_TRUE(ReadPayloadHeader());
    EXPECT_EQ(launcherState.nameLength, archive.header.libraryName.size());
    if (c.kept) {
        EXPECT_EQ(std::string(launcherState.libraryPath), path);
    } else {
        EXPECT_EQ(launcherState.libraryPath[0], 0);
    }
    // The archive is not moved by the check: the rest of the header follows.
    EXPECT_EQ(Position(),
              static_cast<int32_t>(kTestPayloadOffset + 85 + archive.header.libraryName.size()));
    if (!c.terminated) {
        EXPECT_TRUE(CallsOf("FileOpen").empty()) << "an unterminated name is not opened";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, InstalledLibraryTest,
    ::testing::Values(InstalledCase{"exact size", true, 4096, 4096, true, true},
                      InstalledCase{"empty file of size 0", true, 0, 0, true, true},
                      InstalledCase{"one byte longer", true, 4097, 4096, true, false},
                      InstalledCase{"one byte shorter", true, 4095, 4096, true, false},
                      InstalledCase{"missing", false, 0, 4096, true, false},
                      InstalledCase{"name without its zero", true, 4096, 4096, false, false}));

TEST_F(PayloadHeaderTest, UnusedByteSlotOfTheNameIsNotRead) {
    // A name whose zero comes early: the path ends there, the counted bytes
    // after it are still consumed as part of the name.
    const std::string path = temp.File("early.dll");
    WriteFile(path, Bytes(10, 1));
    Archive archive;
    archive.header.libraryName = Text(path);
    archive.header.libraryName.push_back(0);
    Append(archive.header.libraryName, Text("junk"));
    archive.header.libraryName.push_back(0);
    archive.header.librarySize = 10;
    archive.header.headerFlags = 0xA5A5;
    Open(archive.Build());

    ASSERT_TRUE(ReadPayloadHeader());
    EXPECT_EQ(std::string(launcherState.libraryPath), path);
    EXPECT_EQ(installContext.headerFlags, 0xA5A5u);
}

struct TruncatedCase {
    const char *description;
    bool named;
    size_t keep;  // header bytes left in the file...
    bool fromEnd; // ...or, when set, the header's size less `keep`
};

std::ostream &operator<<(std::ostream &out, const TruncatedCase &c) { return out << c.description; }

class TruncatedHeaderTest : public PayloadHeaderTest,
                            public ::testing::WithParamInterface<TruncatedCase> {};

TEST_P(TruncatedHeaderTest, AnArchiveEndingInsideTheHeaderFails) {
    const TruncatedCase &c = GetParam();
    Archive archive;
    if (c.named) {
        archive.header.libraryName = Text(temp.File("x.dll"));
        archive.header.libraryName.push_back(0);
    }
    const size_t headerSize = Header(archive.header).size();
    Bytes bytes = archive.Build();
    bytes.resize(kTestPayloadOffset + (c.fromEnd ? headerSize - c.keep : c.keep));
    Open(bytes);
    EXPECT_FALSE(ReadPayloadHeader());
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, TruncatedHeaderTest,
    ::testing::Values(TruncatedCase{"no header at all", false, 0, false},
                      TruncatedCase{"name length only", false, 1, false},
                      TruncatedCase{"inside the flags", false, 3, false},
                      TruncatedCase{"inside the ramp", false, 10, false},
                      TruncatedCase{"inside the extra bytes", false, 20, false},
                      TruncatedCase{"one byte short", false, 1, true},
                      TruncatedCase{"inside the library name", true, 5, false},
                      TruncatedCase{"inside the library size", true, 82, true},
                      TruncatedCase{"named, one byte short", true, 1, true}));

TEST_F(PayloadHeaderTest, PayloadBaseThatCannotBeSoughtFails) {
    Archive archive;
    Open(archive.Build(), -16);
    EXPECT_FALSE(ReadPayloadHeader());
    EXPECT_TRUE(CallsOf("FileRead").empty());
}

struct SizeCheckCase {
    const char *description;
    int64_t expectedDelta; // slot 13 = file length + delta; INT64_MIN: slot 13 = 0
    bool passes;
};

std::ostream &operator<<(std::ostream &out, const SizeCheckCase &c) { return out << c.description; }

class ArchiveSizeTest : public PayloadHeaderTest,
                        public ::testing::WithParamInterface<SizeCheckCase> {};

TEST_P(ArchiveSizeTest, ComparesTheLengthAndPutsThePositionBack) {
    const SizeCheckCase &c = GetParam();
    Archive archive;
    const Bytes bytes = archive.Build();
    Open(bytes);
    ASSERT_TRUE(ReadPayloadHeader());
    const int32_t before = Position();
    installContext.sizeTable[13] =
        c.expectedDelta == INT64_MIN ? 0 : static_cast<uint32_t>(bytes.size() + c.expectedDelta);
    fake::ClearCalls();

    EXPECT_EQ(CheckArchiveSize(), c.passes);
    if (c.expectedDelta == INT64_MIN) {
        EXPECT_TRUE(CallsOf("FileSeek").empty()) << "no expectation, no check";
    } else {
        EXPECT_EQ(CallsOf("FileSeek").size(), 3u);
    }
    fake::ClearCalls();
    EXPECT_EQ(Position(), before);
    // The next read returns the first byte of the first entry.
    uint8_t first = 0;
    ASSERT_EQ(PlatFileRead(installContext.archiveFile, &first, 1), 1);
    EXPECT_EQ(first, bytes[kTestPayloadOffset + 81]);
}

INSTANTIATE_TEST_SUITE_P(Launcher, ArchiveSizeTest,
                         ::testing::Values(SizeCheckCase{"slot 13 is 0", INT64_MIN, true},
                                           SizeCheckCase{"equal", 0, true},
                                           SizeCheckCase{"one byte more expected", 1, false},
                                           SizeCheckCase{"one byte less expected", -1, false}));

} // namespace
} // namespace launcher_test
