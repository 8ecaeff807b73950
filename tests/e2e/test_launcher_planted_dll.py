"""A DLL planted beside the setup program, end to end under Wine. A setup is
typically run from the user's downloads folder, where anyone may have left a
DLL under the name of a system library that the system does not treat as
known (uxtheme.dll, which the system's own DLLs load by name as windows are
made). With the load order set to prefer such a DLL over Wine's own, as a
real system would find it first in the program's folder, a run of the stub
and the standard installer must not load it: the planted DLL leaves a marker
file beside itself when it is loaded. The run must still install, which
also shows that the temporary library, loaded by its full path with its own
folder and the system folder searched for its imports, still loads."""

import os
import shutil
import unittest

import harness
import installer_util

EXIT = installer_util.exit_codes()
TITLE = "Gantry Planted"
DESTINATION = r"C:\Planted Target"
PLANTED = "uxtheme"
MARKER = "planted-loaded.txt"


def planted_dll():
    return harness.win32_output(os.path.join("tests", "e2e", "planted", PLANTED + ".dll"))


class PlantedDllTest(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.downloads = os.path.join(self.session.dir, "Downloads")
        os.makedirs(self.downloads)
        self.installs = installer_util.sample_installs(os.path.join(self.session.dir, "work"))
        self.setup, _ = installer_util.build_setup(os.path.join(self.downloads, "setup.exe"), self.installs,
                                                TITLE, r"C:\Program Files\Gantry Planted")
        shutil.copy(planted_dll(), os.path.join(self.downloads, PLANTED + ".dll"))
        # Native first for the planted name, on top of the session's own
        # overrides. The session is fresh, so its first run starts Wine with
        # this environment.
        base = self.session._env.get("WINEDLLOVERRIDES", "")
        self.env = {"WINEDLLOVERRIDES": f"{base};{PLANTED}=n,b"}

    def check_run(self, arguments, cwd):
        result = self.session.run(self.setup.path, arguments, env=self.env, cwd=cwd,
                                  timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertFalse(os.path.exists(os.path.join(self.downloads, MARKER)),
                         f"the {PLANTED}.dll beside the setup was loaded")
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertEqual(result.boxes, [], result)
        root = installer_util.host_path(self.session, DESTINATION)
        self.assertEqual(installer_util.compare_tree(root, self.installs), [])

    def test_started_from_its_folder(self):
        # The folder of the program and the current folder are both the
        # downloads folder, as when the user opens the setup there.
        self.check_run(installer_util.silent_arguments(DESTINATION), cwd=self.downloads)

    def test_started_from_elsewhere(self):
        self.check_run(installer_util.silent_arguments(DESTINATION), cwd=self.session.dir)


if __name__ == "__main__":
    unittest.main()
