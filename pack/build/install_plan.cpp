// install_plan.cpp: resolving, checking and de-duplicating what a build
// installs (rules in install_plan.h).
#include "pack/build/install_plan.h"

#include <libdeflate.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "format/install_path.h"
#include "format/manifest.h"
#include "pack/build/glob.h"
#include "pack/build/source_tree.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

// Bounds the memory a comparison takes whatever the file's size: FileCrc holds one buffer of this
// length and SameBytes two.
constexpr size_t kCompareChunk = size_t{1} << 20; // reads while comparing files: 1 MB at a time

// "a/b" joined under the manifest folder `prefix` with "\" ("" is the top).
std::string JoinDestination(const std::string &prefix, const std::string &relative) {
    std::string path = relative;
    for (char &c : path)
        if (c == '/') c = '\\';
    // Neither branch adds a separator, so no path starts or ends with a stray "\". With both parts
    // empty the result is "", which stands for the destination folder itself.
    if (prefix.empty()) return path;
    if (path.empty()) return prefix;
    return prefix + "\\" + path;
}

// A DEST written for a folder or a pattern: "" and "." are the top.
std::string FolderDestination(const std::string &destination) {
    // "." has to become "" because JoinDestination would otherwise put ".\" in front of each path:
    // with DEST "." the file "a/b.txt" lands at "a\b.txt".
    return destination == "." ? std::string() : destination;
}

// The source's path on this machine: relative sources are below the root.
std::string DiskPath(const std::string &source, const std::string &root) {
    // With the root "." the source is kept as written, so messages show "docs/a.txt" and not
    // "./docs/a.txt".
    if (root == "." || fs::path(source).is_absolute()) return source;
    return (fs::path(root) / source).string();
}

size_t PatternDepth(const std::string &rest) {
    size_t depth = 1;
    for (size_t i = 0; i < rest.size(); ++i) {
        // This finds "**" inside a longer component too, where it crosses no "/". That only makes
        // the walk go deeper than needed, since GlobMatch still decides which files are taken.
        if (rest.compare(i, 2, "**") == 0) return 0; // any depth
        if (rest[i] == '/' || rest[i] == '\\') ++depth;
    }
    return depth;
}

// CRC-32 of a whole file, read in pieces; false when it cannot be read.
bool FileCrc(const std::string &path, uint32_t *crc) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(kCompareChunk);
    uint32_t value = 0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::streamsize got = in.gcount();
        // The last read normally comes up short and sets the stream's fail state, yet gcount still
        // tells how many bytes arrived. They must be added here, before the loop condition ends
        // the loop.
        if (got > 0) value = libdeflate_crc32(value, buffer.data(), static_cast<size_t>(got));
    }
    *crc = value;
    // Only reaching the end counts as success. A file that did not open skips the loop with eof
    // unset, and a read error stops it without eof. An empty file passes, with the CRC 0.
    return in.eof();
}

// True only when both files were read to their ends and agreed throughout. A file that cannot be
// opened or read counts as different, so the worst outcome is a second stored copy, never a wrong
// share.
bool SameBytes(const std::string &a, const std::string &b) {
    std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
    std::vector<char> bufferA(kCompareChunk), bufferB(kCompareChunk);
    while (inA && inB) {
        inA.read(bufferA.data(), static_cast<std::streamsize>(bufferA.size()));
        inB.read(bufferB.data(), static_cast<std::streamsize>(bufferB.size()));
        // Both reads ask for the same length, so unequal counts mean that one file ended or failed
        // earlier. The check also keeps the comparison below within the bytes just read into both
        // buffers.
        if (inA.gcount() != inB.gcount()) return false;
        if (!std::equal(bufferA.begin(), bufferA.begin() + inA.gcount(), bufferB.begin())) return false;
    }
    return inA.eof() && inB.eof();
}

// A planned file and where it came from, for messages.
struct Candidate {
    // Its stored index stays 0 until FindIdentical sets it on the copy in the plan.
    PlannedFile file;
    std::string origin; // the request
    bool direct = true; // named alone (else found in a folder or by a pattern)
    std::string Where() const { return direct ? origin : origin + ": " + file.source; }
};

