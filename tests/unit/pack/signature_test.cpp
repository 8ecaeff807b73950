// signature_test.cpp: a setup signed after it was built, as inspect sees it:
// the certificate table ends volume 1 where the build ended, its padding,
// records and the PE checksum are checked, and a setup changed after
// signing fails. Signing is done here as signing tools do it (the checksum
// and the security entry of the PE header rewritten, the table appended on
// an 8-byte boundary), on the fake stub.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "format/signature_rule.h"
#include "pack/read/inspect.h"
#include "pack/read/signature.h"
#include "tests/unit/pack/pack_fixture.h"

namespace packtest {
namespace {

// The fake stub's PE header, and the fields signing rewrites.
constexpr size_t kPeAt = 0x80;
constexpr size_t kOptionalMagicAt = kPeAt + 24;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr size_t kChecksumAt = kPeAt + kPeChecksumAt;
constexpr size_t kEntryAt = kPeAt + kSecurityEntryAt;
constexpr uint32_t kCertificateBytes = 1475; // one record: 8 header bytes and the signed data

void Put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

enum class Change {
    kNone,
    kPaddingNotZero, // a padding byte other than zero
    kByteAppended,   // behind the table
    kTableByteCut,   // the table's last byte gone
    kPayloadByte,    // one byte of an installed file's data
    kStaleChecksum,  // the checksum of the file before signing left in place
    kRecordTooLong,  // the record's length runs past the table
};

struct SignCase {
    const char *name;
    uint32_t padding; // zero bytes the signing tool puts before the table
    Change change;
    bool ok;
};

std::string SignCaseName(const ::testing::TestParamInfo<SignCase> &info) { return info.param.name; }

class SigningTest : public PackTest {
protected:
    // Builds an install setup whose length is `padding` bytes short of a
    // multiple of 8: a stored (incompressible) file grows it one byte a byte,
    // while the compressed manifest (its sizes and CRC-32s) may take a byte
    // more or less from one size to the next, so a residue can be skipped:
    // the sizes tried cover eight times more than the eight residues.
    uint64_t BuildWithPadding(uint32_t padding, std::vector<std::string> extra = {}) {
        MakeInputs();
        std::vector<uint8_t> stub = FakeStub();
        stub[kOptionalMagicAt] = kPe32Magic & 0xFF;
        stub[kOptionalMagicAt + 1] = kPe32Magic >> 8;
        WriteBytes(Path("stub.exe"), stub);
        for (size_t size = 100; size < 164; ++size) {
            WriteBytes(Path("tail.bin"), NoiseBytes(size, 11));
            // The manifest carries each source's time: one fixed time keeps
            // its compressed size from varying with the clock.
            std::filesystem::last_write_time(Path("tail.bin"),
                                             std::filesystem::last_write_time(Path("text.txt")));
            std::vector<std::string> args = {"-o",        Path("setup.exe"), "--stub",    Path("stub.exe"),
                                             "--library", Path("lib.dll"),   "--install", Path("text.txt"),
                                             "--install", Path("noise.bin"), "--install", Path("tail.bin")};
            args.insert(args.end(), extra.begin(), extra.end());
            pack::Status status = Build(args);
            EXPECT_TRUE(status.ok()) << status.message;
            uint64_t built = ReadBytes(Path("setup.exe")).size();
            if ((built + padding) % kCertificateAlignment == 0) return built;
        }
        ADD_FAILURE() << "no build came out " << padding << " bytes short of a boundary";
        return 0;
    }

