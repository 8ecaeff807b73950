// signature_rule.cpp: the rule for a built setup followed by its certificate
// table (see signature_rule.h).
#include "signature_rule.h"

bool CertificateTableFollows(uint32_t builtLength, uint32_t fileLength, uint32_t tableOffset,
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