// Turns one request into candidate files and empty folders, appended to what earlier requests
// gave. A fault is added to problems and at most ends this request, so the caller can go on with
// the next one.
void Collect(const InstallRequest &request, const BuildOptions &options, const std::string &root,
             std::vector<Candidate> *files, std::vector<std::pair<std::string, std::string>> *folders,
             Problems *problems) {
    std::vector<std::string> excludes = options.excludes;
    excludes.insert(excludes.end(), request.excludes.begin(), request.excludes.end());
    std::string why;
    // Only file requests are tested for wildcards; a folder's source is taken literally, even with
    // "*" in its name.
    if (request.kind == InstallKind::kFile && !HasWildcard(request.source)) {
        Candidate candidate;
        candidate.origin = request.origin;
        candidate.file.source = DiskPath(request.source, root);
        Status status = CheckSourceFile(candidate.file.source, &candidate.file.size);
        if (!status.ok()) problems->Add(status.code, request.origin + ": " + status.message);
        if (request.hasDestination) {
            candidate.file.destination = request.destination;
        } else if (!DefaultDestination(request.source, root, &candidate.file.destination, &why)) {
            problems->Add(kExitUsage, request.origin + ": " + why);
            return;
        }
        files->push_back(candidate); // its destination is checked even when the source is missing
        return;
    }

    // For a folder request pattern stays empty and depth 0, which makes WalkTree take every file
    // not excluded, at any level down to its own limit, and record empty folders.
    std::string walked, pattern, prefix;
    size_t depth = 0;
    if (request.kind == InstallKind::kFile) {
        std::string base;
        SplitPatternBase(request.source, &base, &pattern);
        walked = base.empty() ? root : DiskPath(base, root);
        depth = PatternDepth(pattern);
        if (request.hasDestination) {
            prefix = FolderDestination(request.destination);
        } else if (!base.empty() && !DefaultDestination(base, root, &prefix, &why)) {
            problems->Add(kExitUsage, request.origin + ": " + why);
            return;
        }
    } else {
        walked = DiskPath(request.source, root);
        if (request.hasDestination) {
            prefix = FolderDestination(request.destination);
        } else if (!DefaultDestination(request.source, root, &prefix, &why)) {
            problems->Add(kExitUsage, request.origin + ": " + why);
            return;
        }
    }
    // Checking the folder once, before the walk, gives a single problem for a bad DEST instead of
    // one for every file below it. An empty prefix is the destination folder itself and has no
    // path to check.
    if (!prefix.empty()) {
        PathFault fault = CheckInstallPath(prefix);
        if (fault != kPathOk) {
            problems->Add(kExitUsage, request.origin + ": destination folder \"" + prefix +
                                          "\": " + PathFaultText(fault));
            return;
        }
    }
    std::error_code error;
    if (!fs::is_directory(walked, error)) {
        bool exists = fs::exists(walked, error);
        if (request.kind == InstallKind::kFile)
            problems->Add(kExitIo, request.origin + ": no file matches the pattern (" + walked +
                                       (exists ? " is not a folder)" : " does not exist)"));
        else
            problems->Add(kExitIo, request.origin + ": " + walked +
                                       (exists ? ": is a file, not a folder (install a file "
                                                 "with --install)"
                                               : ": no such folder"));
        return;
    }
    TreeWalk walk;
    // The count before the walk shows whether the walk reported anything. If it did, an empty
    // result may come from that fault, and "no file matches" would mislead.
    size_t before = problems->size();
    WalkTree(walked, excludes, pattern, depth, &walk, problems);
    // A folder request that yields no file is no error: its empty folders are still recorded
    // below.
    if (request.kind == InstallKind::kFile && walk.files.empty() && problems->size() == before) {
        problems->Add(kExitIo, request.origin + ": no file matches the pattern");
        return;
    }
    for (const TreeFile &found : walk.files) {
        Candidate candidate;
        candidate.origin = request.origin;
        candidate.direct = false;
        candidate.file.source = found.path;
        candidate.file.size = found.size;
        candidate.file.destination = JoinDestination(prefix, found.relative);
        files->push_back(candidate);
    }
    for (const std::string &empty : walk.emptyFolders) {
        std::string folder = JoinDestination(prefix, empty);
        // An empty path means the walked folder itself is empty and lands at the top, which needs
        // no folder line.
        if (!folder.empty()) folders->push_back({folder, request.origin});
    }
}

