"""Downgrades, end to end under Wine: with version 2.0 of a product
installed, a silent run of its version 1.10 setup is refused with status 9,
its log naming the installed version, and leaves version 2.0's files and
registration; the same setup built with --allow-downgrade replaces it."""

import os
import re
import unittest

import harness
import installer_util

EXIT = installer_util.exit_codes()
TITLE = "Gantry Downgrade"
PRODUCT_ID = "Gantry.Downgrade.Test"
DESTINATION = r"C:\Gantry Downgrade"
DOWNGRADE = 9
REGISTRATION = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + PRODUCT_ID


class DowngradeTest(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")

    def build(self, name, version, extra=()):
        program = installer_util.write_file(os.path.join(self.work, name + ".bin"), version.encode())
        setup, _ = installer_util.build_setup(os.path.join(self.work, name), [(program, "app.bin")], TITLE,
                                              DESTINATION, options=["--id", PRODUCT_ID, "--version", version]
                                              + list(extra))
        return setup

    def installed(self):
        with open(installer_util.host_path(self.session, DESTINATION + "\\app.bin"), "rb") as f:
            data = f.read().decode()
        text = self.session.wine(["reg", "query", REGISTRATION, "/v", "DisplayVersion"])
        return data, re.search(r"REG_SZ\s{4}(.*)$", text, re.MULTILINE).group(1).strip()

    def test_a_later_version_is_kept_unless_the_setup_allows_a_downgrade(self):
        result = self.session.run_plain(self.build("v2.exe", "2.0").path, "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertEqual(result.status, EXIT["Installed"], result)

        log = os.path.join(self.session.dir, "downgrade.log")
        older = self.build("v1.exe", "1.10")
        result = self.session.run_plain(older.path, f"/S /LOG={harness.wine_path(log)}",
                                        timeout=installer_util.RUN_TIMEOUT)
        self.assertEqual(result.status, DOWNGRADE, result)
        with open(log, encoding="utf-8") as f:
            self.assertIn("failure 9 2.0: a later version is installed", f.read().splitlines())
        self.assertEqual(self.installed(), ("2.0", "2.0"))

        allowed = self.build("v1-allowed.exe", "1.10", ["--allow-downgrade"])
        result = self.session.run_plain(allowed.path, "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertEqual(self.installed(), ("1.10", "1.10"))


if __name__ == "__main__":
    unittest.main()
