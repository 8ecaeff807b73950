// input_test.cpp: FillInput's bounded reads, its logical position and the
// volume switch.
#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "inflate/input.h"
#include "inflate/output.h"
#include "platform/constants.h"
#include "tests/unit/inflate/extract/engine_fixture.h"

namespace enginetest {
namespace {

// A start other than zero makes the checks tell bytes added to readPosition from a plain file
// offset: after the first full read it must be 33768, not 32768.
constexpr int32_t kBase = 1000; // logical position of the data's first byte

class InputTest : public EngineTest {
protected:
    // The entry's data in its own file, the file open as the input.
    void UseData(const Bytes &bytes) {
        data = bytes;
        WriteFile("data", data);
        decoderState.inputFile = OpenRead("data");
        decoderState.inputRemaining = static_cast<int32_t>(data.size());
        // The tests that call UseData and then install VolumeSetHook set this back to 0, because
        // their volume files start at logical position 0.
        installContext.readPosition = kBase;
    }

    // The consumer's side: takes every byte a refill made available, until
    // FillInput returns -1.
    Bytes Drain() {
        // Ends only on -1, so a test whose source is meant to fail midway gets back just the bytes
        // delivered before that.
        Bytes out;
        for (;;) {
            int32_t first = FillInput();
            if (first < 0) return out;
            EXPECT_EQ(first, decoderState.inputBuffer[0]);
            EXPECT_EQ(decoderState.inputPos, 1u);
            // The copy starts at index 0, not at inputPos: the byte FillInput returned is also the
            // buffer's first one, and it is already counted as consumed.
            out.insert(out.end(), decoderState.inputBuffer,
                       decoderState.inputBuffer + decoderState.inputCount);
            // Leaves the buffer fully consumed, as a decoder would have it when it asks for more.
            decoderState.inputPos = decoderState.inputCount;
        }
    }

