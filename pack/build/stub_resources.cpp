// stub_resources.cpp: the setup's resources written into its copy of the
// launcher stub (stub_resources.h).
#include "pack/build/stub_resources.h"

#include "pack/read/archive_reader.h"
#include "pack/resources/pe_resources.h"

namespace pack {

namespace {

// The largest .ico read: 256 images of 256 x 256 in 32 bits, uncompressed,
// are about 64 MB; an icon file is far smaller in practice.
constexpr uint64_t kIconFileMax = 64ull << 20;

} // namespace

Status ReadIconFile(const std::string &path, std::vector<IconImage> *images) {
    images->clear();
    std::vector<uint8_t> data;
    Status status = ReadInputFile(path, kIconFileMax, "too large for an icon file", &data);
    if (!status.ok()) return status;
    return ParseIconFile(data, path, images);
}

Status WriteSetupResources(const BuildOptions &options, std::vector<uint8_t> *stub) {
    SetupIdentity identity;
    ParseExecutionLevel(EffectiveExecutionLevel(options), &identity.level);
    identity.title = EffectiveTitle(options);
    identity.version = options.version;
    identity.publisher = options.publisher;
    identity.copyright = options.copyright;
    if (!options.icon.empty()) {
        Status status = ReadIconFile(options.icon, &identity.icon);
        if (!status.ok()) return status;
    }
    ResourceSection section;
    if (!FindResourceSection(*stub, options.stub, &section).ok() || !section.present) return Ok();
    std::vector<Resource> resources;
    Status status = ReadResources(*stub, options.stub, &resources);
    if (!status.ok()) return status;
    return ReplaceResources(stub, options.stub, SetupResources(resources, identity));
}

} // namespace pack
