"""The standard installer's pages, end to end under Wine on a 640x480 screen:
the licence page keeps Next disabled (and Enter does nothing) until "I accept
the agreement" is checked, and Escape there cancels with nothing made; a
silent run takes the licence as accepted; the destination page's Browse
opens the shell's folder browser, whose Cancel leaves the folder typed and
whose OK puts the folder picked, with the product's folder name added, into
the edit box; the finish page's "Run <label>" box starts the run-after
program when checked (Enter on each page presses its default button) and
not when cleared; every page lies wholly on the screen, and a title far
wider than the screen is shrunk and wrapped over the backdrop, never cut
at the screen's edges. The destination page's Back (clicked or Alt+B)
returns to the licence page with its box still checked, whose Next (or
Enter) returns with the folder as typed, and the install goes there;
Escape on a page shown again still cancels; without a licence there is no
Back to press. The licence, the browser and the finish page work
through the ANSI calls of the Windows 98 prefix too. A screenshot of each
page is saved in the e2e artifacts.

The run-after program is clicker.exe installed as app.exe, with the step
"signal PATH", which makes the file PATH."""

import os
import shutil
import time
import unittest

import harness
import probe_util
import installer_util
from installer_util import Clicker

EXIT = installer_util.exit_codes()
TITLE = "Gantry Pages"
DESTINATION = r"C:\Pages Target\Gantry Pages"
SIGNAL = r"C:\pages-app-ran.txt"
LOG = r"C:\pages.log"
RUN_LABEL = "Pages App"
NOT_STARTED_WAIT = 5.0  # seconds given a program that must not start, to show it did not
BROWSER_TITLE = "Browse for Folder"  # the caption of Wine's SHBrowseForFolder dialog
LICENSE_TEXT = ("GANTRY PAGES LICENSE\r\n\r\n"
                + "".join(f"{k}. The software is provided as it is, without warranty of any kind.\r\n"
                          for k in range(1, 41)))
# Far wider than a 640-pixel screen in one line of the backdrop's font.
LONG_TITLE = ("Gantry Pages with a Product Title Long Enough to Need Several Lines "
              "over the Backdrop of a Small Screen, Wrapped and Never Cut Off")


class PagesTestCase(harness.SessionTestCase):
    SCREEN = (640, 480)  # the smallest screen every page must fit

    # Test names are kept short: the artifacts' folder is named after the
    # last 80 characters of the test's id.

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = installer_util.sample_installs(self.work)[:2]
        app = os.path.join(self.work, "app.exe")
        shutil.copyfile(installer_util.clicker_exe(), app)
        self.installs.append((app, "app.exe"))
        self.images = {}  # the screenshots drive() took, by name

    def build(self, options=(), title=TITLE, license=True):
        options = ["--run-after", f"$DEST\\app.exe signal {SIGNAL}"] + list(options)
        if license:
            path = installer_util.write_file(os.path.join(self.work, "LICENSE.txt"), LICENSE_TEXT.encode("utf-8"))
            options += ["--license", path]
        setup, _ = installer_util.build_setup(os.path.join(self.work, "setup.exe"), self.installs, title,
                                           DESTINATION, options=options)
        return setup

    def drive(self, setup, steps, arguments=f"/LOG={LOG}"):
        """Runs the setup interactively with the clicker's steps; the runner's
        report, once the clicker got through them all. Pauses named in the
        steps are answered with a screenshot of that name."""
        clicker = Clicker(self.session, steps)
        run = self.session.start(setup.path, arguments, timeout=installer_util.RUN_TIMEOUT)
        for step in steps:
            if step[0] == "pause":
                clicker.wait_for_pause(step[1])
                self.images[step[1]] = self.session.screenshot(step[1])
                clicker.go_on(step[1])
        result = installer_util.finish(run)
        self.assertEqual(clicker.wait().status, 0, clicker.log())
        return result

    def read_log(self, log=LOG):
        with open(installer_util.host_path(self.session, log), "rb") as f:
            return f.read().decode("utf-8").split("\r\n")[:-1]

    def ran(self, wait):
        path = installer_util.host_path(self.session, SIGNAL)
        if wait:
            return probe_util.wait_for_file(path, timeout=30.0)
        time.sleep(NOT_STARTED_WAIT)
        return os.path.exists(path)

    def assertInstalled(self, result, destination=DESTINATION):
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertEqual(result.boxes, [], result)
        self.assertEqual(installer_util.compare_tree(installer_util.host_path(self.session, destination), self.installs),
                         [])

    def assertNothingMade(self, result):
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["Cancelled"], result)
        self.assertFalse(os.path.exists(installer_util.host_path(self.session, r"C:\Pages Target")))


