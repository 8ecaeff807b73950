// volume_splitter.h: where a setup's logical byte stream is cut into volumes.
//
// Volume 1 is the setup program; volume k >= 2 is <stem>.wNN beside it. A
// boundary may fall only strictly inside the Deflate data of an entry that a
// VolumeHook reads (at least one data byte on each side): the header, the
// first entry and the library entry are read before any hook exists, and a
// ZIP local header or a raw CRC trailer is read directly from the current
// file, never through the volume switch.
#ifndef GANTRY_PACK_BUILD_VOLUME_SPLITTER_H
#define GANTRY_PACK_BUILD_VOLUME_SPLITTER_H

#include <cstdint>
#include <string>
#include <vector>

#include "pack/common/volume_names.h"

namespace pack {

// Deflate data at logical positions [begin, end) where a cut may fall.
struct SplitRange {
    uint64_t begin;
    uint64_t end;
};

struct VolumePlan {
    std::vector<uint64_t> starts; // logical start of volume k at starts[k - 1]; starts[0] = 0
    std::vector<int> oversized;   // volume numbers that exceed the requested size
};

// Greedy: each volume takes the largest allowed cut at most volumeSize bytes
// after its start; when none lies within reach it takes the first allowed cut
// beyond (the volume is then larger than asked and listed in oversized);
// when no cut follows at all, the rest of the stream stays in it.
// ranges are in increasing order and do not overlap. volumeSize > 0.
//
// firstCuts, when not empty, are the only places where volume 1 may end
// (in increasing order), chosen by the same rule; the ranges serve from
// volume 2 on. An install setup passes the starts of its installed entries:
// volume 1, the file that gets signed, then ends between whole entries, and
// the standard installer, which finds every entry through its VolumeHook, never
// reads on at its end, where a signing tool has appended its certificate
// table. Cuts from volume 2 on still fall strictly inside Deflate data.
VolumePlan PlanVolumes(uint64_t total, uint64_t volumeSize, const std::vector<SplitRange> &ranges,
                       const std::vector<uint64_t> &firstCuts = {});

// The volume numbers of starts whose sizes exceed volumeSize.
std::vector<int> OversizedVolumes(const std::vector<uint64_t> &starts, uint64_t total, uint64_t volumeSize);

} // namespace pack

#endif // GANTRY_PACK_BUILD_VOLUME_SPLITTER_H
