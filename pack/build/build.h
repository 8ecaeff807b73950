// build.h: `gantry-pack build`: composing a setup program in memory, writing
// it (and its volumes), and verifying what was written.
#ifndef GANTRY_PACK_BUILD_BUILD_H
#define GANTRY_PACK_BUILD_BUILD_H

#include <cstdint>
#include <string>
#include <vector>

#include "format/manifest.h"
#include "pack/build/entry_writer.h"
#include "pack/cli/build_options.h"
#include "pack/common/payload_format.h"
#include "pack/read/payload_walker.h"

namespace pack {

class ProgressLine;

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

// Checks every input and destination first, reporting every problem found
// at once (nothing is compressed before they all pass), then compresses the
// entries (in parallel), lays out the payload and chooses the volume
// boundaries. Identical installed files become one entry.
Status ComposeSetup(const BuildOptions &options, ComposedSetup *setup, ProgressLine *progress);

struct BuildReport {
    std::vector<std::string> files; // the setup, then its volumes
    std::vector<uint64_t> sizes;
    size_t entryCount = 0;
    uint64_t inputBytes = 0;   // decoded bytes of every entry
    uint64_t payloadBytes = 0; // header and entries as stored
    double seconds = 0;
    std::vector<std::string> notes; // oversized volumes, removed leftovers
    ComposedSetup setup;
    std::string plan; // --dry-run: the plan, and nothing was written
};

// The whole command: compose, write beside the target, verify through the
// engine (unless told not to), rename into place, remove volumes of an
// earlier build beyond the new last one. Nothing is left behind on failure.
// With --dry-run, only the checks, and report->plan says what would be
// built: every input with its size and destination, the folders, the
// identical files, the volumes.
Status RunBuild(const BuildOptions &options, BuildReport *report);

// The one-line summary: sizes, ratio, volumes, identical files, time.
std::string FormatBuildSummary(const BuildReport &report);

} // namespace pack

#endif // GANTRY_PACK_BUILD_BUILD_H
