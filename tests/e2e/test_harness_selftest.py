"""The end-to-end harness checks itself: the runner's report of selftest.exe
(its one message box, its full 32-bit exit status), screenshots on both
screens, the runner's timeout and start failure, a plain run's whole status
and its hang guard, the Windows version each
ready-made prefix reports, and the harness's own command-line quoting and
screen-dump decoding."""

import struct
import unittest

import harness

SELFTEST_STATUS = 0x10002  # selftest.cpp's exit status: above 16 bits on purpose
SELFTEST_BOX = {"caption": "Selftest", "text": "Gantry harness self-test", "owned": False, "ownerClass": ""}
ERROR_FILE_NOT_FOUND = 2


def box_fields(box):
    return {key: box[key] for key in SELFTEST_BOX}


def desktop_colour(session):
    """The virtual desktop's colour as the prefix's registry gives it."""
    output = session.wine(["reg", "query", r"HKCU\Control Panel\Colors", "/v", "Background"])
    line = next(line for line in output.splitlines() if "Background" in line)
    return tuple(int(level) for level in line.split()[-3:])


class SelftestRun(harness.SessionTestCase):

    def test_reports_the_box_and_the_whole_status(self):
        result = self.session.run(harness.selftest_exe(), timeout=60)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, SELFTEST_STATUS, result)
        self.assertEqual([box_fields(b) for b in result.boxes], [SELFTEST_BOX], result)
        self.assertEqual(result.boxes[0]["dismissed"], "ok")
        self.assertEqual(result.start_error, 0)

    def test_runner_ends_a_program_at_its_timeout(self):
        # The held box is never released: only the timeout ends the program.
        result = self.session.start(harness.selftest_exe(), timeout=3, keep_boxes=True).wait()
        self.assertTrue(result.timed_out, result)
        self.assertEqual(result.status, harness.RUNNER_TIMEOUT_STATUS, result)
        self.assertEqual([box_fields(b) for b in result.boxes], [SELFTEST_BOX], result)
        self.assertIsNone(result.boxes[0]["dismissed"])

    def test_two_programs_share_the_desktop(self):
        # The second run finds the desktop in place; Wine hands its command
        # over and returns at once, and the report is still awaited.
        first = self.session.start(harness.selftest_exe(), keep_boxes=True)
        first.wait_for_boxes(1)
        second = self.session.run(harness.selftest_exe(), timeout=60)
        self.assertEqual((second.status, second.boxes[0]["dismissed"]), (SELFTEST_STATUS, "ok"), second)
        self.assertIsNone(first.partial().boxes[0]["dismissed"], "the held box was answered")
        first.release()
        result = first.wait()
        self.assertEqual((result.status, len(result.boxes)), (SELFTEST_STATUS, 1), result)

    def test_plain_run_reads_the_whole_status(self):
        # No runner: the status comes through cmd's %ERRORLEVEL%, whole.
        result = self.session.run_plain("cmd", "/c exit 65541", timeout=60)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, 0x10005, result)

    def test_plain_run_ends_a_program_that_waits_for_a_box(self):
        # Nobody answers the box of a plain run: only the hang guard ends it.
        result = self.session.run_plain(harness.selftest_exe(), timeout=5)
        self.assertTrue(result.timed_out, result)
        self.assertIsNone(result.status, result)

    def test_reports_a_program_that_does_not_start(self):
        missing = self.session.dir + "/no-such-program.exe"
        result = self.session.run(missing, timeout=10)
        self.assertEqual(result.start_error, ERROR_FILE_NOT_FOUND, result)
        self.assertEqual(result.boxes, [])


class ScreenshotCase:
    """A held box on the screen: the desktop around it has the desktop's
    colour, the box's own pixels differ, and releasing it ends the run."""

    def test_screenshot_while_a_box_is_held(self):
        run = self.session.start(harness.selftest_exe(), keep_boxes=True)
        report = run.wait_for_boxes(1)
        self.assertEqual(report.display["bitsPixel"], self.BITS_PIXEL, report)
        self.assertEqual(report.display["palette"], self.PALETTE, report)
        image = self.session.screenshot(f"selftest-box-{self.DEPTH}bit")
        self.assertEqual((image.width, image.height), (harness.SCREEN_WIDTH, harness.SCREEN_HEIGHT))
        # Wine centres the box on the desktop; the corners stay desktop.
        corner = image.pixel(5, 5)
        self.assertEqual({image.pixel(x, y) for x, y in ((5, 5), (1018, 5), (5, 762), (1018, 762))}, {corner})
        if self.DEPTH == 24:
            self.assertEqual(corner, desktop_colour(self.session))
        middle = image.colours(412, 334, 612, 434)
        self.assertGreater(len(middle - {corner}), 0, "no box in the middle of the screen")
        run.release()
        result = run.wait()
        self.assertEqual(result.status, SELFTEST_STATUS, result)
        self.assertEqual(result.boxes[0]["dismissed"], "ok", result)


