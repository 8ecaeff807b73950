// install_plan.h: from what the user asked to install (--install,
// --install-dir, the project file) to the files and folders of the install
// manifest, every source and destination checked before anything is
// compressed, and identical files found so that each is stored once.
//
// Destinations. A request with "=DEST" puts a file at DEST, or a folder's
// or a pattern's files under the folder DEST (empty or "." for the
// destination folder itself), each by its path below the folder walked (for
// a pattern: below its leading folders that hold no wildcard). A request
// without one keeps the source's path below the root (--root, the project
// file's folder, or the current folder), lexically: "docs/./a.txt" is
// "docs\a.txt"; a relative source that climbs out of the root ("../x") is
// refused. A source named by an absolute path outside the root is a single
// file or folder, not part of the root's tree, and lands by its own name.
// Paths made by the tool are joined with "\"; a DEST is kept as written.
// Every destination obeys the shared rule (format/install_path.h) alone,
// together with the others, and under the setup's default destination.
//
// Empty folders. A walked folder inside which nothing is installed (it is
// empty, or everything in it is excluded) becomes a folder line of the
// manifest, so the installation creates it; patterns select files only.
//
// Identical files. Files of equal size are read and compared; each group of
// identical contents is stored once, and every file of the group points at
// that one entry.
#ifndef GANTRY_PACK_BUILD_INSTALL_PLAN_H
#define GANTRY_PACK_BUILD_INSTALL_PLAN_H

#include <cstdint>
#include <string>
#include <vector>

#include "pack/build/build_request.h"
#include "pack/common/problems.h"

namespace pack {

struct PlannedFile {
    std::string source;      // the file on this machine
    std::string destination; // the manifest's path
    uint64_t size = 0;
    size_t stored = 0; // the index in InstallPlan::stored of the entry holding its bytes
};

struct InstallPlan {
    std::vector<PlannedFile> files;   // in manifest order
    std::vector<std::string> folders; // folder lines: folders nothing is installed in
    std::vector<size_t> stored;       // each stored entry: the index in files of the file that supplies it
    size_t duplicates = 0;            // files that share another's entry
    uint64_t duplicateBytes = 0;      // the bytes they would have added
    uint64_t inputBytes = 0;          // every file's size, duplicates included
};

// Resolves and checks every request of options (install mode), adding a
// problem for each fault found and going on, so that all are reported.
void PlanInstall(const BuildOptions &options, InstallPlan *plan, Problems *problems);

// The manifest path a source gets without "=DEST" (see above); false, with
// *why, when a relative source climbs out of the root.
bool DefaultDestination(const std::string &source, const std::string &root, std::string *destination,
                        std::string *why);

} // namespace pack

#endif // GANTRY_PACK_BUILD_INSTALL_PLAN_H
