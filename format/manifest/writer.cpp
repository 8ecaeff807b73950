// writer.cpp: writing the install manifest (format in manifest.h): the
// first line, then each block's lines in the blocks' order (blocks.h).
#include <string>

#include "format/manifest/blocks.h"

std::string WriteManifest(const Manifest &manifest) {
    std::string out = GANTRY_MANIFEST_MAGIC " " + std::to_string(kManifestVersion) + "\n";
    for (const ManifestBlock *block : kManifestBlocks) block->write(manifest, &out);
    return out;
}

bool IsSingleLine(const std::string &text) {
    return text.find_first_of(std::string("\0\r\n", 3)) == std::string::npos;
}
