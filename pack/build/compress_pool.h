// compress_pool.h: compressing a build's entries on all cores. Each job is
// one input file; a file of kStreamingThreshold bytes or more is compressed
// a piece at a time (entry_writer.h), its pieces spread over the threads and
// joined into one entry by the thread that finishes the last. The entries'
// bytes depend only on the inputs and the options, never on the threads'
// timing.
#ifndef GANTRY_PACK_BUILD_COMPRESS_POOL_H
#define GANTRY_PACK_BUILD_COMPRESS_POOL_H

#include <cstdint>
#include <string>
#include <vector>

#include "pack/build/build_request.h"
#include "pack/build/entry_writer.h"
#include "pack/common/pack_exit_codes.h"
#include "pack/read/payload_walker.h"

namespace pack {

class ProgressLine;

// The reason given for an input whose size does not fit an entry's 32-bit
// size fields, both when the inputs are checked and when a file grew after.
constexpr const char *kTooLargeForEntry = "too large for an entry (decoded sizes are 32-bit)";

// One input to compress: its role and path and its checked size in, its
// entry or the reason it failed out.
struct CompressJob {
    EntryRole role = EntryRole::kExtra;
    std::string path;
    std::string name; // in a ZIP header
    uint64_t inputSize = 0;
    Status status;
    EncodedEntry entry;
};

// Compresses every job on `threads` threads (at least one, at most one a
// task); the calling thread shows progress. Each job ends with its entry or
// its failure in status; after the first failure no new task is started.
void CompressAll(std::vector<CompressJob> *jobs, const BuildOptions &options, unsigned threads,
                 ProgressLine *progress);

} // namespace pack

#endif // GANTRY_PACK_BUILD_COMPRESS_POOL_H