class LicensePageTest(PagesTestCase):

    def test_accept_then_pages_fit_and_run_unchecked(self):
        lic, dest, done = (installer_util.license_title(TITLE), installer_util.dialog_title(TITLE),
                           installer_util.finish_title(TITLE))
        box = installer_util.run_box(RUN_LABEL)
        result = self.drive(self.build(["--run-label", RUN_LABEL]), [
            ["wait", lic], ["fits", lic],
            ["expect", lic, installer_util.NEXT_BUTTON, "disabled"],
            ["expect", lic, installer_util.ACCEPT_BOX, "unchecked"],
            # Enter presses the default button, Next, which is disabled: nothing happens.
            ["key", lic, "enter"], ["sleep", "500"], ["wait", lic],
            ["expect", lic, installer_util.NEXT_BUTTON, "disabled"],
            ["sleep", "300"], ["pause", "license-page"],
            ["check", lic, installer_util.ACCEPT_BOX, "on"],
            ["expect", lic, installer_util.NEXT_BUTTON, "enabled"],
            ["check", lic, installer_util.ACCEPT_BOX, "off"],
            ["expect", lic, installer_util.NEXT_BUTTON, "disabled"],
            ["check", lic, installer_util.ACCEPT_BOX, "on"],
            ["click", lic, installer_util.NEXT_BUTTON],
            ["wait", dest], ["fits", dest], ["sleep", "300"], ["pause", "destination-page"],
            ["click", dest, "OK"],
            ["wait", done], ["fits", done],
            ["expect", done, box, "checked"],
            ["sleep", "300"], ["pause", "finish-page"],
            ["check", done, box, "off"],
            ["click", done, installer_util.FINISH_BUTTON],
        ])
        self.assertInstalled(result)
        self.assertFalse(self.ran(wait=False), "the app ran with its box unchecked")
        lines = self.read_log()
        self.assertIn("license accepted", lines)
        self.assertIn("run-after skipped: unchecked on the finish page", lines)
        self.assertLess(lines.index("license accepted"), lines.index("destination " + DESTINATION))

    def test_escape_on_the_license_page_cancels(self):
        lic = installer_util.license_title(TITLE)
        result = self.drive(self.build(), [["wait", lic], ["key", lic, "escape"], ["gone", lic]])
        self.assertNothingMade(result)
        self.assertNotIn("license accepted", self.read_log())

    def test_a_silent_run_takes_the_license_as_accepted(self):
        result = self.session.run(self.build().path, f"/S /LOG={LOG} /D={DESTINATION}",
                                  timeout=installer_util.RUN_TIMEOUT)
        self.assertInstalled(result)
        self.assertNotIn("license accepted", self.read_log())  # no page was shown


class DestinationPageTest(PagesTestCase):

    def test_escape_cancels(self):
        dest = installer_util.dialog_title(TITLE)
        result = self.drive(self.build(license=False), [["wait", dest], ["key", dest, "escape"], ["gone", dest]])
        self.assertNothingMade(result)

    def test_browse_then_cancel_keeps_the_folder(self):
        dest = installer_util.dialog_title(TITLE)
        result = self.drive(self.build(license=False), [
            ["wait", dest], ["click", dest, installer_util.BROWSE_BUTTON],
            ["wait", BROWSER_TITLE], ["fits", BROWSER_TITLE], ["sleep", "500"], ["pause", "folder-browser"],
            ["click", BROWSER_TITLE, "Cancel"], ["gone", BROWSER_TITLE],
            ["click", dest, "OK"],
        ] + installer_util.finish_steps(TITLE))
        self.assertInstalled(result)

    def test_browsed_folder_gets_the_product_name(self):
        # The browser opens on the deepest existing folder of the one typed,
        # here C:\Pages Base; its OK takes that, and the page adds the
        # product's own folder name.
        os.makedirs(installer_util.host_path(self.session, r"C:\Pages Base"))
        dest = installer_util.dialog_title(TITLE)
        result = self.drive(self.build(license=False), [
            ["wait", dest], ["type", dest, r"C:\Pages Base\Not Yet"],
            ["click", dest, installer_util.BROWSE_BUTTON],
            ["wait", BROWSER_TITLE], ["sleep", "500"], ["click", BROWSER_TITLE, "OK"], ["gone", BROWSER_TITLE],
            ["click", dest, "OK"],
        ] + installer_util.finish_steps(TITLE))
        self.assertInstalled(result, r"C:\Pages Base\Gantry Pages")


