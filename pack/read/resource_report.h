// resource_report.h: what gantry-pack inspect shows of a setup's own
// resources (setup_resources.h): the manifest's execution level, the
// version information's numbers and strings, and the icon's image sizes.
#ifndef GANTRY_PACK_READ_RESOURCE_REPORT_H
#define GANTRY_PACK_READ_RESOURCE_REPORT_H

#include <cstdint>
#include <string>

#include "pack/common/pack_exit_codes.h"
#include "pack/resources/setup_resources.h"

namespace pack {

class JsonWriter;

// The resources of the launcher part of the setup file `path`, whose
// payload begins at payloadBase. *read false (and no failure) when that
// part is no PE32 image with a resource section, or larger than the bound
// below; kExitIo only when the file cannot be read.
Status ReadSetupResources(const std::string &path, uint32_t payloadBase, ResourceSummary *summary,
                          bool *read);

// Three lines: "resources: manifest ...", "  version ...", "  icon ...".
std::string ResourceText(const ResourceSummary &summary);
// {"executionLevel", "fileVersion", "productVersion", "strings", "icon"}.
void ResourceJson(const ResourceSummary &summary, JsonWriter *json);

} // namespace pack

#endif // GANTRY_PACK_READ_RESOURCE_REPORT_H
