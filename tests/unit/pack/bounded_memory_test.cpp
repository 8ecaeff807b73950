// bounded_memory_test.cpp: setups whose sizes claim gigabytes, read in
// bounded memory. An unlisted raw entry of 4 GiB of zeros behind the last
// entry (its end is found by decoding it), and a size slot 0 of 0xFFFFFFFF
// over a first entry of 64 MiB (the first entry is kept only as far as a
// manifest may go). Fixtures are a few megabytes on disk, compressed at test
// time with zlib. Where the build has no sanitizer, the runs happen in a
// child process whose address space is capped at half a gibibyte above what
// it already holds: a walk that held a claimed size whole dies there.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "pack/cli/cli.h"
#include "pack/read/extract_command.h"
#include "pack/read/raw_stream_end.h"
#include "pack_fixture.h"
#include "tests/unit/common/address_cap.h"

namespace packtest {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kHeadroom = kGiB / 2; // far below any claimed size, far above the working buffers

// A raw entry of `size` zero bytes: raw Deflate (level 1: the fastest, and
// zeros still shrink over two hundredfold) then the CRC-32, little-endian.
std::vector<uint8_t> ZeroRawEntry(uint64_t size) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<uint8_t> zeros(1 << 20), out, piece(1 << 16);
    uint32_t crc = 0;
    for (uint64_t left = size;;) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, zeros.size()));
        left -= n;
        crc = static_cast<uint32_t>(crc32(crc, zeros.data(), n));
        stream.next_in = zeros.data();
        stream.avail_in = n;
        int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int result;
        do {
            stream.next_out = piece.data();
            stream.avail_out = static_cast<uInt>(piece.size());
            result = deflate(&stream, flush);
            out.insert(out.end(), piece.data(), piece.data() + piece.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
        if (left == 0) break;
    }
    deflateEnd(&stream);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    return out;
}

// Runs `body` in the present process once its address space is capped (the
// caller is a death test's child), and exits 0 when it returns true.
template <typename Body> void RunCapped(Body body) {
    testcommon::CapAddressSpace(testcommon::AddressSpaceNow() + kHeadroom);
    std::_Exit(body() ? 0 : 1);
}

std::string Slurp(std::FILE *file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    int c;
    while ((c = std::fgetc(file)) != EOF) text += static_cast<char>(c);
    return text;
}

class BoundedMemoryTest : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        MakeInputs();
        // A small setup whose library is installed, so the first entry is
        // the only one the header sizes: entries after it are found.
        pack::Status status =
            Build({"-o", Path("base.exe"), "--stub", Path("stub.exe"), "--first", Path("first.txt"),
                   "--installed-library", "C:\\x.dll", "--library-size", "1", "--size-check", "off"});
        ASSERT_TRUE(status.ok()) << status.message;
        base_ = ReadBytes(Path("base.exe"));
        pack::PayloadView view = Walk(Path("base.exe"));
        ASSERT_TRUE(pack::PayloadOk(view));
        first_ = view.entries[0];
        firstBytes_ = ReadBytes(Path("first.txt"));
    }

    // Where the header's size table lies in base_ (it ends at the first entry).
    size_t SizeTableOffset() const { return first_.position - GANTRY_SIZE_SLOTS * 4; }

    void Put32(std::vector<uint8_t> *bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }

    std::vector<uint8_t> base_, firstBytes_;
    pack::EntryInfo first_;
};

TEST_F(BoundedMemoryTest, SizeTableLiesJustBeforeTheFirstEntry) {
    // The fixtures below rewrite slots 0 and 1 at this offset.
    ASSERT_EQ(pack::Get32(&base_[SizeTableOffset() + 4 * GANTRY_SIZE_FIRST_STORED]), first_.stored);
    ASSERT_EQ(pack::Get32(&base_[SizeTableOffset() + 4 * GANTRY_SIZE_FIRST_DECODED]), firstBytes_.size());
}

// 4 GiB of zeros, one byte more than an entry's decoded size may be, behind
// the last entry: inspect reports the bytes as no raw entry, extract of the
// first entry is not held up, and neither holds more than its buffers.
TEST_F(BoundedMemoryTest, UnlistedRawEntryOfFourGibibytes) {
    std::vector<uint8_t> setup = base_;
    std::vector<uint8_t> bomb = ZeroRawEntry(4 * kGiB);
    ASSERT_LT(bomb.size(), size_t{32} << 20);
    setup.insert(setup.end(), bomb.begin(), bomb.end());
    bomb = std::vector<uint8_t>();
    WriteBytes(Path("unlisted.exe"), setup);
    const std::string path = Path("unlisted.exe");
    const std::string bytes(firstBytes_.begin(), firstBytes_.end());
    EXPECT_EXIT(RunCapped([&] {
                    std::FILE *out = std::tmpfile(), *err = std::tmpfile();
                    if (pack::RunExtract({path, "--entry", "1"}, out, err) != pack::kExitOk) return false;
                    if (Slurp(out) != bytes) return false;
                    std::FILE *report = std::tmpfile();
                    if (pack::RunInspectCommand({path}, report, err) != pack::kExitVerifyFailed) return false;
                    std::string text = Slurp(report);
                    return text.find("after the last entry do not form a raw entry (over 4294967295 bytes "
                                     "decoded)") != std::string::npos;
                }),
                ::testing::ExitedWithCode(0), "");
}

