// setup_layout.h: where a composed setup's entries lie and where its
// volumes begin. In install mode the manifest lists the volume boundaries
// relative to the files base, and its own compressed size moves that base,
// so both are settled together here.
#ifndef GANTRY_PACK_BUILD_SETUP_LAYOUT_H
#define GANTRY_PACK_BUILD_SETUP_LAYOUT_H

#include "pack/build/build_request.h"
#include "pack/build/composed_setup.h"
#include "pack/common/pack_exit_codes.h"

namespace pack {

// Places the entries behind the stub and header and chooses the volume
// boundaries (setup->volumeStarts, filesBase, total, oversized). In install
// mode the first entry, the manifest, is encoded here with the volumes it
// lists; the plan is always made for a manifest at least as large as the
// one finally written, so that volume 1 stays within the requested size.
// Fails when --volume-size needs too many volumes or the
// setup exceeds what the launcher addresses.
Status PlanLayout(const BuildOptions &options, ComposedSetup *setup);

} // namespace pack

#endif // GANTRY_PACK_BUILD_SETUP_LAYOUT_H
