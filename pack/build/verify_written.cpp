// verify_written.cpp: comparing the walk of a written setup with the setup
// as composed.
#include "pack/build/verify_written.h"

#include <vector>

#include "pack/read/payload_walker.h"

namespace pack {

// The written setup, read back the way inspect reads it, must decode
// through the engine and show what was composed.
Status VerifyWritten(const std::string &path, const ComposedSetup &setup) {
    PayloadView view;
    WalkOptions walk;
    Status status = WalkPayload(path, walk, &view);
    if (!status.ok()) return status;
    std::string problem;
    for (const std::string &p : view.problems) {
        problem = p;
        break;
    }
    if (problem.empty()) {
        for (const EntryInfo &entry : view.entries) {
            if (entry.ok()) continue;
            problem =
                "entry " + std::to_string(entry.number) + ": " +
                (entry.verified && !entry.outcome.ok() ? entry.outcome.message : entry.problems.front());
            break;
        }
    }
    // What the walk must show: the entries as placed, except that in
    // install mode it lists one entry for each manifest file, and identical
    // files point at one stored entry.
    struct Expected {
        uint64_t position;
        uint64_t stored;
        uint32_t size, crc;
    };
    std::vector<Expected> expected;
    bool filesListed = false;
    for (const PlacedEntry &made : setup.entries) {
        if (made.role == EntryRole::kInstalled) {
            if (filesListed) continue;
            filesListed = true;
            for (const ManifestFile &file : setup.manifest.files)
                expected.push_back(Expected{setup.filesBase + file.offset, file.stored, file.size, file.crc});
            continue;
        }
        expected.push_back(
            Expected{made.position, made.entry.bytes.size(), made.entry.decodedSize, made.entry.crc});
    }
    if (problem.empty() && view.entries.size() != expected.size())
        problem = "it shows " + std::to_string(view.entries.size()) + " entries, " +
                  std::to_string(expected.size()) + " were written";
    if (problem.empty()) {
        for (size_t i = 0; i < view.entries.size(); ++i) {
            const EntryInfo &seen = view.entries[i];
            const Expected &made = expected[i];
            if (seen.position != made.position || seen.stored != made.stored ||
                seen.outcome.decodedSize != made.size || seen.outcome.decodedCrc != made.crc) {
                problem =
                    "entry " + std::to_string(i + 1) + " reads back differently from how it was written";
                break;
            }
        }
    }
    if (!problem.empty()) return Fail(kExitVerifyFailed, "the written setup does not verify: " + problem);
    return Ok();
}

} // namespace pack