    Bytes data;
};

TEST_F(InputTest, ReadsAtMost32KAndNeverPastTheData) {
    // 40000 bytes take two reads: 32768, the cap, then the 7232 that inputRemaining still allows.
    UseData(RandomData(40000, 1));

    EXPECT_EQ(FillInput(), data[0]);
    EXPECT_EQ(decoderState.inputCount, 32768u);
    EXPECT_EQ(decoderState.inputPos, 1u);
    EXPECT_EQ(decoderState.inputRemaining, 7232);
    EXPECT_EQ(installContext.readPosition, kBase + 32768);
    EXPECT_EQ(std::memcmp(decoderState.inputBuffer, data.data(), 32768), 0);

    // inputPos is still 1 here, yet the buffer is replaced: FillInput does not check for
    // unconsumed bytes, so a caller must use them up first.
    EXPECT_EQ(FillInput(), data[32768]);
    EXPECT_EQ(decoderState.inputCount, 7232u);
    EXPECT_EQ(decoderState.inputRemaining, 0);
    EXPECT_EQ(installContext.readPosition, kBase + 40000);
    EXPECT_EQ(std::memcmp(decoderState.inputBuffer, data.data() + 32768, 7232), 0);

    // Moves inputPos to the end of the buffer, so that a refill that reset it before failing would
    // show in the checks below.
    decoderState.inputPos = 7232;
    EXPECT_EQ(FillInput(), -1);
    // The third count is 0: with nothing remaining a read is still made, and its empty result
    // leads to the -1.
    EXPECT_EQ(ReadCounts(), (std::vector<intptr_t>{32768, 7232, 0}));
    EXPECT_EQ(decoderState.inputCount, 7232u) << "a failed refill changes nothing";
    EXPECT_EQ(decoderState.inputPos, 7232u);
    EXPECT_EQ(installContext.readPosition, kBase + 40000);
}

TEST_F(InputTest, AcceptsAShortReadAsItComes) {
    UseData(RandomData(40000, 2));
    int reads = 0;
    // The lambda holds a reference to the local counter, so it may run only while this test's
    // frame is alive. It shortens the first read to 100 bytes and passes later ones through.
    fake::script().readOverride = [&reads](int32_t, void *, uint32_t count,
                                           const std::function<int32_t(uint32_t)> &real) {
        return real(reads++ == 0 ? 100 : count);
    };

    EXPECT_EQ(FillInput(), data[0]);
    EXPECT_EQ(decoderState.inputCount, 100u);
    EXPECT_EQ(decoderState.inputRemaining, 40000 - 100);
    EXPECT_EQ(installContext.readPosition, kBase + 100);

    decoderState.inputPos = decoderState.inputCount;
    EXPECT_EQ(FillInput(), data[100]);
    EXPECT_EQ(decoderState.inputCount, 32768u);
    // These are the counts asked for, not those delivered. The second is still 32768, since 39900
    // bytes remain after the short read.
    EXPECT_EQ(ReadCounts(), (std::vector<intptr_t>{32768, 32768}));
    // The buffer has to be copied before Drain, whose first refill overwrites it. Drain then adds
    // the last 7132 bytes.
    Bytes rest(decoderState.inputBuffer, decoderState.inputBuffer + decoderState.inputCount);
    rest = Concat({rest, Drain()});
    EXPECT_EQ(rest, Bytes(data.begin() + 100, data.end())) << "the rest follows on";
}

TEST_F(InputTest, StreamsTheWholeDataWithoutVolumeHook) {
    // 100001 is three full reads and a last one of 1697 bytes.
    UseData(RandomData(100001, 3));
    EXPECT_EQ(Drain(), data);
    EXPECT_EQ(decoderState.inputRemaining, 0);
    EXPECT_EQ(installContext.readPosition, kBase + 100001);
    EXPECT_EQ(Position(decoderState.inputFile), 100001) << "the file stands right behind the data";
}

// ---- Volume switching ------------------------------------------------------

// A volume that ends at the cut; the rest is in the next volume file.
class InputVolumeTest : public EngineParamTest<size_t> {};

TEST_P(InputVolumeTest, AVolumeEndingMidDataSwitchesAndContinues) {
    const size_t cut = GetParam();
    const Bytes data = RandomData(70000, 4);
    MakeVolumeSet(data, {cut});
    volumeHook = VolumeSetHook;
    decoderState.inputFile = ::open(volumeSet().paths[0].c_str(), O_RDONLY);
    // Slot 0 stands for the volume already open. The switch fills slot 1, which the checks on
    // handles[1] below depend on.
    volumeSet().handles[0] = decoderState.inputFile;
    decoderState.inputRemaining = static_cast<int32_t>(data.size());
    installContext.readPosition = 0;

    Bytes out;
    // Unlike Drain, this loop leaves inputPos at 1 between refills and takes whole buffers by
    // inputCount.
    for (int32_t first; (first = FillInput()) >= 0;) {
        out.insert(out.end(), decoderState.inputBuffer, decoderState.inputBuffer + decoderState.inputCount);
    }

    EXPECT_EQ(out, data);
    const int32_t rest = static_cast<int32_t>(data.size() - cut);
    ASSERT_EQ(volumeSet().calls.size(), 2u);
    // The hook is told the bytes still unread and the request that yielded nothing. A cut at 100
    // gives (69900, 32768); a cut at 69999 gives (1, 1).
    EXPECT_EQ(volumeSet().calls[0], std::make_pair(rest, std::min(rest, 32768)));
    EXPECT_EQ(volumeSet().calls[1], std::make_pair(0, 0)) << "the look past the end";
    EXPECT_EQ(decoderState.inputFile, volumeSet().handles[1]);
    EXPECT_EQ(installContext.readPosition, 70000);
    // The new volume is sought to readPosition - volumeBase from its start.
    std::vector<fake::Call> seeks = Calls("FileSeek");
    ASSERT_FALSE(seeks.empty());
    // The offset is 0 because readPosition has reached the cut, which is also where the second
    // volume starts.
    EXPECT_EQ(seeks[0].args, (std::vector<intptr_t>{volumeSet().handles[1], 0, FILE_BEGIN}));
}

// The middle values lie around one full read and at the end of the second, where a volume runs out
// exactly as a request is satisfied. 69999 leaves a single byte for the next volume.
INSTANTIATE_TEST_SUITE_P(Input, InputVolumeTest,
                         ::testing::Values(1, 100, 32767, 32768, 32769, 65536, 69999));

TEST_F(InputTest, VolumeBaseLeftZeroSeeksToReadPositionItself) {
    // The library keeps one file holding the whole logical stream and never
    // sets volumeBase: the switch seeks that file to readPosition.
    const Bytes whole = RandomData(50000, 5);
    WriteFile("whole", whole);
    UseData(Bytes(whole.begin(), whole.begin() + 20000));
    installContext.readPosition = 0;
    decoderState.inputRemaining = 50000; // the data goes on in the next volume
    volumeSet().paths = {Path("whole")};
    volumeSet().starts = {0};
    volumeSet().handles = {-1};
    volumeSet().leaveBaseZero = true;
    volumeHook = VolumeSetHook;

    // The first read asks for 32768 and gets the 20000 bytes of the short file. The next asks for
    // 30000 and gets none, so the hook switches to the whole file, which is sought to 20000 and
    // supplies the rest.
    Bytes out = Drain();
    EXPECT_EQ(out, whole);
    EXPECT_EQ(installContext.volumeBase, 0);
    std::vector<fake::Call> seeks = Calls("FileSeek");
    ASSERT_FALSE(seeks.empty());
    EXPECT_EQ(seeks[0].args, (std::vector<intptr_t>{volumeSet().handles[0], 20000, FILE_BEGIN}));
}

TEST_F(InputTest, AFailedReadMidVolumeAsksForTheVolumeOfReadPosition) {
    const Bytes whole = RandomData(40000, 6);
    MakeVolumeSet(whole, {});
    UseData(whole);
    installContext.readPosition = 0;
    volumeHook = VolumeSetHook;
    int reads = 0;
    fake::script().readOverride = [&reads](int32_t, void *, uint32_t count,
                                           const std::function<int32_t(uint32_t)> &real) {
        // A result of -1 is handled like an empty read: the hook is asked for the volume holding
        // position 32768, and the third read goes through.
        return ++reads == 2 ? -1 : real(count); // the second read fails
    };
    EXPECT_EQ(Drain(), whole);
    ASSERT_FALSE(volumeSet().calls.empty());
    // Only the first call is compared, because the refill that ends Drain asks the hook once more.
    EXPECT_EQ(volumeSet().calls.front(), std::make_pair(40000 - 32768, 40000 - 32768));
}

TEST_F(InputTest, SourceMinusOneAsksTheHookAtTheFirstRefill) {
    const Bytes stream = RandomData(1000, 7);
    MakeVolumeSet(stream, {});
    decoderState.inputFile = -1;
    decoderState.inputRemaining = 1000;
    volumeHook = VolumeSetHook;
    EXPECT_EQ(FillInput(), stream[0]);
    // One call is enough: the volume it opens serves the same refill, which then returns the first
    // byte.
    EXPECT_EQ(volumeSet().calls, (std::vector<std::pair<int32_t, int32_t>>{{1000, 1000}}));
    EXPECT_EQ(decoderState.inputFile, volumeSet().handles[0]);
}

// ---- Refusals: -1 with the state as it was ---------------------------------

enum class Hook { None, Refuses, SwitchesToEmpty };

struct RefusalCase {
    const char *name;
    int32_t abort;
    int32_t remaining;
    Hook hook;
    std::vector<intptr_t> reads; // counts of the reads made
    // Pairs of bytes remaining and bytes requested; the second is capped at 32768 even when the
    // first is larger.
    std::vector<std::pair<int32_t, int32_t>> hookCalls;
    bool onArchiveFile; // inputFile ends on archiveFile
};

void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class InputRefusalTest : public EngineParamTest<RefusalCase> {};

TEST_P(InputRefusalTest, ReturnsMinusOneAndChangesNothingElse) {
    const RefusalCase &c = GetParam();
    WriteFile("ended", {}); // the current volume has nothing more
    WriteFile("empty", {});
    const int32_t current = OpenRead("ended");
    // The empty next volume "holds" readPosition: a switch to it is accepted.
    const int32_t next = ::open(Path("empty").c_str(), O_RDONLY);
    volumeSet().paths = {Path("empty")};
    volumeSet().starts = {5000};
    volumeSet().handles = {next}; // closed at tear-down
    decoderState.inputFile = current;
    decoderState.inputRemaining = c.remaining;
    // Position and count are equal, a used-up buffer, and 7 is neither 0 nor 1, so a reset of
    // either field would be noticed.
    decoderState.inputPos = 7;
    decoderState.inputCount = 7;
    installContext.abortRequested = c.abort;
    installContext.readPosition = 5000;
    // An accepted switch puts the input on archiveFile, so it is set to the empty volume's handle
    // for the inputFile check below.
    installContext.archiveFile = next;
    if (c.hook != Hook::None) {
        // A result of 0 accepts the switch and 1 refuses it. With Hook::None the hook stays unset
        // and this result plays no part.
        volumeSet().result = c.hook == Hook::Refuses ? 1 : 0;
        volumeHook = VolumeSetHook;
    }
    fake::ClearCalls();

    EXPECT_EQ(FillInput(), -1);

    EXPECT_EQ(ReadCounts(), c.reads);
    EXPECT_EQ(volumeSet().calls, c.hookCalls);
    // The one field a failing refill may change: an accepted switch is not undone when the new
    // volume turns out empty.
    EXPECT_EQ(decoderState.inputFile, c.onArchiveFile ? next : current);
    EXPECT_EQ(decoderState.inputRemaining, c.remaining);
    EXPECT_EQ(installContext.readPosition, 5000);
    EXPECT_EQ(decoderState.inputPos, 7u);
    EXPECT_EQ(decoderState.inputCount, 7u);
    EXPECT_EQ(installContext.errorCode, 0) << "FillInput sets no error";
    EXPECT_EQ(installContext.abortRequested, c.abort);
}

// In newVolumeEmpty the ended volume yields nothing for 500, the hook switches, and the same 500
// is tried once on the new volume. That is empty too, so -1 follows without a second hook call. An
// abort or a negative remaining count stops before both read and hook.
INSTANTIATE_TEST_SUITE_P(
    Input, InputRefusalTest,
    ::testing::Values(
        RefusalCase{"abortReadsNothing", 1, 500, Hook::SwitchesToEmpty, {}, {}, false},
        RefusalCase{"noHookAtOnce", 0, 500, Hook::None, {500}, {}, false},
        RefusalCase{"hookRefuses", 0, 500, Hook::Refuses, {500}, {{500, 500}}, false},
        RefusalCase{"newVolumeEmpty", 0, 500, Hook::SwitchesToEmpty, {500, 500}, {{500, 500}}, true},
        RefusalCase{"largeRequestCapped", 0, 90000, Hook::Refuses, {32768}, {{90000, 32768}}, false},
        RefusalCase{"pastTheEndNoHook", 0, 0, Hook::None, {0}, {}, false},
        RefusalCase{"pastTheEndWithHook", 0, 0, Hook::SwitchesToEmpty, {0, 0}, {{0, 0}}, true},
        RefusalCase{"negativeRemaining", 0, -3, Hook::SwitchesToEmpty, {}, {}, false}),
    CaseName());

TEST_F(InputTest, MissingInputBufferFailsTheEntryWithoutReading) {
    UseData(RandomData(10, 8));
    FreeWorkBuffers();
    // Has to be set between freeing and allocating, so that it strikes the new input buffer. The
    // two assertions after the allocation confirm that the window was still obtained.
    fake::script().globalFailAfter = 1; // the input buffer's block
    AllocWorkBuffers();
    ASSERT_EQ(decoderState.inputBuffer, nullptr);
    ASSERT_NE(decoderState.window, nullptr);
    fake::ClearCalls();
    EXPECT_EQ(FillInput(), -1);
    EXPECT_TRUE(ReadCounts().empty());
    // Unlike the refusals above, which leave errorCode at 0, a missing buffer is reported as a
    // data error and requests an abort.
    EXPECT_EQ(installContext.errorCode, GANTRY_ERROR_DATA);
    EXPECT_EQ(installContext.abortRequested, 1);
}

} // namespace
} // namespace enginetest
