// window_test.cpp: registering the backdrop class and creating the window in
// each show mode, silent or not, captioned or pop-up, and a failed creation.
#include "tests/unit/backdrop/backdrop_test.h"
#include "tests/unit/common/case_name.h"

namespace backdrop_test {
namespace {

const PlatHandle kInstance = Handle(0x400000);
const intptr_t kDefault = static_cast<int32_t>(0x80000000u); // CW_USEDEFAULT as a coordinate
const uint32_t kCaptioned = 0x00CD0000u;
const uint32_t kPopup = 0x80040000u;

using RegisterTest = BackdropTest;

TEST_F(RegisterTest, FillsTheClassRecordAndReturnsTheAtom) {
    fake::script().classAtom = 0xC0DE;
    EXPECT_EQ(RegisterBackdropClass(kInstance), 0xC0DEu);

    const std::vector<fake::Call> &calls = fake::calls();
    ASSERT_EQ(calls.size(), 4u);
    const intptr_t icon = calls[0].result;
    const intptr_t cursor = calls[1].result;
    const std::vector<Expected> expected = {
        {"LoadIcon", {H(kInstance), 108}},
        {"LoadCursor", {0, IDC_ARROW}},
        {"GetStockObject", {WHITE_BRUSH}},
        // style, procedure, class bytes, window bytes, instance, icon, cursor, brush
        {"RegisterClass",
         {0, reinterpret_cast<intptr_t>(&BackdropWindowProc), 0, 0, H(kInstance), icon, cursor,
          H(fake::stockBrush())}},
    };
    EXPECT_EQ(Logged(), expected);
    // No menu name; the class name is the one creation uses.
    EXPECT_EQ(calls[3].text, std::string("|") + backdropClassName);
    EXPECT_GT(std::strlen(backdropClassName), 0u);
}

TEST_F(RegisterTest, AFailedRegistrationReturnsZero) {
    fake::script().classAtom = 0;
    EXPECT_EQ(RegisterBackdropClass(kInstance), 0u);
}

// ---- CreateBackdropWindow over the show modes ------------------------------

struct CreateCase {
    const char *name;
    uint32_t silent;
    uint32_t headerFlags;
    int32_t screenWidth, screenHeight;
    uint32_t style;
    // What follows the screen-size query: the size and show calls.
    bool positioned;
    int32_t width, height; // SetWindowPos size when positioned
    int32_t showCommand;   // 0: not shown
};

const CreateCase kCreateCases[] = {
    {"Mode0Maximised", 0, 0, 1024, 768, kPopup, false, 0, 0, SW_SHOWMAXIMIZED},
    {"Mode1Banner", 0, 1, 1024, 768, kPopup, true, 1024, 576, SW_SHOW},
    // 603 * 3 / 4 = 452.25, truncated (not 603 / 4 * 3 = 450).
    {"Mode1BannerTruncates", 0, 1, 800, 603, kPopup, true, 800, 452, SW_SHOW},
    // The product 3 x height would overflow: the result is still exact.
    {"Mode1TallestScreen", 0, 1, 1024, 2147483647, kPopup, true, 1024, 1610612735, SW_SHOW},
    {"Mode2HiddenFullScreen", 0, 2, 1024, 768, kPopup, true, 1024, 768, 0},
    {"Mode3LeftAsCreated", 0, 3, 1024, 768, kPopup, false, 0, 0, 0},
    {"SilentMode0", 1, 0, 1024, 768, kPopup, true, 1024, 768, 0},
    {"SilentMode1NotScaled", 1, 1, 1024, 768, kPopup, true, 1024, 768, 0},
    {"SilentMode3", 1, 3, 640, 480, kPopup, true, 640, 480, 0},
    {"SilentAnyNonzero", 7, 0, 1024, 768, kPopup, true, 1024, 768, 0},
    {"CaptionedMode0", 0, GANTRY_FLAG_CAPTION, 1024, 768, kCaptioned, false, 0, 0, SW_SHOWMAXIMIZED},
    {"CaptionedMode1", 0, GANTRY_FLAG_CAPTION | 1, 1280, 1024, kCaptioned, true, 1280, 768, SW_SHOW},
    // Only bits 0-1 choose the mode and only bit 3 the style.
    {"OtherFlagsIgnored", 0, 0xFFFFFFF5u & ~GANTRY_FLAG_CAPTION, 1024, 768, kPopup, true, 1024, 576, SW_SHOW},
};

class CreateTest : public BackdropTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateTest, CreatesHiddenThenSizesAndShows) {
    const CreateCase &c = GetParam();
    installContext.silent = c.silent;
    installContext.headerFlags = c.headerFlags;
    fake::script().screenWidth = c.screenWidth;
    fake::script().screenHeight = c.screenHeight;
    // The client area is smaller than the window by its frame.
    fake::script().clientWidth = 1000;
    fake::script().clientHeight = 550;

