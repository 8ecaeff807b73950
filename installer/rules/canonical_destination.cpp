// canonical_destination.cpp: a destination made absolute by the system
// (contract in canonical_destination.h).
#include "installer/rules/canonical_destination.h"

#include "installer/rules/install_rules.h"
#include "installer/system/system.h"

bool CanonicalDestination(const std::string &folder, std::string *out) {
    std::string full;
    return SystemFullPath(folder, &full) && NormalizeDestination(full, out);
}
