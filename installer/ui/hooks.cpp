// hooks.cpp: the progress, paint and message hooks of gantry-installer.dll.
//
// The progress hook keeps the windows alive while a file is decoded: the
// launcher calls it before every block, and it dispatches whatever messages
// wait, so the progress window's Cancel and the backdrop's close command are
// seen during an extraction. The paint hook writes the product title over
// the backdrop's ramp, shrunk and then wrapped to fit the window's width.
// The write and volume hooks live with the code they serve
// (files/install_files.cpp, files/volumes.cpp). Each reaches the run
// through hookRun (install_run.h) and does nothing outside one.
#include <windows.h>

#include "installer/install_run.h"
#include "installer/system/windows_text.h"
#include "installer/ui/ui.h"

namespace {

constexpr int kTitleHeightDivisor = 12; // the title is 1/12 of the backdrop's height...
constexpr int kTitleHeightMin = 20;     // ...but readable on a small window
constexpr int kTitleHeightMax = 72;     // ...and not a poster on a large one
constexpr int kDesignDpi = 96;          // the two bounds are pixels at 96 DPI, scaled to the screen's
                                        // (the setup's manifest declares it DPI-aware: nothing stretches it)
constexpr int kTitleTopDivisor = 16;    // its top edge: 1/16 of the height down
constexpr int kShadowDivisor = 16;      // shadow offset: 1/16 of the text height, at least 1
constexpr int kTitleShrinkDivisor = 8;  // a title too wide shrinks by an eighth a step...
constexpr int kTitleMarginDivisor = 32; // ...until it fits the width less 1/32 on each side
static_assert(kTitleHeightMin <= kTitleHeightMax, "the title's height range");
constexpr COLORREF kTitleColour = RGB(255, 255, 255);
constexpr COLORREF kShadowColour = RGB(0, 0, 0);
constexpr DWORD kPumpIntervalMs = 30; // progress hook: at most one dispatch round per 30 ms

} // namespace

// reason 1: before a block of an extraction; 0: a backdrop timer tick, which
// arrives from inside the backdrop's window procedure, already in a dispatch,
// so nothing is pumped then.
extern "C" void GANTRY_CALL ProgressHook(int32_t reason) {
    if (reason != 1 || hookRun == nullptr) return;
    PaceMessages(*hookRun);
}

// A block can be a few kilobytes: dispatching before every one of them
// costs more than the decoding under some window systems. A person does
// not see the difference between every block and every 30 ms.
void PaceMessages(InstallRun &run) {
    const DWORD now = GetTickCount();
    if (run.pages.pumped && now - run.pages.lastPump < kPumpIntervalMs) return;
    run.pages.pumped = true;
    run.pages.lastPump = now;
    PumpMessages(run);
}

namespace {

HFONT TitleFont(int height) {
    return CreateFontA(-height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
}

// The title's size and layout for a width: the height from `start` down,
// a step of an eighth at a time, at which it fits on one line; when even
// kTitleHeightMin does not, that height with the lines wrapped at words
// (and a word wider than the line broken, as an edit box does). *format
// gets the DrawText flags, *lines the height the text takes. minHeight is
// kTitleHeightMin at the screen's DPI.
HFONT FitTitle(const std::string &title, HDC dc, int start, int minHeight, int width, int *height,
               UINT *format, int *lines) {
    const UINT kOneLine = DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;
    const UINT kWrapped = DT_CENTER | DT_TOP | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;
    for (int size = start;; size -= size / kTitleShrinkDivisor > 0 ? size / kTitleShrinkDivisor : 1) {
        if (size < minHeight) size = minHeight;
        HFONT font = TitleFont(size);
        HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
        const bool last = size == minHeight;
        RECT measure = {0, 0, width, 0};
        TextDraw(dc, title, &measure, (last ? kWrapped : kOneLine) | DT_CALCRECT);
        if (font != nullptr) SelectObject(dc, old);
        if (last || measure.right - measure.left <= width) {
            *height = size;
            *format = last ? kWrapped : kOneLine;
            *lines = measure.bottom - measure.top;
            return font;
        }
        if (font != nullptr) DeleteObject(font);
    }
}

} // namespace

// The title over the backdrop, centred near the top, never wider than the
// window: shrunk until it fits one line, then wrapped (FitTitle).
extern "C" void GANTRY_CALL PaintHook(void *window, void *deviceContext) {
    if (hookRun == nullptr) return;
    const std::string &title = hookRun->input.manifest.title;
    if (title.empty() || window == nullptr || deviceContext == nullptr) return;
    HWND hwnd = static_cast<HWND>(window);
    HDC dc = static_cast<HDC>(deviceContext);
    RECT client;
    if (!GetClientRect(hwnd, &client)) return;
    int height = client.bottom - client.top;
    if (height <= 0 || client.right <= client.left) return;

    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    if (dpi <= 0) dpi = kDesignDpi;
    const int minHeight = MulDiv(kTitleHeightMin, dpi, kDesignDpi);
    const int maxHeight = MulDiv(kTitleHeightMax, dpi, kDesignDpi);
    int textHeight = height / kTitleHeightDivisor;
    if (textHeight < minHeight) textHeight = minHeight;
    if (textHeight > maxHeight) textHeight = maxHeight;
    const int margin = (client.right - client.left) / kTitleMarginDivisor;
    const int maxShadow = textHeight / kShadowDivisor > 0 ? textHeight / kShadowDivisor : 1;
    const int width = client.right - client.left - 2 * margin - maxShadow;
    if (width <= 0) return;
    UINT format = 0;
    int lines = 0;
    HFONT font = FitTitle(title, dc, textHeight, minHeight, width, &textHeight, &format, &lines);
    int shadow = textHeight / kShadowDivisor > 0 ? textHeight / kShadowDivisor : 1;

    HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = GetTextColor(dc);

    RECT area = client;
    area.left = client.left + margin;
    area.right = area.left + width;
    area.top = client.top + height / kTitleTopDivisor;
    area.bottom = area.top + (lines > textHeight ? lines : textHeight) + textHeight; // and the shadow's room
    RECT shadowArea = area;
    OffsetRect(&shadowArea, shadow, shadow);
    SetTextColor(dc, kShadowColour);
    TextDraw(dc, title, &shadowArea, format);
    SetTextColor(dc, kTitleColour);
    TextDraw(dc, title, &area, format);

    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    if (font != nullptr) {
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
}

// Backdrop messages 1025 and 1026 carry nothing this installer uses.
extern "C" void GANTRY_CALL MessageHook(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    (void)message;
    (void)wParam;
    (void)lParam;
}
