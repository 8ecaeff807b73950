"""Registry values, end to end under Wine: a product setup built with
--registry writes a string value (holding $DEST), an expandable string and
a DWORD below HKLM (HKCU for a per-user setup), creating the keys it needs
and adding a value to a key that was there before; `reg query` reads them
back. Its uninstaller removes every value, the keys the install created
once they are empty, and leaves the key that was there before, with its
own value, in place."""

import os
import re
import unittest

import harness
import sample_util

EXIT = sample_util.exit_codes()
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


class RegistryValuesTest(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = sample_util.sample_installs(self.work)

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

    def check(self, root, scope, destination):
        self.session.wine(["reg", "add", root + "\\" + BASE, "/v", "Own", "/d", "kept", "/f"])
        setup, _ = sample_util.build_setup(os.path.join(self.work, "setup.exe"), self.installs, TITLE, destination,
                                           options=registry_options(scope))
        result = self.session.run_plain(setup.path, "/S", timeout=sample_util.RUN_TIMEOUT)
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

        result = self.session.run_plain(folder + "\\uninstall.exe", "/S", timeout=sample_util.RUN_TIMEOUT)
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


if __name__ == "__main__":
    unittest.main()
