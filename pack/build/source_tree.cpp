// source_tree.cpp: walking the build's source folders by the rule in
// source_tree.h.
#include "pack/build/source_tree.h"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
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

// A folder as the file system knows it, whatever path or link reaches it.
struct RealFolder {
    uint64_t device, inode;
    bool operator<(const RealFolder &other) const {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

bool RealFolderOf(const std::string &path, RealFolder *out, std::string *reason) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *reason = std::strerror(errno);
        return false;
    }
    *out = RealFolder{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return true;
}

// The walk's state. Each folder is looked at once: one stat for its device
// and inode and one read of its names, so the walk takes time in proportion
// to what it visits (no folder's path is resolved again from the root, as
// a canonical path would be at every level), and its memory grows with the
// real folders walked, never with the links that reach them.
struct Walker {
    const std::vector<std::string> &excludes;
    const std::string &pattern;
    size_t maxDepth;
    TreeWalk *walk;
    Problems *problems;
    std::set<RealFolder> inside;                  // the folders being walked, from the top down
    std::map<RealFolder, std::string> walkedOnce; // every folder walked, by the path it was first walked at
    uint64_t entries = 0;                         // names read so far, against kWalkEntriesMax
    bool stopped = false;                         // kWalkEntriesMax reached: the walk ends

    // Walks one folder; true when something (a file, or an empty folder
    // below) was recorded inside it.
    bool Folder(const std::string &path, const std::string &relative, size_t depth) {
        RealFolder real;
        std::string reason;
        if (!RealFolderOf(path, &real, &reason)) {
            problems->Add(kExitIo, path + ": cannot be read: " + reason);
            return true;
        }
        if (inside.count(real) != 0) {
            problems->Add(kExitIo, path + ": a symbolic link back into a folder being walked (" +
                                       walkedOnce[real] + "); links that make a cycle are refused");
            return true;
        }
        auto first = walkedOnce.find(real);
        if (first != walkedOnce.end()) {
            problems->Add(kExitIo, path + ": a symbolic link to a folder already walked at " + first->second +
                                       "; each folder is walked once: exclude one of the two");
            return true;
        }
        walkedOnce.emplace(real, path);
        std::vector<std::string> names;
        std::error_code error;
        fs::directory_iterator it(path, error), end;
        for (; !error && it != end; it.increment(error)) {
            if (++entries > kWalkEntriesMax) {
                problems->Add(kExitIo, path + ": the walk met more than " + std::to_string(kWalkEntriesMax) +
                                           " files and folders; install fewer, or exclude some");
                stopped = true;
                return true;
            }
            names.push_back(it->path().filename().string());
        }
        if (error) {
            problems->Add(kExitIo, path + ": the folder cannot be read: " + error.message());
            return true;
        }
        std::sort(names.begin(), names.end());
        inside.insert(real);
        bool recorded = false;
        for (const std::string &name : names) {
            if (stopped) break;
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
                if (depth + 1 >= kWalkDepthMax) {
                    problems->Add(kExitIo, childPath + ": a folder " + std::to_string(depth + 2) +
                                               " levels down; nothing deeper than " +
                                               std::to_string(kWalkDepthMax) +
                                               " levels can be installed (a path holds at most " +
                                               std::to_string(kInstallPathMax) + " bytes)");
                    recorded = true;
                    continue;
                }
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
        inside.erase(real);
        if (!recorded && pattern.empty() && !stopped) {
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
    Walker walker{excludes, pattern, maxDepth, walk, problems, {}, {}};
    walker.Folder(folder, "", 0);
}

} // namespace pack