    // Signs setup.exe: the security entry and the checksum in the PE header,
    // zero padding, one certificate record padded to the boundary.
    std::vector<uint8_t> Sign() {
        std::vector<uint8_t> bytes = ReadBytes(Path("setup.exe"));
        std::vector<uint8_t> before = bytes;
        while (bytes.size() % kCertificateAlignment != 0) bytes.push_back(0);
        const uint32_t tableAt = static_cast<uint32_t>(bytes.size());
        const uint32_t tableSize = (kCertificateBytes + 7) / 8 * 8;
        std::vector<uint8_t> table(tableSize, 0);
        Put32(table, 0, kCertificateBytes);
        table[4] = 0x00, table[5] = 0x02; // revision 2.0
        table[6] = 0x02, table[7] = 0x00; // PKCS#7 signed data
        for (uint32_t i = 8; i < kCertificateBytes; ++i) table[i] = static_cast<uint8_t>(i * 13 + 1);
        bytes.insert(bytes.end(), table.begin(), table.end());
        Put32(bytes, kEntryAt, tableAt);
        Put32(bytes, kEntryAt + 4, tableSize);
        Put32(bytes, kChecksumAt, pack::PeChecksum(bytes, kChecksumAt));
        unsignedChecksum_ = pack::PeChecksum(before, kChecksumAt);
        return bytes;
    }

