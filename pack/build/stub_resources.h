// stub_resources.h: the build's step that gives the launcher stub the
// setup's own resources (pack/resources/setup_resources.h): the manifest,
// the version information and the icon, in place of the stub's.
#ifndef GANTRY_PACK_BUILD_STUB_RESOURCES_H
#define GANTRY_PACK_BUILD_STUB_RESOURCES_H

#include <cstdint>
#include <string>
#include <vector>

#include "pack/build/build_request.h"
#include "pack/common/pack_exit_codes.h"
#include "pack/resources/setup_resources.h"

namespace pack {

// Reads the .ico file `path`: kExitIo and a message naming it when it cannot
// be read or is not an icon file (ParseIconFile); *images stays empty unless
// every image is read.
Status ReadIconFile(const std::string &path, std::vector<IconImage> *images);

// Replaces the resources of the launcher stub read from options.stub with
// the setup's. Fails with kExitIo and a message naming the file at fault:
// the icon file, or a stub whose resources cannot be replaced. A stub that
// is no full PE32 image with resources (the unit tests' stand-ins) is left
// as it is; the launcher's own build always has them.
Status WriteSetupResources(const BuildOptions &options, std::vector<uint8_t> *stub);

} // namespace pack

#endif // GANTRY_PACK_BUILD_STUB_RESOURCES_H
