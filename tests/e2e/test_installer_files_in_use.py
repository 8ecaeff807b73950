"""An upgrade while the product's program runs, end to end under Wine.
Windows lets a running program's file be renamed but not deleted: version
2 sets version 1's program aside, installs its own and, once the run is
kept, cannot delete the old one. The run then exits 3010 (installed; a
restart completes it), its log names the file left to the next restart,
Windows' own list of deletions at restart holds it, and the install record
lists it, so that the uninstaller, run once the program has ended, removes
it with the rest."""

import os
import unittest

from installer_util import Clicker

import harness
import installer_util

EXIT = installer_util.exit_codes()
TITLE = "Gantry In Use"
PRODUCT_ID = "Gantry.InUse.Test"
DESTINATION = r"C:\Gantry In Use"
PROGRAM = DESTINATION + r"\bin\app.exe"
RESTART_KEY = r"HKLM\SYSTEM\CurrentControlSet\Control\Session Manager"
RESTART_NEEDED = 3010


class FilesInUseTest(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = installer_util.sample_installs(self.work)

    def build(self, name, version, program):
        setup, _ = installer_util.build_setup(os.path.join(self.work, name),
                                              self.installs + [(program, "bin/app.exe")], TITLE, DESTINATION,
                                              options=["--id", PRODUCT_ID, "--version", version])
        return setup

    def test_an_upgrade_while_the_program_runs_leaves_the_old_file_to_the_restart(self):
        v1 = self.build("setup1.exe", "1.0", installer_util.clicker_exe())
        result = self.session.run_plain(v1.path, "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertEqual(result.status, EXIT["Installed"], result)

        # Version 1's program runs: the clicker, installed as bin\app.exe.
        running = Clicker(self.session, [["pause", "upgraded"]],
                          program=installer_util.host_path(self.session, PROGRAM))
        running.wait_for_pause("upgraded")
        new_program = installer_util.write_file(os.path.join(self.work, "app2.exe"), b"version 2's program")
        v2 = self.build("setup2.exe", "2.0", new_program)
        log = os.path.join(self.session.dir, "upgrade.log")
        command = f'"{harness.wine_path(v2.path)}" /S /LOG={harness.wine_path(log)}'
        result = installer_util.finish(self.session.start(command_line=command, timeout=installer_util.RUN_TIMEOUT))
        with open(log, encoding="utf-8") as f:
            lines = f.read().splitlines()
        in_use = [line for line in lines if line.startswith("in use ")]
        self.assertEqual(result.status, RESTART_NEEDED, "\n".join(lines))
        self.assertEqual(len(in_use), 1, lines)
        self.assertTrue(in_use[0].endswith(": deleted at the next restart"), in_use[0])
        left = in_use[0][len("in use "):-len(": deleted at the next restart")]
        self.assertTrue(left.lower().startswith((DESTINATION + "\\bin\\~gs").lower()), left)
        self.assertIn("status 3010 installed; a restart completes it", lines)
        with open(installer_util.host_path(self.session, PROGRAM), "rb") as f:
            self.assertEqual(f.read(), b"version 2's program")
        with open(installer_util.host_path(self.session, DESTINATION + "\\uninstall.dat"), encoding="utf-8") as f:
            self.assertIn("file " + left + "\n", f.read())
        pending = self.session.wine(["reg", "query", RESTART_KEY, "/v", "PendingFileRenameOperations"])
        self.assertIn(os.path.basename(left.replace("\\", "/")), pending)

        running.go_on("upgraded")
        self.assertEqual(running.wait().status, 0, running.log())
        result = self.session.run_plain(DESTINATION + "\\uninstall.exe", "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertFalse(os.path.exists(installer_util.host_path(self.session, left)),
                         "the file left to the restart outlived the uninstall")


if __name__ == "__main__":
    unittest.main()
