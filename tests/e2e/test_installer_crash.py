"""Runs killed outright (kill -9 of the setup's process, as a lost power or
Task Manager's End task leaves them), end to end under Wine: an upgrade of
a few thousand files is killed at several points (its journal just written,
the new files half written under their temporary names, the old files
being set aside, the commit begun); the same setup run again, and then its
uninstaller, each end with exactly one version installed and nothing else
left (no temporary or set-aside name, no journal, no launcher library of
the killed run). The uninstaller run at once after a kill undoes the
upgrade and removes version 1 whole. An uninstall killed while it sets the
files aside is completed by the next one. A silent run recovers silently
(no box: a silent run answers none, and would hang), an interactive one says
what it did."""

import os
import re
import signal
import struct
import time
import unittest
import zlib

import harness
import installer_util

EXIT = installer_util.exit_codes()
TITLE = "Gantry Crash"
PRODUCT_ID = "Gantry.Crash.Test"
DESTINATION = r"C:\Gantry Crash\App"
FOLDERS = 20
FILES_PER_FOLDER = 100  # 2000 files: an upgrade that lasts long enough to be killed midway
PRODUCT_FILES = ["uninstall.exe", "uninstall.dat"]
JOURNAL = r"C:\ProgramData\Gantry" + "\\" + PRODUCT_ID + ".journal"  # the machine's application data
# The journal's commit record: length 1, the commit's kind, the CRC of both.
_COMMIT_HEAD = struct.pack("<I", 1) + b"\xf1"
COMMIT_RECORD = _COMMIT_HEAD + struct.pack("<I", zlib.crc32(_COMMIT_HEAD))
WORK_NAME = re.compile(r"~g[ns]\d{4}\.tmp$", re.IGNORECASE)  # a new file's temporary name, a set-aside one
POLL = 0.005  # seconds between looks at the disk while the setup runs
KILL_WAIT = 60.0  # seconds for a kill point to come
SELF_REMOVAL_WAIT = 30.0
LOG = r"C:\crash-again.log"  # outside the product's folders
UNINSTALL_KEY = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + PRODUCT_ID


