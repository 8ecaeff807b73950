// payload_format.h: the payload header and the stub's payload-offset record,
// as gantry-pack writes and reads them. Their layout is
// format/payload_layout.h, the one the launcher reads with.
#ifndef GANTRY_PACK_COMMON_PAYLOAD_FORMAT_H
#define GANTRY_PACK_COMMON_PAYLOAD_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/payload_layout.h"
#include "sdk/gantry.h"

namespace pack {

// The largest logical position the launcher can address: readPosition and
// volumeBase are signed 32-bit values.
constexpr uint64_t kMaxArchiveLength = 0x7FFFFFFFu;

// The DOS header every Windows program begins with ("MZ", and e_lfanew
// among its fields): the least a stub or a signed setup can be.
constexpr size_t kDosHeaderBytes = 0x40;

// The header's fields in host form.
struct HeaderFields {
    bool namesLibrary = false;  // nameLength != 0
    std::string libraryName;    // the counted bytes without the final zero
    bool nameTerminated = true; // the counted bytes end with a zero (reading only)
    uint32_t librarySize = 0;
    uint32_t headerFlags = 0;
    int16_t colourRamp[GANTRY_RAMP_VALUES] = {};
    uint8_t headerExtra[GANTRY_HEADER_EXTRA] = {};
    uint32_t sizeTable[GANTRY_SIZE_SLOTS] = {};
};

// 81, or 85 + nameLength.
uint32_t HeaderLength(const HeaderFields &header);

// The header's bytes. The caller has checked that libraryName has at most
// kMaxLibraryPathChars characters and no zero byte.
std::vector<uint8_t> SerializeHeader(const HeaderFields &header);

// Reads a header from the bytes at the payload base. false when the bytes end
// inside it (*length then holds the length the header needs, when known).
bool ParseHeader(const uint8_t *bytes, size_t available, HeaderFields *header, uint32_t *length);

// What a would-be stub is. kLauncher: a 32-bit Windows program whose
// payload-offset record holds its own size.
enum class StubKind {
    kLauncher,
    kNotPe,       // no MZ/PE signature
    kNotI386,     // a PE file for another machine than 32-bit x86
    kNoRecord,    // no payload-offset marker
    kPlaceholder, // the record still holds the placeholder: the post-link step did not run
    kWrongValue,  // the record holds another value than the file's size (already carries a payload?)
};
StubKind ClassifyStub(const std::vector<uint8_t> &stub, uint32_t *recordValue);
std::string DescribeStubKind(StubKind kind, uint32_t recordValue, size_t stubSize);

// Finds the first payload-offset record in bytes[0..count), which lie at file
// offset bytesOffset, whose value is a plausible payload base for a file of
// fileSize bytes: behind the record, not beyond the end. The payload itself
// may hold the marker (a packed launcher), but the stub's own record comes
// first. Returns false when there is none.
bool FindPayloadRecord(const uint8_t *bytes, size_t count, uint64_t bytesOffset, uint64_t fileSize,
                       uint32_t *value);

// "maximised", "banner", "hidden", "default" for show modes 0..3.
const char *ShowModeName(uint32_t mode);

// The ramp's colour at band 0 and band 95, each component limited to 0..255,
// as the backdrop paints it.
void RampEnds(const int16_t ramp[GANTRY_RAMP_VALUES], uint8_t from[3], uint8_t to[3]);

// Little-endian helpers.
inline uint16_t Get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void Put16(std::vector<uint8_t> *out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t> *out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

} // namespace pack

#endif // GANTRY_PACK_COMMON_PAYLOAD_FORMAT_H
