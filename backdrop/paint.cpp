// paint.cpp: the backdrop's colour ramp and its palette.
//
// The ramp is 96 horizontal bands of solid colour over the full client width,
// from the payload header's start colour at the top to start plus delta at the
// bottom. RampBandColour is the one formula for a band's colour: painting and
// the 96-entry ramp palette both use it, so band l and palette entry l always
// hold the same colour. With the palette, each band is painted in its own
// palette entry; without it, in an RGB colour the platform matches or dithers.
#include "backdrop/backdrop.h"

#include <stddef.h>

#include "context/context.h"
#include "platform/constants.h"

namespace {

enum : int32_t {
    kComponentMax = 255, // a colour component is limited to 0..255
    kRed = 0,            // indexes into colourRamp: start red, green, blue,
    kGreen = 1,          // then the deltas at kDeltaOffset + component
    kBlue = 2,
    kDeltaOffset = 3,
    kMinPaletteDepth = 8, // bits per pixel x planes below this: no palette
};
static_assert(kDeltaOffset + kBlue + 1 == GANTRY_RAMP_VALUES, "colourRamp: 3 starts, 3 deltas");
static_assert(kRampBands == 96 && kRampLastBand == 95, "96 bands, the last one index 95");

// No overflow in the band arithmetic: colourRamp values are signed 16-bit, so
// |delta * band| <= 32768 * 95 and |start + delta * band / 95| <= 2 * 32768,
// far inside int32_t.
static_assert(32768L * kRampLastBand + 32768L <= 0x7FFFFFFFL, "band colour fits in int32_t");

// PALETTEINDEX(l): bit 24 set, the entry's index in bits 0-15; names entry l of
// the palette selected in the device context.
const uint32_t kPaletteIndexFlag = 0x01000000u;

// The LOGPALETTE record handed to CreatePalette: a 4-byte header and one
// 4-byte PALETTEENTRY per band, 4 + 96 * 4 = 388 bytes, little-endian.
struct RampPaletteEntry {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags; // 0: an ordinary entry
};
struct RampLogPalette {
    uint16_t palVersion; // 0x300
    uint16_t palNumEntries;
    RampPaletteEntry palPalEntry[kRampBands];
};
const uint16_t kLogPaletteVersion = 0x300;
const uint32_t kRampLogPaletteSize = 4 + kRampBands * 4;
static_assert(kRampLogPaletteSize == 388, "LOGPALETTE of 96 entries");
static_assert(sizeof(RampPaletteEntry) == 4, "PALETTEENTRY is 4 bytes");
static_assert(offsetof(RampPaletteEntry, peRed) == 0 && offsetof(RampPaletteEntry, peGreen) == 1 &&
                  offsetof(RampPaletteEntry, peBlue) == 2 && offsetof(RampPaletteEntry, peFlags) == 3,
              "PALETTEENTRY field order");
static_assert(offsetof(RampLogPalette, palVersion) == 0, "palVersion at 0");
static_assert(offsetof(RampLogPalette, palNumEntries) == 2, "palNumEntries at 2");
static_assert(offsetof(RampLogPalette, palPalEntry) == 4, "entry l at 4 + 4 l");
static_assert(sizeof(RampLogPalette) == kRampLogPaletteSize, "the record is 388 bytes");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "an entry is written as the colour's bytes: red first");

// Component `component` (kRed..kBlue) of band `band`: start + delta * band / 95,
// the quotient truncated toward zero, then limited to 0..255.
int32_t BandComponent(int32_t band, int32_t component) {
    const int32_t start = installContext.colourRamp[component];
    const int32_t delta = installContext.colourRamp[kDeltaOffset + component];
    int32_t value = start + delta * band / kRampLastBand;
    if (value < 0) value = 0;
    if (value > kComponentMax) value = kComponentMax;
    return value;
}

// Bottom edge of band `band` (0..95) in a client area `height` rows high:
// (band + 1) * height / 96, truncated toward zero, in signed 32-bit terms.
// The product is never formed (it overflows once height exceeds
// INT32_MAX / 96): with height = 96 q + r, r of height's sign, the result is
// exactly (band + 1) q + (band + 1) r / 96, and every term stays within
// |height|.
int32_t BandBottom(int32_t band, int32_t height) {
    const int32_t bands = band + 1;
    return bands * (height / kRampBands) + bands * (height % kRampBands) / kRampBands;
}

