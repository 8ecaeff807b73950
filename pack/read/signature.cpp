// signature.cpp: finding and checking a setup file's certificate table.
#include "pack/read/signature.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "format/signature_rule.h"
#include "pack/common/payload_format.h"

namespace pack {

namespace {

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string Num(uint64_t value) { return std::to_string(value); }

std::string Hex8(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// The PE32 optional header's magic, where it lies, and the PE header's bytes
// read (kDosHeaderBytes, in payload_format.h, is the DOS header's).
constexpr uint16_t kPe32Magic = 0x10B;
constexpr size_t kOptionalMagicAt = kPeSignatureBytes + kCoffHeaderBytes; // from "PE\0\0"
constexpr size_t kPeHeadBytes = kSecurityEntryAt + kDirectoryEntryBytes;  // through the entry
static_assert(kOptionalMagicAt < kPeChecksumAt && kPeChecksumAt < kSecurityEntryAt, "field order");

// The launcher finds the PE header by e_lfanew's low byte (signed_archive.cpp).
constexpr uint64_t kLauncherPeOffsetMax = 0xFF;

// A WIN_CERTIFICATE record: dwLength (the record's bytes, header included),
// wRevision, wCertificateType, then the certificate; records follow each
// other on 8-byte boundaries.
constexpr uint32_t kCertificateHeaderBytes = 8;

// The file is summed in pieces of an even size, so no 16-bit word straddles two.
constexpr size_t kChecksumChunk = 1 << 20;
static_assert(kChecksumChunk % 2 == 0, "words stay whole within a piece");

// The running PE checksum: 16-bit little-endian words summed with the carry
// folded back after each, the checksum field's two words left out.
class ChecksumSum {
public:
    explicit ChecksumSum(uint64_t checksumAt) : checksumAt_(checksumAt) {}
    // Adds `count` bytes that begin at file offset `at` (even, except for a
    // last odd byte).
    void Add(const uint8_t *bytes, size_t count, uint64_t at) {
        for (size_t i = 0; i < count; i += 2) {
            uint64_t offset = at + i;
            if (offset == checksumAt_ || offset == checksumAt_ + 2) continue;
            uint32_t word = bytes[i] | (i + 1 < count ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0);
            sum_ += word;
            sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
        }
    }
    uint32_t Result(uint64_t length) const {
        uint32_t folded = (sum_ & 0xFFFF) + (sum_ >> 16);
        return static_cast<uint32_t>((folded & 0xFFFF) + length);
    }

private:
    uint64_t checksumAt_;
    uint32_t sum_ = 0;
};

Status ReadAt(std::FILE *file, const std::string &path, uint64_t offset, size_t count, uint8_t *out) {
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(out, 1, count, file) != count)
        return Fail(kExitIo, path + ": read failed");
    return Ok();
}

} // namespace

uint32_t PeChecksum(const std::vector<uint8_t> &bytes, size_t checksumAt) {
    ChecksumSum sum(checksumAt);
    sum.Add(bytes.data(), bytes.size(), 0);
    return sum.Result(bytes.size());
}

Status ReadSignature(ArchiveSet *archive, uint32_t sizeSlot, SignatureInfo *info) {
    *info = SignatureInfo();
    VolumeFile &setup = archive->volumes.front();
    const uint64_t fileLength = setup.size;
    if (fileLength < kDosHeaderBytes) return Ok();
    FilePtr file(std::fopen(setup.path.c_str(), "rb"));
    if (!file) return Fail(kExitIo, setup.path + ": " + std::strerror(errno));

    uint8_t dos[kDosHeaderBytes];
    Status status = ReadAt(file.get(), setup.path, 0, sizeof dos, dos);
    if (!status.ok()) return status;
    const uint64_t peAt = Get32(dos + kPeHeaderOffsetField);
    if (peAt > fileLength || fileLength - peAt < kPeHeadBytes) return Ok(); // no PE32 header to read
    uint8_t pe[kPeHeadBytes];
    status = ReadAt(file.get(), setup.path, peAt, sizeof pe, pe);
    if (!status.ok()) return status;
    if (Get32(pe) != kPeSignature || Get16(pe + kOptionalMagicAt) != kPe32Magic) return Ok();
    info->tableOffset = Get32(pe + kSecurityEntryAt);
    info->tableSize = Get32(pe + kSecurityEntryAt + 4);
    if (info->tableOffset == 0 && info->tableSize == 0) return Ok(); // not signed
    info->present = true;
    info->storedChecksum = Get32(pe + kPeChecksumAt);
    // The launcher has room to read only the low byte of e_lfanew.
    if (peAt > kLauncherPeOffsetMax)
        info->problems.push_back("the PE header lies at " + Num(peAt) + ", past the first " +
                                 Num(kLauncherPeOffsetMax + 1) +
                                 " bytes where the launcher looks for the certificate table");

    // The built length: size slot 13 when the build recorded it; else the
    // table's start, padding and all (nothing else tells where the build ended).
    info->builtLength = sizeSlot != 0 ? sizeSlot : info->tableOffset;
    info->builtFromTable = sizeSlot == 0;
    info->followsBuild =
        fileLength <= UINT32_MAX &&
        CertificateTableFollows(static_cast<uint32_t>(info->builtLength), static_cast<uint32_t>(fileLength),
                                info->tableOffset, info->tableSize);
    if (!info->followsBuild) {
        info->problems.push_back("the PE header's security directory names " + Num(info->tableSize) +
                                 " bytes at " + Num(info->tableOffset) +
                                 ", not a table that starts at the first 8-byte boundary "
                                 "behind the built setup (" +
                                 Num(info->builtLength) + " bytes) and ends at the end of the file (" +
                                 Num(fileLength) + " bytes): the launcher would refuse to run");
    }

    // The whole file, once: the checksum, and the padding and the records
    // when the table lies where the rule puts it.
    ChecksumSum sum(peAt + kPeChecksumAt);
    std::vector<uint8_t> chunk(kChecksumChunk);
    std::vector<uint8_t> table;
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) return Fail(kExitIo, setup.path + ": read failed");
    uint64_t at = 0;
    std::vector<uint8_t> paddingBytes;
    while (at < fileLength) {
        size_t count = static_cast<size_t>(std::min<uint64_t>(chunk.size(), fileLength - at));
        if (std::fread(chunk.data(), 1, count, file.get()) != count)
            return Fail(kExitIo, setup.path + ": read failed");
        sum.Add(chunk.data(), count, at);
        if (info->followsBuild) {
            for (size_t i = 0; i < count; ++i) {
                uint64_t offset = at + i;
                if (offset >= info->tableOffset)
                    table.push_back(chunk[i]);
                else if (offset >= info->builtLength)
                    paddingBytes.push_back(chunk[i]);
            }
        }
        at += count;
    }
    info->computedChecksum = sum.Result(fileLength);
    if (!info->checksumMatches())
        info->problems.push_back("the PE checksum is " + Hex8(info->storedChecksum) + ", the file sums to " +
                                 Hex8(info->computedChecksum) + ": the file changed after it was signed");
    if (!info->followsBuild) return Ok();

