"""Hostile changes to an installed product, end to end under Wine: links
planted inside the destination, a record that names what the install did
not write, and a /LOG= path that names one of the setup's own files.

Wine keeps a Windows symbolic link or junction as a Unix symbolic link in
the prefix, and reports it as a reparse point, so a link planted with
os.symlink stands for one a standard user plants in a user-writable folder
of a per-machine install. The uninstaller and an upgrade must never act on
what lies behind such a link: the victim's files, outside the destination,
stay byte for byte. A record line that the uninstaller's own manifest does
not account for stops it with status 6 and nothing removed. A log on the
setup's second volume or on the setup itself is refused, and the install
reads the volume whole."""

import os
import shutil
import unittest

import harness
import installer_util

EXIT = installer_util.exit_codes()
TITLE = "Gantry Hostile"
PRODUCT_ID = "Gantry.Hostile.Test"
DESTINATION = r"C:\Gantry Hostile"
VICTIM = r"C:\Victim"
# The sample files' folders, at each depth a link may stand in for.
LINK_FOLDERS = ["bin", "lib\\deep", "lib\\deep\\er"]


class HostileTestCase(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = installer_util.sample_installs(self.work)

    def build(self, version, name="setup.exe", volumes=1):
        setup, _ = installer_util.build_setup(os.path.join(self.work, name), self.installs, TITLE, DESTINATION,
                                           volumes=volumes,
                                           options=["--id", PRODUCT_ID, "--version", version])
        return setup

    def run_setup(self, setup, arguments):
        result = self.session.run_plain(setup.path, arguments, timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        return result

    def install(self, setup):
        return self.run_setup(setup, installer_util.silent_arguments(DESTINATION))

    def uninstall(self):
        result = self.session.run_plain(DESTINATION + "\\uninstall.exe", "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        return result

    def host(self, windows_path):
        return installer_util.host_path(self.session, windows_path)

    def plant_victim(self):
        """A folder outside the destination holding files of the product's
        own names (and one more), as another program's."""
        victim = self.host(VICTIM)
        os.makedirs(victim, exist_ok=True)
        names = {}
        for _source, dest in self.installs:
            name = os.path.basename(dest.replace("\\", "/"))
            names[name] = b"the victim's " + name.encode()
        names["victim.txt"] = b"the victim's own file"
        for name, data in names.items():
            with open(os.path.join(victim, name), "wb") as f:
                f.write(data)
        return {os.path.join(victim, name): data for name, data in names.items()}

    def assertUntouched(self, files):
        for path, data in files.items():
            self.assertTrue(os.path.exists(path), f"{path} was removed")
            with open(path, "rb") as f:
                self.assertEqual(f.read(), data, f"{path} was changed")

    def replace_with_link(self, folder):
        """The product's folder (below the destination) emptied and replaced
        by a symbolic link to the victim's folder."""
        path = self.host(DESTINATION + "\\" + folder)
        shutil.rmtree(path)
        os.symlink(self.host(VICTIM), path)


class LinkInDestinationTest(HostileTestCase):

    def test_uninstall_leaves_what_a_link_at_each_depth_leads_to(self):
        for folder in LINK_FOLDERS:
            with self.subTest(folder=folder):
                for left in (VICTIM, DESTINATION):  # what an earlier depth left, passed or not
                    if os.path.lexists(self.host(left)):
                        shutil.rmtree(self.host(left))
                self.assertEqual(self.install(self.build("1.0")).status, EXIT["Installed"])
                victim = self.plant_victim()
                self.replace_with_link(folder)
                result = self.uninstall()
                self.assertEqual(result.status, EXIT["Installed"], result)
                self.assertUntouched(victim)
                self.assertFalse(os.path.exists(self.host(DESTINATION + "\\readme.txt")))

    def test_upgrade_neither_writes_nor_deletes_behind_a_link(self):
        self.assertEqual(self.install(self.build("1.0")).status, EXIT["Installed"])
        victim = self.plant_victim()
        self.replace_with_link("bin")
        result = self.install(self.build("2.0", name="setup2.exe"))
        self.assertEqual(result.status, EXIT["NotWritable"], result)
        self.assertUntouched(victim)


class RecordNotOwnedTest(HostileTestCase):

    def test_a_record_line_naming_a_users_file_removes_nothing(self):
        self.assertEqual(self.install(self.build("1.0")).status, EXIT["Installed"])
        keep = self.host(DESTINATION + "\\userdata\\keep.txt")
        os.makedirs(os.path.dirname(keep))
        with open(keep, "wb") as f:
            f.write(b"the user's data")
        record = self.host(DESTINATION + "\\uninstall.dat")
        with open(record, "rb") as f:
            lines = f.read().split(b"\n")
        first_file = next(i for i, line in enumerate(lines) if line.startswith(b"file "))
        lines.insert(first_file, b"file " + (DESTINATION + "\\userdata\\keep.txt").encode())
        with open(record, "wb") as f:
            f.write(b"\n".join(lines))
        result = self.uninstall()
        self.assertEqual(result.status, EXIT["BadRecord"], result)
        self.assertTrue(os.path.exists(keep))
        self.assertTrue(os.path.exists(self.host(DESTINATION + "\\readme.txt")), "the uninstall removed a file")


class LogOnOwnFileTest(HostileTestCase):

    def test_a_log_on_any_volume_or_the_setup_is_refused(self):
        setup = self.build("1.0", volumes=3)
        for volume in range(len(setup.volume_paths)):
            with self.subTest(volume=volume + 1):
                before = [open(p, "rb").read() for p in setup.volume_paths]
                log = harness.wine_path(setup.volume_paths[volume])
                result = self.run_setup(setup, f"/S /LOG={log} /D={DESTINATION}")
                self.assertEqual(result.status, EXIT["Installed"], result)
                self.assertEqual([open(p, "rb").read() for p in setup.volume_paths], before)


if __name__ == "__main__":
    unittest.main()
