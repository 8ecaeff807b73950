// build_reports.h: what `gantry-pack build` tells the user: the one-line
// summary of a build, and the plan a --dry-run prints instead of building.
#ifndef GANTRY_PACK_BUILD_BUILD_REPORTS_H
#define GANTRY_PACK_BUILD_BUILD_REPORTS_H

#include <string>

#include "pack/build/build.h"
#include "pack/build/build_request.h"
#include "pack/build/checked_inputs.h"

namespace pack {

// The one-line summary: sizes, ratio, volumes, identical files, time.
std::string FormatBuildSummary(const BuildReport &report);

// The --dry-run report: what would be built, from the checked inputs
// alone; nothing is compressed, so volume boundaries are not known yet.
// Every input with its size and destination, the folders, the shortcuts,
// the identical files, the volumes.
std::string FormatPlan(const BuildOptions &options, const CheckedInputs &checked);

} // namespace pack

#endif // GANTRY_PACK_BUILD_BUILD_REPORTS_H
