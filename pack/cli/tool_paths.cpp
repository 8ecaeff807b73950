// tool_paths.cpp: the default stub and standard installer of `gantry-pack build`,
// found relative to the tool's own executable, so that an installed tool and
// one run from the build tree both need neither --stub nor --library.
#include "pack/cli/tool_paths.h"

#include <filesystem>
#include <system_error>

namespace pack {

namespace fs = std::filesystem;

namespace {

// Relative to the folder of the executable: the installed layout first
// (<prefix>/bin -> <prefix>/share/gantry), then the build tree
// (build/host -> build/win32).
const char *const kFolders[] = {"../share/gantry", "../win32"};

} // namespace

std::vector<std::string> DefaultToolFolders() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error || self.empty()) return {};
    std::vector<std::string> folders;
    for (const char *folder : kFolders)
        folders.push_back((self.parent_path() / folder).lexically_normal().string());
    return folders;
}

std::string FindDefaultToolFile(const std::string &name) {
    for (const std::string &folder : DefaultToolFolders()) {
        const fs::path candidate = fs::path(folder) / name;
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) return candidate.string();
    }
    return std::string();
}

std::string DefaultToolFoldersText() {
    std::string text;
    for (const std::string &folder : DefaultToolFolders()) {
        if (!text.empty()) text += " or ";
        text += folder;
    }
    return text.empty() ? std::string("(the tool's own folder is unknown)") : text;
}

} // namespace pack
