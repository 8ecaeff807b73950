"""The end of the run, seen from outside the launcher in Wine's relay trace:
the temporary library deleted whatever the library did, the log-off (NT) or
restart (9x) requested when the library changed the restart flag, and the
follow-up command started after that request with show command 5.

ExitWindowsEx is made harmless for these runs (see probe_util): the trace
shows the request and its flags, and the session lives on."""

import os
import unittest

import harness
import probe_util
from probe_util import EWX_LOGOFF, EWX_REBOOT, SW_SHOW

FIRST = b"first entry of the end-of-run tests\n" * 30
DATA = b"an entry the library extracts\n" * 100


class EndOfRunTestCase(probe_util.LauncherTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.first = cls.write("first.bin", FIRST)
        cls.setup = cls.pack("setup.exe", cls.first, entries=[cls.write("data.bin", DATA)])

    def end_run(self, script):
        run = self.launch(self.setup, "", list(script) + ["return 0"], trace=True)
        self.assertIsNotNone(run.log, run.result.output)
        self.assertEqual(run.status, 0)
        return run

    def marker(self):
        """A file to be made by the follow-up command, and the command: the
        file is on the session's drive C:, for a command well within the 127
        characters of runAfter."""
        return os.path.join(self.session.drive_c, "marker.txt"), "cmd /c echo done> C:\\marker.txt"

    def assertExitWindows(self, run, flags):
        """One ExitWindowsEx(flags, 0), or none when flags is None."""
        calls = [[n for n, _ in c.args] for c in run.calls_to("ExitWindowsEx")]
        self.assertEqual(calls, [] if flags is None else [[flags, 0]])

    def assertStartsAfterRequest(self, run, command, marker):
        """WinExec(command, SW_SHOW), after the ExitWindowsEx request if
        there is one, and the command ran."""
        names = [c.function for c in run.calls if c.pid == run.log.number("pid")]
        (winexec,) = run.calls_to("WinExec")
        self.assertEqual(winexec.args[0][1], command)
        self.assertEqual(winexec.args[1][0], SW_SHOW)
        self.assertEqual(names[-1], "WinExec", names)
        if "ExitWindowsEx" in names:
            self.assertLess(names.index("ExitWindowsEx"), names.index("WinExec"), names)
        self.assertTrue(probe_util.wait_for_file(marker), "the follow-up command did not run")


class EndOfRunTest(EndOfRunTestCase):
    """Wine's default Windows version: the NT family."""

    def test_restart_flag(self):
        cases = [("left at 1", None, None), ("0", 0, EWX_LOGOFF), ("2", 2, EWX_LOGOFF),
                 ("-1", -1, EWX_LOGOFF)]
        for label, value, flags in cases:
            with self.subTest(label):
                run = self.end_run([] if value is None else [f"restart {value}"])
                self.assertEqual(run.log.number("platformId"), harness.VER_PLATFORM_WIN32_NT)
                self.assertExitWindows(run, flags)
                self.assertEqual(run.calls_to("WinExec"), [])
                # The temporary library went before the request.
                names = [c.function for c in run.calls]
                self.assertIn("DeleteFileA", names)
                if flags is not None:
                    self.assertLess(names.index("DeleteFileA"), names.index("ExitWindowsEx"))

    def test_command_after_log_off(self):
        marker, command = self.marker()
        run = self.end_run(["restart 0", "runafter " + command])
        self.assertExitWindows(run, EWX_LOGOFF)
        self.assertStartsAfterRequest(run, command, marker)

    def test_command_without_log_off(self):
        marker, command = self.marker()
        run = self.end_run(["runafter " + command])
        self.assertExitWindows(run, None)
        self.assertStartsAfterRequest(run, command, marker)

    def test_command_without_its_zero(self):
        # All of runAfter filled: the command is its first 127 characters.
        marker, command = self.marker()
        run = self.end_run(["runafterfull " + command])
        self.assertStartsAfterRequest(run, command.ljust(probe_util.RUN_AFTER_SIZE - 1), marker)

    def test_temporary_library_never_left_behind(self):
        entry = self.payload(self.setup).entries[-1]
        out = harness.wine_path(self.out_path("out.bin"))
        cases = [
            ("returns at once", []),
            ("extracts a file", [f"extract {entry.offset} {entry.stored} {out} file"]),
            ("fails an extraction", [f"extract {entry.offset} {entry.stored - 1} {out} file"]),
            ("raises abortRequested and errorCode", ["poke 28 1", "poke 32 2 1"]),
            ("closes the backdrop", ["send 16 0 0", "pump 200"]),
            ("asks for log-off and a command", ["restart 0", "runafter cmd /c rem"]),
        ]
        for label, script in cases:
            with self.subTest(label):
                run = self.end_run(script)
                self.assertEqual(run.boxes, [])
                (deleted,) = [c.args[0][1] for c in run.calls_to("DeleteFileA")]
                self.assertEqual(deleted, run.log["modulePath"])
                self.assertFalse(os.path.exists(probe_util.host_path(self.session, deleted)))
                self.assertNoTempLibrary()


class EndOfRunWindows98Test(EndOfRunTestCase):
    """A prefix that reports Windows 98: the restart is asked for instead."""

    WINDOWS = "win98"

    def test_command_after_restart(self):
        marker, command = self.marker()
        run = self.end_run(["restart 0", "runafter " + command])
        self.assertEqual(run.log.number("platformId"), harness.VER_PLATFORM_WIN32_WINDOWS)
        self.assertExitWindows(run, EWX_REBOOT)
        self.assertStartsAfterRequest(run, command, marker)
        self.assertNoTempLibrary()


if __name__ == "__main__":
    unittest.main()
