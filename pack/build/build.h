// build.h: `gantry-pack build`: composing a setup program in memory, writing
// it (and its volumes), and verifying what was written. This is the
// pipeline; its steps are files of their own: checked_inputs.h,
// compress_pool.h, setup_layout.h, volume_writer.h, verify_written.h, and
// build_reports.h for what the command prints.
#ifndef GANTRY_PACK_BUILD_BUILD_H
#define GANTRY_PACK_BUILD_BUILD_H

#include <cstdint>
#include <string>
#include <vector>

#include "pack/build/build_request.h"
#include "pack/build/composed_setup.h"
#include "pack/common/pack_exit_codes.h"

namespace pack {

class ProgressLine;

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
    std::vector<std::string> notes;    // oversized volumes, removed leftovers
    std::vector<std::string> warnings; // what the setup will do that its author may not mean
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

} // namespace pack

#endif // GANTRY_PACK_BUILD_BUILD_H
