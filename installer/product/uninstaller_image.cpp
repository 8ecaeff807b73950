// uninstaller_image.cpp: the uninstaller's description and checksum
// written into the copy of the setup's launcher part (uninstaller_image.h).
#include "installer/product/uninstaller_image.h"

#include "format/pe_checksum.h"
#include "format/signature_rule.h"
#include "format/version_description.h"

namespace {

uint16_t Unit(const std::string &image, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(image[at]) | static_cast<uint8_t>(image[at + 1]) << 8);
}

void PutUnit(std::string *image, size_t at, uint16_t value) {
    (*image)[at] = static_cast<char>(value & 0xFF);
    (*image)[at + 1] = static_cast<char>(value >> 8);
}

// True when the ASCII text `text` lies at `at` in UTF-16.
bool UnitsAre(const std::string &image, size_t at, const char *text, size_t units) {
    if (at > image.size() || (image.size() - at) / 2 < units) return false;
    for (size_t i = 0; i < units; ++i)
        if (Unit(image, at + 2 * i) != static_cast<uint8_t>(text[i])) return false;
    return true;
}

constexpr size_t kPeOffsetBytes = 4;

uint32_t Word(const std::string &image, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(image[at + i]);
    return value;
}

// The "PE\0\0" signature's offset, or 0 when the image has no PE header
// that reaches the security entry (the last field used here).
size_t PeHeader(const std::string &image) {
    if (image.size() < kPeHeaderOffsetField + kPeOffsetBytes) return 0;
    const uint32_t pe = Word(image, kPeHeaderOffsetField);
    if (pe == 0 || pe > image.size() || image.size() - pe < kSecurityEntryAt + kDirectoryEntryBytes) return 0;
    if (Word(image, pe) != kPeSignature) return 0;
    return pe;
}

} // namespace

bool MakeUninstallerDescription(std::string *image, uint32_t launcherEnd) {
    const size_t end = launcherEnd < image->size() ? launcherEnd : image->size();
    const size_t keyUnits = sizeof(kDescriptionKey); // with the terminator
    const size_t setupUnits = sizeof(kSetupSuffix) - 1, uninstallerUnits = sizeof(kUninstallerSuffix) - 1;
    // The key starts a String block: 4-byte aligned in the image, as the
    // block is, less its 6-byte header.
    for (size_t key = kStringBlockHeaderBytes; key + kDescriptionKeyBytes <= end; key += 4) {
        if (!UnitsAre(*image, key, kDescriptionKey, keyUnits)) continue;
        const size_t valueUnits = Unit(*image, key - kStringBlockHeaderBytes + 2);
        const size_t value = (key + kDescriptionKeyBytes + 3) & ~static_cast<size_t>(3);
        if (value > end || (end - value) / 2 < valueUnits) return false;
        size_t length = 0; // the text's units before its terminator
        while (length < valueUnits && Unit(*image, value + 2 * length) != 0) ++length;
        if (length == valueUnits || length < setupUnits) return false;
        const size_t suffix = length - setupUnits;
        if (!UnitsAre(*image, value + 2 * suffix, kSetupSuffix, setupUnits)) return false;
        if (suffix + uninstallerUnits + 1 > valueUnits) return false;
        for (size_t i = 0; i < uninstallerUnits; ++i)
            PutUnit(image, value + 2 * (suffix + i), static_cast<uint8_t>(kUninstallerSuffix[i]));
        PutUnit(image, value + 2 * (suffix + uninstallerUnits), 0);
        return true;
    }
    return false;
}

bool DropCertificateEntry(std::string *image) {
    const size_t pe = PeHeader(*image);
    if (pe == 0) return false;
    const size_t entry = pe + kSecurityEntryAt;
    if (Word(*image, entry) == 0 && Word(*image, entry + 4) == 0) return false;
    if (Word(*image, entry) < image->size()) return false; // a table inside the image is not the setup's
    for (size_t i = 0; i < kDirectoryEntryBytes; ++i) (*image)[entry + i] = '\0';
    return true;
}

bool UpdatePeChecksum(std::string *image) {
    const size_t pe = PeHeader(*image);
    if (pe == 0) return false;
    const size_t field = pe + kPeChecksumAt;
    const uint32_t checksum =
        PeImageChecksum(reinterpret_cast<const uint8_t *>(image->data()), image->size(), field);
    for (int i = 0; i < 4; ++i) (*image)[field + i] = static_cast<char>((checksum >> (8 * i)) & 0xFF);
    return true;
}
