// tool_paths.h: where gantry-pack finds the launcher stub and the standard
// installer library that the command line does not name.
#ifndef GANTRY_PACK_CLI_TOOL_PATHS_H
#define GANTRY_PACK_CLI_TOOL_PATHS_H

#include <string>
#include <vector>

namespace pack {

constexpr const char *kStubFileName = "gantry-stub.exe";
constexpr const char *kInstallerLibraryFileName = "gantry-installer.dll";

// The folders searched, in order, for a file the command line leaves out,
// each relative to the folder of the running gantry-pack (/proc/self/exe):
// ../share/gantry, where `cmake --install` and the Debian package put the
// Windows programs beside bin/gantry-pack, then ../win32, the win32 build
// beside the host build in build/. Empty when the tool's own path is unknown.
std::vector<std::string> DefaultToolFolders();

// The first of DefaultToolFolders() holding a regular file of that name, as
// a path; empty when none does.
std::string FindDefaultToolFile(const std::string &name);

// The folders, joined for a message ("A or B").
std::string DefaultToolFoldersText();

} // namespace pack

#endif // GANTRY_PACK_CLI_TOOL_PATHS_H
