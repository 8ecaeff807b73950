// window_proc_test.cpp: every row of the backdrop procedure's dispatch, the
// close command, the timer and message hooks, palette realisation and the
// private close request.
#include "tests/unit/backdrop/backdrop_test.h"
#include "tests/unit/common/case_name.h"

namespace backdrop_test {
namespace {

// Drives `BackdropWindowProc` one message at a time and checks both its answer and the platform
// calls the fake recorded. `ProcTest` prepares the shared state (`hookLog`, `mainWindowHandle`,
// the scripted default result), each test sets the `installContext` fields it needs, and `Send`
// calls the procedure directly. Tables feed the parameterised tests, which build the expected call
// list from a row and compare it whole, so a missing, extra or reordered call fails.
const PlatHandle kOtherWindow = Handle(0x5550);
// Must differ from 0 and 1, the results other rows expect, or a default row could pass without
// handing this value back.
const intptr_t kDefResult = 0x1234; // what the scripted default processing returns

// The handle as an integer, the form in which recorded call arguments are compared.
intptr_t Window() { return H(fake::windowHandle()); }

// What the hooks saw.
struct HookLog {
    std::vector<int32_t> progress;
    // One inner vector per call, holding message, wParam and lParam in that order.
    std::vector<std::vector<intptr_t>> messages;
};
// Global because the hooks are plain functions with no context argument; `ProcTest::SetUp` empties
// it so that no test sees another's entries.
HookLog hookLog;

void GANTRY_CALL RecordProgress(int32_t reason) { hookLog.progress.push_back(reason); }
void GANTRY_CALL RecordMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // The casts are needed because a braced list rejects narrowing from unsigned to signed values.
    hookLog.messages.push_back({static_cast<intptr_t>(message), static_cast<intptr_t>(wParam), lParam});
}

class ProcTest : public BackdropTest {
protected:
    void SetUp() override {
        // The base runs first, so that its set-up cannot replace the values assigned below.
        BackdropTest::SetUp();
        hookLog = HookLog();
        // The state a successful `CreateBackdropWindow` leaves behind.
        mainWindowHandle = fake::windowHandle();
        fake::script().defWindowProcResult = kDefResult;
    }
    // Calls the procedure without a message queue, so the result and the recorded calls belong to
    // this message alone.
    intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return BackdropWindowProc(fake::windowHandle(), message, wParam, lParam);
    }
};

// ---- Rows that need no hook or palette --------------------------------------

enum Outcome {
    kNothing,    // no platform call at all
    kDefault,    // DefWindowProc with the same four arguments, its result returned
    kQuit,       // PostQuitMessage(0)
    kInvalidate, // InvalidateRect(window, no rectangle, erase)
};

struct RowCase {
    const char *name;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    Outcome outcome;
    intptr_t result; // when not kDefault
};

// Hooks and palettes stay unset for these rows. The size row packs height 600 into the high word
// and width 800 into the low word. The erase row answers 1, which tells Windows the background is
// dealt with. Keys 524 and 526 show that a close request with a near miss is dropped without any
// call.
const RowCase kRowCases[] = {
    {"Destroy", WM_DESTROY, 0, 0, kQuit, 0},
    {"Size", WM_SIZE, 0, (600 << 16) | 800, kInvalidate, 0},
    {"EraseBackground", WM_ERASEBKGND, 0x2010, 0, kNothing, 1},
    {"CloseCommand", WM_SYSCOMMAND, SC_CLOSE, 0x00640032, kNothing, 0},
    {"MinimiseCommand", WM_SYSCOMMAND, 0xF020, 0, kDefault, 0},
    {"MaximiseCommand", WM_SYSCOMMAND, 0xF030, 7, kDefault, 0},
    // SC_CLOSE with a low bit set is another command.
    {"CloseCommandPlusOne", WM_SYSCOMMAND, SC_CLOSE + 1, 0, kDefault, 0},
    {"Close", WM_CLOSE, 0, 0, kDefault, 0},
    {"DelayTimer", WM_TIMER, GANTRY_TIMER_DELAY, 0, kNothing, 0},
    {"OtherTimerWithoutHook", WM_TIMER, 1, 0, kNothing, 0},
    {"QueryPaletteWithoutPalette", WM_QUERYNEWPALETTE, 0, 0, kNothing, 0},
    {"PaletteChangedWithoutPalette", WM_PALETTECHANGED, 0x5550, 0, kNothing, 0},
    {"User", WM_USER, 1, 2, kDefault, 0},
    {"Hook1WithoutHook", GANTRY_MSG_HOOK_1, 1, 2, kNothing, 0},
    {"Hook2WithoutHook", GANTRY_MSG_HOOK_2, 1, 2, kNothing, 0},
    {"UserPlus3", WM_USER + 3, 1, 2, kDefault, 0},
    {"CloseRequestKeyMinusOne", GANTRY_MSG_CLOSE_REQUEST, 0x5550, 524, kNothing, 0},
    {"CloseRequestKeyPlusOne", GANTRY_MSG_CLOSE_REQUEST, 0x5550, 526, kNothing, 0},
    {"CloseRequestNoKey", GANTRY_MSG_CLOSE_REQUEST, 0x5550, 0, kNothing, 0},
    {"CloseNotifyItself", GANTRY_MSG_CLOSE_NOTIFY, 0, 0, kDefault, 0},
    {"Null", 0, 0, 0, kDefault, 0},
    {"KeyDown", 256, 13, -1, kDefault, 0},
};

