"""The backdrop window on a 24-bit screen, seen while the probe library runs:
its show modes (where it lies, whether it is shown, its style), the 96-band
ramp read back pixel by pixel from screenshots, the ramp palette on a
true-colour screen, and the PaintHook drawing over the ramp or alone.

Screenshots of every show mode stay as PNG files in the host build's
e2e-artifacts folder (their paths are printed)."""

import unittest

import backdrop_util
import probe_util
from backdrop_util import (WS_CAPTION, WS_MAXIMIZE, WS_MAXIMIZEBOX, WS_MINIMIZEBOX, WS_POPUP, WS_SYSMENU,
                           WS_THICKFRAME, WS_VISIBLE, band_colours)

FIRST = b"the first entry of a backdrop test\n" * 40
# Red falls from 255 to 0 (quotients truncated toward zero), green rises from
# -50 and is limited to 0 for the first 17 bands, blue rises from 128 to 255:
# 96 different colours.
RAMP = (255, -50, 128, -255, 300, 127)
GREEN = 0x0000FF00  # a COLORREF no band has
RED = 0x000000FF

SCREEN = (1024, 768)
POPUP = WS_POPUP | WS_THICKFRAME
CAPTIONED = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX
# The style bits the launcher chooses; the platform may add others (such as
# WS_CLIPSIBLINGS, which Wine gives every top-level window).
STYLE_BITS = WS_POPUP | WS_VISIBLE | WS_MAXIMIZE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | \
    WS_MAXIMIZEBOX

# Shown until the screenshot is taken: paints done, the window described.
SHOW = ["pump 200", "windowinfo", "clientorigin", "dumpctx", "hold shot"]


