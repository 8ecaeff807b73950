// volume_names.h: how the files of a setup's volume set are named, and how
// many there may be. The build names the volumes it writes by this rule and
// the reader finds them by it; where the cuts fall is
// build/volume_splitter.h's.
#ifndef GANTRY_PACK_COMMON_VOLUME_NAMES_H
#define GANTRY_PACK_COMMON_VOLUME_NAMES_H

#include <string>

namespace pack {

constexpr int kMaxVolumes = 99; // volume names carry the number in two digits

// The file of volume k (k >= 2) of setupPath: its name with the extension
// replaced by .wNN ("setup.exe" -> "setup.w02").
std::string VolumePath(const std::string &setupPath, int k);

} // namespace pack

#endif // GANTRY_PACK_COMMON_VOLUME_NAMES_H