class KilledRunTestCase(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.root = installer_util.host_path(self.session, DESTINATION)
        self.journal = installer_util.host_path(self.session, JOURNAL)
        self.libraries_before = installer_util.temp_libraries(self.session)

    def version(self, number):
        """The files of version `number`: every file's bytes change from
        one version to the next; version 2 drops the last folder and adds
        one of its own."""
        installs = []
        folders = list(range(FOLDERS - 1)) + [FOLDERS - 1 if number == 1 else FOLDERS]
        for folder in folders:
            for n in range(FILES_PER_FOLDER):
                name = f"f{folder:02d}\\file{n:03d}.txt"
                data = f"version {number} of {name}\r\n".encode() * (1 + n % 7)
                installs.append((installer_util.write_file(
                    os.path.join(self.work, f"v{number}", f"f{folder:02d}", f"file{n:03d}.txt"), data), name))
        return installs

    def build(self, number):
        setup, _ = installer_util.build_setup(
            os.path.join(self.work, f"setup{number}.exe"), self.version(number), TITLE, DESTINATION,
            options=["--id", PRODUCT_ID, "--version", f"{number}.0"])
        return setup

    def run_silent(self, program, arguments):
        result = self.session.run_plain(program, arguments, timeout=installer_util.RUN_TIMEOUT * 3)
        self.assertFalse(result.timed_out, result)
        return result

    def install(self, setup):
        return self.run_silent(setup.path, installer_util.silent_arguments(DESTINATION))

    def uninstall(self):
        return self.run_silent(DESTINATION + "\\uninstall.exe", "/S")

    def process_of(self, name):
        """The Unix pid of this session's Windows process whose command
        line names `name`, or None."""
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    environ = f.read().split(b"\0")
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    cmdline = f.read().decode("utf-8", "replace")
            except OSError:
                continue
            if ("WINEPREFIX=" + self.session.prefix).encode() in environ and name.lower() in cmdline.lower() \
                    and "runner" not in cmdline.lower():
                return int(entry)
        return None

    def kill_when(self, command_line, name, ready, what):
        """Starts `command_line` under the runner, waits until `ready()` holds
        and kills the process named `name` at once (SIGKILL)."""
        run = self.session.start(command_line=command_line, timeout=KILL_WAIT + 30)
        deadline = time.monotonic() + KILL_WAIT
        pid = None
        while time.monotonic() < deadline:
            if pid is None:
                pid = self.process_of(name)
            if pid is not None and ready():
                os.kill(pid, signal.SIGKILL)
                break
            partial = run.partial()
            if partial is not None and partial.finished:
                self.fail(f"the run ended before {what}: {partial!r}")
            time.sleep(POLL)
        else:
            self.fail(f"{what} did not come within {KILL_WAIT:.0f} s")
        run.wait()
        # Wine reports a killed process's status as 0: the journal, deleted
        # only at a run's very end, shows that the kill came first.
        self.assertTrue(os.path.exists(self.journal), f"killed at {what}, yet the run ended")

    def work_names(self):
        found = []
        if os.path.isdir(self.root):
            for top, _dirs, files in os.walk(self.root):
                found += [os.path.join(top, n) for n in files if WORK_NAME.match(n)]
        return found

    def query(self):
        try:
            text = self.session.wine(["reg", "query", "HKLM" + UNINSTALL_KEY, "/v", "DisplayVersion"])
        except harness.HarnessError:
            return None
        match = re.search(r"DisplayVersion\s+REG_SZ\s+(\S+)", text)
        return match.group(1) if match else None

    def assertOnly(self, number):
        """Exactly version `number` installed and registered, nothing else left."""
        installs = self.version(number)
        problems = [p for p in installer_util.compare_tree(self.root, installs)
                    if not any(p.startswith(name + ":") for name in PRODUCT_FILES)]
        self.assertEqual(problems, [], f"not version {number} alone")
        self.assertEqual(self.query(), f"{number}.0")
        self.assertFalse(os.path.exists(self.journal), "the journal was left")

    def assertNothingLeft(self):
        deadline = time.monotonic() + SELF_REMOVAL_WAIT
        top = os.path.dirname(self.root)
        while os.path.exists(top) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertFalse(os.path.exists(top), f"left: {installer_util.installed_tree(top)}")
        self.assertIsNone(self.query(), "the registration is still there")
        self.assertFalse(os.path.exists(os.path.dirname(self.journal)), "the journal's folder was left")
        self.assertEqual(installer_util.temp_libraries(self.session), self.libraries_before,
                         "a temporary library was left")


class KilledUpgradeTest(KilledRunTestCase):
    """Version 1 installed, version 2 killed at a point, then run again."""

    def upgrade_killed_at(self, ready, what):
        self.assertEqual(self.install(self.build(1)).status, EXIT["Installed"])
        setup = self.build(2)
        self.kill_when(self.session.command_line(setup.path, installer_util.silent_arguments(DESTINATION)),
                       "setup2.exe", ready, what)
        self.assertNotEqual(installer_util.temp_libraries(self.session), self.libraries_before,
                            "the killed run left no library: the sweep below tests nothing")
        return setup

    def again_then_uninstall(self, setup, recovered):
        """Runs `setup` again, whose log must say it `recovered` ("undone" or
        "finished") the killed run, then the uninstaller."""
        log = installer_util.host_path(self.session, LOG)
        result = self.run_silent(setup.path, "/S /LOG=" + LOG + " /D=" + DESTINATION)
        self.assertEqual(result.status, EXIT["Installed"], result)
        with open(log, encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertTrue(any(line.startswith("recovered " + recovered + " ") for line in lines), lines[:12])
        self.assertOnly(2)
        self.assertEqual(self.work_names(), [])
        self.assertEqual(installer_util.temp_libraries(self.session), self.libraries_before,
                         "the killed run's library was not swept")
        self.assertEqual(self.uninstall().status, EXIT["Installed"])
        self.assertNothingLeft()

    def test_killed_once_its_journal_is_written(self):
        self.again_then_uninstall(self.upgrade_killed_at(lambda: os.path.exists(self.journal), "the journal"),
                                  "undone")

    def test_killed_with_the_files_half_written(self):
        half = FOLDERS * FILES_PER_FOLDER // 2
        self.again_then_uninstall(
            self.upgrade_killed_at(lambda: len(self.work_names()) >= half, "half the files written"), "undone")

    def test_killed_while_the_old_files_are_set_aside(self):
        self.again_then_uninstall(self.upgrade_killed_at(self.set_aside_begun, "the first set-aside"), "undone")

    def test_killed_once_the_commit_has_begun(self):
        self.again_then_uninstall(self.upgrade_killed_at(self.commit_begun, "the commit"), "finished")

    def test_the_uninstaller_after_a_kill_removes_version_one(self):
        self.upgrade_killed_at(self.set_aside_begun, "the first set-aside")
        self.assertEqual(self.uninstall().status, EXIT["Installed"])
        self.assertNothingLeft()

    def test_an_interactive_run_says_what_it_did(self):
        setup = self.upgrade_killed_at(self.set_aside_begun, "the first set-aside")
        clicker = installer_util.Clicker(self.session, [["click", installer_util.dialog_title(TITLE), "OK"]]
                                         + installer_util.finish_steps(TITLE))
        result = installer_util.finish(self.session.start(setup.path, timeout=installer_util.RUN_TIMEOUT * 3))
        self.assertEqual(clicker.wait().status, 0, clicker.log())
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertEqual(len(result.boxes), 1, result)
        self.assertIn("was interrupted", result.boxes[0]["text"])
        self.assertIn("taken back", result.boxes[0]["text"])
        self.assertOnly(2)
        self.assertEqual(self.work_names(), [])

    def set_aside_begun(self):
        folder = os.path.join(self.root, "f00")
        try:
            return any(n.lower().startswith("~gs") for n in os.listdir(folder))
        except OSError:
            return False

    def commit_begun(self):
        try:
            with open(self.journal, "rb") as f:
                f.seek(-len(COMMIT_RECORD), os.SEEK_END)
                return f.read() == COMMIT_RECORD
        except OSError:
            return False


class KilledUninstallTest(KilledRunTestCase):

    def test_the_next_uninstall_completes_a_killed_one(self):
        self.assertEqual(self.install(self.build(1)).status, EXIT["Installed"])
        folder = os.path.join(self.root, "f10")
        self.kill_when(harness.Session.command_line(installer_util.host_path(self.session, DESTINATION)
                                                    + "/uninstall.exe", "/S"),
                       "uninstall.exe", lambda: os.path.isdir(folder) and any(
                           n.lower().startswith("~gs") for n in os.listdir(folder)), "the set-aside")
        self.assertEqual(self.uninstall().status, EXIT["Installed"])
        self.assertNothingLeft()


if __name__ == "__main__":
    unittest.main()
