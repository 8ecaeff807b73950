// payload_header_test.cpp: reading the payload header into the record, the
// installed-library check and the archive size check, on real files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "format/signature_rule.h"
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
    EXPECT_EQ(seeks[0].args,
              (std::vector<intptr_t>{installContext.archiveFile, kTestPayloadOffset, FILE_BEGIN}));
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

class InstalledLibraryTest : public PayloadHeaderTest, public ::testing::WithParamInterface<InstalledCase> {};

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
    EXPECT_EQ(Position(), static_cast<int32_t>(kTestPayloadOffset + 85 + archive.header.libraryName.size()));
    if (!c.terminated) {
        EXPECT_TRUE(CallsOf("FileOpen").empty()) << "an unterminated name is not opened";
    }
}

INSTANTIATE_TEST_SUITE_P(Launcher, InstalledLibraryTest,
                         ::testing::Values(InstalledCase{"exact size", true, 4096, 4096, true, true},
                                           InstalledCase{"empty file of size 0", true, 0, 0, true, true},
                                           InstalledCase{"one byte longer", true, 4097, 4096, true, false},
                                           InstalledCase{"one byte shorter", true, 4095, 4096, true, false},
                                           InstalledCase{"missing", false, 0, 4096, true, false},
                                           InstalledCase{"name without its zero", true, 4096, 4096, false,
                                                         false}));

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

class TruncatedHeaderTest : public PayloadHeaderTest, public ::testing::WithParamInterface<TruncatedCase> {};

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

INSTANTIATE_TEST_SUITE_P(Launcher, TruncatedHeaderTest,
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

class ArchiveSizeTest : public PayloadHeaderTest, public ::testing::WithParamInterface<SizeCheckCase> {};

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
        // Another length costs one more seek, to the PE header that could
        // name a certificate table behind the built bytes.
        EXPECT_EQ(CallsOf("FileSeek").size(), c.passes ? 3u : 4u);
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

// ---- A signed archive ------------------------------------------------------------

// The image's first 512 bytes as the check reads them: e_lfanew at 0x3C, the
// "PE\0\0" signature there and the security entry 152 bytes on.
constexpr uint32_t kImageHead = 512;
constexpr uint32_t kPeAt = 0x80;

void PutU32At(Bytes &bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

enum class Damage {
    kNone,
    kByteAppended,      // one byte behind the table
    kByteCut,           // the table's last byte gone
    kNoPeSignature,     // the image's signature overwritten
    kPeHeaderBeyond256, // e_lfanew 0x180: its low byte points elsewhere
};

struct SignedCase {
    const char *description;
    uint32_t padding; // zero bytes between the built archive and its table
    Damage damage;
    bool passes;
};

std::ostream &operator<<(std::ostream &out, const SignedCase &c) { return out << c.description; }

class SignedArchiveTest : public PayloadHeaderTest, public ::testing::WithParamInterface<SignedCase> {};

TEST_P(SignedArchiveTest, TakesTheTableThePeHeaderNames) {
    const SignedCase &c = GetParam();
    Archive archive;
    archive.prefix = kImageHead;
    Bytes bytes = archive.Build();
    // Make the built length end `padding` bytes before a boundary.
    while ((bytes.size() + c.padding) % 8 != 0) bytes.push_back(0xEE);
    const uint32_t built = static_cast<uint32_t>(bytes.size());
    const uint32_t tableSize = 1552; // as one signing tool wrote it for a test certificate
    const uint32_t peAt = c.damage == Damage::kPeHeaderBeyond256 ? 0x180u : kPeAt;
    PutU32At(bytes, kPeHeaderOffsetField, peAt);
    PutU32At(bytes, peAt, c.damage == Damage::kNoPeSignature ? 0x00004551u : uint32_t{kPeSignature});
    PutU32At(bytes, peAt + kSecurityEntryAt, built + c.padding);
    PutU32At(bytes, peAt + kSecurityEntryAt + 4, tableSize);
    bytes.resize(built + c.padding, 0);
    for (uint32_t i = 0; i < tableSize; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
    if (c.damage == Damage::kByteAppended) bytes.push_back(0);
    if (c.damage == Damage::kByteCut) bytes.pop_back();

    Open(bytes, kImageHead);
    ASSERT_TRUE(ReadPayloadHeader());
    installContext.sizeTable[13] = built;
    const int32_t before = Position();

    EXPECT_EQ(CheckArchiveSize(), c.passes);
    EXPECT_EQ(Position(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, SignedArchiveTest,
    ::testing::Values(SignedCase{"no padding", 0, Damage::kNone, true},
                      SignedCase{"seven bytes of padding", 7, Damage::kNone, true},
                      SignedCase{"a byte appended after signing", 3, Damage::kByteAppended, false},
                      SignedCase{"a byte cut after signing", 3, Damage::kByteCut, false},
                      SignedCase{"no PE signature where e_lfanew points", 0, Damage::kNoPeSignature, false},
                      SignedCase{"a PE header past the first 256 bytes", 0, Damage::kPeHeaderBeyond256,
                                 false}));

} // namespace
} // namespace launcher_test
