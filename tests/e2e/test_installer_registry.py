"""Registry values, end to end under Wine: a product setup built with
--registry writes a string value (holding $DEST), an expandable string and
a DWORD below HKLM (HKCU for a per-user setup), creating the keys it needs
and adding a value to a key that was there before; `reg query` reads them
back. Its uninstaller removes every value, the keys the install created
once they are empty, and leaves the key that was there before, with its
own value, in place. Version 2 of a product, which writes one of version
1's two values, takes the other out and keeps the key; its uninstaller
removes the rest. An install that fails once its values are written (the
record's file held open by another program) leaves the registry as it was:
a first install no value and no key, an upgrade version 1's values."""

import os
import re
import unittest

from installer_util import Clicker

import harness
import installer_util

EXIT = installer_util.exit_codes()
TITLE = "Gantry Registry"
PRODUCT_ID = "Gantry.Registry.Test"
DESTINATION_MACHINE = r"C:\Gantry Registry"
DESTINATION_USER = r"$LOCALAPPDATA\Gantry Registry"
BASE = r"Software\Gantry Tests"        # made before the install, with a value of its own
NEW = BASE + r"\Registry Product\Settings"  # two levels the install creates


def registry_options(scope=None):
    options = ["--id", PRODUCT_ID, "--version", "1.0",
               "--registry", NEW + "|InstallPath|string|$DEST",
               "--registry", NEW + "|Data Folder|expand|%APPDATA%\\Gantry",
               "--registry", NEW + "|Runs|dword|4294967295",
               "--registry", BASE + "|Product Caf\u00e9|string|\u65e5\u672c"]
    return options + (["--scope", scope] if scope else [])


