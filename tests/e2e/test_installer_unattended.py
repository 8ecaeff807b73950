"""The standard installer in unattended use, end to end under plain Wine (no
runner, nothing that answers a box) and once interactive: the /LOG= file a
deployment tool keeps (the choices, each file with its size and CRC-32, a
failure with its reason, the final status), a log that cannot be written
(the install goes on), /D= naming a folder with spaces with /LOG= before or
after it, and the run-after command: not started by a silent run unless the
setup was built with --run-after-silent, and started as the installed
program even in a folder with spaces, where an unquoted command would start
a planted C:\\Program.exe instead.

The run-after program is clicker.exe installed as app.exe, with the step
"signal PATH", which makes the file PATH."""

import os
import re
import shutil
import time
import unittest
import zlib

import harness
import probe_util
import installer_util
from installer_util import Clicker

EXIT = installer_util.exit_codes()
TITLE = "Gantry Unattended"
DEFAULT_DESTINATION = r"C:\Program Files\Gantry Unattended"
HANG_GUARD = 90.0  # seconds: far beyond any run that ends by itself
NOT_STARTED_WAIT = 5.0  # seconds given a command that must not start, to show it did not
SIGNAL = r"C:\run-after-ran.txt"


class UnattendedTestCase(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = installer_util.sample_installs(self.work)

    def build(self, options=(), installs=None):
        setup, _ = installer_util.build_setup(os.path.join(self.work, "setup.exe"),
                                           installs or self.installs, TITLE, DEFAULT_DESTINATION,
                                           options=options)
        return setup

    def run_silent(self, setup, arguments):
        result = self.session.run_plain(setup.path, arguments, timeout=HANG_GUARD)
        self.assertFalse(result.timed_out, f"the silent run waited for someone: {result!r}")
        return result

    def read_log(self, windows_path):
        path = installer_util.host_path(self.session, windows_path)
        self.assertTrue(os.path.exists(path), f"no log at {windows_path}")
        with open(path, "rb") as f:
            data = f.read()
        self.assertTrue(data.endswith(b"\r\n"), data[-40:])
        return data.decode("latin-1").split("\r\n")[:-1]

    def file_lines(self, installs):
        lines = []
        for source, dest in installs:
            with open(source, "rb") as f:
                data = f.read()
            lines.append(f"file {len(data)} {zlib.crc32(data):08x} {dest}")
        return lines


class LogTest(UnattendedTestCase):

    def test_silent_install_into_a_folder_with_spaces(self):
        # /LOG= before /D=, which takes the rest of the line, spaces and all.
        log = r"C:\deploy logs\setup one.log"
        os.makedirs(installer_util.host_path(self.session, r"C:\deploy logs"))
        destination = r"C:\Program Files\Unattended App"
        arguments = f"/S /LOG={log} /D={destination}"
        result = self.run_silent(self.build(), arguments)

        self.assertEqual(result.status, EXIT["Installed"], result)
        root = installer_util.host_path(self.session, destination)
        self.assertEqual(installer_util.compare_tree(root, self.installs), [])
        total = sum(os.path.getsize(source) for source, _ in self.installs)
        self.assertEqual(self.read_log(log), [
            "gantry-installer-log 1",
            "command-line " + arguments,
            "mode silent",
            "title " + TITLE,
            f"files {len(self.installs)} {total}",
            "destination " + destination,
        ] + self.file_lines(self.installs) + ["status 0 installed"])

    def test_failure_after_the_destination(self):
        # /LOG= after /D=: the folder is still the whole of what lies between.
        destination = r"C:\Failure Target\Product"
        log = r"C:\failure.log"
        setup = self.build()
        entry = setup.entry(installer_util.SAMPLE_FILES[3][0])  # the fourth file: three come before it
        installer_util.damage_byte(setup, entry["dataOffset"] + entry["dataSize"] // 2)
        result = self.run_silent(setup, f"/S /D={destination} /LOG={log}")

        self.assertEqual(result.status, EXIT["BadEntry"], result)
        self.assertFalse(os.path.exists(installer_util.host_path(self.session, r"C:\Failure Target")))
        lines = self.read_log(log)
        self.assertIn("destination " + destination, lines)
        self.assertEqual([l for l in lines if l.startswith("file ")], self.file_lines(self.installs[:3]))
        damaged = destination + "\\" + installer_util.SAMPLE_FILES[3][0]
        self.assertEqual(lines[-4:], [
            f"failure {EXIT['BadEntry']} {damaged}: an entry failed to extract or verify",
            "undone every change of this run was taken back",
            f"message The setup data for {damaged} is damaged. Nothing was installed.",
            f"status {EXIT['BadEntry']} an entry failed to extract or verify"])

    def test_log_that_cannot_be_written_does_not_fail_the_install(self):
        destination = r"C:\Logless\App"
        result = self.run_silent(self.build(), rf"/S /LOG=C:\no such folder\setup.log /D={destination}")
        self.assertEqual(result.status, EXIT["Installed"], result)
        root = installer_util.host_path(self.session, destination)
        self.assertEqual(installer_util.compare_tree(root, self.installs), [])
        self.assertFalse(os.path.exists(installer_util.host_path(self.session, r"C:\no such folder")))

    def test_interactive_install(self):
        log = r"C:\interactive.log"
        setup = self.build()
        clicker = Clicker(self.session, [["click", installer_util.dialog_title(TITLE), "OK"]] +
                          installer_util.finish_steps(TITLE))
        run = self.session.start(setup.path, f"/LOG={log}", timeout=installer_util.RUN_TIMEOUT)
        result = installer_util.finish(run)
        self.assertEqual(clicker.wait().status, 0, clicker.log())
        self.assertEqual(result.status, EXIT["Installed"], result)
        lines = self.read_log(log)
        self.assertEqual(lines[:3], ["gantry-installer-log 1", f"command-line /LOG={log}", "mode interactive"])
        self.assertIn("destination " + DEFAULT_DESTINATION, lines)
        self.assertEqual([l for l in lines if l.startswith("file ")], self.file_lines(self.installs))
        self.assertEqual(lines[-1], "status 0 installed")


class RunAfterTest(UnattendedTestCase):

    def build_with_app(self, options=()):
        app = os.path.join(self.work, "app.exe")
        shutil.copyfile(installer_util.clicker_exe(), app)
        installs = self.installs[:1] + [(app, "app.exe")]
        return self.build(["--run-after", f"$DEST\\app.exe signal {SIGNAL}"] + list(options), installs)

    def test_silent_run_starts_nothing_by_default(self):
        log = r"C:\run-after.log"
        result = self.run_silent(self.build_with_app(), rf"/S /LOG={log} /D=C:\Run After\Off")
        self.assertEqual(result.status, EXIT["Installed"], result)
        time.sleep(NOT_STARTED_WAIT)
        self.assertFalse(os.path.exists(installer_util.host_path(self.session, SIGNAL)),
                         "a silent run started the run-after command")
        self.assertIn("run-after skipped: a silent run (the setup was not built with --run-after-silent)",
                      self.read_log(log))

    def test_started_as_the_installed_program_in_a_folder_with_spaces(self):
        # What an unquoted command line would start first.
        planted = installer_util.host_path(self.session, r"C:\Program.exe")
        shutil.copyfile(installer_util.clicker_exe(), planted)
        destination = r"C:\Program Files\App"
        log = r"C:\run-after.log"
        setup = self.build_with_app(["--run-after-silent"])
        result = self.run_silent(setup, f"/S /D={destination} /LOG={log}")

        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertTrue(probe_util.wait_for_file(installer_util.host_path(self.session, SIGNAL), timeout=30.0),
                        "the installed program was not started")
        self.assertIn(f'run-after "{destination}\\app.exe" signal {SIGNAL}', self.read_log(log))

    def test_folder_variables_other_than_dest_are_expanded(self):
        app = os.path.join(self.work, "app.exe")
        shutil.copyfile(installer_util.clicker_exe(), app)
        installs = self.installs[:1] + [(app, "app.exe")]
        setup = self.build(["--run-after", "$DEST\\app.exe signal $TEMP\\run-after-ran.txt", "--run-after-silent"],
                           installs)
        destination = r"C:\Program Files\App"
        log = r"C:\run-after.log"
        result = self.run_silent(setup, f"/S /D={destination} /LOG={log}")

        self.assertEqual(result.status, EXIT["Installed"], result)
        lines = [l for l in self.read_log(log) if l.startswith("run-after ")]
        self.assertEqual(len(lines), 1, lines)
        match = re.match(r'run-after "' + re.escape(destination) + r'\\app\.exe" signal "(.+)"$', lines[0])
        self.assertIsNotNone(match, lines[0])
        signal = match.group(1)
        self.assertRegex(signal, r"(?i)^C:\\users\\[^\\]+\\.*temp\\run-after-ran\.txt$")
        self.assertTrue(probe_util.wait_for_file(installer_util.host_path(self.session, signal), timeout=30.0),
                        "the installed program was not started with the temporary folder's file")


if __name__ == "__main__":
    unittest.main()
