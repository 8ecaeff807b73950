// source_tree.cpp: walking the build's source folders by the rule in
// source_tree.h.
#include "pack/build/source_tree.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "pack/build/glob.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

const char *SpecialKind(fs::file_type type) {
    switch (type) {
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block: return "a block device";
    case fs::file_type::character: return "a character device";
    default: return "not a regular file";
    }
}

// The kind of what `path` leads to, links followed; a problem when it is
// neither a file nor a folder.
Status Classify(const std::string &path, fs::file_status *status) {
    std::error_code error;
    fs::file_status own = fs::symlink_status(path, error);
    if (error) return Fail(kExitIo, path + ": cannot be read: " + error.message());
    *status = fs::status(path, error);
    if (fs::is_symlink(own) && (error || !fs::exists(*status)))
        return Fail(kExitIo, path + ": a symbolic link to nothing (its target does not exist)");
    if (error) return Fail(kExitIo, path + ": cannot be read: " + error.message());
    if (fs::is_regular_file(*status) || fs::is_directory(*status)) return Ok();
    return Fail(kExitIo,
                path + ": is " + SpecialKind(status->type()) + "; only regular files can be installed");
}

struct Walker {
    const std::vector<std::string> &excludes;
    const std::string &pattern;
    size_t maxDepth;
    TreeWalk *walk;
    Problems *problems;
    std::vector<fs::path> inside; // the folders being walked, as canonical paths

    // Walks one folder; true when something (a file, or an empty folder
    // below) was recorded inside it.
    bool Folder(const std::string &path, const std::string &relative, size_t depth) {
        std::error_code error;
        fs::path canonical = fs::canonical(path, error);
        if (error) {
            problems->Add(kExitIo, path + ": cannot be read: " + error.message());
            return true;
        }
        if (std::find(inside.begin(), inside.end(), canonical) != inside.end()) {
            problems->Add(kExitIo, path + ": a symbolic link back into a folder being walked (" +
                                       canonical.string() + "); links that make a cycle are refused");
            return true;
        }
        std::vector<std::string> names;
        fs::directory_iterator it(path, error), end;
        for (; !error && it != end; it.increment(error)) names.push_back(it->path().filename().string());
        if (error) {
            problems->Add(kExitIo, path + ": the folder cannot be read: " + error.message());
            return true;
        }
        std::sort(names.begin(), names.end());
        inside.push_back(canonical);
        bool recorded = false;
        for (const std::string &name : names) {
            std::string childPath = (fs::path(path) / name).string();
            std::string childRelative = relative.empty() ? name : relative + "/" + name;
            if (IsExcluded(excludes, childRelative)) continue;
            fs::file_status status;
            Status kind = Classify(childPath, &status);
            if (!kind.ok()) {
                problems->Add(kind);
                recorded = true;
                continue;
            }
            if (fs::is_directory(status)) {
                if (maxDepth != 0 && depth + 1 >= maxDepth) continue; // the pattern matches no file deeper
                recorded |= Folder(childPath, childRelative, depth + 1);
                continue;
            }
            if (!pattern.empty() && !GlobMatch(pattern, childRelative)) continue;
            uint64_t size = fs::file_size(childPath, error);
            if (error) {
                problems->Add(kExitIo, childPath + ": cannot be read: " + error.message());
                recorded = true;
                continue;
            }
            walk->files.push_back(TreeFile{childPath, childRelative, size});
            recorded = true;
        }
        inside.pop_back();
        if (!recorded && pattern.empty()) {
            walk->emptyFolders.push_back(relative);
            return true;
        }
        return recorded;
    }
};

} // namespace

Status CheckSourceFile(const std::string &path, uint64_t *size) {
    fs::file_status status;
    Status kind = Classify(path, &status);
    if (!kind.ok()) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(path, error)))
            return Fail(kExitIo, path + ": cannot be read: no such file");
        return kind;
    }
    if (fs::is_directory(status))
        return Fail(kExitIo, path + ": is a folder, not a file (install a folder with --install-dir)");
    std::error_code error;
    *size = fs::file_size(path, error);
    if (error) return Fail(kExitIo, path + ": cannot be read: " + error.message());
    return Ok();
}

void WalkTree(const std::string &folder, const std::vector<std::string> &excludes, const std::string &pattern,
              size_t maxDepth, TreeWalk *walk, Problems *problems) {
    fs::file_status status;
    Status kind = Classify(folder, &status);
    if (kind.ok() && !fs::is_directory(status)) kind = Fail(kExitIo, folder + ": is a file, not a folder");
    if (!kind.ok()) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(folder, error)))
            kind = Fail(kExitIo, folder + ": cannot be read: no such folder");
        problems->Add(kind);
        return;
    }
    Walker walker{excludes, pattern, maxDepth, walk, problems, {}};
    walker.Folder(folder, "", 0);
}

} // namespace pack
