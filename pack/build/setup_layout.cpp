// setup_layout.cpp: the logical positions of a setup's entries and the
// choice of its volume boundaries.
#include "pack/build/setup_layout.h"

#include <algorithm>
#include <string>
#include <vector>

#include "pack/build/volume_splitter.h"
#include "pack/common/pack_exit_codes.h"

namespace pack {

namespace {

constexpr int kMaxManifestRounds = 64; // the manifest's size settles in two or three

// The logical positions of the entries once the first entry's stored size is
// known: everything behind the first entry moves with it.
uint64_t PlaceEntries(ComposedSetup *setup, uint64_t firstStored) {
    // Sets each entry's position and the setup's total, and returns the files base: where the
    // first entry that is neither the first nor a library starts, or the end if there is none.
    // With a stub of 1000 bytes, a header of 100, a first entry of 50 and a library of 200, the
    // base is 1350.
    uint64_t position = setup->stub.size() + HeaderLength(setup->header);
    uint64_t filesBase = 0;
    bool seenBase = false;
    for (PlacedEntry &placed : setup->entries) {
        if (!seenBase && placed.role != EntryRole::kFirst && placed.role != EntryRole::kLibrary) {
            filesBase = position;
            seenBase = true;
        }
        placed.position = position;
        // firstStored can be larger than the first entry's present bytes, because PlanLayout also
        // places entries for an assumed manifest size.
        position += placed.role == EntryRole::kFirst ? firstStored : placed.entry.bytes.size();
    }
    if (!seenBase) filesBase = position;
    setup->total = position;
    return filesBase;
}

// Uses the positions PlaceEntries set, so it must run after it. Only an entry's data is listed,
// not the bytes around it, and the first entry and the libraries are left out altogether.
std::vector<SplitRange> SplittableRanges(const ComposedSetup &setup) {
    std::vector<SplitRange> ranges;
    for (const PlacedEntry &placed : setup.entries) {
        if (placed.role == EntryRole::kFirst || placed.role == EntryRole::kLibrary) continue;
        uint64_t begin = placed.position + placed.entry.dataOffset;
        ranges.push_back(SplitRange{begin, begin + placed.entry.dataSize});
    }
    return ranges;
}

// Where volume 1 of an install setup may end: at the start of an installed
// file's entry (see PlanVolumes).
std::vector<uint64_t> InstalledEntryStarts(const ComposedSetup &setup) {
    std::vector<uint64_t> starts;
    for (const PlacedEntry &placed : setup.entries)
        if (placed.role != EntryRole::kFirst && placed.role != EntryRole::kLibrary)
            starts.push_back(placed.position);
    return starts;
}

} // namespace

Status PlanLayout(const BuildOptions &options, ComposedSetup *setup) {
    PlacedEntry &first = setup->entries.front();
    if (!setup->install) {
        setup->filesBase = PlaceEntries(setup, first.entry.bytes.size());
        if (options.volumeSize) {
            VolumePlan plan = PlanVolumes(setup->total, options.volumeSize, SplittableRanges(*setup));
            setup->volumeStarts = plan.starts;
        }
    } else {
        // The manifest lists the boundaries, and its size moves them. Each round encodes it with
        // the last plan's boundaries and plans again if it outgrew the size assumed: 300 bytes
        // without volumes, then 330 with two listed, then 325, which fits in 330 and ends the
        // loop.
        uint64_t planned = 0; // the manifest size the current plan was made for
        bool havePlan = false;
        std::vector<uint64_t> relative; // volume starts 2.. relative to the files base
        for (int round = 0;; ++round) {
            if (round == kMaxManifestRounds)
                return Fail(kExitIo, "the install manifest's size does not settle with these volumes");
            setup->manifest.volumes.clear();
            // Volume 1 starts at 0 and is not listed, so the first listed start belongs to volume
            // 2.
            for (size_t i = 0; i < relative.size(); ++i)
                setup->manifest.volumes.push_back(
                    ManifestVolume{static_cast<uint32_t>(i + 2), static_cast<uint32_t>(relative[i])});
            std::string text = WriteManifest(setup->manifest);
            Status status =
                EncodeEntry(options.layout, kManifestZipName, reinterpret_cast<const uint8_t *>(text.data()),
                            text.size(), options.level, "the install manifest", &first.entry);
            if (!status.ok()) return status;
            uint64_t size = first.entry.bytes.size();
            // A manifest smaller than planned is fine: everything from the files base on moves
            // down together, so volume 1 shrinks and the later ones keep their sizes. Without a
            // volume size the first encoding is final.
            if (!options.volumeSize || (havePlan && size <= planned)) break;
            planned = std::max(planned, size);
            uint64_t base = PlaceEntries(setup, planned);
            VolumePlan plan = PlanVolumes(setup->total, options.volumeSize, SplittableRanges(*setup),
                                          InstalledEntryStarts(*setup));
            // Keeping the overlong list carries the failure out of the loop: the check below
            // leaves it in place, and the limit test after it returns the error.
            if (plan.starts.size() > static_cast<size_t>(kMaxVolumes)) {
                setup->volumeStarts = plan.starts;
                break; // reported below
            }
            relative.clear();
            for (size_t k = 1; k < plan.starts.size(); ++k) relative.push_back(plan.starts[k] - base);
            havePlan = true;
        }
        // Must come before the starts are rebuilt, since they are added to the final base. Planned
        // with 330 bytes and a base of 1630, a start at 5000 is kept as 3370; with 325 bytes the
        // base is 1625 and the start 4995.
        setup->filesBase = PlaceEntries(setup, first.entry.bytes.size());
        if (setup->volumeStarts.size() <= static_cast<size_t>(kMaxVolumes)) {
            setup->volumeStarts.assign(1, 0);
            for (uint64_t start : relative) setup->volumeStarts.push_back(setup->filesBase + start);
        }
    }
    // A setup without a volume size that is not an install has no starts yet; it is one volume
    // from 0.
    if (setup->volumeStarts.empty()) setup->volumeStarts.push_back(0);
    if (setup->volumeStarts.size() > static_cast<size_t>(kMaxVolumes))
        return Usage("--volume-size " + std::to_string(options.volumeSize) + " would need more than " +
                     std::to_string(kMaxVolumes) + " volumes");
    if (options.volumeSize)
        setup->oversized = OversizedVolumes(setup->volumeStarts, setup->total, options.volumeSize);
    if (setup->total > kMaxArchiveLength)
        return Fail(kExitIo, "the setup would be " + std::to_string(setup->total) +
                                 " bytes in all; the launcher addresses at most " +
                                 std::to_string(kMaxArchiveLength));
    return Ok();
}

} // namespace pack
