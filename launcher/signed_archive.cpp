// signed_archive.cpp: reading the security entry of the archive file's PE
// header, for the rule in format/signature_rule.h.
//
// One seek and one read of the file's first bytes, which hold the DOS header
// and the PE header in any image whose DOS stub is of the usual size. The
// padding before the table is not read (gantry-pack checks it): every byte
// here travels with every setup.
#include "launcher/signed_archive.h"

#include "format/signature_rule.h"
#include "platform/constants.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kHeadBytes = 512;
constexpr uint32_t kEntryEnd = kSecurityEntryAt + kDirectoryEntryBytes; // from "PE\0\0"
// The PE header's offset is taken from the low byte of e_lfanew alone, which
// needs no bound: every offset below 256 leaves the security entry inside
// the read. A header further on (whose offset's low byte then points
// elsewhere) is not found and the file is refused; the stub's lies at 128.
static_assert(UINT8_MAX + kEntryEnd <= kHeadBytes, "any low byte keeps the entry in the read");

// In the zero-filled data rather than on the stack, where it would be a
// frame of its own. A read that comes back short leaves the rest as it was:
// zeros in the stub, which checks once a run (an empty security entry, which
// the rule refuses).
uint8_t head[kHeadBytes];

// A 32-bit field at any offset; a fixed-size copy is a plain load.
uint32_t Le32At(const uint8_t *p) {
    uint32_t value;
    __builtin_memcpy(&value, p, sizeof value);
    return value;
}

} // namespace

// Out of line: inlined, the compiler copies the caller's closing seek into
// each of the rule's exits (40 bytes of the stub).
__attribute__((noinline)) bool SignedAfterBuild(int32_t file, uint32_t builtLength, uint32_t fileLength) {
    PlatFileSeek(file, 0, FILE_BEGIN);
    PlatFileRead(file, head, sizeof head);
    const uint32_t peOffset = head[kPeHeaderOffsetField];
    if (Le32At(head + peOffset) != kPeSignature) return false;
    const uint8_t *entry = head + peOffset + kSecurityEntryAt;
    return CertificateTableFollows(builtLength, fileLength, Le32At(entry), Le32At(entry + 4));
}