class Screenshot24(ScreenshotCase, harness.SessionTestCase):
    DEPTH = 24
    BITS_PIXEL = 32  # Wine reports a 24-bit TrueColor screen as 32 bits a pixel
    PALETTE = 0


class Screenshot8(ScreenshotCase, harness.SessionTestCase):
    # On this screen Wine draws only with its static system colours and
    # gives each process an X colormap that nothing installs, so the dump
    # shows those pixels through the default colormap: no colour is checked.
    DEPTH = 8
    BITS_PIXEL = 8
    PALETTE = 1


class PrefixVersions(unittest.TestCase):
    CASES = [
        # windows, (major, minor, dwPlatformId)
        ("default", (6, 1, harness.VER_PLATFORM_WIN32_NT)),
        ("win98", (4, 10, harness.VER_PLATFORM_WIN32_WINDOWS)),
    ]

    def test_each_prefix_reports_its_windows_version(self):
        for windows, expected in self.CASES:
            with self.subTest(windows=windows), harness.Session(windows=windows, label=self.id() + windows) as s:
                result = s.run(harness.selftest_exe())
                version = result.version
                self.assertEqual((version["major"], version["minor"], version["platformId"]), expected, result)
                self.assertEqual(result.status, SELFTEST_STATUS, result)


class CommandLines(unittest.TestCase):
    CASES = [
        # argument, as the C runtime must read it back
        ("plain", "plain"),
        ("", '""'),
        ("two words", '"two words"'),
        ('say "hi"', r'"say \"hi\""'),
        ("C:\\dir\\", "C:\\dir\\"),
        ("C:\\my dir\\", '"C:\\my dir\\\\"'),
        ('a\\"b', r'"a\\\"b"'),
    ]

    def test_quote_argument(self):
        for argument, quoted in self.CASES:
            with self.subTest(argument=argument):
                self.assertEqual(harness.quote_argument(argument), quoted)

    def test_wine_path(self):
        self.assertEqual(harness.wine_path("/tmp/a b/c.exe"), "Z:\\tmp\\a b\\c.exe")


def xwd_dump(visual_class, bits_per_pixel, masks, colours, pixels, width):
    """A minimal X window dump of one-row-per-list `pixels`."""
    height = len(pixels)
    size = bits_per_pixel // 8
    bytes_per_line = (width * size + 3) // 4 * 4
    name = b"t\0"
    header_size = 100 + len(name)
    fields = [header_size, 7, 2, 24 if size > 1 else 8, width, height, 0, 0, 32, 0, 32, bits_per_pixel,
              bytes_per_line, visual_class, *masks, 8, 256, len(colours), width, height, 0, 0, 0]
    out = struct.pack(">25I", *fields) + name
    for pixel, (r, g, b) in colours:
        out += struct.pack(">IHHHBB", pixel, r * 257, g * 257, b * 257, 7, 0)
    for row in pixels:
        line = b"".join(p.to_bytes(size, "little") for p in row)
        out += line + bytes(bytes_per_line - len(line))
    return out


class ScreenDumps(unittest.TestCase):

    def test_truecolor_channels(self):
        dump = xwd_dump(4, 32, (0xFF0000, 0xFF00, 0xFF), [], [[0x00112233, 0x00FF0080], [0, 0x00FFFFFF]], 2)
        image = harness.read_xwd(dump)
        self.assertEqual([image.pixel(0, 0), image.pixel(1, 0), image.pixel(1, 1)],
                         [(0x11, 0x22, 0x33), (0xFF, 0x00, 0x80), (0xFF, 0xFF, 0xFF)])

    def test_pseudocolor_through_the_colormap(self):
        colours = [(0, (0, 0, 0)), (7, (10, 20, 30)), (200, (250, 128, 1))]
        image = harness.read_xwd(xwd_dump(3, 8, (0, 0, 0), colours, [[7, 200, 0]], 3))
        self.assertEqual([image.pixel(x, 0) for x in range(3)], [(10, 20, 30), (250, 128, 1), (0, 0, 0)])

    def test_packed_24_bit_rows_with_padding(self):
        image = harness.read_xwd(xwd_dump(4, 24, (0xFF0000, 0xFF00, 0xFF), [], [[0x010203] * 3] * 2, 3))
        self.assertEqual(image.colours(), {(1, 2, 3)})


if __name__ == "__main__":
    unittest.main()
