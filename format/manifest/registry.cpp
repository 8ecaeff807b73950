// registry.cpp: the manifest's registry values, read and written (format
// in manifest.h): three lines a value, registry, registry-name and
// registry-data, a group that stands together in that order (blocks.h),
// anywhere after the first line; the writer puts them after the product
// block.
#include <string>

#include "format/manifest/blocks.h"

namespace {

ManifestResult ReadRegistry(KeyLine line, ManifestRead *read) {
    bool more = false;
    const TextSpan type = TakeField(&line.value, &more);
    ManifestRegistryValue value;
    if (SpanIs(type, "string"))
        value.type = kRegistryString;
    else if (SpanIs(type, "expand"))
        value.type = kRegistryExpand;
    else if (SpanIs(type, "dword"))
        value.type = kRegistryDword;
    else
        return kManifestBadField;
    if (!more) return kManifestBadField;
    if (line.value.length > kRegistryKeyMax) return kManifestTooLong;
    value.key = SpanText(line.value);
    if (!IsUtf8(value.key) || !IsRegistryKeyPath(value.key)) return kManifestBadField;
    read->out->registry.push_back(value);
    return kManifestOk;
}

// The name and the data: rest of the line, 1..bound bytes of UTF-8.
ManifestResult ReadRegistryText(KeyLine line, uint32_t bound) {
    if (!line.hadSpace || line.value.length == 0) return kManifestBadField;
    if (!IsUtf8(line.value.text, line.value.length)) return kManifestNotUtf8;
    if (line.value.length > bound) return kManifestTooLong;
    return kManifestOk;
}

ManifestResult ReadRegistryName(KeyLine line, ManifestRead *read) {
    const ManifestResult result = ReadRegistryText(line, kRegistryNameMax);
    if (result == kManifestOk) read->out->registry.back().name = SpanText(line.value);
    return result;
}

// A dword's data is its decimal number.
ManifestResult ReadRegistryData(KeyLine line, ManifestRead *read) {
    ManifestResult result = ReadRegistryText(line, kRegistryDataMax);
    ManifestRegistryValue &value = read->out->registry.back();
    uint32_t number = 0;
    if (result == kManifestOk && value.type == kRegistryDword && !ParseNumber(line.value, &number))
        result = kManifestBadNumber;
    if (result == kManifestOk) value.data = SpanText(line.value);
    return result;
}

// {name, reader, rank, flags, group, stage}
const ManifestKey kRegistryKeys[] = {
    {kRegistryKey, ReadRegistry, kRankNone, kKeyAny, kGroupRegistry, 1},
    {kRegistryNameKey, ReadRegistryName, kRankNone, kKeyAny, kGroupRegistry, 2},
    {kRegistryDataKey, ReadRegistryData, kRankNone, kKeyAny, kGroupRegistry, 3},
};

void WriteRegistry(const Manifest &manifest, std::string *out) {
    for (const ManifestRegistryValue &value : manifest.registry) {
        WriteLine(kRegistryKey, std::string(RegistryTypeName(value.type)) + " " + value.key, out);
        WriteLine(kRegistryNameKey, value.name, out);
        WriteLine(kRegistryDataKey, value.data, out);
    }
}

} // namespace

const ManifestBlock kRegistryBlock = MakeBlock(kRegistryKeys, nullptr, WriteRegistry);

const char *RegistryTypeName(RegistryType type) {
    switch (type) {
    case kRegistryString: return "string";
    case kRegistryExpand: return "expand";
    case kRegistryDword: return "dword";
    }
    return "string";
}

bool IsRegistryKeyPath(const std::string &key) {
    if (key.empty() || key.size() > kRegistryKeyMax || key.front() == '\\' || key.back() == '\\')
        return false;
    if (key.find("\\\\") != std::string::npos) return false;
    for (char c : key)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}
