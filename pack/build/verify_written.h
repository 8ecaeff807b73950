// verify_written.h: the check that a written setup reads back, through the
// engine and the same walk as `gantry-pack inspect`, as what was composed.
#ifndef GANTRY_PACK_BUILD_VERIFY_WRITTEN_H
#define GANTRY_PACK_BUILD_VERIFY_WRITTEN_H

#include <string>

#include "pack/build/composed_setup.h"
#include "pack/common/pack_exit_codes.h"

namespace pack {

// Walks the setup at `path` (its volumes beside it) and decodes every
// entry. Fails with kExitVerifyFailed, naming the first problem, when the
// walk finds one, an entry does not decode, or an entry's position, stored
// size, decoded size or CRC-32 differs from the composed one. In install
// mode the walk lists one entry for each manifest file, and identical files
// point at one stored entry.
Status VerifyWritten(const std::string &path, const ComposedSetup &setup);

} // namespace pack

#endif // GANTRY_PACK_BUILD_VERIFY_WRITTEN_H