class BackTest(PagesTestCase):
    """Back and Next between the licence and destination pages, one case a
    run in the same prefix: how each page is left, and where the run ends."""
    LIC, DEST = installer_util.license_title(TITLE), installer_util.dialog_title(TITLE)
    # name; the steps that press Back on the destination page; those done on
    # the licence page shown again (its Next, or more); those that end the
    # destination page shown again; the folder the run installs to, which
    # is the one typed before Back (None: the run is cancelled).
    CASES = [
        ("clicks", [["click", DEST, installer_util.BACK_BUTTON]], [["click", LIC, installer_util.NEXT_BUTTON]],
         [["click", DEST, "OK"]], r"C:\Pages Typed\By Clicks"),
        ("keys", [["key", DEST, "alt-b"]], [["key", LIC, "enter"]], [["key", DEST, "enter"]],
         r"C:\Pages Typed\By Keys"),
        ("twice then escape", [["key", DEST, "alt-b"]],
         [["key", LIC, "alt-n"], ["wait", DEST], ["click", DEST, installer_util.BACK_BUTTON], ["wait", LIC],
          ["expect", LIC, installer_util.ACCEPT_BOX, "checked"], ["key", LIC, "alt-n"]],
         [["key", DEST, "escape"], ["gone", DEST]], None),
        ("escape on the licence again", [["click", DEST, installer_util.BACK_BUTTON]],
         [["key", LIC, "escape"], ["gone", LIC]], [], None),
    ]

    def test_back_keeps_the_box_and_the_typed_folder(self):
        setup = self.build()
        done = installer_util.finish_title(TITLE)
        for number, (name, back, forward, leave, folder) in enumerate(self.CASES):
            typed = folder or rf"C:\Pages Typed\Case {number}"
            log = rf"C:\pages-back-{number}.log"
            with self.subTest(name):
                steps = ([["wait", self.LIC], ["check", self.LIC, installer_util.ACCEPT_BOX, "on"],
                          ["click", self.LIC, installer_util.NEXT_BUTTON],
                          ["wait", self.DEST], ["expect", self.DEST, installer_util.BACK_BUTTON, "enabled"],
                          ["type", self.DEST, typed]] + back +
                         [["wait", self.LIC], ["fits", self.LIC],
                          ["expect", self.LIC, installer_util.ACCEPT_BOX, "checked"],
                          ["expect", self.LIC, installer_util.NEXT_BUTTON, "enabled"]] + forward)
                if folder is not None:
                    steps += [["wait", self.DEST], ["fits", self.DEST]] + leave + [
                        ["wait", done], ["check", done, installer_util.run_box("app"), "off"],
                        ["click", done, installer_util.FINISH_BUTTON]]
                else:
                    steps += leave
                result = self.drive(setup, steps, arguments=f"/LOG={log}")
                lines = self.read_log(log)
                if folder is None:
                    self.assertNothingMade(result)
                    self.assertFalse(os.path.exists(installer_util.host_path(self.session, typed)))
                    self.assertNotIn("license accepted", lines)
                    continue
                self.assertInstalled(result, folder)
                self.assertFalse(os.path.exists(installer_util.host_path(self.session, DESTINATION)),
                                 "the folder proposed first was taken, not the one typed")
                self.assertEqual(lines.count("license accepted"), 1, lines)
                self.assertLess(lines.index("license accepted"), lines.index("destination " + folder))

    def test_no_back_without_a_license(self):
        # Alt+B reaches no hidden, disabled button: the page stays until Escape.
        result = self.drive(self.build(license=False), [
            ["wait", self.DEST], ["expect", self.DEST, installer_util.BACK_BUTTON, "disabled"],
            ["key", self.DEST, "alt-b"], ["sleep", "500"], ["wait", self.DEST],
            ["key", self.DEST, "escape"], ["gone", self.DEST],
        ])
        self.assertNothingMade(result)