    info->padding = static_cast<uint32_t>(paddingBytes.size());
    info->paddingZero = true;
    for (uint8_t byte : paddingBytes) info->paddingZero = info->paddingZero && byte == 0;
    if (!info->paddingZero)
        info->problems.push_back("the " + Num(info->padding) +
                                 " bytes before the certificate table are not zero");

    // Whole records, each on a boundary, the last one ending the table.
    uint64_t record = 0;
    info->recordsFillTable = true;
    while (record < table.size()) {
        uint32_t length = table.size() - record >= kCertificateHeaderBytes ? Get32(&table[record]) : 0;
        if (length < kCertificateHeaderBytes || length > table.size() - record) {
            info->recordsFillTable = false;
            break;
        }
        ++info->certificates;
        record +=
            (uint64_t{length} + kCertificateAlignment - 1) / kCertificateAlignment * kCertificateAlignment;
    }
    if (record != table.size()) info->recordsFillTable = false;
    if (!info->recordsFillTable)
        info->problems.push_back("the certificate table (" + Num(info->tableSize) +
                                 " bytes) is not made of whole certificate records");

    // Volume 1 as built; the later volumes follow it.
    const uint64_t cut = fileLength - info->builtLength;
    setup.size = info->builtLength;
    for (size_t k = 1; k < archive->volumes.size(); ++k) archive->volumes[k].start -= cut;
    archive->total -= cut;
    return Ok();
}

Status TrimSignaturePadding(ArchiveSet *archive, uint64_t builtEnd, SignatureInfo *info) {
    VolumeFile &setup = archive->volumes.front();
    if (!info->followsBuild || !info->builtFromTable || builtEnd >= setup.size ||
        setup.size - builtEnd >= kCertificateAlignment)
        return Ok();
    std::vector<uint8_t> gap;
    Status status = ReadLogical(*archive, builtEnd, setup.size - builtEnd, &gap);
    if (!status.ok()) return status;
    for (uint8_t byte : gap)
        if (byte != 0) return Ok();
    const uint64_t cut = setup.size - builtEnd;
    setup.size = builtEnd;
    for (size_t k = 1; k < archive->volumes.size(); ++k) archive->volumes[k].start -= cut;
    archive->total -= cut;
    info->builtLength = builtEnd;
    info->padding = static_cast<uint32_t>(cut);
    return Ok();
}

} // namespace pack
