// pe_image_fixture.cpp: the small PE32 image of pe_image_fixture.h.
#include "tests/unit/pack/pe_image_fixture.h"

#include <cstring>

#include "format/payload_layout.h"

namespace packtest {

namespace {

void Put32At(std::vector<uint8_t> *bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void Put16At(std::vector<uint8_t> *bytes, size_t at, uint16_t value) {
    (*bytes)[at] = static_cast<uint8_t>(value);
    (*bytes)[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint32_t Align(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

void Section(std::vector<uint8_t> *image, int index, const char *name, uint32_t size, uint32_t rva,
             uint32_t rawSize, uint32_t rawAt) {
    const size_t at = kImageSections + 40 * index;
    std::memcpy(image->data() + at, name, std::strlen(name));
    Put32At(image, at + 8, size);
    Put32At(image, at + 12, rva);
    Put32At(image, at + 16, rawSize);
    Put32At(image, at + 20, rawAt);
}

} // namespace

uint32_t Read32(const std::vector<uint8_t> &bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

std::vector<uint8_t> MakeImage(const std::vector<uint8_t> &resources, bool resourcesLast) {
    const uint32_t resourcesRaw = Align(static_cast<uint32_t>(resources.size()), kImageFileAlignment);
    const int sections = resourcesLast ? 2 : 3;
    std::vector<uint8_t> image(kImageResourcesAt + resourcesRaw + (resourcesLast ? 0 : kImageFileAlignment),
                               0);
    image[0] = 'M';
    image[1] = 'Z';
    Put32At(&image, 0x3C, kImagePe);
    std::memcpy(image.data() + kImagePe, "PE\0\0", 4);
    Put16At(&image, kImagePe + 4, 0x014C); // i386
    Put16At(&image, kImagePe + 6, static_cast<uint16_t>(sections));
    Put16At(&image, kImagePe + 20, 224);
    Put16At(&image, kImagePe + 22, 0x0102); // executable, 32-bit
    Put16At(&image, kImageOptional, 0x10B);
    Put32At(&image, kImageInitialisedAt, resourcesRaw + (resourcesLast ? 0 : kImageFileAlignment));
    Put32At(&image, kImageOptional + 32, kImageSectionAlignment);
    Put32At(&image, kImageOptional + 36, kImageFileAlignment);
    const uint32_t last = kImageResourcesRva + (resourcesLast ? 0 : kImageSectionAlignment);
    Put32At(&image, kImageSizeAt, last + kImageSectionAlignment);
    Put32At(&image, kImageOptional + 60, kImageCodeAt); // SizeOfHeaders
    Put32At(&image, kImageOptional + 92, 16);
    Put32At(&image, kImageResourceEntryAt, resources.empty() ? 0 : kImageResourcesRva);
    Put32At(&image, kImageResourceEntryAt + 4, static_cast<uint32_t>(resources.size()));
    Section(&image, 0, ".text", 0x100, kImageCodeRva, kImageFileAlignment, kImageCodeAt);
    Section(&image, 1, ".rsrc", static_cast<uint32_t>(resources.size()), kImageResourcesRva, resourcesRaw,
            kImageResourcesAt);
    if (!resourcesLast)
        Section(&image, 2, ".reloc", 0x10, kImageResourcesRva + kImageSectionAlignment, kImageFileAlignment,
                kImageResourcesAt + resourcesRaw);
    std::memcpy(image.data() + kImageRecordAt, GANTRY_PAYLOAD_MARKER, kPayloadMarkerSize);
    Put32At(&image, kImageRecordAt + kPayloadMarkerSize, static_cast<uint32_t>(image.size()));
    std::memcpy(image.data() + kImageResourcesAt, resources.data(), resources.size());
    return image;
}

} // namespace packtest
