// pe_resources.cpp: the resource tree of a PE32 image read into a list, laid
// out again, and put in place of the stub's last section (pe_resources.h).
#include "pack/resources/pe_resources.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "format/payload_layout.h"
#include "format/pe_checksum.h"
#include "format/signature_rule.h"
#include "pack/common/payload_format.h"

namespace pack {

namespace {

// PE32 header fields, from the "PE\0\0" signature: the COFF header's section
// count (+6) and optional header size (+20); the optional header at +24 with
// its magic (+0), initialised data size (+8), section and file alignment
// (+32, +36), image size (+56), checksum (+64), directory count (+92) and
// the directories (+96, 8 bytes each; the resources' is number 2).
constexpr size_t kDosHeaderBytes = 0x40; // the MZ header, e_lfanew at its 0x3C
constexpr uint32_t kSectionCountAt = 6;
constexpr uint32_t kOptionalSizeAt = 20;
constexpr uint32_t kOptionalAt = kPeSignatureBytes + kCoffHeaderBytes;
static_assert(kOptionalAt == 24, "the optional header follows the signature and the COFF header");
constexpr uint32_t kMagicAt = kOptionalAt + 0;
constexpr uint32_t kInitialisedDataAt = kOptionalAt + 8;
constexpr uint32_t kSectionAlignmentAt = kOptionalAt + 32;
constexpr uint32_t kFileAlignmentAt = kOptionalAt + 36;
constexpr uint32_t kImageSizeAt = kOptionalAt + 56;
constexpr uint32_t kDirectoryCountAt = kOptionalAt + 92;
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kResourceEntryAt =
    kOptionalAt + kOptionalDirectoriesAt + kResourceDirectory * kDirectoryEntryBytes;
static_assert(kPeChecksumAt == kOptionalAt + 64, "the checksum, as signature_rule.h places it");
constexpr uint16_t kPe32Magic = 0x10B;
// Section header: 8-byte name, size in memory (+8), address (+12), size in
// the file (+16), file offset (+20); 40 bytes.
constexpr uint32_t kSectionHeaderBytes = 40;
constexpr uint32_t kVirtualSizeAt = 8, kVirtualAddressAt = 12, kRawSizeAt = 16, kRawOffsetAt = 20;

// The resource tree: a directory is 16 bytes (named and numbered entry
// counts at +12 and +14), then 8-byte entries (name or id, then the offset
// of a subdirectory, high bit set, or of a 16-byte data entry: RVA, size,
// code page, reserved). Offsets are from the section's start; a name's
// offset (high bit set) leads to a 16-bit length and UTF-16 units.
constexpr uint32_t kDirectoryBytes = 16;
constexpr uint32_t kEntryBytes = 8;
constexpr uint32_t kDataEntryBytes = 16;
constexpr uint32_t kHighBit = 0x80000000u;
constexpr int kTreeLevels = 3; // type, name, language
constexpr uint32_t kDataAlignment = 8;

uint32_t AlignUp(uint32_t value, uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

void Set32(std::vector<uint8_t> *bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void Set16(std::vector<uint8_t> *bytes, size_t at, uint16_t value) {
    (*bytes)[at] = static_cast<uint8_t>(value);
    (*bytes)[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The image's headers, checked far enough to reach every field above.
struct Headers {
    uint32_t pe = 0;
    uint32_t sections = 0; // the section table's file offset
    uint32_t sectionCount = 0;
};

Status ReadHeaders(const std::vector<uint8_t> &image, const std::string &path, Headers *headers) {
    auto bad = [&](const char *why) {
        return Fail(kExitIo, path + ": " + why + ", not a 32-bit Windows program");
    };
    if (image.size() < kDosHeaderBytes || image[0] != 'M' || image[1] != 'Z') return bad("no MZ header");
    const uint32_t pe = Get32(image.data() + kPeHeaderOffsetField);
    if (pe > image.size() || image.size() - pe < kResourceEntryAt + kDirectoryEntryBytes ||
        Get32(image.data() + pe) != kPeSignature)
        return bad("no PE header");
    if (Get16(image.data() + pe + kMagicAt) != kPe32Magic) return bad("no PE32 optional header");
    if (Get32(image.data() + pe + kDirectoryCountAt) <= kResourceDirectory)
        return bad("too few data directories");
    headers->pe = pe;
    headers->sectionCount = Get16(image.data() + pe + kSectionCountAt);
    const uint64_t table = uint64_t(pe) + kOptionalAt + Get16(image.data() + pe + kOptionalSizeAt);
    if (table + uint64_t(headers->sectionCount) * kSectionHeaderBytes > image.size())
        return bad("a section table that ends past the file");
    headers->sections = static_cast<uint32_t>(table);
    return Ok();
}

uint32_t SectionField(const std::vector<uint8_t> &image, const Headers &headers, uint32_t index,
                      uint32_t field) {
    return Get32(image.data() + headers.sections + index * kSectionHeaderBytes + field);
}

// Finds the section that holds the resource directory; *index is its number.
Status LocateResources(const std::vector<uint8_t> &image, const std::string &path, Headers *headers,
                       ResourceSection *section, uint32_t *index) {
    *section = ResourceSection();
    Status status = ReadHeaders(image, path, headers);
    if (!status.ok()) return status;
    const uint32_t rva = Get32(image.data() + headers->pe + kResourceEntryAt);
    if (rva == 0) return Ok();
    uint32_t lastAddress = 0, lastOffset = 0;
    for (uint32_t i = 0; i < headers->sectionCount; ++i) {
        lastAddress = std::max(lastAddress, SectionField(image, *headers, i, kVirtualAddressAt));
        lastOffset = std::max(lastOffset, SectionField(image, *headers, i, kRawOffsetAt));
    }
    for (uint32_t i = 0; i < headers->sectionCount; ++i) {
        const uint32_t address = SectionField(image, *headers, i, kVirtualAddressAt);
        const uint32_t size = SectionField(image, *headers, i, kRawSizeAt);
        if (rva != address) continue;
        section->present = true;
        section->rva = address;
        section->fileOffset = SectionField(image, *headers, i, kRawOffsetAt);
        section->fileSize = size;
        if (uint64_t(section->fileOffset) + size > image.size())
            return Fail(kExitIo, path + ": its resource section ends past the end of the file");
        section->last = address == lastAddress && section->fileOffset == lastOffset &&
                        uint64_t(section->fileOffset) + size == image.size();
        *index = i;
        return Ok();
    }
    return Fail(kExitIo, path + ": its resource directory does not start a section");
}

// Walks the tree of one section's bytes.
class TreeReader {
public:
    TreeReader(const std::vector<uint8_t> &image, const ResourceSection &section, const std::string &path)
        : bytes_(image.data() + section.fileOffset), size_(section.fileSize), section_(section),
          image_(image), path_(path) {}

    Status Walk(uint32_t offset, int level, Resource *at, std::vector<Resource> *out) {
        if (level >= kTreeLevels) return Bad("nests deeper than type, name and language");
        if (!visited_.insert(offset).second) return Bad("loops back to a directory");
        if (offset > size_ || size_ - offset < kDirectoryBytes) return Bad("has a directory past its end");
        const uint32_t count = uint32_t(Get16(bytes_ + offset + 12)) + Get16(bytes_ + offset + 14);
        if ((size_ - offset - kDirectoryBytes) / kEntryBytes < count) return Bad("has entries past its end");
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t *entry = bytes_ + offset + kDirectoryBytes + i * kEntryBytes;
            ResourceKey key;
            Status status = Key(Get32(entry), &key);
            if (!status.ok()) return status;
            if (level == 0) at->type = key;
            if (level == 1) at->name = key;
            if (level == 2) at->language = key.id;
            const uint32_t target = Get32(entry + 4);
            if (target & kHighBit) {
                status = Walk(target & ~kHighBit, level + 1, at, out);
            } else {
                if (level != kTreeLevels - 1) return Bad("has data above the language level");
                status = Data(target, at, out);
            }
            if (!status.ok()) return status;
        }
        return Ok();
    }

private:
    Status Bad(const std::string &why) const { return Fail(kExitIo, path_ + ": its resource tree " + why); }

    Status Key(uint32_t field, ResourceKey *key) const {
        if (!(field & kHighBit)) {
            key->id = static_cast<uint16_t>(field);
            return Ok();
        }
        const uint32_t offset = field & ~kHighBit;
        if (offset > size_ || size_ - offset < 2) return Bad("has a name past its end");
        const uint32_t length = Get16(bytes_ + offset);
        if ((size_ - offset - 2) / 2 < length) return Bad("has a name past its end");
        for (uint32_t i = 0; i < length; ++i)
            key->name += static_cast<char16_t>(Get16(bytes_ + offset + 2 + 2 * i));
        if (key->name.empty()) return Bad("has an empty name");
        return Ok();
    }

    Status Data(uint32_t offset, Resource *at, std::vector<Resource> *out) const {
        if (offset > size_ || size_ - offset < kDataEntryBytes) return Bad("has a data entry past its end");
        const uint32_t rva = Get32(bytes_ + offset), size = Get32(bytes_ + offset + 4);
        // Resource compilers put the data in the section itself.
        if (rva < section_.rva || rva - section_.rva > size_ || size_ - (rva - section_.rva) < size)
            return Bad("gives data outside its section");
        const uint8_t *data = image_.data() + section_.fileOffset + (rva - section_.rva);
        Resource resource = *at;
        resource.codePage = Get32(bytes_ + offset + 8);
        resource.data.assign(data, data + size);
        out->push_back(std::move(resource));
        return Ok();
    }

    const uint8_t *bytes_;
    uint32_t size_;
    const ResourceSection &section_;
    const std::vector<uint8_t> &image_;
    const std::string &path_;
    std::set<uint32_t> visited_;
};

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool ResourceBefore(const Resource &a, const Resource &b) {
    if (!(a.type == b.type)) return KeyBefore(a.type, b.type);
    if (!(a.name == b.name)) return KeyBefore(a.name, b.name);
    return a.language < b.language;
}

// One directory of the tree being laid out: its entries' keys and children.
struct Node {
    ResourceKey key;
    std::vector<Node> children; // empty at the language level
    size_t resource = 0;        // at the language level: the index into the sorted list
    uint32_t offset = 0;        // of its directory, or of its data entry
};

void Insert(Node *root, const std::vector<Resource> &sorted, size_t index) {
    const Resource &r = sorted[index];
    ResourceKey language;
    language.id = r.language;
    const ResourceKey *path[kTreeLevels] = {&r.type, &r.name, &language};
    Node *node = root;
    for (int level = 0; level < kTreeLevels; ++level) {
        // The list is sorted, so a key already present is the last child.
        if (node->children.empty() || !(node->children.back().key == *path[level]) ||
            level == kTreeLevels - 1)
            node->children.push_back(Node{*path[level], {}, index, 0});
        node = &node->children.back();
    }
}

// Gives each directory its offset, breadth first as resource compilers do,
// then each data entry its own, after the names.
void PlaceDirectories(Node *root, uint32_t *end) {
    std::vector<Node *> level = {root};
    root->offset = 0;
    *end = kDirectoryBytes + kEntryBytes * static_cast<uint32_t>(root->children.size());
    for (int depth = 1; depth < kTreeLevels; ++depth) {
        std::vector<Node *> next;
        for (Node *parent : level)
            for (Node &child : parent->children) {
                child.offset = *end;
                *end += kDirectoryBytes + kEntryBytes * static_cast<uint32_t>(child.children.size());
                next.push_back(&child);
            }
        level = next;
    }
}

} // namespace

bool operator==(const ResourceKey &a, const ResourceKey &b) {
    if (a.name.empty() != b.name.empty()) return false;
    if (a.name.empty()) return a.id == b.id;
    if (a.name.size() != b.name.size()) return false;
    for (size_t i = 0; i < a.name.size(); ++i)
        if (Upper(a.name[i]) != Upper(b.name[i])) return false;
    return true;
}

bool KeyBefore(const ResourceKey &a, const ResourceKey &b) {
    if (a.name.empty() != b.name.empty()) return !a.name.empty();
    if (a.name.empty()) return a.id < b.id;
    const size_t common = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < common; ++i)
        if (Upper(a.name[i]) != Upper(b.name[i])) return Upper(a.name[i]) < Upper(b.name[i]);
    return a.name.size() < b.name.size();
}

Status FindResourceSection(const std::vector<uint8_t> &image, const std::string &path,
                           ResourceSection *section) {
    Headers headers;
    uint32_t index = 0;
    return LocateResources(image, path, &headers, section, &index);
}

Status ReadResources(const std::vector<uint8_t> &image, const std::string &path,
                     std::vector<Resource> *resources) {
    resources->clear();
    ResourceSection section;
    Status status = FindResourceSection(image, path, &section);
    if (!status.ok() || !section.present) return status;
    TreeReader reader(image, section, path);
    Resource at;
    return reader.Walk(0, 0, &at, resources);
}

std::vector<uint8_t> BuildResourceSection(std::vector<Resource> resources, uint32_t rva) {
    std::stable_sort(resources.begin(), resources.end(), ResourceBefore);
    Node root;
    for (size_t i = 0; i < resources.size(); ++i) Insert(&root, resources, i);

    uint32_t end = 0;
    PlaceDirectories(&root, &end);
    // The names, each once, after the directories.
    std::vector<std::pair<std::u16string, uint32_t>> names;
    auto nameOffset = [&](const std::u16string &name) {
        for (const auto &known : names)
            if (known.first == name) return known.second;
        names.push_back({name, end});
        end += 2 + 2 * static_cast<uint32_t>(name.size());
        return names.back().second;
    };
    // Names of types, then of resources, each written once; the languages
    // are the leaves, in tree order (the sorted list's order).
    std::vector<std::pair<const Node *, uint32_t>> nameFields;
    std::vector<Node *> leaves;
    for (Node &type : root.children) {
        if (!type.key.name.empty()) nameFields.push_back({&type, nameOffset(type.key.name)});
        for (Node &name : type.children) {
            if (!name.key.name.empty()) nameFields.push_back({&name, nameOffset(name.key.name)});
            for (Node &language : name.children) leaves.push_back(&language);
        }
    }
    // The data entries, in tree order, then the data.
    end = AlignUp(end, 4);
    for (Node *leaf : leaves) {
        leaf->offset = end;
        end += kDataEntryBytes;
    }
    std::vector<uint32_t> dataAt(resources.size());
    for (Node *leaf : leaves) {
        end = AlignUp(end, kDataAlignment);
        dataAt[leaf->resource] = end;
        end += static_cast<uint32_t>(resources[leaf->resource].data.size());
    }

    std::vector<uint8_t> out(AlignUp(end, 4), 0);
    auto nameOf = [&](const Node *node) {
        for (const auto &field : nameFields)
            if (field.first == node) return field.second;
        return 0u;
    };
    std::vector<Node *> directories = {&root};
    for (size_t d = 0; d < directories.size(); ++d) {
        Node *dir = directories[d];
        uint16_t named = 0, numbered = 0;
        for (const Node &child : dir->children) (child.key.name.empty() ? numbered : named)++;
        Set16(&out, dir->offset + 12, named);
        Set16(&out, dir->offset + 14, numbered);
        for (size_t i = 0; i < dir->children.size(); ++i) {
            Node &child = dir->children[i];
            const size_t entry = dir->offset + kDirectoryBytes + i * kEntryBytes;
            Set32(&out, entry, child.key.name.empty() ? child.key.id : (kHighBit | nameOf(&child)));
            Set32(&out, entry + 4, child.children.empty() ? child.offset : (kHighBit | child.offset));
            if (!child.children.empty()) directories.push_back(&child);
        }
    }
    for (const auto &name : names) {
        Set16(&out, name.second, static_cast<uint16_t>(name.first.size()));
        for (size_t i = 0; i < name.first.size(); ++i) Set16(&out, name.second + 2 + 2 * i, name.first[i]);
    }
    for (Node *leaf : leaves) {
        const Resource &r = resources[leaf->resource];
        Set32(&out, leaf->offset, rva + dataAt[leaf->resource]);
        Set32(&out, leaf->offset + 4, static_cast<uint32_t>(r.data.size()));
        Set32(&out, leaf->offset + 8, r.codePage);
        std::copy(r.data.begin(), r.data.end(), out.begin() + dataAt[leaf->resource]);
    }
    return out;
}

Status ReplaceResources(std::vector<uint8_t> *stub, const std::string &path,
                        const std::vector<Resource> &resources) {
    Headers headers;
    ResourceSection section;
    uint32_t index = 0;
    Status status = LocateResources(*stub, path, &headers, &section, &index);
    if (!status.ok()) return status;
    if (!section.present || !section.last)
        return Fail(kExitIo, path + ": the launcher stub's resources are not its last section, so "
                                    "gantry-pack cannot write the setup's own (a stub of another build?)");
    std::vector<uint8_t> &image = *stub;
    const uint32_t fileAlignment = Get32(image.data() + headers.pe + kFileAlignmentAt);
    const uint32_t sectionAlignment = Get32(image.data() + headers.pe + kSectionAlignmentAt);
    if (fileAlignment == 0 || sectionAlignment == 0)
        return Fail(kExitIo, path + ": its PE header gives no section or file alignment");

    const std::vector<uint8_t> bytes = BuildResourceSection(resources, section.rva);
    const uint32_t rawSize = AlignUp(static_cast<uint32_t>(bytes.size()), fileAlignment);
    if (uint64_t(section.fileOffset) + rawSize > kMaxArchiveLength)
        return Fail(kExitIo, path + ": the resources would make the launcher stub too large");
    const uint32_t oldRaw = section.fileSize;
    image.resize(section.fileOffset);
    image.insert(image.end(), bytes.begin(), bytes.end());
    image.resize(section.fileOffset + rawSize, 0);

    const size_t header = headers.sections + index * kSectionHeaderBytes;
    Set32(&image, header + kVirtualSizeAt, static_cast<uint32_t>(bytes.size()));
    Set32(&image, header + kRawSizeAt, rawSize);
    Set32(&image, headers.pe + kImageSizeAt,
          AlignUp(section.rva + static_cast<uint32_t>(bytes.size()), sectionAlignment));
    const uint32_t initialised = Get32(image.data() + headers.pe + kInitialisedDataAt);
    Set32(&image, headers.pe + kInitialisedDataAt, initialised - std::min(initialised, oldRaw) + rawSize);
    Set32(&image, headers.pe + kResourceEntryAt + 4, static_cast<uint32_t>(bytes.size()));

    // The payload begins where the stub now ends.
    uint32_t value = 0;
    const uint8_t *found = nullptr;
    for (size_t at = 0; at + kPayloadRecordSize <= section.fileOffset; ++at)
        if (std::memcmp(image.data() + at, GANTRY_PAYLOAD_MARKER, kPayloadMarkerSize) == 0) {
            found = image.data() + at;
            break;
        }
    if (!found) return Fail(kExitIo, path + ": no payload-offset record before its resources");
    value = static_cast<uint32_t>(image.size());
    Set32(&image, static_cast<size_t>(found - image.data()) + kPayloadMarkerSize, value);
    const size_t checksumAt = headers.pe + kPeChecksumAt;
    Set32(&image, checksumAt, PeImageChecksum(image.data(), image.size(), checksumAt));
    return Ok();
}

} // namespace pack
