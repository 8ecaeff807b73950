// source_tree.h: the files on this machine that a build installs: a single
// file, a folder walked recursively, or the files a pattern matches, with
// the rule for symbolic links and special files.
//
// The rule, the same for every way a file is named:
// - a regular file is installed;
// - a symbolic link to a file is followed: the file it leads to is
//   installed under the link's own name;
// - a symbolic link to a folder is followed like a folder, except one that
//   leads back to a folder the walk is already inside (a cycle), or to a
//   folder the walk has already been through by another path (a mesh of
//   links would otherwise be walked once for every way through it), which
//   is refused; folders are told apart by device and inode;
// - a folder more than kWalkDepthMax levels down is refused (no file in it
//   could be installed), and the walk stops, with a problem, after
//   kWalkEntriesMax names;
// - a link that leads nowhere, a FIFO, a socket and a device are refused,
//   each with a message naming it; so is a folder that cannot be read.
// Within a folder, entries are taken in byte order of their names, so the
// same tree always gives the same list. Problems are collected, never
// stopping the walk, so that a build reports every one at once.
#ifndef GANTRY_PACK_BUILD_SOURCE_TREE_H
#define GANTRY_PACK_BUILD_SOURCE_TREE_H

#include <cstdint>
#include <string>
#include <vector>

#include "format/install_path.h"
#include "pack/common/problems.h"

namespace pack {

// The deepest folder a walk enters: every level takes at least two bytes of
// an installed path ("a/"), which holds at most kInstallPathMax bytes, so
// nothing below this depth could be installed.
constexpr size_t kWalkDepthMax = kInstallPathMax / 2;
static_assert(kWalkDepthMax == 128, "a path of 256 bytes holds at most 128 levels");
// The names a walk reads before it stops with a problem: ten times the
// 100,000 files of the largest product the installer is tested with, so
// a tree no setup could sensibly hold ends as an error instead of a hang.
constexpr uint64_t kWalkEntriesMax = 1000000;

struct TreeFile {
    std::string path;     // on this machine: the walked folder joined with relative
    std::string relative; // below the walked folder, "/" separated
    uint64_t size = 0;
};

struct TreeWalk {
    std::vector<TreeFile> files;
    std::vector<std::string> emptyFolders; // below the walked folder, "/" separated: nothing installed inside
};

// Checks one named file by the rule above; its size in *size.
Status CheckSourceFile(const std::string &path, uint64_t *size);

// Walks `folder` (a folder, or a link to one), leaving out what `excludes`
// exclude (glob.h's IsExcluded, on the path below `folder`). When `pattern`
// is not empty, only the files whose path below `folder` matches it are
// kept and no empty folders are reported; `maxDepth` (components, 0 for no
// bound) stops the descent where the pattern can match no deeper.
void WalkTree(const std::string &folder, const std::vector<std::string> &excludes, const std::string &pattern,
              size_t maxDepth, TreeWalk *walk, Problems *problems);

} // namespace pack

#endif // GANTRY_PACK_BUILD_SOURCE_TREE_H
