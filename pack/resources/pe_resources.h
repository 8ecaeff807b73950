// pe_resources.h: reading a 32-bit Windows image's resources, and replacing
// the launcher stub's resource section with one of another size.
//
// The resource section is a tree three levels deep (type, name, language)
// of directories, each a 16-byte header and 8-byte entries, named entries
// first (by name, case ignored) then numbered ones (ascending); its leaves
// are 16-byte data entries that give each resource's bytes by image address
// (RVA). Here the tree is a flat, ordered list of resources; the writer lays
// the tree out again as resource compilers do: every directory, then the
// names, then the data entries, then the data, each resource's bytes on an
// 8-byte boundary.
//
// The stub's link places the resource section last (cmake/gantry_stub.ld),
// so a new one is written over it, and only the fields that follow from its
// size change: the section header's sizes, the image size, the initialised
// data size, the resource directory entry, the payload-offset record (the
// stub's new file size, format/payload_layout.h) and the PE checksum. Nothing
// else of the image moves, so the launcher finds its payload behind the new
// stub as it does behind the old one.
#ifndef GANTRY_PACK_RESOURCES_PE_RESOURCES_H
#define GANTRY_PACK_RESOURCES_PE_RESOURCES_H

#include <cstdint>
#include <string>
#include <vector>

#include "pack/common/pack_exit_codes.h"

namespace pack {

// The resource types gantry-pack reads and writes (winuser.h's RT_ values).
enum : uint16_t {
    kResourceIcon = 3,       // RT_ICON: one image of an icon
    kResourceGroupIcon = 14, // RT_GROUP_ICON: the directory of an icon's images
    kResourceVersion = 16,   // RT_VERSION: VS_VERSIONINFO
    kResourceManifest = 24,  // RT_MANIFEST: the application manifest
};
// The language gantry-pack gives what it writes: English (United States),
// as resource compilers do by default.
constexpr uint16_t kResourceLanguage = 0x0409;

// A type or name: a number, or (when `name` is not empty) a UTF-16 name.
struct ResourceKey {
    uint16_t id = 0;
    std::u16string name;
};
bool operator==(const ResourceKey &a, const ResourceKey &b);
// The order of a directory's entries: names first, by name with ASCII case
// ignored, then numbers, ascending.
bool KeyBefore(const ResourceKey &a, const ResourceKey &b);

struct Resource {
    ResourceKey type, name;
    uint16_t language = kResourceLanguage;
    uint32_t codePage = 0;
    std::vector<uint8_t> data;
};

// Where an image's resource section lies, as its headers say.
struct ResourceSection {
    bool present = false;    // the resource directory entry names a section
    bool last = false;       // it is the image's last section, in memory and in the file
    uint32_t rva = 0;        // the section's address in memory
    uint32_t fileOffset = 0; // and in the file
    uint32_t fileSize = 0;   // its bytes in the file
};

// Finds the resource section of a PE32 image. Fails (with a message that
// names `path`) when the headers are not those of a PE32 image; an image
// without a resource directory is no failure (present false).
Status FindResourceSection(const std::vector<uint8_t> &image, const std::string &path,
                           ResourceSection *section);

// Reads every resource of the image, in tree order. Fails, naming `path`,
// on a tree that points outside its section, nests deeper than three levels,
// loops, or gives data outside the image.
Status ReadResources(const std::vector<uint8_t> &image, const std::string &path,
                     std::vector<Resource> *resources);

// The bytes of a resource section that starts at image address `rva` and
// holds `resources` (sorted here into tree order; two with the same type,
// name and language are the caller's fault and both are written).
std::vector<uint8_t> BuildResourceSection(std::vector<Resource> resources, uint32_t rva);

// Replaces the resource section of the launcher stub `stub` (read from
// `path`) with one that holds `resources`, as described above. Fails, naming
// `path`, when the stub has no resource section or it is not the last
// section, or when the image cannot hold the new size.
Status ReplaceResources(std::vector<uint8_t> *stub, const std::string &path,
                        const std::vector<Resource> &resources);

} // namespace pack

#endif // GANTRY_PACK_RESOURCES_PE_RESOURCES_H