// Size slot 0 claims 4 GiB - 1 for a first entry of 64 MiB of zeros: only
// the manifest's bound of it is kept, the whole is decoded and its size
// reported against the slot's.
TEST_F(BoundedMemoryTest, SizeSlotZeroAtItsLargestKeepsOnlyAManifestsWorth) {
    std::vector<uint8_t> big = ZeroRawEntry(64 << 20);
    std::vector<uint8_t> setup(base_.begin(), base_.begin() + static_cast<long>(first_.position));
    Put32(&setup, SizeTableOffset() + 4 * GANTRY_SIZE_FIRST_DECODED, 0xFFFFFFFFu);
    Put32(&setup, SizeTableOffset() + 4 * GANTRY_SIZE_FIRST_STORED, static_cast<uint32_t>(big.size()));
    setup.insert(setup.end(), big.begin(), big.end());
    WriteBytes(Path("slot0.exe"), setup);
    pack::PayloadView view = Walk(Path("slot0.exe"));
    EXPECT_EQ(view.firstData.size(), pack::kMaxManifestBytes);
    ASSERT_EQ(view.entries.size(), 1u);
    EXPECT_EQ(view.entries[0].outcome.decodedSize, uint64_t{64} << 20);
    ASSERT_EQ(view.entries[0].problems.size(), 1u);
    EXPECT_EQ(view.entries[0].problems[0], "decodes to 67108864 bytes, size slot 0 says 4294967295");
}

// A first entry that begins like a manifest but is longer than one may be is
// refused as one, with the bound in the message, not parsed from a prefix;
// build's own verification says so too.
TEST_F(BoundedMemoryTest, ManifestLongerThanTheBoundIsNotRead) {
    std::string text = "gantry-manifest 1\n";
    text += std::string(pack::kMaxManifestBytes, '\n');
    WriteText(Path("long.txt"), text);
    const std::vector<std::string> args = {"-o",
                                           Path("long.exe"),
                                           "--stub",
                                           Path("stub.exe"),
                                           "--first",
                                           Path("long.txt"),
                                           "--installed-library",
                                           "C:\\x.dll",
                                           "--library-size",
                                           "1",
                                           "--level",
                                           "1"};
    const std::string refusal = "decodes to 16777234 bytes, more than the 16777216 a manifest may have";
    pack::Status status = Build(args);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message.find(refusal), std::string::npos) << status.message;

    std::vector<std::string> unverified = args;
    unverified.push_back("--no-verify");
    ASSERT_TRUE(Build(unverified).ok());
    pack::PayloadView view = Walk(Path("long.exe"));
    EXPECT_FALSE(view.hasManifest);
    ASSERT_EQ(view.problems.size(), 1u);
    EXPECT_NE(view.problems[0].find(refusal), std::string::npos) << view.problems[0];
}

struct ScanCase {
    const char *name;
    std::vector<uint8_t> bytes;
    pack::StreamEnd end;
    uint64_t used;
};

class RawStreamScan : public PackTest, public ::testing::WithParamInterface<ScanCase> {};

// The end of a stream is exact: what follows it (the next entry, a trailer)
// is not taken for part of it.
TEST_P(RawStreamScan, FindsTheEndOfTheFinalBlock) {
    const ScanCase &c = GetParam();
    WriteBytes(Path("scan.bin"), c.bytes);
    pack::ArchiveSet archive;
    ASSERT_TRUE(pack::OpenArchiveSet(Path("scan.bin"), &archive).ok());
    pack::StreamScan scan;
    ASSERT_TRUE(pack::ScanRawStream(archive, 0, &scan).ok());
    EXPECT_EQ(scan.end, c.end);
    if (c.end == pack::StreamEnd::kFound) {
        EXPECT_EQ(scan.used, c.used);
    }
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A stored final block of "abc": 01 (BFINAL, BTYPE 00), LEN 3, NLEN ~3, data.
const std::vector<uint8_t> kStoredAbc = {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'};

INSTANTIATE_TEST_SUITE_P(
    Streams, RawStreamScan,
    ::testing::Values(ScanCase{"StoredBlockThenMore", Join(kStoredAbc, {0xDE, 0xAD, 0xBE, 0xEF, 0x01}),
                               pack::StreamEnd::kFound, 8},
                      // 300 kB of zeros: its data spans several reads of the archive.
                      ScanCase{"ManyPieces", ZeroRawEntry(300000), pack::StreamEnd::kFound,
                               ZeroRawEntry(300000).size() - 4},
                      ScanCase{"CutShort", std::vector<uint8_t>(kStoredAbc.begin(), kStoredAbc.end() - 1),
                               pack::StreamEnd::kTruncated, 0},
                      ScanCase{"ReservedBlockType", {0x07, 0x00}, pack::StreamEnd::kNotDeflate, 0}),
    [](const ::testing::TestParamInfo<ScanCase> &param) { return std::string(param.param.name); });

} // namespace
} // namespace packtest
