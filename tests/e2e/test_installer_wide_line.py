"""The standard installer's command line in any script, end to end under
Wine: a setup (and an uninstaller) in a folder whose name the ANSI code
page cannot hold opens its own file and runs; a silent setup given /D= and
/LOG= in Latin, Cyrillic and Japanese installs into exactly that folder (read on the Unix side of the prefix as
UTF-8) and writes its log under that name, although the prefix's ANSI code page
(Windows-1252) holds only the first: the library reads the wide command
line, where the launcher's ANSI one has "?" for each character it lacks."""

import os
import shutil
import unittest

import harness
import installer_util

EXIT = installer_util.exit_codes()
TITLE = "Gantry Wide Line"
FOLDERS = {
    "latin": "C:\\Wide\\Caf\u00e9 na\u00efve",
    "cyrillic": "C:\\Wide\\\u041f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u0430",
    "japanese": "C:\\Wide\\\u65e5\u672c\u8a9e \u30d5\u30a9\u30eb\u30c0",
}


class WideLineTest(harness.SessionTestCase):

    def test_destination_and_log_in_each_script(self):
        work = os.path.join(self.session.dir, "work")
        installs = installer_util.sample_installs(work)
        setup, _ = installer_util.build_setup(os.path.join(work, "setup.exe"), installs, TITLE, r"C:\Default")
        for script, folder in FOLDERS.items():
            with self.subTest(script=script):
                log = "C:\\" + folder.rsplit("\\", 1)[1] + ".log"  # in a folder that exists: C:\\ itself
                result = self.session.run(setup.path, f"/S /LOG={log} /D={folder}",
                                          timeout=installer_util.RUN_TIMEOUT)
                self.assertEqual(result.status, EXIT["Installed"], result)
                root = installer_util.host_path(self.session, folder)
                self.assertEqual(installer_util.compare_tree(root, installs), [])
                with open(installer_util.host_path(self.session, log), encoding="utf-8") as f:
                    self.assertIn("destination " + folder, f.read().splitlines())
        self.assertFalse(os.path.exists(installer_util.host_path(self.session, r"C:\Default")))

    def test_setup_and_uninstaller_run_from_a_folder_of_each_script(self):
        work = os.path.join(self.session.dir, "work")
        installs = installer_util.sample_installs(work)
        setup, _ = installer_util.build_setup(os.path.join(work, "setup.exe"), installs, TITLE, r"C:\Default",
                                           options=["--id", "Gantry.Wide.Line", "--version", "1.0"])
        for script, folder in FOLDERS.items():
            with self.subTest(script=script):
                # The setup itself, copied into such a folder, installs the
                # product into another one; its uninstaller removes it.
                host_folder = installer_util.host_path(self.session, folder + " setup")
                os.makedirs(host_folder, exist_ok=True)
                copy = os.path.join(host_folder, "setup.exe")
                shutil.copyfile(setup.path, copy)
                result = self.session.run(copy, f"/S /D={folder}", timeout=installer_util.RUN_TIMEOUT)
                self.assertEqual(result.status, EXIT["Installed"], result)
                root = installer_util.host_path(self.session, folder)
                self.assertTrue(os.path.exists(os.path.join(root, "uninstall.exe")))
                result = self.session.run(os.path.join(root, "uninstall.exe"), "/S",
                                          timeout=installer_util.RUN_TIMEOUT)
                self.assertEqual(result.status, EXIT["Installed"], result)
                self.assertFalse(os.path.exists(os.path.join(root, "readme.txt")))


if __name__ == "__main__":
    unittest.main()
