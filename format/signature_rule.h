// signature_rule.h: when a file is a built setup with an Authenticode
// certificate table appended, and where the PE header names that table.
//
// Signing tools append the table behind everything the image holds and name
// it in the security entry (data directory 4) of the PE header, by file
// offset and size; the table starts on an 8-byte boundary, so up to 7 zero
// bytes pad the signed file before it. The launcher and gantry-pack both
// take this one rule: a file of fileLength bytes is a built setup of
// builtLength bytes plus its certificate table when the table starts at the
// first 8-byte boundary at or after builtLength and ends exactly at the end
// of the file. Any other length is a damaged file, as before: bytes added or
// cut still fail, unless the PE header is changed to name them too. The
// padding's bytes are not part of the rule (the launcher has no room to read
// them); gantry-pack checks that they are zero, as signing tools write them.
//
// Pure arithmetic on values the caller read; no file access here.
#ifndef GANTRY_FORMAT_SIGNATURE_RULE_H
#define GANTRY_FORMAT_SIGNATURE_RULE_H

#include <stdint.h>

// Where the security entry lies, in a PE32 image: e_lfanew at 0x3C of the DOS
// header gives the "PE\0\0" signature; the 20-byte COFF header follows, then
// the optional header, whose data directories (8 bytes each: offset, size)
// begin at its byte 96.
enum : uint32_t {
    kPeHeaderOffsetField = 0x3C,
    kPeSignature = 0x00004550, // "PE\0\0", little-endian
    kPeSignatureBytes = 4,
    kCoffHeaderBytes = 20,
    kOptionalDirectoriesAt = 96, // in a PE32 optional header
    kDirectoryEntryBytes = 8,
    kSecurityDirectory = 4,
    // From the "PE\0\0" signature to the security entry.
    kSecurityEntryAt = kPeSignatureBytes + kCoffHeaderBytes + kOptionalDirectoriesAt +
                       kSecurityDirectory * kDirectoryEntryBytes,
    // The PE checksum field, at byte 64 of the optional header.
    kPeChecksumAt = kPeSignatureBytes + kCoffHeaderBytes + 64,
    kCertificateAlignment = 8,
};
static_assert(kSecurityEntryAt == 152, "PE32: signature, COFF header, four directories before");
static_assert(kPeChecksumAt == 88, "PE32: CheckSum at optional header byte 64");

// The rule above. tableOffset and tableSize are the security entry's two
// fields as the PE header gives them. False for an empty table, for one that
// starts anywhere but the first 8-byte boundary at or after builtLength (so
// also for one that overlaps the built bytes), and for one that does not end
// at fileLength.
inline bool CertificateTableFollows(uint32_t builtLength, uint32_t fileLength, uint32_t tableOffset,
                                    uint32_t tableSize) {
    // The first boundary at or after builtLength; a builtLength in the last 7
    // bytes below 4 GB has none, and the sum wraps to below it.
    const uint32_t boundary = (builtLength + kCertificateAlignment - 1) & ~(kCertificateAlignment - 1);
    if (tableOffset != boundary) return false;
    if (boundary < builtLength) return false;
    // Non-empty and ending at the file's end. Both in one test, with no sum
    // that could wrap: when the table starts past the end, the difference
    // wraps to more than fileLength; when it starts at the end, tableSize - 1
    // wraps to the largest value.
    return tableSize == fileLength - tableOffset && tableSize - 1 < fileLength;
}

#endif // GANTRY_FORMAT_SIGNATURE_RULE_H
