"""Replacing files whose names look like the library's own temporary names,
end to end under Wine, in silent runs. An existing file is renamed aside to
"~gsNNNN.tmp" beside it until the run completes; a setup may install a file
of that very name. Both files must arrive, the old one must be gone after a
completed run, and a run that fails later must put the old one back and
leave nothing else."""

import os
import unittest

import harness
import installer_util

EXIT = installer_util.exit_codes()
TITLE = "Gantry Aside"
DESTINATION = r"C:\Aside Target"
OLD = b"the x.txt of an older version\r\n"


class AsideNameTest(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.root = installer_util.host_path(self.session, DESTINATION)
        installer_util.write_file(os.path.join(self.root, "x.txt"), OLD)
        # x.txt is replaced first, so its old content goes aside to the first
        # free temporary name, the name the second file installs.
        self.installs = []
        for dest, size, seed in (("x.txt", 3000, 1), ("~gs0000.tmp", 5000, 2), ("last.bin", 60000, 3)):
            source = os.path.join(self.work, "src", dest)
            installer_util.write_file(source, installer_util.sample_bytes(size, seed))
            self.installs.append((source, dest))

    def build(self, installs):
        setup, _ = installer_util.build_setup(os.path.join(self.work, "setup.exe"), installs, TITLE,
                                           r"C:\Program Files\Gantry Aside")
        return setup

    def run_silent(self, setup):
        result = self.session.run(setup.path, installer_util.silent_arguments(DESTINATION),
                                  timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.boxes, [], result)
        return result

    def test_a_file_named_like_an_aside_is_installed_and_kept(self):
        installs = self.installs[:2]
        result = self.run_silent(self.build(installs))
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertEqual(installer_util.compare_tree(self.root, installs), [])

    def test_a_failure_after_it_puts_the_old_file_back(self):
        setup = self.build(self.installs)
        entry = setup.entry("last.bin")
        installer_util.damage_byte(setup, entry["dataOffset"] + entry["dataSize"] // 2)
        before = installer_util.snapshot(self.root)
        result = self.run_silent(setup)
        self.assertEqual(result.status, EXIT["BadEntry"], result)
        self.assertEqual(installer_util.snapshot(self.root), before, "the failed run left changes behind")


if __name__ == "__main__":
    unittest.main()
