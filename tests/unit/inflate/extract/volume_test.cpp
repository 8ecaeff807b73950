// volume_test.cpp: one real entry spread over volume files, cut at many
// points, decodes to the same bytes as in one piece.
#include <fcntl.h>

#include "inflate/extract_entry.h"
#include "tests/unit/inflate/extract/engine_fixture.h"

namespace enginetest {
namespace {

struct SplitCase {
    const char *name;
    std::vector<size_t> cuts; // logical offsets inside the Deflate data
    bool fromVolumeSet;       // source -1 instead of the first part's handle
};

void PrintTo(const SplitCase &c, std::ostream *os) { *os << c.name; }

class VolumeSplitTest : public EngineParamTest<SplitCase> {};

// The data ends well inside the last part: the cuts lie inside the Deflate
// data, the trailer is read directly and so stays in one volume.
const Bytes &EntryData() {
    static const Bytes data = Concat({TextData(90000), NoisyData(40000, 11), RandomData(20000, 12)});
    return data;
}

TEST_P(VolumeSplitTest, DecodesTheSameBytesWhereverTheVolumesAreCut) {
    const SplitCase &c = GetParam();
    const Bytes deflate = RawDeflate(EntryData());
    const Bytes stream = RawEntry(deflate, ZlibCrc(EntryData()));
    std::vector<size_t> cuts;
    for (size_t cut : c.cuts) cuts.push_back(cut == SIZE_MAX ? deflate.size() - 1 : cut);
    for (size_t cut : cuts) ASSERT_LT(cut, deflate.size());
    MakeVolumeSet(stream, cuts);
    volumeHook = VolumeSetHook;
    installContext.writeHook = CollectingWriteHook;
    installContext.readPosition = 0;
    int32_t source = -1;
    if (!c.fromVolumeSet) {
        source = ::open(volumeSet().paths[0].c_str(), O_RDONLY);
        volumeSet().handles[0] = source;
    }
    uint32_t crc = 0;

    EXPECT_EQ(ExtractEntry(source, 5, static_cast<uint32_t>(stream.size()), &crc), 0);

    EXPECT_EQ(installContext.errorCode, 0);
    EXPECT_EQ(crc, ZlibCrc(EntryData()));
    EXPECT_EQ(writeLog().data, EntryData());
    EXPECT_EQ(installContext.readPosition, static_cast<int32_t>(deflate.size()));
    // One switch per cut (and one at the start from source -1), each told
    // the data still unread and the request that yielded nothing.
    std::vector<std::pair<int32_t, int32_t>> expected;
    if (c.fromVolumeSet) {
        int32_t all = static_cast<int32_t>(deflate.size());
        expected.emplace_back(all, std::min(all, 32768));
    }
    for (size_t cut : cuts) {
        int32_t rest = static_cast<int32_t>(deflate.size() - cut);
        expected.emplace_back(rest, std::min(rest, 32768));
    }
    std::vector<std::pair<int32_t, int32_t>> switches;
    for (const auto &call : volumeSet().calls)
        if (call.first != 0) switches.push_back(call);
    EXPECT_EQ(switches, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Volume, VolumeSplitTest,
    ::testing::Values(SplitCase{"afterFirstByte", {1}, false}, SplitCase{"afterSecondByte", {2}, true},
                      SplitCase{"early", {100}, false}, SplitCase{"justBeforeFullRead", {32767}, false},
                      SplitCase{"atFullRead", {32768}, true}, SplitCase{"justAfterFullRead", {32769}, false},
                      SplitCase{"beforeLastByte", {SIZE_MAX}, false},
                      SplitCase{"threeParts", {1000, 40000}, true},
                      SplitCase{"adjacentCuts", {5000, 5001, 5002}, false},
                      SplitCase{"everySevenThousand", {7000, 14000, 21000, 28000, 35000, 42000, 49000}, true},
                      SplitCase{"noCut", {}, true}),
    CaseName());

} // namespace
} // namespace enginetest
