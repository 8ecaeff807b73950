// canonical_destination.h: the destination folder in the form a run installs
// into: what NormalizeDestination (install_rules.h) accepts, made absolute by
// the system's own GetFullPathName and normalized again. The one rule that
// needs the system, so it lies above the seam (installer/system/system.h),
// used alike by the destination page and a silent run.
#ifndef GANTRY_INSTALLER_RULES_CANONICAL_DESTINATION_H
#define GANTRY_INSTALLER_RULES_CANONICAL_DESTINATION_H

#include <string>

// The full path of a folder that passed NormalizeDestination, normalized
// again. False when the system refuses it or the result does not pass.
bool CanonicalDestination(const std::string &folder, std::string *out);

#endif // GANTRY_INSTALLER_RULES_CANONICAL_DESTINATION_H
