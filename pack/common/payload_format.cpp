// payload_format.cpp: writing and reading the payload header, recognising the
// launcher stub and its payload-offset record.
#include "pack/common/payload_format.h"

#include <cstring>

#include "format/signature_rule.h"

namespace pack {

namespace {

// PE recognition: "MZ" at 0, the PE header's offset at kPeHeaderOffsetField
// (e_lfanew), there "PE\0\0" and then the COFF header's 16-bit machine type.
constexpr size_t kMachineFieldBytes = 2;
constexpr uint16_t kMachineI386 = 0x014C;
static_assert(kPeHeaderOffsetField + 4 <= kDosHeaderBytes, "e_lfanew lies in the DOS header");

// The header's repeated fields, each value's size from its block's.
constexpr uint32_t kRampValueBytes = kColourRampBytes / GANTRY_RAMP_VALUES;
constexpr uint32_t kSizeSlotBytes = kSizeTableBytes / GANTRY_SIZE_SLOTS;
static_assert(kRampValueBytes == 2 && kSizeSlotBytes == 4, "16-bit ramp values, 32-bit sizes");

} // namespace

uint32_t HeaderLength(const HeaderFields &header) {
    if (!header.namesLibrary) return kHeaderFixedLength;
    uint32_t nameLength = static_cast<uint32_t>(header.libraryName.size()) + 1;
    return kHeaderFixedLength + kLibrarySizeBytes + nameLength;
}

std::vector<uint8_t> SerializeHeader(const HeaderFields &header) {
    std::vector<uint8_t> out;
    out.reserve(HeaderLength(header));
    if (header.namesLibrary) {
        out.push_back(static_cast<uint8_t>(header.libraryName.size() + 1));
        out.insert(out.end(), header.libraryName.begin(), header.libraryName.end());
        out.push_back(0);
        Put32(&out, header.librarySize);
    } else {
        out.push_back(0);
    }
    Put32(&out, header.headerFlags);
    for (int16_t value : header.colourRamp) Put16(&out, static_cast<uint16_t>(value));
    out.insert(out.end(), header.headerExtra, header.headerExtra + kHeaderExtraBytes);
    for (uint32_t value : header.sizeTable) Put32(&out, value);
    return out;
}

bool ParseHeader(const uint8_t *bytes, size_t available, HeaderFields *header, uint32_t *length) {
    *header = HeaderFields();
    *length = kHeaderFixedLength;
    if (available < 1) return false;
    uint32_t nameLength = bytes[0];
    size_t at = 1;
    if (nameLength != 0) {
        *length = kHeaderFixedLength + kLibrarySizeBytes + nameLength;
        if (available < *length) return false;
        header->namesLibrary = true;
        const char *name = reinterpret_cast<const char *>(bytes + at);
        header->nameTerminated = name[nameLength - 1] == '\0';
        // The launcher uses the bytes up to the first zero as the path.
        header->libraryName.assign(name, strnlen(name, nameLength));
        at += nameLength;
        header->librarySize = Get32(bytes + at);
        at += kLibrarySizeBytes;
    }
    if (available < *length) return false;
    header->headerFlags = Get32(bytes + at);
    at += kHeaderFlagsBytes;
    for (int16_t &value : header->colourRamp) {
        value = static_cast<int16_t>(Get16(bytes + at));
        at += kRampValueBytes;
    }
    std::memcpy(header->headerExtra, bytes + at, kHeaderExtraBytes);
    at += kHeaderExtraBytes;
    for (uint32_t &value : header->sizeTable) {
        value = Get32(bytes + at);
        at += kSizeSlotBytes;
    }
    return true;
}

StubKind ClassifyStub(const std::vector<uint8_t> &stub, uint32_t *recordValue) {
    *recordValue = 0;
    if (stub.size() < kDosHeaderBytes || stub[0] != 'M' || stub[1] != 'Z') return StubKind::kNotPe;
    uint32_t peOffset = Get32(stub.data() + kPeHeaderOffsetField);
    if (peOffset > stub.size() - kPeSignatureBytes - kMachineFieldBytes ||
        Get32(stub.data() + peOffset) != kPeSignature)
        return StubKind::kNotPe;
    if (Get16(stub.data() + peOffset + kPeSignatureBytes) != kMachineI386) return StubKind::kNotI386;

    const uint8_t *found = nullptr;
    if (stub.size() >= kPayloadRecordSize) {
        const uint8_t *end = stub.data() + stub.size() - kPayloadRecordSize;
        for (const uint8_t *p = stub.data(); p <= end; ++p) {
            if (std::memcmp(p, GANTRY_PAYLOAD_MARKER, kPayloadMarkerSize) == 0) {
                found = p;
                break;
            }
        }
    }
    if (!found) return StubKind::kNoRecord;
    *recordValue = Get32(found + kPayloadMarkerSize);
    if (*recordValue == kPayloadOffsetPlaceholder) return StubKind::kPlaceholder;
    if (*recordValue != stub.size()) return StubKind::kWrongValue;
    return StubKind::kLauncher;
}

std::string DescribeStubKind(StubKind kind, uint32_t recordValue, size_t stubSize) {
    switch (kind) {
    case StubKind::kLauncher: return "the launcher stub";
    case StubKind::kNotPe: return "not a Windows program (no MZ/PE signature), so not the launcher stub";
    case StubKind::kNotI386:
        return "a Windows program for another machine than 32-bit x86, not the launcher stub";
    case StubKind::kNoRecord:
        return "a Windows program without the payload-offset marker \"" GANTRY_PAYLOAD_MARKER
               "\", not the launcher stub";
    case StubKind::kPlaceholder:
        return "the launcher stub without its payload offset (the post-link step that writes it did not run)";
    case StubKind::kWrongValue:
        return "its payload-offset record says " + std::to_string(recordValue) + " but the file is " +
               std::to_string(stubSize) + " bytes (a setup program that already carries a payload?)";
    }
    return "unknown";
}

bool FindPayloadRecord(const uint8_t *bytes, size_t count, uint64_t bytesOffset, uint64_t fileSize,
                       uint32_t *value) {
    if (count < kPayloadRecordSize) return false;
    for (size_t at = 0; at + kPayloadRecordSize <= count; ++at) {
        if (bytes[at] != 'G' || std::memcmp(bytes + at, GANTRY_PAYLOAD_MARKER, kPayloadMarkerSize) != 0)
            continue;
        uint32_t candidate = Get32(bytes + at + kPayloadMarkerSize);
        if (candidate >= bytesOffset + at + kPayloadRecordSize && candidate <= fileSize) {
            *value = candidate;
            return true;
        }
    }
    return false;
}

const char *ShowModeName(uint32_t mode) {
    static const char *const kNames[4] = {"maximised", "banner", "hidden", "default"};
    return kNames[mode & GANTRY_FLAG_SHOW_MASK];
}

void RampEnds(const int16_t ramp[GANTRY_RAMP_VALUES], uint8_t from[3], uint8_t to[3]) {
    auto limit = [](int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (int k = 0; k < 3; ++k) {
        from[k] = limit(ramp[k]);
        to[k] = limit(static_cast<int32_t>(ramp[k]) + ramp[k + 3]);
    }
}

} // namespace pack
