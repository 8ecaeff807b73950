// checked_inputs.h: the first step of `gantry-pack build`: every input and
// destination checked before anything is compressed, every problem found
// reported at once (problems.h).
#ifndef GANTRY_PACK_BUILD_CHECKED_INPUTS_H
#define GANTRY_PACK_BUILD_CHECKED_INPUTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "pack/build/build_request.h"
#include "pack/build/compress_pool.h"
#include "pack/build/install_plan.h"
#include "pack/common/pack_exit_codes.h"

namespace pack {

// The inputs once checked: the stub's bytes, the entries to compress, the
// install plan.
struct CheckedInputs {
    std::vector<uint8_t> stub;
    std::string license; // the licence's text, as the manifest holds it
    std::vector<CompressJob> jobs;
    InstallPlan plan;
};

// Checks the stub, every entry's file and size, the licence, the install
// plan's sources and destinations, and that no output would replace an
// input. Fills *checked; the jobs are in the order the payload stores them.
Status CheckInputs(const BuildOptions &options, CheckedInputs *checked);

} // namespace pack

#endif // GANTRY_PACK_BUILD_CHECKED_INPUTS_H
