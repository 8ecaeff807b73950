// output_set.h: writing a set of output files so that none of them is ever
// seen half-written, and nothing that is not a regular file is replaced.
//
// The files are written into a fresh folder beside the first target
// (".<name>.gantry-XXXXXXXX"), then renamed over their targets, the first
// target last, so that the main file appears only when everything else is in
// place. Until Commit succeeds, abandoning (or destroying) the set removes
// what was written; an interruption by a signal does the same.
//
// What a target is decides how it is written:
//   - absent or a regular file: renamed over, as above;
//   - a symbolic link: followed to what it finally names, and that is
//     written by these rules (a link to a regular file stays a link and the
//     file it names is replaced); a link that leads nowhere is refused;
//   - a character device or a FIFO: written through, never replaced: the
//     output is made and checked in a folder of the system's temporary
//     directory, then copied into the opened device or FIFO at Commit;
//   - "-": standard output, written through the same way;
//   - a folder, a block device, a socket: refused with a message.
// A target that is written through takes a single file: a set of volumes
// cannot follow it.
#ifndef GANTRY_PACK_COMMON_OUTPUT_SET_H
#define GANTRY_PACK_COMMON_OUTPUT_SET_H

#include <string>
#include <vector>

#include "pack/common/pack_exit_codes.h"

namespace pack {

// The target that stands for standard output.
constexpr const char *kStandardOutputName = "-";

// True when `target` is written through rather than replaced: "-", or a
// character device or FIFO (after symbolic links).
bool WritesThrough(const std::string &target);

class OutputSet {
public:
    OutputSet() = default;
    OutputSet(const OutputSet &) = delete;
    OutputSet &operator=(const OutputSet &) = delete;
    ~OutputSet() { Abandon(); }

    // Makes the temporary folder for a set whose first target is `target`,
    // and target's folder first when it is missing. kExitIo, naming target,
    // when the target may not be written (see above) or a folder cannot be
    // made.
    Status Begin(const std::string &target);
    // Adds a target; *temp is where its file is written until Commit (the
    // target's name inside the temporary folder, so that volumes keep their
    // relation). kExitIo when the target may not be written.
    Status Add(const std::string &target, std::string *temp);
    // Puts every added file in place, the first one last, and removes the
    // temporary folder.
    Status Commit();
    void Abandon();

private:
    enum class Kind { kFile, kThrough, kStandardOutput };
    struct Target {
        std::string name; // as given, for messages
        std::string path; // what is written: links followed
        Kind kind = Kind::kFile;
        std::string temp;
    };
    static Status Resolve(const std::string &name, Target *target);
    Status Place(const Target &target);

    std::string folder_;
    std::vector<Target> targets_;
    std::vector<std::string> madeFolders_; // the folders Begin made for the target, innermost first
};

} // namespace pack

#endif // GANTRY_PACK_COMMON_OUTPUT_SET_H
