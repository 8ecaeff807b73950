// pe_image_fixture.h: a small PE32 image laid out as the launcher stub's
// link lays it out (cmake/gantry_stub.ld): a code section holding the
// payload-offset record, then the resource section last, for the tests of
// gantry-pack's resource reading and rewriting.
#ifndef GANTRY_TESTS_UNIT_PACK_PE_IMAGE_FIXTURE_H
#define GANTRY_TESTS_UNIT_PACK_PE_IMAGE_FIXTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace packtest {

// The image's layout, for the tests to check fields by offset.
constexpr uint32_t kImagePe = 0x40; // e_lfanew: the headers start right after the MZ header
constexpr uint32_t kImageOptional = kImagePe + 24;
constexpr uint32_t kImageSections = kImageOptional + 224; // a PE32 optional header with 16 directories
constexpr uint32_t kImageFileAlignment = 0x200;
constexpr uint32_t kImageSectionAlignment = 0x1000;
constexpr uint32_t kImageCodeAt = 0x200;        // the code section's file offset...
constexpr uint32_t kImageCodeRva = 0x1000;      // ...and address
constexpr uint32_t kImageRecordAt = 0x210;      // the payload-offset record, in the code section
constexpr uint32_t kImageResourcesAt = 0x400;   // the resource section's file offset...
constexpr uint32_t kImageResourcesRva = 0x2000; // ...and address
// Optional header fields, from the "PE\0\0" signature.
constexpr uint32_t kImageInitialisedAt = kImagePe + 24 + 8;
constexpr uint32_t kImageSizeAt = kImagePe + 24 + 56;
constexpr uint32_t kImageChecksumAt = kImagePe + 24 + 64;
constexpr uint32_t kImageResourceEntryAt = kImagePe + 24 + 96 + 2 * 8;

// The image with `resources` (a resource section's bytes, laid out for
// kImageResourcesRva) as its last section; the record holds the file's size.
// With resourcesLast false a third section follows the resources, as in an
// image whose link put the relocations last.
std::vector<uint8_t> MakeImage(const std::vector<uint8_t> &resources, bool resourcesLast = true);

uint32_t Read32(const std::vector<uint8_t> &bytes, size_t at);

} // namespace packtest

#endif // GANTRY_TESTS_UNIT_PACK_PE_IMAGE_FIXTURE_H