class RowTest : public ProcTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(RowTest, ReturnsWhatTheRowSaysAndCallsOnlyThat) {
    const RowCase &c = GetParam();
    const intptr_t result = Send(c.message, c.wParam, c.lParam);

    std::vector<Expected> expected;
    switch (c.outcome) {
    case kNothing: break;
    case kDefault:
        expected.push_back(
            {"DefWindowProc",
             {Window(), static_cast<intptr_t>(c.message), static_cast<intptr_t>(c.wParam), c.lParam}});
        break;
    case kQuit: expected.push_back({"PostQuitMessage", {0}}); break;
    case kInvalidate: expected.push_back({"InvalidateRect", {Window(), 1}}); break;
    }
    EXPECT_EQ(Logged(), expected);
    EXPECT_EQ(result, c.outcome == kDefault ? kDefResult : c.result);
    if (c.outcome == kInvalidate) {
        EXPECT_TRUE(fake::calls()[0].bytes.empty()); // no rectangle
    }
}

// The `name` field becomes part of the test name, so within a table it must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Dispatch, RowTest, ::testing::ValuesIn(kRowCases), testcommon::CaseName());

// ---- The close command ------------------------------------------------------

TEST_F(ProcTest, CloseCommandOnlyRaisesAbortRequested) {
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_CLOSE, 0), 0);
    EXPECT_EQ(installContext.abortRequested, 1);
    // A second close command leaves the value at 1: the field is a flag, not a count.
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_CLOSE, 0), 0);
    EXPECT_EQ(installContext.abortRequested, 1);
    EXPECT_TRUE(fake::calls().empty()); // neither closed, hidden nor defaulted
}

TEST_F(ProcTest, OtherCommandsLeaveAbortRequestedAlone) {
    Send(WM_SYSCOMMAND, 0xF020, 0);
    EXPECT_EQ(installContext.abortRequested, 0);
}

// ---- Timers -----------------------------------------------------------------

TEST_F(ProcTest, DelayTimerClearsDelayPendingWithoutTheHook) {
    // The hook is installed so that the empty log below proves the delay timer bypasses it, rather
    // than that there was nothing to call.
    installContext.progressHook = RecordProgress;
    installContext.delayPending = 1;
    EXPECT_EQ(Send(WM_TIMER, GANTRY_TIMER_DELAY, 0), 0);
    EXPECT_EQ(installContext.delayPending, 0u);
    EXPECT_TRUE(hookLog.progress.empty());
    EXPECT_TRUE(fake::calls().empty());
}

class OtherTimerTest : public ProcTest, public ::testing::WithParamInterface<uintptr_t> {};

