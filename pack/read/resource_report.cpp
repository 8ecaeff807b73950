// resource_report.cpp: a setup's own resources read back and shown by
// inspect, in text and JSON (resource_report.h).
#include "pack/read/resource_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "pack/common/json_writer.h"
#include "pack/resources/pe_resources.h"

namespace pack {

namespace {

// The launcher part read whole: the stub is about 17 KB and its resources
// (an icon of every size, up to 256 x 256) some hundreds of KB; beyond this
// the part is not one gantry-pack wrote, and is not read.
constexpr uint32_t kLauncherPartMax = 16u << 20;

std::string Dotted(const uint16_t parts[4]) {
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
           std::to_string(parts[3]);
}

} // namespace

// Both outputs are reset before anything can return, so an early return leaves an empty summary
// and *read false.
Status ReadSetupResources(const std::string &path, uint32_t payloadBase, ResourceSummary *summary,
                          bool *read) {
    *summary = ResourceSummary();
    *read = false;
    // The bound is checked before payloadBase sizes the buffer below, so a huge value costs no
    // allocation. Exactly 16 MiB is still read; 0 means nothing lies before the payload.
    if (payloadBase == 0 || payloadBase > kLauncherPartMax) return Ok();
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return Fail(kExitIo, path + ": " + std::strerror(errno));
    std::vector<uint8_t> part(payloadBase);
    // A file shorter than payloadBase also fails here, since the part is read whole or not at all.
    if (std::fread(part.data(), 1, part.size(), file.get()) != part.size())
        return Fail(kExitIo, path + ": cannot read its first " + std::to_string(payloadBase) + " bytes");
    std::vector<Resource> resources;
    ResourceSection section;
    // A parse failure is deliberately not passed on: a part without readable resources is a normal
    // result, told to the caller by *read staying false.
    if (!FindResourceSection(part, path, &section).ok() || !section.present) return Ok();
    if (!ReadResources(part, path, &resources).ok()) return Ok();
    *summary = SummariseResources(resources);
    *read = true;
    return Ok();
}

std::string ResourceText(const ResourceSummary &summary) {
    std::string out = "resources: manifest ";
    // Three cases: no manifest, a manifest whose level is empty, and a manifest with a level.
    out += !summary.hasManifest             ? std::string("none")
           : summary.executionLevel.empty() ? std::string("without an execution level")
                                            : "execution level " + summary.executionLevel;
    out += "\n  version ";
    if (!summary.hasVersion) {
        out += "none";
    } else {
        out += "file " + Dotted(summary.fileVersion) + ", product " + Dotted(summary.productVersion);
        for (const auto &string : summary.strings) out += ", " + string.first + " \"" + string.second + "\"";
    }
    out += "\n  icon ";
    if (summary.iconSizes.empty()) out += "none";
    // iconSizes and iconBits are parallel: entry i of both describes one image, so they must have
    // equal length. A size of 32 by 32 with 8 bits prints as "32x32 8-bit".
    for (size_t i = 0; i < summary.iconSizes.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(summary.iconSizes[i].first) + "x" +
               std::to_string(summary.iconSizes[i].second) + " " + std::to_string(summary.iconBits[i]) +
               "-bit";
    }
    return out + "\n";
}

// Each key is written even when its value is missing, so the object keeps one shape. A null
// executionLevel covers both a missing manifest and one without a level, which ResourceText tells
// apart.
void ResourceJson(const ResourceSummary &summary, JsonWriter *json) {
    json->BeginObject();
    json->Key("executionLevel");
    if (summary.executionLevel.empty())
        json->Null();
    else
        json->String(summary.executionLevel);
    json->Key("fileVersion");
    if (summary.hasVersion)
        json->String(Dotted(summary.fileVersion));
    else
        json->Null();
    json->Key("productVersion");
    if (summary.hasVersion)
        json->String(Dotted(summary.productVersion));
    else
        json->Null();
    json->Key("strings");
    json->BeginObject();
    // With no strings this leaves an empty object, not null.
    for (const auto &string : summary.strings) {
        json->Key(string.first);
        json->String(string.second);
    }
    json->EndObject();
    json->Key("icon");
    json->BeginArray();
    // No images gives an empty array; iconBits is indexed in step with iconSizes, as in
    // ResourceText.
    for (size_t i = 0; i < summary.iconSizes.size(); ++i) {
        json->BeginObject();
        json->Key("width");
        json->Number(summary.iconSizes[i].first);
        json->Key("height");
        json->Number(summary.iconSizes[i].second);
        json->Key("bits");
        json->Number(summary.iconBits[i]);
        json->EndObject();
    }
    json->EndArray();
    json->EndObject();
}

} // namespace pack
