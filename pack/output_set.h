// output_set.h: writing a set of output files so that none of them is ever
// seen half-written.
//
// The files are written into a fresh folder beside the first target
// (".<name>.gantry-XXXXXXXX"), then renamed over their targets, the first
// target last, so that the main file appears only when everything else is in
// place. Until Commit succeeds, abandoning (or destroying) the set removes
// what was written; an interruption by a signal does the same.
#ifndef GANTRY_PACK_OUTPUT_SET_H
#define GANTRY_PACK_OUTPUT_SET_H

#include <string>
#include <vector>

#include "pack/exit_codes.h"

namespace pack {

class OutputSet {
public:
    OutputSet() = default;
    OutputSet(const OutputSet &) = delete;
    OutputSet &operator=(const OutputSet &) = delete;
    ~OutputSet() { Abandon(); }

    // Makes the temporary folder beside target, and target's folder first
    // when it is missing. kExitIo on failure, naming target.
    Status Begin(const std::string &target);
    // Where the file for a target is written until Commit; the target's name
    // inside the temporary folder, so that volumes keep their relation.
    std::string TempPathFor(const std::string &target);
    // Renames every file added with TempPathFor onto its target, the first
    // one last, and removes the temporary folder.
    Status Commit();
    void Abandon();

private:
    std::string folder_;
    std::vector<std::string> targets_;
    std::vector<std::string> madeFolders_; // the folders Begin made for the target, innermost first
};

} // namespace pack

#endif // GANTRY_PACK_OUTPUT_SET_H