// Paints the 96 bands top to bottom with one brush each, made and deleted here:
// five platform calls per band whatever the window size. Out of line, as is
// PaintBackdrop, for the stub's size: inlined into the window procedure, the
// paint's frame and registers would be the procedure's for every message
// (about 60 bytes of code more).
__attribute__((noinline)) void PaintBands(PlatHandle dc) {
    // The palette and the client size are read where they are used: no call
    // here changes them, and a read from the record is shorter code than a
    // copy kept on the stack across the calls.
    int32_t top = 0;
    for (int32_t band = 0; band < kRampBands; ++band) {
        const int32_t bottom = BandBottom(band, installContext.areaHeight);
        const uint32_t colour = installContext.rampPalette != nullptr
                                    ? kPaletteIndexFlag + static_cast<uint32_t>(band)
                                    : RampBandColour(band);
        PlatHandle brush = PlatCreateSolidBrush(colour);
        PlatHandle keptBrush = PlatSelectObject(dc, brush);
        PlatPatBlt(dc, 0, top, installContext.areaWidth, bottom - top, PATCOPY);
        PlatSelectObject(dc, keptBrush);
        PlatDeleteObject(brush);
        top = bottom;
    }
}

} // namespace

uint32_t RampBandColour(int32_t band) {
    // Blue first: each later component moves the ones before it up a byte.
    // (A loop, not three inlined copies of BandComponent: 70 bytes of code
    // instead of 140.)
    uint32_t colour = 0;
    for (int32_t component = kBlue; component >= kRed; --component)
        colour = colour << 8 | static_cast<uint32_t>(BandComponent(band, component));
    return colour;
}

__attribute__((noinline)) void PaintBackdrop(PlatHandle window) {
    PlatPaint paint;
    PlatHandle dc = PlatBeginPaint(window, &paint);
    UpdateClientSize();

    // rampPalette is read at each test (nothing here changes it): a value
    // kept from the first lets the compiler copy the ramp's test and the
    // band painter's call into both ways past the selection.
    PlatHandle keptPalette = nullptr;
    if (installContext.rampPalette != nullptr) {
        keptPalette = PlatSelectPalette(dc, installContext.rampPalette, 0);
        PlatRealizePalette(dc);
    }
    if ((installContext.displayFlags & (GANTRY_DISPLAY_NO_RAMP | GANTRY_DISPLAY_NO_RAMP_2)) == 0) {
        PaintBands(dc);
    }
    // The hook must not find the ramp palette selected: put the old one back
    // first (as a background palette; not realised again).
    if (installContext.rampPalette != nullptr) PlatSelectPalette(dc, keptPalette, 1);

    if (installContext.paintHook != nullptr) installContext.paintHook(window, dc);
    PlatEndPaint(window, &paint);
}

void CreateRampPalette() {
    const int16_t *ramp = installContext.colourRamp;
    if (ramp[kDeltaOffset + kRed] == 0 && ramp[kDeltaOffset + kGreen] == 0 &&
        ramp[kDeltaOffset + kBlue] == 0) {
        return; // a flat ramp needs no palette
    }

    // Before the window exists mainWindowHandle is null: the screen's context.
    PlatHandle dc = PlatGetDC(mainWindowHandle);
    // The product is taken as a signed 16-bit number, as the display reports
    // small values; a display of fewer than 8 bits per pixel gets no palette.
    const int16_t depth =
        static_cast<int16_t>(PlatGetDeviceCaps(dc, BITSPIXEL) * PlatGetDeviceCaps(dc, PLANES));
    if (depth < kMinPaletteDepth) {
        PlatReleaseDC(mainWindowHandle, dc);
        return;
    }

    // Without the record's memory there is no palette: rampPalette keeps its
    // value and painting goes on with whatever it holds.
    PlatHandle block = PlatGlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kRampLogPaletteSize);
    RampLogPalette *record =
        block != nullptr ? static_cast<RampLogPalette *>(PlatGlobalLock(block)) : nullptr;
    if (record == nullptr) {
        if (block != nullptr) PlatGlobalFree(block);
        PlatReleaseDC(mainWindowHandle, dc);
        return;
    }

    record->palVersion = kLogPaletteVersion;
    record->palNumEntries = kRampBands;
    // The colour's bytes in memory are the entry: red, green, blue and a zero
    // flags byte (RampBandColour leaves bits 24-31 clear). One 4-byte store
    // per entry instead of four byte stores.
    for (int32_t band = 0; band < kRampBands; ++band) {
        const uint32_t colour = RampBandColour(band);
        __builtin_memcpy(&record->palPalEntry[band], &colour, sizeof colour);
    }

    PlatHandle previous = installContext.rampPalette;
    installContext.rampPalette = PlatCreatePalette(record); // null when creation fails
    PlatGlobalUnlock(block);
    PlatGlobalFree(block);

    // The previous palette is deleted only once the new one has replaced it in
    // the device context, so no selected palette is ever deleted.
    PlatSelectPalette(dc, installContext.rampPalette, 0);
    if (previous != nullptr) PlatDeleteObject(previous);
    PlatRealizePalette(dc);
    PlatReleaseDC(mainWindowHandle, dc);
}