class BackdropWindowTest(backdrop_util.BackdropTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.first = cls.write("first.bin", FIRST)
        cls.ramp_option = ["--ramp", ",".join(map(str, RAMP))]

    def make(self, name, *options):
        return self.pack(name + ".exe", self.first, options=self.ramp_option + list(options))

    def assertShown(self, run):
        self.assertEqual(run.status, 0, run.result.output)
        self.assertEqual(run.boxes, [])
        info = self.window_info(run)
        self.assertEqual(info.is_window, 1)
        self.assertEqual(info.visible, 1, info)
        self.assertEqual(info.class_name, probe_util.backdrop_class())
        self.assertEqual(info.screen[:2], SCREEN)
        # areaWidth and areaHeight hold the client size.
        self.assertEqual((run.log.ctx("areaWidth"), run.log.ctx("areaHeight")),
                         (info.client_width, info.client_height))
        return info

    def assertNoRampColours(self, image, box, what, ramp=RAMP):
        found = image.colours(*box) & set(band_colours(ramp))
        self.assertEqual(found, set(), what)

    def test_maximised_pop_up_shows_the_ramp_and_the_paint_hook_draws_over_it(self):
        setup = self.make("mode0")
        hook_rect = (96, 100, 400, 250)  # across band edges at 104, 112, ...
        run, shots = self.capture(setup, SHOW + [
            "paintrect %d %d %d %d %d" % (hook_rect + (GREEN,)), "invalidate", "pump 200", "hold hook",
            "return 0"])
        info = self.assertShown(run)
        self.assertEqual(info.style & STYLE_BITS, POPUP | WS_VISIBLE | WS_MAXIMIZE, hex(info.style))
        # Maximised: the client area covers the whole screen.
        origin = self.client_origin(run)
        self.assertTrue(origin[0] <= 0 and origin[1] <= 0, origin)
        self.assertTrue(origin[0] + info.client_width >= SCREEN[0] and origin[1] + info.client_height >= SCREEN[1],
                        (origin, info))
        self.assertEqual(run.log.ctx("rampPalette"), 0)

        backdrop_util.save_artifact(shots["shot"], "backdrop-mode0")
        self.assertBands(shots["shot"], origin, info, RAMP)

        # The repaint after the invalidation: ramp, then the hook's rectangle,
        # with the window's own palette back in the device context.
        backdrop_util.save_artifact(shots["hook"], "backdrop-mode0-painthook")
        paints = run.log.named("paint")
        self.assertTrue(paints)
        self.assertEqual(int(paints[-1]["window"]), run.log.ctx("mainWindow"))
        self.assertEqual(run.log.named("paintrect-drawn")[-1]["palette"], "other")
        self.assertBands(shots["hook"], origin, info, RAMP, exclude=[hook_rect])
        self.assertEqual(backdrop_util.region_colours(shots["hook"], origin, hook_rect), {(0, 255, 0)})

    def test_banner_lies_at_the_top_three_quarters_of_the_screen(self):
        # The ramp from its top and bottom colours, as gantry-pack takes them.
        setup = self.pack("mode1.exe", self.first, options=["--show", "1", "--ramp-from", "#ff8000",
                                                            "--ramp-to", "#0040c0"])
        ramp = tuple(self.payload(setup).ramp)
        self.assertEqual(ramp, (255, 128, 0, -255, -64, 192))
        run, shots = self.capture(setup, SHOW + ["return 0"])
        info = self.assertShown(run)
        self.assertEqual(tuple(run.log.ctx(f"colourRamp.{i}") for i in range(6)), ramp)
        self.assertEqual(info.style & STYLE_BITS, POPUP | WS_VISIBLE, hex(info.style))
        self.assertEqual(info.rect, (0, 0, 1024, 576))
        # The client area is the outer size less the sizing frame.
        self.assertLess(info.client_width, 1024)
        self.assertLess(info.client_height, 576)
        origin = self.client_origin(run)
        self.assertTrue(origin[0] > 0 and origin[1] > 0, origin)
        backdrop_util.save_artifact(shots["shot"], "backdrop-mode1")
        self.assertBands(shots["shot"], origin, info, ramp)
        self.assertNoRampColours(shots["shot"], (0, 576, 1024, 768), "below the banner", ramp)

    def test_hidden_modes_place_the_window_and_keep_it_hidden(self):
        # (name, options, arguments, outer rectangle or None for "as made",
        # whether the ramp palette is made)
        cases = [
            ("mode2", ["--show", "2"], "", (0, 0, 1024, 768), False),
            ("mode3", ["--show", "3"], "", None, True),
            ("silent-mode0", [], "/S", (0, 0, 1024, 768), False),
            ("silent-mode1", ["--show", "1"], "/sfollowing", (0, 0, 1024, 768), False),
        ]
        for name, options, arguments, rect, palette in cases:
            with self.subTest(name):
                # The palette is asked for every time: mode 2 and silent runs make none.
                setup = self.make(name, "--palette", *options)
                run, shots = self.capture(setup, SHOW + ["return 0"], arguments=arguments)
                self.assertEqual(run.status, 0, run.result.output)
                info = self.window_info(run)
                self.assertEqual(info.is_window, 1)
                self.assertEqual(info.visible, 0, info)
                self.assertEqual(info.style & STYLE_BITS, POPUP, hex(info.style))
                if rect is not None:
                    self.assertEqual(info.rect, rect)
                self.assertEqual((run.log.ctx("areaWidth"), run.log.ctx("areaHeight")),
                                 (info.client_width, info.client_height))
                self.assertEqual(run.log.ctx("silent"), 1 if arguments else 0)
                self.assertEqual(run.log.ctx("rampPalette") != 0, palette)
                backdrop_util.save_artifact(shots["shot"], "backdrop-" + name)
                self.assertNoRampColours(shots["shot"], (0, 0) + SCREEN, "a hidden backdrop")

    def test_captioned_window_maximised(self):
        setup = self.make("caption", "--caption")
        run, shots = self.capture(setup, SHOW + ["return 0"])
        info = self.assertShown(run)
        self.assertEqual(info.style & STYLE_BITS, CAPTIONED | WS_VISIBLE | WS_MAXIMIZE, hex(info.style))
        origin = self.client_origin(run)
        self.assertGreater(origin[1], 0, "the client area begins below the title bar")
        self.assertLess(info.client_height, 768)
        backdrop_util.save_artifact(shots["shot"], "backdrop-caption")
        self.assertBands(shots["shot"], origin, info, RAMP)

    def test_palette_on_a_true_colour_screen(self):
        # At 24 bits a pixel the palette is made all the same; the bands,
        # painted in its entries, have the ramp's exact colours.
        setup = self.make("palette", "--palette")
        hook_rect = (0, 0, 64, 64)
        run, shots = self.capture(setup, SHOW + [
            "paintrect %d %d %d %d %d" % (hook_rect + (GREEN,)), "invalidate", "pump 200", "hold hook",
            "return 0"])
        info = self.assertShown(run)
        self.assertNotEqual(run.log.ctx("rampPalette"), 0)
        origin = self.client_origin(run)
        backdrop_util.save_artifact(shots["shot"], "backdrop-palette-24bit")
        self.assertBands(shots["shot"], origin, info, RAMP)
        # The hook does not find the ramp palette selected.
        self.assertEqual(run.log.named("paintrect-drawn")[-1]["palette"], "other")
        self.assertBands(shots["hook"], origin, info, RAMP, exclude=[hook_rect])

    def test_no_ramp_flag_leaves_the_drawing_to_the_paint_hook(self):
        setup = self.make("no-ramp", "--no-ramp")
        hook_rect = (200, 200, 600, 400)
        run, shots = self.capture(setup, [
            "paintrect %d %d %d %d %d" % (hook_rect + (RED,)), "invalidate"] + SHOW + ["return 0"])
        info = self.assertShown(run)
        self.assertEqual(run.log.ctx("displayFlags"), 1)
        self.assertTrue(run.log.named("paintrect-drawn"), run.log.names())
        origin = self.client_origin(run)
        backdrop_util.save_artifact(shots["shot"], "backdrop-no-ramp")
        self.assertEqual(backdrop_util.region_colours(shots["shot"], origin, hook_rect), {(255, 0, 0)})
        client = (max(0, origin[0]), max(0, origin[1]), min(1024, origin[0] + info.client_width),
                  min(768, origin[1] + info.client_height))
        self.assertNoRampColours(shots["shot"], client, "an unpainted ramp")


if __name__ == "__main__":
    unittest.main()
