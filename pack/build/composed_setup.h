// composed_setup.h: a setup program as `gantry-pack build` composes it in
// memory before anything is written: the stub, the payload header, the
// entries at their logical positions and the volume boundaries. The
// pipeline (build.cpp) fills it; the volume writer, the verification and
// the summary read it.
#ifndef GANTRY_PACK_BUILD_COMPOSED_SETUP_H
#define GANTRY_PACK_BUILD_COMPOSED_SETUP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/manifest.h"
#include "pack/build/entry_writer.h"
#include "pack/common/payload_format.h"
#include "pack/read/payload_walker.h"

namespace pack {

struct PlacedEntry {
    EntryRole role = EntryRole::kExtra;
    std::string source;    // the input file; empty for the manifest
    uint64_t position = 0; // logical position of its first byte
    EncodedEntry entry;
};

// Everything the setup's bytes are made of.
struct ComposedSetup {
    std::vector<uint8_t> stub;
    HeaderFields header;
    std::vector<uint8_t> headerBytes;
    std::vector<PlacedEntry> entries;   // in the order they are stored
    std::vector<uint64_t> volumeStarts; // volume k at volumeStarts[k - 1]; [0] = 0
    std::vector<int> oversized;         // volumes larger than --volume-size
    uint64_t total = 0;                 // logical length of the whole set
    bool install = false;
    Manifest manifest;           // install mode
    uint64_t filesBase = 0;      // install mode: B
    uint64_t inputBytes = 0;     // decoded bytes of every entry
    size_t duplicates = 0;       // install mode: files stored once for several paths
    uint64_t duplicateBytes = 0; // the bytes those files would have added

    uint64_t setupSize() const { return volumeStarts.size() > 1 ? volumeStarts[1] : total; }
};

} // namespace pack

#endif // GANTRY_PACK_BUILD_COMPOSED_SETUP_H
