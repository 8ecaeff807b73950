// constants.h: the Win32 constants the launcher uses, by their Win32 names and
// values. Kept apart from platform.h because win32.cpp takes the same names
// from <windows.h> as macros and must not see these.
#ifndef GANTRY_PLATFORM_CONSTANTS_H
#define GANTRY_PLATFORM_CONSTANTS_H

#include <stdint.h>

enum : uint32_t {
    // file open modes, seek origins
    OF_READ = 0,
    OF_READWRITE = 2,
    FILE_BEGIN = 0,
    FILE_CURRENT = 1,
    FILE_END = 2,
    // movable memory
    GMEM_MOVEABLE = 0x0002,
    GMEM_ZEROINIT = 0x0040,
    // messages
    WM_DESTROY = 2,
    WM_SIZE = 5,
    WM_PAINT = 15,
    WM_CLOSE = 16,
    WM_ERASEBKGND = 20,
    WM_SYSCOMMAND = 274,
    WM_TIMER = 275,
    WM_QUERYNEWPALETTE = 783,
    WM_PALETTECHANGED = 785,
    WM_USER = 1024,
    SC_CLOSE = 0xF060,
    // window styles and placement
    WS_POPUP = 0x80000000u,
    WS_CAPTION = 0x00C00000u,
    WS_SYSMENU = 0x00080000u,
    WS_THICKFRAME = 0x00040000u,
    WS_MAXIMIZEBOX = 0x00010000u,
    CW_USEDEFAULT = 0x80000000u,
    SWP_NOZORDER = 0x0004,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOW = 5,
    SW_SHOWDEFAULT = 10,
    IDC_ARROW = 32512,
    WHITE_BRUSH = 0,
    MB_OK = 0,
    // device capabilities
    HORZRES = 8,
    VERTRES = 10,
    BITSPIXEL = 12,
    PLANES = 14,
    PATCOPY = 0x00F00021u,
    // end of run
    EWX_LOGOFF = 0,
    EWX_REBOOT = 2,
    VER_PLATFORM_WIN32_NT = 2,
};

#endif // GANTRY_PLATFORM_CONSTANTS_H
