// volume_splitter.cpp: choosing volume boundaries.
#include "pack/build/volume_splitter.h"

#include <cstdio>

namespace pack {

namespace {

// Allowed cuts of a range: begin + 1 .. end - 1 (one data byte on each side).
bool AllowedSpan(const SplitRange &range, uint64_t *first, uint64_t *last) {
    if (range.end < range.begin + 2) return false;
    *first = range.begin + 1;
    *last = range.end - 1;
    return true;
}

} // namespace

VolumePlan PlanVolumes(uint64_t total, uint64_t volumeSize, const std::vector<SplitRange> &ranges,
                       const std::vector<uint64_t> &firstCuts) {
    VolumePlan plan;
    plan.starts.push_back(0);
    uint64_t start = 0;
    if (!firstCuts.empty() && total > volumeSize) {
        uint64_t cut = firstCuts.front(); // none within reach: the first beyond
        for (uint64_t candidate : firstCuts)
            if (candidate > 0 && candidate <= volumeSize) cut = candidate;
        if (cut > 0 && cut < total) {
            plan.starts.push_back(cut);
            start = cut;
        }
    }
    for (;;) {
        if (total - start <= volumeSize) break;
        uint64_t target = start + volumeSize;
        bool haveBelow = false, haveAbove = false;
        uint64_t below = 0, above = 0;
        for (const SplitRange &range : ranges) {
            uint64_t first, last;
            if (!AllowedSpan(range, &first, &last) || last <= start) continue;
            if (first < start + 1) first = start + 1;
            if (first <= target) {
                below = last < target ? last : target; // ranges increase: the last one wins
                haveBelow = true;
            } else if (!haveAbove) {
                above = first;
                haveAbove = true;
            }
        }
        uint64_t cut;
        if (haveBelow) {
            cut = below;
        } else if (haveAbove) {
            cut = above;
        } else {
            break; // nothing after start may be cut: the rest stays here
        }
        plan.starts.push_back(cut);
        start = cut;
    }
    plan.oversized = OversizedVolumes(plan.starts, total, volumeSize);
    return plan;
}

std::vector<int> OversizedVolumes(const std::vector<uint64_t> &starts, uint64_t total, uint64_t volumeSize) {
    std::vector<int> oversized;
    for (size_t i = 0; i < starts.size(); ++i) {
        uint64_t end = i + 1 < starts.size() ? starts[i + 1] : total;
        if (end - starts[i] > volumeSize) oversized.push_back(static_cast<int>(i + 1));
    }
    return oversized;
}

} // namespace pack
