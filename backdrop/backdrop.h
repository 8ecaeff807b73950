// backdrop.h: the launcher's one window: creation, procedure, ramp painting.
//
// The backdrop keeps no state of its own: everything it reads or writes lives
// in installContext or mainWindowHandle (context/context.h). One thread; the
// procedure runs inside whatever message loop or platform call sends it a
// message, so nothing here is reentrant beyond what that implies.
#ifndef GANTRY_BACKDROP_BACKDROP_H
#define GANTRY_BACKDROP_BACKDROP_H

#include <stdint.h>

#include "platform/platform.h"

// The class name used both to register the class and to create the window,
// and the window's title (at most three characters: it is empty).
extern const char backdropClassName[];
extern const char backdropTitle[];

// ---- window.cpp -------------------------------------------------------------
uint32_t RegisterBackdropClass(PlatHandle instance); // class atom, 0 on failure
uint32_t CreateBackdropWindow(PlatHandle instance);  // 1, or 0 when no window was made
// areaWidth/areaHeight := the client size of mainWindowHandle.
void UpdateClientSize();

// ---- window_proc.cpp --------------------------------------------------------
intptr_t PLAT_CALLBACK BackdropWindowProc(PlatHandle window, uint32_t message, uintptr_t wParam,
                                          intptr_t lParam);

// ---- paint.cpp --------------------------------------------------------------
enum : int32_t {
    kRampBands = 96,                // horizontal bands of the ramp, and palette entries
    kRampLastBand = kRampBands - 1, // band 95 carries start + delta
};
void PaintBackdrop(PlatHandle window); // the WM_PAINT handling
// Makes rampPalette from colourRamp when the ramp is not flat and the display
// has at least 8 bits per pixel; replaces (and deletes) an earlier one.
void CreateRampPalette();
// Colour of ramp band `band` (0..95) as an RGB reference (red in bits 0-7,
// green 8-15, blue 16-23), from colourRamp, each component limited to 0..255.
uint32_t RampBandColour(int32_t band);

#endif // GANTRY_BACKDROP_BACKDROP_H
