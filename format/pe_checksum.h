// pe_checksum.h: the PE image checksum, as linkers, signing tools and
// Windows' CheckSumMappedFile compute it, for the programs that rewrite a
// launcher image (gantry-pack's resources, the installer library's
// uninstaller).
//
// The file's bytes are summed as 16-bit little-endian words (a last odd
// byte as a word of its own), the carry folded back into the low 16 bits
// after each word; the checksum field's own two words are left out; the
// folded sum plus the file's length is the checksum. Pure arithmetic; no
// file access here.
#ifndef GANTRY_FORMAT_PE_CHECKSUM_H
#define GANTRY_FORMAT_PE_CHECKSUM_H

#include <stddef.h>
#include <stdint.h>

// The checksum of bytes[0..size) whose checksum field lies at checksumAt.
inline uint32_t PeImageChecksum(const uint8_t *bytes, size_t size, size_t checksumAt) {
    uint32_t sum = 0;
    for (size_t at = 0; at < size; at += 2) {
        if (at == checksumAt || at == checksumAt + 2) continue;
        const uint32_t word = bytes[at] | (at + 1 < size ? static_cast<uint32_t>(bytes[at + 1]) << 8 : 0u);
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>((sum & 0xFFFF) + size);
}

#endif // GANTRY_FORMAT_PE_CHECKSUM_H
