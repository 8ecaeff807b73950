/* keepwarm.c: keepwarm.exe, a windowless stand-by of the install-time
 * comparison (bench/peer/run.sh) that keeps Wine's desktop process alive.
 *
 * Under Wine the desktop (explorer.exe /desktop) is started by the first
 * process that uses the window system and ends about a second after the last
 * one leaves. Both installers touch the window system, so without this each
 * timed run would also pay for starting the desktop, a cost that Windows,
 * whose desktop is always there, never has. This program joins the desktop
 * with one hidden window and waits in its message loop until it is stopped
 * (peer.py ends it by its process id, before stopping the wineserver).
 */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)previous;
    (void)commandLine;
    (void)show;
    /* No WS_VISIBLE: nothing appears, even on a real display. */
    HWND window =
        CreateWindowExA(0, "STATIC", "gantry-peer keepwarm", 0, 0, 0, 0, 0, NULL, NULL, instance, NULL);
    if (window == NULL) return 1;
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}
