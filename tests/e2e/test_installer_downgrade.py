"""Downgrades, end to end under Wine: with version 2.0 of a product
installed, a silent run of its version 1.10 setup is refused with status 9,
its log naming the installed version, and leaves version 2.0's files and
registration; the same setup built with --allow-downgrade replaces it.
A setup built with --min-windows above the Windows Wine reports exits 10
and installs nothing; one at or below it installs. A setup for a 64-bit
program ($PROGRAMFILES64) exits 11 on this 32-bit Windows and installs
nothing."""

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

    def test_a_setup_for_a_later_windows_installs_nothing(self):
        log = os.path.join(self.session.dir, "windows.log")
        setup = self.build("later.exe", "1.0", ["--min-windows", "99.0"])
        result = self.session.run_plain(setup.path, f"/S /LOG={harness.wine_path(log)}",
                                        timeout=installer_util.RUN_TIMEOUT)
        self.assertEqual(result.status, EXIT["OldWindows"], result)
        with open(log, encoding="utf-8") as f:
            failures = [line for line in f.read().splitlines() if line.startswith("failure 10 ")]
        self.assertEqual(len(failures), 1)
        self.assertTrue(failures[0].endswith(": this Windows is older than the setup needs"), failures[0])
        self.assertFalse(os.path.exists(installer_util.host_path(self.session, DESTINATION)))

        setup = self.build("any.exe", "1.0", ["--min-windows", "5.1"])
        result = self.session.run_plain(setup.path, "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertEqual(result.status, EXIT["Installed"], result)

    def test_a_64_bit_destination_is_refused_on_32_bit_windows(self):
        program = installer_util.write_file(os.path.join(self.work, "app.bin"), b"a 64-bit program")
        setup, _ = installer_util.build_setup(os.path.join(self.work, "x64.exe"), [(program, "app.bin")], TITLE,
                                              r"$PROGRAMFILES64\Gantry Downgrade")
        log = os.path.join(self.session.dir, "x64.log")
        result = self.session.run_plain(setup.path, f"/S /LOG={harness.wine_path(log)}",
                                        timeout=installer_util.RUN_TIMEOUT)
        self.assertEqual(result.status, EXIT["Needs64Bit"], result)
        with open(log, encoding="utf-8") as f:
            self.assertIn("failure 11 $PROGRAMFILES64\\Gantry Downgrade: a 64-bit program on 32-bit Windows",
                          f.read().splitlines())


if __name__ == "__main__":
    unittest.main()
