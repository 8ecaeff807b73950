// volume_writer.h: writing a composed setup's logical byte stream into the
// setup file and its volumes, each cut where the layout put its boundary.
#ifndef GANTRY_PACK_BUILD_VOLUME_WRITER_H
#define GANTRY_PACK_BUILD_VOLUME_WRITER_H

#include <string>
#include <vector>

#include "pack/build/composed_setup.h"
#include "pack/common/pack_exit_codes.h"

namespace pack {

class ProgressLine;

// Writes the stub, the header and every entry into paths[0] (the setup)
// and paths[k] (volume k + 1); names are the user's names for the same
// files, the ones messages give. Fails with kExitIo on the first file that
// cannot be created or written; what was written is left to the caller
// (the output set removes it).
Status WriteSetup(const ComposedSetup &setup, const std::vector<std::string> &paths,
                  const std::vector<std::string> &names, ProgressLine *progress);

} // namespace pack

#endif // GANTRY_PACK_BUILD_VOLUME_WRITER_H
