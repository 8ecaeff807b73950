"""gantry-pack build on a terminal (a pseudo-terminal as its standard error),
as TERM and NO_COLOR set it: the progress line with the erase-line escape
sequence only where the terminal takes one, redrawn with a carriage return
and blanks otherwise, and nothing of it on a pipe. Runs gantry-pack alone,
with the win32 build's stub; no Wine."""

import os
import pty
import shutil
import subprocess
import unittest

import harness
import installer_util

PACK_TIMEOUT = 300
ESC = b"\x1b"


def run_on_terminal(args, env, terminal=True):
    """(status, what the terminal or pipe received on standard error)."""
    if not terminal:
        done = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=PACK_TIMEOUT)
        return done.returncode, done.stderr
    main, secondary = pty.openpty()
    process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=secondary)
    os.close(secondary)
    received = b""
    while True:
        try:
            data = os.read(main, 65536)
        except OSError:  # the other side closed
            break
        if not data:
            break
        received += data
    os.close(main)
    return process.wait(timeout=PACK_TIMEOUT), received


class ProgressLineTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.work = os.path.join(harness.host_dir(), "pack-terminal")
        shutil.rmtree(cls.work, ignore_errors=True)
        os.makedirs(cls.work)
        # Large enough that compressing it takes several redraws.
        cls.big = os.path.join(cls.work, "big.bin")
        installer_util.write_file(cls.big, installer_util.sample_bytes(24 << 20, 9))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_escape_sequences_follow_term_and_no_color(self):
        # (label, on a terminal, TERM, NO_COLOR, escape sequences, a progress line at all)
        cases = (
            ("xterm", True, "xterm-256color", None, True, True),
            ("dumb terminal", True, "dumb", None, False, True),
            ("no TERM", True, None, None, False, True),
            ("NO_COLOR", True, "xterm-256color", "1", False, True),
            ("empty NO_COLOR", True, "xterm-256color", "", True, True),
            ("pipe", False, "xterm-256color", None, False, False),
        )
        for label, terminal, term, no_color, escapes, drawn in cases:
            with self.subTest(label):
                env = {k: v for k, v in os.environ.items() if k not in ("TERM", "NO_COLOR")}
                if term is not None:
                    env["TERM"] = term
                if no_color is not None:
                    env["NO_COLOR"] = no_color
                setup = os.path.join(self.work, "setup.exe")
                status, received = run_on_terminal(
                    [installer_util.gantry_pack(), "build", "-o", setup, "--stub", installer_util.stub_exe(),
                     "--first", self.big, "--library", self.big, "--level", "1"], env, terminal)
                self.assertEqual(status, 0, received)
                self.assertEqual(ESC in received, escapes, received[:200])
                self.assertEqual(b"compressing" in received, drawn, received[:200])
                if drawn and not escapes:
                    # Each redraw starts at the line's beginning, and the
                    # last leaves it blank for the summary.
                    self.assertTrue(received.startswith(b"\rcompressing"), received[:80])
                    self.assertRegex(received, rb"\r +\r")


if __name__ == "__main__":
    unittest.main()