// Checks every destination: the rule alone, together, and under the
// default destination folder.
void CheckDestinations(const BuildOptions &options, const std::vector<Candidate> &files,
                       const std::vector<std::pair<std::string, std::string>> &folders, Problems *problems) {
    // Lengths are checked under the destination with each folder variable at
    // its typical value; a longer folder met at install time is refused there
    // before anything is written.
    const std::string destination = TypicalDestination(EffectiveDestination(options));
    const std::string limit = std::to_string(kWindowsPathMax) + " bytes (or its folder longer than " +
                              std::to_string(kWindowsFolderMax) +
                              "), the Windows limit; shorten the path or "
                              "--destination";
    // One set serves both loops, so clashes are found across all requests. Files go in first, so
    // each folder is checked after them.
    InstallPathSet paths;
    std::string other;
    for (const Candidate &candidate : files) {
        const std::string &path = candidate.file.destination;
        PathFault fault = CheckInstallPath(path);
        if (fault == kPathOk) {
            fault = paths.Add(path, &other);
            if (fault != kPathOk) {
                problems->Add(kExitUsage, candidate.Where() + ": destination \"" + path + "\" beside \"" +
                                              other + "\": " + PathFaultText(fault));
                // The clash is already reported with the path it clashes with; going on would
                // report the same file twice.
                continue;
            }
        }
        if (fault != kPathOk) {
            problems->Add(kExitUsage,
                          candidate.Where() + ": destination \"" + path + "\": " + PathFaultText(fault));
        } else if (!options.id.empty() && IsUninstallerName(path)) {
            problems->Add(kExitUsage, candidate.Where() + ": destination \"" + path +
                                          "\" is the uninstaller's or its record's, which a setup with --id "
                                          "writes itself");
        } else if (!FitsUnderDestination(destination, path)) {
            problems->Add(kExitUsage, candidate.Where() + ": \"" + destination + "\\" + path +
                                          "\" is longer than " + limit);
        }
    }
    for (const auto &folder : folders) {
        const std::string &path = folder.first;
        PathFault fault = CheckInstallPath(path);
        // A folder line has a length limit of its own, applied on top of the shared path rule and
        // reported as the same kind of fault.
        if (fault == kPathOk && path.size() > kManifestFolderMax) fault = kPathTooLong;
        if (fault == kPathOk) fault = paths.AddFolder(path, &other);
        if (fault != kPathOk) {
            problems->Add(kExitUsage,
                          folder.second + ": empty folder \"" + path + "\": " + PathFaultText(fault));
        } else if (!FolderFitsUnderDestination(destination, path)) {
            problems->Add(kExitUsage, folder.second + ": \"" + destination + "\\" + path +
                                          "\" is longer than " + std::to_string(kWindowsFolderMax) +
                                          " bytes, the Windows limit for a folder");
        }
    }
}

