// glob.h: the file patterns of `gantry-pack build` (--install PATTERN,
// --exclude PATTERN and the project file's `exclude` lists).
//
// A pattern is matched against a relative path whose components are
// separated by "/" ("\" in a pattern is read as "/", so Windows-style
// patterns work too). Within one component, "*" matches any run of
// characters (leading dots included) and "?" any one character; neither
// crosses a "/". A component that is exactly "**" matches zero or more whole
// components. Every other character matches itself, byte for byte and with
// case: the host's file names are case-sensitive. There are no character
// classes: "[" is an ordinary character.
#ifndef GANTRY_PACK_BUILD_GLOB_H
#define GANTRY_PACK_BUILD_GLOB_H

#include <string>
#include <vector>

namespace pack {

// True when the text holds "*" or "?", so it names files by pattern.
bool HasWildcard(const std::string &text);

// The whole path matches the whole pattern.
bool GlobMatch(const std::string &pattern, const std::string &path);

// Exclusion, as the walk applies it to every file and folder it meets below
// the folder it walks (`relative` is the path from that folder):
// - a pattern without "/" ("*.pdb", ".git") is matched against each
//   component's name, so it excludes a file or folder of that name anywhere;
// - a pattern with "/" ("docs/internal", "**/cache/*.tmp") is matched
//   against the path from the walked folder and each of its leading parts,
//   so a folder that matches takes everything below it.
bool IsExcluded(const std::vector<std::string> &patterns, const std::string &relative);

// The leading components of a pattern that hold no wildcard ("assets/ui"
// of "assets/ui/**/*.png"), and the rest ("**/*.png"); the base is empty
// when the first component has one.
void SplitPatternBase(const std::string &pattern, std::string *base, std::string *rest);

} // namespace pack

#endif // GANTRY_PACK_BUILD_GLOB_H
