"""Launch failures with nobody at the screen: a setup cut short in its
download, one cut inside its payload header, one whose size check fails, a
damaged first entry, a library entry that is no DLL, and an installed
library that is missing. Run silently (/S) under plain Wine, with nothing
that answers a message box, each ends by itself with its own documented
status (sdk/gantry.h) and leaves no temporary library; run interactively,
each shows its box first and ends with the same status. The silent run
gives the box's text to a debugger instead, which Wine's debugstr channel
shows.

The timeout of a plain run is the hang guard of a run that would wait for
ever, not a measure of its speed."""

import unittest

import probe_util

FIRST = b"first entry of the unattended runs\n" * 60
HANG_GUARD = 60.0  # seconds: far beyond any run that ends by itself
DEBUG_OUTPUT = {"WINEDEBUG": "warn+debugstr"}  # Wine prints what OutputDebugString is given


class UnattendedLaunchTest(probe_util.LauncherTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.exit = probe_util.launcher_exit_statuses()
        cls.first = cls.write("first.bin", FIRST)
        cls.setup = cls.pack("setup.exe", cls.first)
        cls.setup_bytes = cls.read(cls.setup)

    def check(self, setup, status, text, owned):
        """Silent under plain Wine: no box, ends by itself with `status`.
        Interactive under the runner: the one box, then the same status."""
        silent = self.session.run_plain(setup, "/S", timeout=HANG_GUARD, env=DEBUG_OUTPUT)
        self.assertFalse(silent.timed_out, f"the silent run waited for someone: {silent!r}")
        self.assertEqual(silent.status, status, silent)
        self.assertIn(f'OutputDebugStringA "{self.texts[text]}"', silent.output)
        self.assertNoTempLibrary()

        interactive = self.launch(setup, "")
        self.assertBox(interactive, self.texts[text], owned)
        self.assertEqual(interactive.status, status, interactive.result)
        self.assertIsNone(interactive.log, "the installer library ran")
        self.assertNoTempLibrary()

    def test_download_cut_short(self):
        # The header is whole; the archive's size check finds the rest missing.
        cut = self.write("cut.exe", self.setup_bytes[:len(self.setup_bytes) - len(FIRST) // 2])
        self.check(cut, self.exit["ARCHIVE_SIZE"], "genericErrorText", owned=True)

    def test_archive_that_ends_inside_the_header(self):
        cut = self.write("header-cut.exe", self.setup_bytes[:self.payload(self.setup).base + 40])
        self.check(cut, self.exit["HEADER"], "genericErrorText", owned=False)

    def test_size_check_that_fails(self):
        grown = self.write("grown.exe", self.setup_bytes + b"\0")
        self.check(grown, self.exit["ARCHIVE_SIZE"], "genericErrorText", owned=True)

    def test_damaged_first_entry(self):
        first = self.payload(self.setup).entries[0]
        data = bytearray(self.setup_bytes)
        data[first.end - 1] ^= 0xFF  # the stored CRC-32
        damaged = self.write("damaged.exe", bytes(data))
        self.check(damaged, self.exit["DAMAGED"], "genericErrorText", owned=True)

    def test_library_entry_that_is_no_library(self):
        text = self.write("not-a-library.dll", b"this is no library\n" * 50)
        setup = self.pack("text-library.exe", self.first, library=text)
        self.check(setup, self.exit["LIBRARY"], "libraryFailedText", owned=True)

    def test_installed_library_that_is_missing(self):
        missing = "C:\\Program Files\\Gone\\setup-library.dll"
        setup = self.pack("named.exe", self.first, installed_library=missing, library_size=4096)
        self.check(setup, self.exit["NAMED_LIBRARY"], "namedLibraryFailedText", owned=True)


if __name__ == "__main__":
    unittest.main()