// Groups identical files: equal sizes first, then CRC-32, then the bytes.
void FindIdentical(InstallPlan *plan, Problems *problems) {
    // A file whose size no other file has cannot have a twin, so it is never read here. With sizes
    // 10, 10 and 25 only the first two are opened.
    std::map<uint64_t, size_t> sizeCount;
    for (const PlannedFile &file : plan->files) ++sizeCount[file.size];
    std::vector<uint32_t> crcs(plan->files.size(), 0);
    // The indices point into plan->stored, not plan->files, so reaching a file's source takes two
    // steps, as in the SameBytes call below.
    std::map<std::pair<uint64_t, uint32_t>, std::vector<size_t>> seen; // (size, crc) -> stored indices
    for (size_t i = 0; i < plan->files.size(); ++i) {
        PlannedFile &file = plan->files[i];
        plan->inputBytes += file.size;
        bool maybeShared = sizeCount[file.size] > 1;
        if (maybeShared && !FileCrc(file.source, &crcs[i])) {
            problems->Add(kExitIo, file.source + ": cannot be read");
            // The file still gets an entry of its own, so its stored index stays valid.
            maybeShared = false;
        }
        if (maybeShared) {
            std::vector<size_t> &candidates = seen[{file.size, crcs[i]}];
            bool shared = false;
            for (size_t stored : candidates) {
                // Equal CRCs do not prove equal contents, so the bytes decide. A key holds more
                // than one candidate when different contents share both size and CRC.
                if (SameBytes(plan->files[plan->stored[stored]].source, file.source)) {
                    file.stored = stored;
                    ++plan->duplicates;
                    plan->duplicateBytes += file.size;
                    shared = true;
                    break;
                }
            }
            if (shared) continue;
            // This is the index the entry gets from the push_back below, so nothing may be added
            // to stored in between.
            candidates.push_back(plan->stored.size());
        }
        // For files A and B of 10 equal bytes and C of 25, A gets entry 0, B shares it and C gets
        // entry 1. Then stored is {0, 2}, duplicates is 1, duplicateBytes is 10 and inputBytes is
        // 45.
        file.stored = plan->stored.size();
        plan->stored.push_back(i);
    }
}

} // namespace

bool DefaultDestination(const std::string &source, const std::string &root, std::string *destination,
                        std::string *why) {
    // Purely by text: the disk is not consulted and links are not resolved.
    fs::path path = fs::path(source).lexically_normal();
    fs::path relative;
    if (path.is_relative()) {
        relative = path;
        // Normalizing leaves ".." only at the front of a relative path, so the first component is
        // enough to test: "a/../../x" has become "../x".
        if (!relative.empty() && *relative.begin() == "..") {
            *why = "\"" + source + "\" lies outside the root folder " + root +
                   "; give its destination with =DEST";
            return false;
        }
    } else {
        fs::path base = fs::absolute(root).lexically_normal();
        // With the root "/work", "/work/docs/a.txt" becomes "docs/a.txt", while "/other/a.txt"
        // becomes "../other/a.txt" and falls back to "a.txt" below.
        relative = path.lexically_relative(base);
        if (relative.empty() || *relative.begin() == "..") {
            // Outside the root: a single file or folder, by its own name.
            fs::path name = path.filename().empty() ? path.parent_path().filename() : path.filename();
            relative = name;
        }
    }
    std::string text = relative.generic_string();
    while (!text.empty() && text.back() == '/') text.pop_back();
    // The source is the root itself, whose files belong at the top.
    if (text == ".") text.clear();
    *destination = JoinDestination("", text);
    return true;
}

void PlanInstall(const BuildOptions &options, InstallPlan *plan, Problems *problems) {
    *plan = InstallPlan();
    const std::string root = options.hasRoot ? options.root : ".";
    if (options.hasRoot) {
        std::error_code error;
        // Stopping here avoids a further problem from every request below the missing root.
        if (!fs::is_directory(root, error)) {
            problems->Add(kExitIo, "--root " + root + ": no such folder");
            return;
        }
    }
    std::vector<Candidate> files;
    std::vector<std::pair<std::string, std::string>> folders; // path, origin
    for (const InstallRequest &request : options.installs)
        Collect(request, options, root, &files, &folders, problems);
    CheckDestinations(options, files, folders, problems);
    for (const Candidate &candidate : files) plan->files.push_back(candidate.file);
    for (const auto &folder : folders) plan->folders.push_back(folder.first);
    // Files are read only once everything else has passed. With any problem present, stored stays
    // empty and the files' indices mean nothing, so a caller must look at problems before using
    // the plan.
    if (problems->empty()) FindIdentical(plan, problems);
}

} // namespace pack