    uint32_t unsignedChecksum_ = 0;
};

class SignedSetupTest : public SigningTest, public ::testing::WithParamInterface<SignCase> {};

TEST_P(SignedSetupTest, TheTableEndsTheSetupAsBuilt) {
    const SignCase &c = GetParam();
    const uint64_t built = BuildWithPadding(c.padding);
    ASSERT_NE(built, 0u);
    pack::PayloadView unsignedView = Walk(Path("setup.exe"));
    ASSERT_TRUE(pack::PayloadOk(unsignedView));
    EXPECT_FALSE(unsignedView.signature.present);

    std::vector<uint8_t> bytes = Sign();
    const uint32_t tableAt = static_cast<uint32_t>(built + c.padding);
    bool checksumNow = true; // the change is followed by a fresh checksum, as a re-signing would not be
    switch (c.change) {
    case Change::kNone: break;
    case Change::kPaddingNotZero: bytes[built] = 0x20; break;
    case Change::kByteAppended:
        bytes.push_back(0);
        checksumNow = false;
        break;
    case Change::kTableByteCut:
        bytes.pop_back();
        checksumNow = false;
        break;
    case Change::kPayloadByte: {
        const pack::EntryInfo &last = unsignedView.entries.back();
        bytes[last.dataPosition + last.dataSize / 2] ^= 0x01;
        checksumNow = false;
        break;
    }
    case Change::kStaleChecksum:
        Put32(bytes, kChecksumAt, unsignedChecksum_);
        checksumNow = false;
        break;
    case Change::kRecordTooLong: Put32(bytes, tableAt, kCertificateBytes + 8); break;
    }
    if (checksumNow) Put32(bytes, kChecksumAt, pack::PeChecksum(bytes, kChecksumAt));
    WriteBytes(Path("setup.exe"), bytes);

    pack::PayloadView view = Walk(Path("setup.exe"));
    EXPECT_EQ(pack::PayloadOk(view), c.ok) << pack::FormatInspectText(view);
    const pack::SignatureInfo &signature = view.signature;
    ASSERT_TRUE(signature.present);
    EXPECT_EQ(signature.tableOffset, tableAt);
    if (c.change == Change::kByteAppended || c.change == Change::kTableByteCut) {
        EXPECT_FALSE(signature.followsBuild);
        return;
    }
    EXPECT_TRUE(signature.followsBuild);
    EXPECT_EQ(signature.builtLength, built);
    EXPECT_EQ(signature.padding, c.padding);
    EXPECT_EQ(signature.paddingZero, c.change != Change::kPaddingNotZero);
    EXPECT_EQ(signature.recordsFillTable, c.change != Change::kRecordTooLong);
    EXPECT_EQ(signature.checksumMatches(),
              c.change != Change::kPayloadByte && c.change != Change::kStaleChecksum);
    // Volume 1 as built: the entries are found and checked as before.
    EXPECT_EQ(view.archive.volumes[0].size, built);
    EXPECT_EQ(view.entries.size(), unsignedView.entries.size());
    const std::string text = pack::FormatInspectText(view);
    EXPECT_NE(text.find("certificate table: " + std::to_string(signature.tableSize) + " bytes"),
              std::string::npos)
        << text;
}

INSTANTIATE_TEST_SUITE_P(Signing, SignedSetupTest,
                         ::testing::Values(SignCase{"noPadding", 0, Change::kNone, true},
                                           SignCase{"sevenBytesOfPadding", 7, Change::kNone, true},
                                           SignCase{"paddingNotZero", 3, Change::kPaddingNotZero, false},
                                           SignCase{"byteAppended", 3, Change::kByteAppended, false},
                                           SignCase{"tableByteCut", 3, Change::kTableByteCut, false},
                                           SignCase{"payloadByteChanged", 3, Change::kPayloadByte, false},
                                           SignCase{"staleChecksum", 3, Change::kStaleChecksum, false},
                                           SignCase{"recordRunsPastTheTable", 3, Change::kRecordTooLong,
                                                    false}),
                         SignCaseName);

TEST_F(SigningTest, WithoutTheSizeCheckThePaddingIsFoundBehindTheLastEntry) {
    // Size slot 13 is 0: only the end of the last entry tells where the
    // build ended, and the zero bytes after it are the padding.
    const uint64_t built = BuildWithPadding(5, {"--size-check", "off"});
    ASSERT_NE(built, 0u);
    WriteBytes(Path("setup.exe"), Sign());
    pack::PayloadView view = Walk(Path("setup.exe"));
    EXPECT_TRUE(pack::PayloadOk(view)) << pack::FormatInspectText(view);
    EXPECT_TRUE(view.signature.builtFromTable);
    EXPECT_EQ(view.signature.builtLength, built);
    EXPECT_EQ(view.signature.padding, 5u);
    EXPECT_EQ(view.archive.volumes[0].size, built);
}

TEST_F(SigningTest, ASignedSplitSetupVerifies) {
    // Volume 1 ends where an installed file begins: the table behind it is
    // never part of an entry, and volume 2 begins where the build put it,
    // whether size slot 13 says where the build ended or the manifest does.
    MakeInputs();
    std::vector<uint8_t> stub = FakeStub();
    stub[kOptionalMagicAt] = kPe32Magic & 0xFF;
    stub[kOptionalMagicAt + 1] = kPe32Magic >> 8;
    WriteBytes(Path("stub.exe"), stub);
    for (const char *sizeCheck : {"on", "off"}) {
        SCOPED_TRACE(std::string("--size-check ") + sizeCheck);
        ASSERT_TRUE(Build({"-o", Path("setup.exe"), "--stub", Path("stub.exe"), "--library", Path("lib.dll"),
                           "--install", Path("first.txt"), "--install", Path("noise.bin"), "--install",
                           Path("text.txt"), "--volume-size", "60000", "--size-check", sizeCheck})
                        .ok());
        pack::PayloadView before = Walk(Path("setup.exe"));
        ASSERT_TRUE(pack::PayloadOk(before));
        ASSERT_GE(before.archive.volumes.size(), 3u);
        const uint64_t built = before.archive.volumes[0].size;

        WriteBytes(Path("setup.exe"), Sign());
        pack::PayloadView view = Walk(Path("setup.exe"));
        EXPECT_TRUE(pack::PayloadOk(view)) << pack::FormatInspectText(view);
        EXPECT_TRUE(view.signature.followsBuild);
        EXPECT_EQ(view.archive.volumes[0].size, built);
        ASSERT_EQ(view.archive.volumes.size(), before.archive.volumes.size());
        for (size_t k = 1; k < view.archive.volumes.size(); ++k)
            EXPECT_EQ(view.archive.volumes[k].start, before.archive.volumes[k].start) << "volume " << k + 1;
        Extracted noise = ExtractEntryBytes(view, 4);
        ASSERT_TRUE(noise.ok) << noise.message;
        EXPECT_EQ(noise.bytes, ReadBytes(Path("noise.bin")));
    }
}

} // namespace
} // namespace packtest
