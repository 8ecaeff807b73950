// hooks.cpp: the progress, paint and message hooks of gantry-installer.dll.
//
// The progress hook keeps the windows alive while a file is decoded: the
// launcher calls it before every block, and it dispatches whatever messages
// wait, so the progress window's Cancel and the backdrop's close command are
// seen during an extraction. The paint hook writes the product title over
// the backdrop's ramp. The write and volume hooks live with the code they
// serve (extract.cpp, volumes.cpp).
#include <windows.h>

#include "installer/installer.h"
#include "installer/text_calls.h"

namespace {

constexpr int kTitleHeightDivisor = 12; // the title is 1/12 of the backdrop's height...
constexpr int kTitleHeightMin = 20;     // ...but readable on a small window
constexpr int kTitleHeightMax = 72;     // ...and not a poster on a large one
constexpr int kTitleTopDivisor = 16;    // its top edge: 1/16 of the height down
constexpr int kShadowDivisor = 16;      // shadow offset: 1/16 of the text height, at least 1
constexpr COLORREF kTitleColour = RGB(255, 255, 255);
constexpr COLORREF kShadowColour = RGB(0, 0, 0);
constexpr DWORD kPumpIntervalMs = 30; // progress hook: at most one dispatch round per 30 ms

} // namespace

// reason 1: before a block of an extraction; 0: a backdrop timer tick, which
// arrives from inside the backdrop's window procedure, already in a dispatch,
// so nothing is pumped then.
extern "C" void GANTRY_CALL ProgressHook(int32_t reason) {
    if (reason != 1) return;
    // A block can be a few kilobytes: dispatching before every one of them
    // costs more than the decoding under some window systems. A person does
    // not see the difference between every block and every 30 ms.
    static DWORD lastPump;
    static bool pumped;
    const DWORD now = GetTickCount();
    if (pumped && now - lastPump < kPumpIntervalMs) return;
    pumped = true;
    lastPump = now;
    PumpMessages();
}

extern "C" void GANTRY_CALL PaintHook(void *window, void *deviceContext) {
    if (manifest.title.empty() || window == nullptr || deviceContext == nullptr) return;
    HWND hwnd = static_cast<HWND>(window);
    HDC dc = static_cast<HDC>(deviceContext);
    RECT client;
    if (!GetClientRect(hwnd, &client)) return;
    int height = client.bottom - client.top;
    if (height <= 0 || client.right <= client.left) return;

    int textHeight = height / kTitleHeightDivisor;
    if (textHeight < kTitleHeightMin) textHeight = kTitleHeightMin;
    if (textHeight > kTitleHeightMax) textHeight = kTitleHeightMax;
    int shadow = textHeight / kShadowDivisor > 0 ? textHeight / kShadowDivisor : 1;

    HFONT font =
        CreateFontA(-textHeight, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
    HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = GetTextColor(dc);

    RECT area = client;
    area.top = client.top + height / kTitleTopDivisor;
    area.bottom = area.top + textHeight * 2; // room for the line and its shadow
    const UINT format = DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;
    RECT shadowArea = area;
    OffsetRect(&shadowArea, shadow, shadow);
    SetTextColor(dc, kShadowColour);
    TextDraw(dc, manifest.title, &shadowArea, format);
    SetTextColor(dc, kTitleColour);
    TextDraw(dc, manifest.title, &area, format);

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
