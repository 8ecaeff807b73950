// volume_names.cpp: the name of a volume file.
#include "pack/common/volume_names.h"

#include <cstdio>

namespace pack {

std::string VolumePath(const std::string &setupPath, int k) {
    // The installer library's rule, on the path GetModuleFileName gives: the
    // extension is what follows the last dot of the last path component.
    size_t nameStart = setupPath.find_last_of("\\/");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = setupPath.rfind('.');
    size_t stemEnd = dot != std::string::npos && dot >= nameStart ? dot : setupPath.size();
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".w%02d", k);
    return setupPath.substr(0, stemEnd) + suffix;
}

} // namespace pack
