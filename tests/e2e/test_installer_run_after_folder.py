"""The folder run-after starts in, end to end under Wine: a silent install
whose run-after is the system's command interpreter writing its current
folder to a file of a relative name finds that file in the destination
(by default) or in --run-after-folder's folder, never in the folder the
setup was started from."""

import os
import time
import unittest

import harness
import installer_util

EXIT = installer_util.exit_codes()
TITLE = "Gantry Run Folder"
DESTINATION = r"C:\Gantry Run Folder"
COMMAND = r"$WINDIR\system32\cmd.exe /c cd > where.txt"


class RunAfterFolderTest(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = installer_util.sample_installs(self.work)

    def where(self, folder):
        """The text cmd wrote in `folder` (a Windows path), once it is there."""
        path = installer_util.host_path(self.session, folder + "\\where.txt")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if os.path.exists(path) and os.path.getsize(path) > 0:
                with open(path, encoding="ascii", errors="replace") as f:
                    return f.read().strip()
            time.sleep(0.1)
        return None

    def check(self, extra, folder):
        setup, _ = installer_util.build_setup(os.path.join(self.work, "setup.exe"), self.installs, TITLE,
                                              DESTINATION, options=["--run-after", COMMAND, "--run-after-silent"]
                                              + extra)
        result = self.session.run_plain(setup.path, "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertEqual((self.where(folder) or "").lower(), folder.lower())

    def test_the_destination_by_default(self):
        self.check([], DESTINATION)

    def test_the_folder_the_setup_names(self):
        self.check(["--run-after-folder", "$DEST\\bin"], DESTINATION + "\\bin")


if __name__ == "__main__":
    unittest.main()
