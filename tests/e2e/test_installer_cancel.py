"""Cancelling an interactive install in the middle, end to end under Wine:
by the backdrop's close command (WM_SYSCOMMAND SC_CLOSE, as its system
menu sends it) and by the progress window's Cancel button. The clicker
confirms the destination dialog and acts as soon as the first large file
has been created (under its temporary name: a file takes its own name only
once every file is whole), while it is being decoded; the large files after it
give the cancel a wide margin before the run could complete. The run must end with the
cancelled status, leave nothing of its own in the destination (a folder it
created is gone, files that were there before are as they were), and the
launcher must have deleted its temporary library."""

import os
import unittest

import harness
import installer_util
from installer_util import Clicker

EXIT = installer_util.exit_codes()
TITLE = "Gantry Cancel"
BIG_SIZE = 16 << 20  # decoded bytes of each large file: a tenth of a second or more under Wine
BIG_COUNT = 8  # large files: the ones after the first keep the run going well after the cancel is sent
BIG_SYMBOLS = 4  # 2 bits a byte: a setup of about a quarter of the data, decoded literal by literal
PACK_LEVEL = 1  # the fastest libdeflate level: the test measures the setup, not the packer


class CancelTest(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        work = os.path.join(self.session.dir, "work")
        small = installer_util.write_file(os.path.join(work, "small.txt"), b"a small file\r\n" * 100)
        big = installer_util.write_file(os.path.join(work, "big.bin"),
                                     installer_util.sample_bytes(BIG_SIZE, 7, BIG_SYMBOLS))
        self.installs = ([(small, "readme.txt"), (big, "data\\first.bin")] +
                         [(big, f"data\\more-{n}.bin") for n in range(2, BIG_COUNT + 1)] + [(small, "last.txt")])
        self.work = work

    def check_cancel(self, destination, action, existing=None):
        """Runs the setup into `destination` (made beforehand with the files
        `existing` when given), cancels it with the clicker steps `action`
        once data\\first.bin is being written, and checks that nothing is left in the
        destination's top folder on C:."""
        root = installer_util.host_path(self.session, destination)
        for name, content in (existing or {}).items():
            installer_util.write_file(os.path.join(root, *name.split("\\")), content)
        top = installer_util.host_path(self.session, destination[:destination.index("\\", 3)])
        before = installer_util.snapshot(top)
        temp_before = installer_util.temp_libraries(self.session)
        setup, _ = installer_util.build_setup(os.path.join(self.work, "setup.exe"), self.installs, TITLE,
                                           destination, level=PACK_LEVEL)

        # The first new file of data\ is written as ~gn0000.tmp, renamed to
        # first.bin once every file is whole.
        first_big = destination + "\\data\\~gn0000.tmp"
        clicker = Clicker(self.session, [
            ["click", installer_util.dialog_title(TITLE), "OK"],
            ["wait-file", first_big],
        ] + action)
        run = self.session.start(setup.path, timeout=installer_util.RUN_TIMEOUT)
        result = installer_util.finish(run)
        clicked = clicker.wait()

        self.assertEqual(clicked.status, 0, clicker.log())
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["Cancelled"], result)
        self.assertEqual(result.boxes, [], result)  # the user knows: no message
        self.assertEqual(installer_util.snapshot(top), before, "the cancelled run left changes behind")
        self.assertEqual(installer_util.temp_libraries(self.session), temp_before,
                         "the temporary library was left behind")

    def test_backdrop_close_command(self):
        self.check_cancel(r"C:\Cancel Target\Fresh",
                          [["close-class", installer_util.backdrop_class()]])

    def test_progress_window_cancel(self):
        # The folder exists with a file the setup would replace and one it
        # does not know: both must stay as they were.
        self.check_cancel(r"C:\Cancel Target\Existing",
                          [["click", installer_util.progress_title(TITLE), "Cancel"]],
                          existing={"readme.txt": b"the old readme\r\n", "notes.txt": b"keep me\r\n"})


if __name__ == "__main__":
    unittest.main()
