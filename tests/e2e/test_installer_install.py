"""Installing with the standard installer, end to end under Wine: a silent run
into the folder /D= names, from an archive spread over three volumes with
boundaries inside files' Deflate data, in both entry layouts; and an
interactive run driven through the destination dialog, whose screenshot
shows the title drawn over the header's colour ramp. Every file must arrive
byte for byte, nothing else may appear, and the launcher's temporary
library must be gone afterwards. A file already at the temporary library's
first name must be passed over, kept byte for byte."""

import os
import unittest

import harness
import probe_util
import installer_util
from installer_util import Clicker

EXIT = installer_util.exit_codes()
TITLE = "Gantry Sample"
DEFAULT_DESTINATION = r"C:\Program Files\Gantry Sample"


class SampleInstallTestCase(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = installer_util.sample_installs(self.work)
        self.temp_before = installer_util.temp_libraries(self.session)

    def build(self, layout="raw", volumes=3, options=()):
        setup, _ = installer_util.build_setup(os.path.join(self.work, "setup.exe"), self.installs, TITLE,
                                           DEFAULT_DESTINATION, layout=layout, volumes=volumes,
                                           options=options)
        return setup

    def assertInstalled(self, result, destination):
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertEqual(result.boxes, [], result)
        root = installer_util.host_path(self.session, destination)
        self.assertEqual(installer_util.compare_tree(root, self.installs), [])
        self.assertEqual(installer_util.temp_libraries(self.session), self.temp_before,
                         "the temporary library was left behind")


class SilentInstallTest(SampleInstallTestCase):

    def check_silent(self, layout):
        setup = self.build(layout=layout)
        # The case under test: the archive continues in the middle of a
        # file's data, in another volume file.
        self.assertTrue(setup.boundaries_inside_data(), setup.info["manifest"])
        destination = r"C:\Silent Target\Sample"
        result = self.session.run(setup.path, installer_util.silent_arguments(destination),
                                  timeout=installer_util.RUN_TIMEOUT)
        self.assertInstalled(result, destination)
        self.assertFalse(os.path.exists(installer_util.host_path(self.session, DEFAULT_DESTINATION)),
                         "a silent run with /D= used the default folder")

    def test_raw_layout_over_three_volumes(self):
        self.check_silent("raw")

    def test_zip_layout_over_three_volumes(self):
        self.check_silent("zip")


class TemporaryNameTakenTest(SampleInstallTestCase):

    def test_a_file_at_the_first_name_is_kept(self):
        pattern = probe_util.launcher_texts()["tempNamePattern"].lstrip("\\")
        taken = os.path.join(self.session.windows_dir, pattern % 0)
        content = b"not the launcher's: a file of another program\r\n"
        installer_util.write_file(taken, content)
        self.temp_before = installer_util.temp_libraries(self.session)
        setup = self.build(volumes=1)
        destination = r"C:\Taken Name\Sample"
        result = self.session.run(setup.path, installer_util.silent_arguments(destination),
                                  timeout=installer_util.RUN_TIMEOUT)
        self.assertInstalled(result, destination)
        with open(taken, "rb") as f:
            self.assertEqual(f.read(), content, "the file at the first temporary name was changed")


class InteractiveInstallTest(SampleInstallTestCase):

    # A ramp other than the default, so that the colours seen can only come
    # from the payload header.
    RAMP_FROM, RAMP_TO = (0x30, 0x60, 0xC0), (0x00, 0x10, 0x20)
    RAMP = RAMP_FROM + tuple(b - a for a, b in zip(RAMP_FROM, RAMP_TO))
    EDGE_COLUMNS = (3, harness.SCREEN_WIDTH - 4)  # beside the centred title and dialog
    MIN_TITLE_PIXELS = 300  # "Gantry Sample" in 64-pixel bold has thousands

    def test_dialog_ok_then_completion(self):
        colours = ["#%02x%02x%02x" % self.RAMP_FROM, "#%02x%02x%02x" % self.RAMP_TO]
        setup = self.build(options=["--ramp-from", colours[0], "--ramp-to", colours[1]])
        clicker = Clicker(self.session, [
            ["wait", installer_util.dialog_title(TITLE)],
            ["sleep", "300"],  # the backdrop repaints with the title behind the dialog
            ["pause", "dialog"],
            ["click", installer_util.dialog_title(TITLE), "OK"],
        ] + installer_util.finish_steps(TITLE))
        run = self.session.start(setup.path, timeout=installer_util.RUN_TIMEOUT)
        clicker.wait_for_pause("dialog")
        image = self.session.screenshot("destination-dialog")
        during = installer_util.temp_libraries(self.session)
        clicker.go_on("dialog")
        result = installer_util.finish(run)
        self.assertEqual(clicker.wait().status, 0, clicker.log())

        self.assertInstalled(result, DEFAULT_DESTINATION)
        self.assertEqual(len(during), len(self.temp_before) + 1,
                         "the launcher's temporary library was not there while the setup ran")
        self.assertEqual(installer_util.ramp_problems(image, self.RAMP, self.EDGE_COLUMNS), [])
        self.assertGreaterEqual(installer_util.title_pixels(image), self.MIN_TITLE_PIXELS,
                                "no title drawn over the ramp")


if __name__ == "__main__":
    unittest.main()