TEST_P(OtherTimerTest, CallsProgressHookWithZeroOnce) {
    installContext.progressHook = RecordProgress;
    installContext.delayPending = 1;
    EXPECT_EQ(Send(WM_TIMER, GetParam(), 0x777), 0);
    // Comparing the whole vector checks the count and the argument together: one call, with reason
    // 0. The lParam 0x777 is not passed on.
    EXPECT_EQ(hookLog.progress, std::vector<int32_t>{0});
    // Only the delay timer may clear this, or a wait could end on an unrelated tick.
    EXPECT_EQ(installContext.delayPending, 1u);
    EXPECT_TRUE(fake::calls().empty());
}

// The ids directly below and above `GANTRY_TIMER_DELAY` catch a comparison looser than equality.
INSTANTIATE_TEST_SUITE_P(Ids, OtherTimerTest,
                         ::testing::Values(0, 1, GANTRY_TIMER_DELAY - 1, GANTRY_TIMER_DELAY + 1, 0x12069));

// ---- The message hook -------------------------------------------------------

class MessageHookTest : public ProcTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(MessageHookTest, PassesMessageAndParametersUnchanged) {
    installContext.messageHook = RecordMessage;
    // With 64-bit parameters 0xDEADBEEF is positive, so a trip through a signed 32-bit value would
    // turn it negative and fail; -5 checks that the sign of lParam survives.
    EXPECT_EQ(Send(GetParam(), 0xDEADBEEF, -5), 0);
    // Stops the test here when the hook was not called, since the next check reads entry 0.
    ASSERT_EQ(hookLog.messages.size(), 1u);
    EXPECT_EQ(hookLog.messages[0],
              (std::vector<intptr_t>{static_cast<intptr_t>(GetParam()), 0xDEADBEEF, -5}));
    EXPECT_TRUE(fake::calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Messages, MessageHookTest, ::testing::Values(GANTRY_MSG_HOOK_1, GANTRY_MSG_HOOK_2));

// The hook is set here, unlike in the row table, where the same two messages are shown to go to
// `DefWindowProc`.
TEST_F(ProcTest, NeighbouringMessagesDoNotReachTheMessageHook) {
    installContext.messageHook = RecordMessage;
    Send(WM_USER, 0, 0);
    Send(WM_USER + 3, 0, 0);
    EXPECT_TRUE(hookLog.messages.empty());
}

// ---- Palette realisation ----------------------------------------------------

struct PaletteCase {
    const char *name;
    uint32_t message;
    uintptr_t wParam;
    uintptr_t libraryPalette, rampPalette; // 0: none
    uint32_t mapped;                       // RealizePalette's answer
    uintptr_t realised;                    // the palette expected to be selected
};

// With both palettes present the library one wins: 0x7200 over 0x7100. The rows with `mapped` 0
// cover a realisation that changes no entries and so needs no repaint.
const PaletteCase kPaletteCases[] = {
    {"QueryRampOnly", WM_QUERYNEWPALETTE, 0, 0, 0x7100, 96, 0x7100},
    {"QueryLibraryPreferred", WM_QUERYNEWPALETTE, 0, 0x7200, 0x7100, 96, 0x7200},
    {"QueryLibraryOnly", WM_QUERYNEWPALETTE, 0, 0x7200, 0, 5, 0x7200},
    {"QueryMapsNothing", WM_QUERYNEWPALETTE, 0, 0, 0x7100, 0, 0x7100},
    {"ChangedByOtherRampOnly", WM_PALETTECHANGED, 0x5550, 0, 0x7100, 12, 0x7100},
    {"ChangedByOtherLibrary", WM_PALETTECHANGED, 0x5550, 0x7200, 0x7100, 12, 0x7200},
    {"ChangedByOtherMapsNothing", WM_PALETTECHANGED, 0x5550, 0x7200, 0, 0, 0x7200},
};

class PaletteTest : public ProcTest, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(PaletteTest, RealisesThePreferredPaletteAndPutsTheOldOneBack) {
    const PaletteCase &c = GetParam();
    installContext.libraryPalette = Handle(c.libraryPalette);
    installContext.rampPalette = Handle(c.rampPalette);
    fake::script().realizeResult = c.mapped;

    EXPECT_EQ(Send(c.message, c.wParam, 0), static_cast<intptr_t>(c.mapped));

