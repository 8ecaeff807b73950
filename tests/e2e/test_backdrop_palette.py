"""The backdrop on an 8-bit PseudoColor screen: with headerFlags bit 7 the
ramp palette is made and each band is painted in its own palette entry;
without the bit, or with a flat ramp, no palette is made and the bands are
painted with RGB colours, which the display matches or dithers.

How a band comes out is the display's affair, so each run also has the
probe's PaintHook fill reference rectangles beside a few bands: the same
colour reference (a palette index with the ramp palette realised, or an RGB
colour) drawn by the platform for the library. A band must look exactly like
its reference, pixel for pixel; and where the platform shows the palette's
own colours, every band must have exactly its ramp colour."""

import unittest

import backdrop_util
from backdrop_util import band_colour, band_rows, colour_ref, rows_equal

FIRST = b"the first entry of a palette test\n" * 40
RAMP = (16, 200, 40, 224, -160, 200)
FLAT = (40, 120, 200, 0, 0, 0)
REFERENCE_BANDS = (0, 1, 47, 94, 95)
PALETTE_INDEX = 0x01000000
SHOW = ["pump 200", "windowinfo", "clientorigin", "dumpctx", "hold shot"]


class PaletteScreenTest(backdrop_util.BackdropTestCase):
    DEPTH = 8

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.first = cls.write("first.bin", FIRST)

    def make(self, name, ramp, *options):
        return self.pack(name + ".exe", self.first, options=["--ramp", ",".join(map(str, ramp))] + list(options))

    def show_with_references(self, setup, colour_of_band, under_ramp):
        """Runs setup with a reference fill over the right half of each band
        of REFERENCE_BANDS; returns the run, the picture, the client origin,
        the window and the reference rectangles (client coordinates)."""
        # The client size is known only once the window exists; the backdrop
        # is maximised over the 1024 x 768 screen, which the run confirms.
        rows = band_rows(768)
        rects = [(512, rows[band][0], 1024, rows[band][1]) for band in REFERENCE_BANDS]
        script = ["paintrect %d %d %d %d %d%s" % (rect + (colour_of_band(band), " ramp" if under_ramp else ""))
                  for band, rect in zip(REFERENCE_BANDS, rects)]
        run, shots = self.capture(setup, script + ["invalidate"] + SHOW + ["return 0"])
        self.assertEqual(run.status, 0, run.result.output)
        info = self.window_info(run)
        self.assertEqual((info.visible, info.client_width, info.client_height), (1, 1024, 768), info)
        origin = self.client_origin(run)
        self.assertEqual(origin, (0, 0))
        drawn = run.log.named("paintrect-drawn")
        self.assertTrue(drawn, run.log.names())
        self.assertEqual(drawn[-1]["filled"], str(len(rects)))
        return run, shots["shot"], origin, info, rects

    def assertBandsLikeReferences(self, image, origin, rects):
        """The left half of each reference band, painted by the launcher,
        holds the same pixels as the reference fill of its right half (512
        columns apart: a multiple of any dither pattern's width)."""
        for band, rect in zip(REFERENCE_BANDS, rects):
            for y in range(origin[1] + rect[1], origin[1] + rect[3]):
                ramp, reference = image.colours(0, y, 512, y + 1), image.colours(512, y, 1024, y + 1)
                self.assertTrue(rows_equal(image, y, origin[0], origin[0] + 512, 512),
                                f"band {band}, row {y}: the ramp {sorted(ramp)} differs from its reference "
                                f"{sorted(reference)}")

    def test_palette_bands_are_painted_in_the_palette_entries(self):
        setup = self.make("palette", RAMP, "--palette")
        run, image, origin, info, rects = self.show_with_references(
            setup, lambda band: PALETTE_INDEX + band, under_ramp=True)
        backdrop_util.save_artifact(image, "backdrop-8bit-palette")
        self.assertNotEqual(run.log.ctx("rampPalette"), 0, "an 8-bit display gets the ramp palette")
        # The hook finds the palette that was there before the ramp's.
        self.assertEqual(run.log.named("paintrect-drawn")[-1]["palette"], "other")
        self.assertBandsLikeReferences(image, origin, rects)

    def test_palette_gives_the_exact_ramp_colours(self):
        setup = self.make("palette-exact", RAMP, "--palette")
        run, image, origin, info, rects = self.show_with_references(
            setup, lambda band: PALETTE_INDEX + band, under_ramp=True)
        self.assertNotEqual(run.log.ctx("rampPalette"), 0)
        for band, rect in zip(REFERENCE_BANDS, rects):
            shown = backdrop_util.region_colours(image, origin, rect)
            if shown != {band_colour(RAMP, band)}:
                self.skipTest(
                    f"this display does not show a realised palette's own colours: the probe's fill with "
                    f"PALETTEINDEX({band}) of the ramp palette, selected and realised, shows {sorted(shown)[:8]} "
                    f"instead of {band_colour(RAMP, band)} (Wine dithers palette colours from its static "
                    f"colours on an 8-bit PseudoColor screen)")
        self.assertBands(image, origin, info, RAMP, exclude=rects)

    def test_without_the_palette_flag_bands_use_rgb_colours(self):
        setup = self.make("rgb", RAMP)
        run, image, origin, info, rects = self.show_with_references(
            setup, lambda band: colour_ref(band_colour(RAMP, band)), under_ramp=False)
        backdrop_util.save_artifact(image, "backdrop-8bit-rgb")
        self.assertEqual(run.log.ctx("rampPalette"), 0)
        self.assertBandsLikeReferences(image, origin, rects)

    def test_flat_ramp_gets_no_palette(self):
        setup = self.make("flat", FLAT, "--palette")
        run, image, origin, info, rects = self.show_with_references(
            setup, lambda band: colour_ref(band_colour(FLAT, band)), under_ramp=False)
        backdrop_util.save_artifact(image, "backdrop-8bit-flat")
        self.assertEqual(run.log.ctx("rampPalette"), 0)
        self.assertBandsLikeReferences(image, origin, rects)


if __name__ == "__main__":
    unittest.main()