    EXPECT_EQ(CreateBackdropWindow(kInstance), 1u);

    const intptr_t window = H(fake::windowHandle());
    const intptr_t dc = H(fake::windowDc());
    std::vector<Expected> expected = {
        {"CreateWindowEx",
         {0, static_cast<intptr_t>(c.style), kDefault, 0, kDefault, 0, 0, 0, H(kInstance), 0}},
        {"GetDC", {window}},
        {"GetDeviceCaps", {dc, HORZRES}},
        {"GetDeviceCaps", {dc, VERTRES}},
        {"ReleaseDC", {window, dc}},
    };
    if (c.positioned)
        expected.push_back({"SetWindowPos", {window, 0, 0, 0, c.width, c.height, SWP_NOZORDER}});
    if (c.showCommand != 0) expected.push_back({"ShowWindow", {window, c.showCommand}});
    expected.push_back({"GetClientRect", {window}});
    expected.push_back({"UpdateWindow", {window}});
    EXPECT_EQ(Logged(), expected);

    EXPECT_EQ(fake::calls()[0].text, std::string(backdropClassName) + "|" + backdropTitle);
    EXPECT_LE(std::strlen(backdropTitle), 3u);
    EXPECT_EQ(mainWindowHandle, fake::windowHandle());
    // From the end of creation on: the client size, not the screen size.
    EXPECT_EQ(installContext.areaWidth, 1000);
    EXPECT_EQ(installContext.areaHeight, 550);
}

INSTANTIATE_TEST_SUITE_P(ShowModes, CreateTest, ::testing::ValuesIn(kCreateCases), testcommon::CaseName());

TEST_F(BackdropTest, AFailedCreationReturnsZeroAndTouchesNoSize) {
    fake::script().createWindowFails = true;
    mainWindowHandle = Handle(0x9999); // overwritten whatever the result
    installContext.areaWidth = 11;
    installContext.areaHeight = 22;

    EXPECT_EQ(CreateBackdropWindow(kInstance), 0u);

    EXPECT_EQ(mainWindowHandle, nullptr);
    EXPECT_EQ(installContext.areaWidth, 11);
    EXPECT_EQ(installContext.areaHeight, 22);
    EXPECT_EQ(fake::callNames(), std::vector<std::string>{"CreateWindowEx"});
}

TEST_F(BackdropTest, UpdateClientSizeReadsTheBackdropsClientRectangle) {
    mainWindowHandle = fake::windowHandle();
    fake::script().clientWidth = 321;
    fake::script().clientHeight = 123;

    UpdateClientSize();

    EXPECT_EQ(Logged(), (std::vector<Expected>{{"GetClientRect", {H(fake::windowHandle())}}}));
    EXPECT_EQ(installContext.areaWidth, 321);
    EXPECT_EQ(installContext.areaHeight, 123);
}

} // namespace
} // namespace backdrop_test