class FinishPageTest(PagesTestCase):

    def test_enter_through_and_checked_box_runs(self):
        dest, done = installer_util.dialog_title(TITLE), installer_util.finish_title(TITLE)
        box = installer_util.run_box("app")  # named from the command's program
        result = self.drive(self.build(license=False), [
            ["wait", dest], ["key", dest, "enter"],
            ["wait", done], ["expect", done, box, "checked"], ["key", done, "enter"], ["gone", done],
        ])
        self.assertInstalled(result)
        self.assertTrue(self.ran(wait=True), "the app did not run with its box checked")
        self.assertIn(f'run-after "{DESTINATION}\\app.exe" signal {SIGNAL}', self.read_log())


class Win98PagesTest(PagesTestCase):
    """The same pages through the ANSI calls of Windows 9x: the licence's
    text, Back to it and Next again, the browser's A form and the finish
    page's box."""
    WINDOWS = "win98"

    def test_license_browse_finish_ansi(self):
        lic, dest, done = (installer_util.license_title(TITLE), installer_util.dialog_title(TITLE),
                           installer_util.finish_title(TITLE))
        result = self.drive(self.build(), [
            ["wait", lic], ["expect", lic, installer_util.NEXT_BUTTON, "disabled"], ["sleep", "300"],
            ["pause", "win98-license-page"],
            ["check", lic, installer_util.ACCEPT_BOX, "on"], ["click", lic, installer_util.NEXT_BUTTON],
            ["wait", dest], ["click", dest, installer_util.BACK_BUTTON],
            ["wait", lic], ["expect", lic, installer_util.ACCEPT_BOX, "checked"],
            ["click", lic, installer_util.NEXT_BUTTON],
            ["wait", dest], ["click", dest, installer_util.BROWSE_BUTTON],
            ["wait", BROWSER_TITLE], ["sleep", "500"], ["pause", "win98-folder-browser"],
            ["click", BROWSER_TITLE, "Cancel"], ["gone", BROWSER_TITLE],
            ["click", dest, "OK"],
            ["wait", done], ["expect", done, installer_util.run_box("app"), "checked"],
            ["check", done, installer_util.run_box("app"), "off"], ["click", done, installer_util.FINISH_BUTTON],
        ])
        self.assertInstalled(result)
        self.assertFalse(self.ran(wait=False), "the app ran with its box unchecked")


class LongTitleTest(PagesTestCase):
    INK_ROWS = 150  # rows above the centred destination page on a 480-row screen
    MIN_TITLE_PIXELS = 300

    def test_a_long_title_is_wrapped_within_the_screen(self):
        dest = installer_util.dialog_title(LONG_TITLE)
        result = self.drive(self.build(license=False, title=LONG_TITLE), [
            ["wait", dest], ["fits", dest], ["sleep", "500"], ["pause", "long-title"], ["key", dest, "escape"],
        ])
        self.assertNothingMade(result)
        image = self.images["long-title"]
        self.assertEqual((image.width, image.height), self.SCREEN)
        white = bytes(installer_util.WHITE)
        ink = [(x, y) for y in range(self.INK_ROWS) for x in range(image.width)
               if image.rows[y][3 * x:3 * x + 3] == white]
        self.assertGreaterEqual(len(ink), self.MIN_TITLE_PIXELS, "no title drawn")
        xs, ys = [x for x, _ in ink], [y for _, y in ink]
        # Cut at an edge, the text would run up to the first or last column.
        self.assertGreater(min(xs), 0, "the title reaches the screen's left edge")
        self.assertLess(max(xs), image.width - 1, "the title reaches the screen's right edge")
        # More than one line of the smallest font (20 pixels): wrapped.
        self.assertGreater(max(ys) - min(ys), 2 * 20, "the title was not wrapped")


if __name__ == "__main__":
    unittest.main()
