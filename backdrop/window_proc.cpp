// window_proc.cpp: the backdrop's window procedure and its palette realisation.
//
// The procedure paints the ramp (paint.cpp), turns the system menu's close
// command into an abort request for extraction, realises the backdrop's
// palette when the platform asks, and passes the installer library's private
// messages and timer ticks to its hooks. It keeps no state of its own: it
// reads and writes installContext only.
#include "backdrop/backdrop.h"

#include "context/context.h"
#include "platform/constants.h"

namespace {

static_assert(GANTRY_MSG_HOOK_1 == WM_USER + 1 && GANTRY_MSG_HOOK_2 == WM_USER + 2,
              "the message-hook messages follow WM_USER");
static_assert(GANTRY_MSG_CLOSE_REQUEST == WM_USER + 200, "the close request is WM_USER + 200");

// Realises the palette the backdrop should show: libraryPalette when the
// library set one, else rampPalette. Returns the number of entries the
// realisation mapped into the system palette; 0 (and no device context taken)
// when there is no palette. When entries changed, the whole window is marked
// for repainting so the ramp is drawn again in the new colours. The palette
// that was selected before is put back (as a background palette) before the
// device context is released.
intptr_t RealizeBackdropPalette(PlatHandle window) {
    PlatHandle palette =
        installContext.libraryPalette != nullptr ? installContext.libraryPalette : installContext.rampPalette;
    if (palette == nullptr) return 0;

    PlatHandle dc = PlatGetDC(window);
    PlatHandle kept = PlatSelectPalette(dc, palette, 0);
    const uint32_t mapped = PlatRealizePalette(dc);
    if (mapped != 0) PlatInvalidateRect(window, nullptr, 1);
    PlatSelectPalette(dc, kept, 1);
    PlatRealizePalette(dc);
    PlatReleaseDC(window, dc);
    return static_cast<intptr_t>(mapped);
}

// The close request names the window to close in wParam. The message is
// posted, not sent: the sender's call returns at once, and the window is not
// destroyed underneath the library while the library is still inside its own
// call that delivered the request.
void DeliverCloseRequest(uintptr_t target) {
    const uint32_t message = (installContext.displayFlags & GANTRY_DISPLAY_CLOSE_NOTIFY)
                                 ? GANTRY_MSG_CLOSE_NOTIFY
                                 : static_cast<uint32_t>(WM_CLOSE);
    PlatPostMessage(reinterpret_cast<PlatHandle>(target), message, 0, 0);
}

} // namespace

// The default procedure is called, not jumped to: a jump must first write the
// four arguments back over the procedure's own (8 bytes of the stub more).
__attribute__((optimize("no-optimize-sibling-calls"))) intptr_t PLAT_CALLBACK
BackdropWindowProc(PlatHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_DESTROY: PlatPostQuitMessage(0); return 0;
    case WM_SIZE:
        // The class has no redraw-on-resize style: the whole ramp is redrawn
        // at the new size.
        PlatInvalidateRect(window, nullptr, 1);
        return 0;
    case WM_PAINT: PaintBackdrop(window); return 0;
    case WM_ERASEBKGND: return 1; // the ramp covers the whole client area: nothing to erase
    case WM_SYSCOMMAND:
        // The user's close (system menu, title bar, keyboard) only asks the
        // decoder to stop; the window stays as it is, and what follows is the
        // installer library's affair.
        if (wParam == SC_CLOSE) {
            installContext.abortRequested = 1;
            return 0;
        }
        break;
    case WM_TIMER:
        if (wParam == GANTRY_TIMER_DELAY) {
            installContext.delayPending = 0;
        } else if (installContext.progressHook != nullptr) {
            installContext.progressHook(0);
        }
        return 0;
    case WM_QUERYNEWPALETTE: return RealizeBackdropPalette(window);
    case WM_PALETTECHANGED:
        // wParam is the window that changed the system palette; when that was
        // the backdrop itself, realising again would only loop.
        if (wParam == reinterpret_cast<uintptr_t>(window)) return 0;
        return RealizeBackdropPalette(window);
    case GANTRY_MSG_HOOK_1:
    case GANTRY_MSG_HOOK_2:
        if (installContext.messageHook != nullptr) {
            installContext.messageHook(message, wParam, lParam);
        }
        return 0;
    case GANTRY_MSG_CLOSE_REQUEST:
        if (lParam == GANTRY_CLOSE_REQUEST_KEY) DeliverCloseRequest(wParam);
        return 0;
    default: break;
    }
    // WM_CLOSE among them: the default destroys the window, and WM_DESTROY
    // then ends the message loop.
    return PlatDefWindowProc(window, message, wParam, lParam);
}