    const intptr_t dc = H(fake::windowDc());
    std::vector<Expected> expected = {
        {"GetDC", {Window()}},
        {"SelectPalette", {dc, static_cast<intptr_t>(c.realised), 0}},
        {"RealizePalette", {dc}},
    };
    if (c.mapped != 0) expected.push_back({"InvalidateRect", {Window(), 1}});
    expected.push_back({"SelectPalette", {dc, H(fake::defaultPalette()), 1}});
    expected.push_back({"RealizePalette", {dc}});
    expected.push_back({"ReleaseDC", {Window(), dc}});
    EXPECT_EQ(Logged(), expected);
    EXPECT_EQ(fake::selectedPalette(fake::windowDc()), fake::defaultPalette());
}

INSTANTIATE_TEST_SUITE_P(Realisation, PaletteTest, ::testing::ValuesIn(kPaletteCases),
                         testcommon::CaseName());

// For this message wParam names the window that changed the palette. Answering its own change
// would realise again and could repeat without end, so the procedure has to stop before `GetDC`.
TEST_F(ProcTest, PaletteChangedByTheBackdropItselfTakesNoDeviceContext) {
    installContext.libraryPalette = Handle(0x7200);
    installContext.rampPalette = Handle(0x7100);
    EXPECT_EQ(Send(WM_PALETTECHANGED, static_cast<uintptr_t>(Window()), 0), 0);
    EXPECT_TRUE(fake::calls().empty());
}

// ---- The private close request ------------------------------------------------

struct CloseCase {
    const char *name;
    uint32_t displayFlags;
    bool toItself;
    uint32_t delivered;
};

// The flags choose only which message is posted, never its target. `NoRampBitsOnly` and `AllBits`
// show that other display bits do not affect the choice.
const CloseCase kCloseCases[] = {
    {"ClearToOther", 0, false, WM_CLOSE},
    {"ClearToItself", 0, true, WM_CLOSE},
    {"NoRampBitsOnly", GANTRY_DISPLAY_NO_RAMP | GANTRY_DISPLAY_NO_RAMP_2, false, WM_CLOSE},
    {"NotifyToOther", GANTRY_DISPLAY_CLOSE_NOTIFY, false, GANTRY_MSG_CLOSE_NOTIFY},
    {"NotifyToItself", GANTRY_DISPLAY_CLOSE_NOTIFY, true, GANTRY_MSG_CLOSE_NOTIFY},
    {"AllBits", 0xFFFFFFFFu, false, GANTRY_MSG_CLOSE_NOTIFY},
};

class CloseRequestTest : public ProcTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseRequestTest, PostsTheCloseMessageToTheNamedWindow) {
    const CloseCase &c = GetParam();
    installContext.displayFlags = c.displayFlags;
    const intptr_t target = c.toItself ? Window() : H(kOtherWindow);

    EXPECT_EQ(Send(GANTRY_MSG_CLOSE_REQUEST, static_cast<uintptr_t>(target), GANTRY_CLOSE_REQUEST_KEY), 0);

    EXPECT_EQ(Logged(),
              (std::vector<Expected>{{"PostMessage", {target, static_cast<intptr_t>(c.delivered), 0, 0}}}));
}

INSTANTIATE_TEST_SUITE_P(Delivery, CloseRequestTest, ::testing::ValuesIn(kCloseCases),
                         testcommon::CaseName());

// ---- Painting through the procedure -------------------------------------------

TEST_F(ProcTest, PaintMessagePaintsAndReturnsZero) {
    EXPECT_EQ(Send(WM_PAINT, 0, 0), 0);
    const std::vector<std::string> names = fake::callNames();
    // `front` and `back` need a non-empty list, hence the fatal check.
    ASSERT_FALSE(names.empty());
    // First and last place prove that every other recorded call falls between `BeginPaint` and
    // `EndPaint`.
    EXPECT_EQ(names.front(), "BeginPaint");
    EXPECT_EQ(names.back(), "EndPaint");
    // One `PatBlt` per ramp band, with no palette or display flag set by this test.
    EXPECT_EQ(fake::callsNamed({"PatBlt"}).size(), static_cast<size_t>(kRampBands));
    EXPECT_TRUE(fake::callsNamed({"DefWindowProc"}).empty());
}

} // namespace
} // namespace backdrop_test
