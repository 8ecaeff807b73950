"""PATH entries, end to end under Wine: a setup built with --path-entry
$DEST\\bin appends that folder once to the machine's PATH (the user's for a
per-user setup), installed twice still once; another program then appends
an entry of its own; the uninstall takes out the product's entry alone and
leaves the other program's, with the list's type (REG_EXPAND_SZ) kept."""

import os
import re
import unittest

import harness
import installer_util

EXIT = installer_util.exit_codes()
TITLE = "Gantry Path"
PRODUCT_ID = "Gantry.Path.Test"
MACHINE = r"HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
USER = r"HKCU\Environment"


class PathEntriesTest(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = installer_util.sample_installs(self.work)

    def path(self, key):
        """(type, data) of the key's PATH value, or None."""
        try:
            text = self.session.wine(["reg", "query", key, "/v", "PATH"])
        except harness.HarnessError:
            return None
        for line in text.splitlines():
            match = re.match(r"\s{4}PATH\s{4}(REG_\w+)\s{4}(.*)$", line, re.IGNORECASE)
            if match:
                return match.group(1), match.group(2).strip()
        return None

    def check(self, key, scope, destination):
        before = self.path(key)
        options = ["--id", PRODUCT_ID, "--path-entry", "$DEST\\bin"] + (["--scope", scope] if scope else [])
        setup, _ = installer_util.build_setup(os.path.join(self.work, "setup.exe"), self.installs, TITLE,
                                              destination, options=options)
        for _ in range(2):
            result = self.session.run_plain(setup.path, "/S", timeout=installer_util.RUN_TIMEOUT)
            self.assertEqual(result.status, EXIT["Installed"], result)
        location = self.session.wine(["reg", "query", key.split("\\")[0] + r"\Software\Microsoft\Windows"
                                      r"\CurrentVersion\Uninstall" + "\\" + PRODUCT_ID, "/v", "InstallLocation"])
        folder = re.search(r"REG_SZ\s{4}(.*)$", location, re.MULTILINE).group(1).strip()
        entry = folder + "\\bin"
        after = self.path(key)
        self.assertEqual(after[1].split(";").count(entry), 1, after)
        if before is not None:
            self.assertEqual(after, (before[0], before[1].rstrip(";") + ";" + entry))

        # Another program appends its own entry after the install.
        other = after[1] + ";C:\\Other Tools"
        self.session.wine(["reg", "add", key, "/v", "PATH", "/t", after[0], "/d", other, "/f"])
        result = self.session.run_plain(folder + "\\uninstall.exe", "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertEqual(result.status, EXIT["Installed"], result)
        expected = (before[1].rstrip(";") + ";" if before else "") + "C:\\Other Tools"
        self.assertEqual(self.path(key), (after[0], expected))

    def test_the_machines_list(self):
        self.check(MACHINE, None, r"C:\Gantry Path")

    def test_the_users_list(self):
        self.check(USER, "user", r"$LOCALAPPDATA\Gantry Path")


if __name__ == "__main__":
    unittest.main()
