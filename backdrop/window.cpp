// window.cpp: registering the backdrop class and creating the backdrop window.
//
// The window is made once at start-up, hidden, then sized and shown according
// to the payload header's show mode (or sized to the screen and left hidden
// when the launcher runs silently). From the end of creation on, areaWidth and
// areaHeight hold the window's client size; every paint refreshes them.
#include "backdrop/backdrop.h"

#include "context/context.h"
#include "platform/constants.h"

const char backdropClassName[] = "GantryBackdrop";
const char backdropTitle[] = ""; // the title may hold at most three characters
static_assert(sizeof(backdropTitle) - 1 <= 3, "the backdrop title is at most three characters");

namespace {

enum : uint32_t {
    // Class style 0: no redraw-on-resize bits, because WM_SIZE invalidates the
    // whole window itself.
    kBackdropClassStyle = 0,
    kBackdropIconId = 108, // the launcher's icon resource
    // Title bar, system menu, sizing border and maximise box, no minimise box:
    // WS_OVERLAPPEDWINDOW (0x00CF0000) less WS_MINIMIZEBOX (0x00020000).
    kCaptionedStyle = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX,
    // A pop-up with a sizing border and no title bar.
    kPopupStyle = WS_POPUP | WS_THICKFRAME,
};
static_assert(kCaptionedStyle == 0x00CD0000u, "captioned backdrop style");
static_assert(kPopupStyle == 0x80040000u, "pop-up backdrop style");
// Neither style holds WS_VISIBLE (0x10000000): the window is created hidden.
static_assert(((kCaptionedStyle | kPopupStyle) & 0x10000000u) == 0, "created hidden");

// CW_USEDEFAULT is the bit pattern 0x80000000 in a signed coordinate.
const int32_t kDefaultPosition = static_cast<int32_t>(CW_USEDEFAULT);

// value * 3 / 4 in signed 32-bit arithmetic, truncated toward zero, without
// forming the product (which overflows above INT32_MAX / 3): value is split as
// 4q + r with r of value's sign, and 3q + 3r/4 truncates exactly as the whole.
int32_t ThreeQuarters(int32_t value) { return value / 4 * 3 + value % 4 * 3 / 4; }

// Moves the backdrop to (0, 0) at areaWidth x areaHeight, keeping its Z order.
void PlaceAtOrigin(PlatHandle window) {
    PlatSetWindowPos(window, nullptr, 0, 0, installContext.areaWidth, installContext.areaHeight,
                     SWP_NOZORDER);
}

} // namespace

uint32_t RegisterBackdropClass(PlatHandle instance) {
    PlatWindowClass windowClass;
    windowClass.style = kBackdropClassStyle;
    windowClass.windowProc = BackdropWindowProc;
    windowClass.classExtra = 0;
    windowClass.windowExtra = 0;
    windowClass.instance = instance;
    windowClass.icon = PlatLoadIcon(instance, kBackdropIconId);
    windowClass.cursor = PlatLoadCursor(nullptr, IDC_ARROW);
    windowClass.background = PlatGetStockObject(WHITE_BRUSH);
    windowClass.menuName = nullptr;
    windowClass.className = backdropClassName;
    return PlatRegisterClass(&windowClass);
}

uint32_t CreateBackdropWindow(PlatHandle instance) {
    const uint32_t style = (installContext.headerFlags & GANTRY_FLAG_CAPTION) ? kCaptionedStyle : kPopupStyle;
    PlatHandle window = PlatCreateWindowEx(0, backdropClassName, backdropTitle, style, kDefaultPosition, 0,
                                           kDefaultPosition, 0, nullptr, nullptr, instance, nullptr);
    mainWindowHandle = window; // null too: the launcher then knows there is no owner
    if (window == nullptr) return 0;

    // Only the device's capabilities are read: the screen size in pixels.
    PlatHandle dc = PlatGetDC(window);
    installContext.areaWidth = PlatGetDeviceCaps(dc, HORZRES);
    installContext.areaHeight = PlatGetDeviceCaps(dc, VERTRES);
    PlatReleaseDC(window, dc);

    // A silent run places the window as the hidden mode does: whole screen,
    // hidden, whatever the show mode says. The modes share their steps
    // rather than each making its own calls (a few bytes of the stub).
    const uint32_t mode = installContext.silent != 0 ? static_cast<uint32_t>(GANTRY_SHOW_HIDDEN)
                                                     : installContext.headerFlags & GANTRY_FLAG_SHOW_MASK;
    const bool banner = mode == GANTRY_SHOW_BANNER;
    // GANTRY_SHOW_DEFAULT: as the platform made it, hidden.
    if (banner) installContext.areaHeight = ThreeQuarters(installContext.areaHeight);
    if (banner || mode == GANTRY_SHOW_HIDDEN) PlaceAtOrigin(window);
    if (banner) PlatShowWindow(window, SW_SHOW);
    if (mode == GANTRY_SHOW_MAXIMISED) PlatShowWindow(window, SW_SHOWMAXIMIZED);

    UpdateClientSize();
    // Paints at once when part of the window is invalid (a shown window).
    PlatUpdateWindow(window);
    return 1;
}

void UpdateClientSize() {
    // The client rectangle's origin is (0, 0): its right and bottom edges are
    // the client width and height.
    PlatRect client = {0, 0, 0, 0};
    PlatGetClientRect(mainWindowHandle, &client);
    installContext.areaWidth = client.right;
    installContext.areaHeight = client.bottom;
}