class RegistryTestCase(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = installer_util.sample_installs(self.work)

    def query(self, key):
        """{name: (type, data)} of `key` (with its root), or None when absent."""
        try:
            text = self.session.wine(["reg", "query", key])
        except harness.HarnessError:
            return None
        values = {}
        for line in text.splitlines():
            match = re.match(r"\s{4}(.+?)\s{4}(REG_\w+)\s{4}(.*)$", line)
            if match:
                values[match.group(1)] = (match.group(2), match.group(3).strip())
        return values

    def export(self, key):
        """The text of `reg export` of `key`, which Wine writes as UTF-16."""
        path = os.path.join(self.session.dir, "export.reg")
        self.session.wine(["reg", "export", key, harness.wine_path(path), "/y"])
        with open(path, "rb") as f:
            return f.read().decode("utf-16")


class RegistryValuesTest(RegistryTestCase):

    def check(self, root, scope, destination):
        self.session.wine(["reg", "add", root + "\\" + BASE, "/v", "Own", "/d", "kept", "/f"])
        setup, _ = installer_util.build_setup(os.path.join(self.work, "setup.exe"), self.installs, TITLE, destination,
                                           options=registry_options(scope))
        result = self.session.run_plain(setup.path, "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["Installed"], result)
        location = self.query(root + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + PRODUCT_ID)
        self.assertIsNotNone(location)
        folder = location["InstallLocation"][1]

        values = self.query(root + "\\" + NEW)
        self.assertEqual(values.get("InstallPath"), ("REG_SZ", folder))
        self.assertEqual(values.get("Data Folder"), ("REG_EXPAND_SZ", "%APPDATA%\\Gantry"))
        self.assertEqual(values.get("Runs"), ("REG_DWORD", "0xffffffff"))
        base = self.query(root + "\\" + BASE)
        self.assertEqual(base.get("Own"), ("REG_SZ", "kept"))
        # reg query prints in the console's code page; an export is UTF-16.
        self.assertIn('"Product Caf\u00e9"="\u65e5\u672c"', self.export(root + "\\" + BASE))

        result = self.session.run_plain(folder + "\\uninstall.exe", "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertIsNone(self.query(root + "\\" + NEW), "a value's key the install made stayed")
        self.assertIsNone(self.query(root + "\\" + BASE + r"\Registry Product"), "a key the install made stayed")
        self.assertEqual(self.query(root + "\\" + BASE), {"Own": ("REG_SZ", "kept")},
                         "the key that was there before lost its own value or kept the product's")
        self.assertNotIn("Product Caf\u00e9", self.export(root + "\\" + BASE))

    def test_per_machine_values_below_hklm(self):
        self.check("HKLM", None, DESTINATION_MACHINE)
        self.assertIsNone(self.query("HKCU\\" + NEW))

    def test_per_user_values_below_hkcu(self):
        self.check("HKCU", "user", DESTINATION_USER)
        self.assertIsNone(self.query("HKLM\\" + NEW))


UPGRADE_KEY = BASE + r"\Upgrade Product"  # made by version 1
UPGRADE_ID = "Gantry.Registry.Upgrade"
UPGRADE_DESTINATION = r"C:\Gantry Upgrade"


def upgrade_options(version, values):
    options = ["--id", UPGRADE_ID, "--version", version]
    for name, data in values:
        options += ["--registry", UPGRADE_KEY + "|" + name + "|string|" + data]
    return options


class UpgradeValuesTest(RegistryTestCase):

    def build(self, version, values, name):
        setup, _ = installer_util.build_setup(os.path.join(self.work, name), self.installs, TITLE,
                                           UPGRADE_DESTINATION, options=upgrade_options(version, values))
        return setup

    def install(self, setup):
        result = self.session.run_plain(setup.path, "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        return result

    def install_holding(self, setup, held):
        """Installs `setup` while another program holds the file `held` (a
        Windows path) open, sharing only reading: the install cannot set it
        aside. Returns the result and the lines of the run's /LOG= file."""
        clicker = Clicker(self.session, [["hold", held], ["pause", "held"]])
        clicker.wait_for_pause("held")
        log = os.path.join(self.session.dir, "held.log")
        command = f'"{harness.wine_path(setup.path)}" /S /LOG={harness.wine_path(log)}'
        result = installer_util.finish(self.session.start(command_line=command, timeout=installer_util.RUN_TIMEOUT))
        clicker.go_on("held")
        self.assertEqual(clicker.wait().status, 0, clicker.log())
        with open(log, encoding="utf-8") as f:
            return result, f.read().splitlines()

    def test_version_two_takes_out_the_value_it_no_longer_writes(self):
        v1 = self.build("1.0", [("Kept", "one"), ("Dropped", "$DEST")], "setup1.exe")
        self.assertEqual(self.install(v1).status, EXIT["Installed"])
        self.assertEqual(set(self.query("HKLM\\" + UPGRADE_KEY)), {"Kept", "Dropped"})

        v2 = self.build("2.0", [("Kept", "two")], "setup2.exe")
        result = self.install(v2)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertEqual(self.query("HKLM\\" + UPGRADE_KEY), {"Kept": ("REG_SZ", "two")})

        result = self.session.run_plain(UPGRADE_DESTINATION + "\\uninstall.exe", "/S",
                                        timeout=installer_util.RUN_TIMEOUT)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertIsNone(self.query("HKLM\\" + UPGRADE_KEY), "version 1's key outlived the uninstall")

    def test_a_failed_version_two_puts_version_ones_values_back(self):
        v1 = self.build("1.0", [("Kept", "one"), ("Dropped", "$DEST")], "setup1.exe")
        self.assertEqual(self.install(v1).status, EXIT["Installed"])
        before = self.query("HKLM\\" + UPGRADE_KEY)
        # Version 2 changes one value, takes out another and adds a key; the
        # record it writes last cannot replace version 1's.
        v2 = self.build("2.0", [("Kept", "two"), ("Added", "new")], "setup2.exe")
        result, log = self.install_holding(v2, UPGRADE_DESTINATION + "\\uninstall.dat")
        self.assertEqual(result.status, EXIT["NotWritable"], result)
        # It failed after the values were changed, which the rollback undid.
        self.assertIn("registry HKLM\\" + UPGRADE_KEY + "\\Added", log)
        self.assertIn("removed HKLM\\" + UPGRADE_KEY + "\\Dropped", log)
        self.assertEqual(self.query("HKLM\\" + UPGRADE_KEY), before)

    def test_a_failed_first_install_leaves_no_value_and_no_key(self):
        # A file of the record's name is there already, held open.
        folder = installer_util.host_path(self.session, UPGRADE_DESTINATION)
        os.makedirs(folder)
        with open(os.path.join(folder, "uninstall.dat"), "w") as f:
            f.write("not a record\n")
        base_before = self.query("HKLM\\" + BASE)
        setup = self.build("1.0", [("Kept", "one")], "setup1.exe")
        result, log = self.install_holding(setup, UPGRADE_DESTINATION + "\\uninstall.dat")
        self.assertEqual(result.status, EXIT["NotWritable"], result)
        self.assertIn("registry HKLM\\" + UPGRADE_KEY + "\\Kept", log)
        self.assertIsNone(self.query("HKLM\\" + UPGRADE_KEY), "a value's key stayed after the failure")
        self.assertEqual(self.query("HKLM\\" + BASE), base_before)


if __name__ == "__main__":
    unittest.main()
