"""File types, end to end under Wine: a setup built with --file-type
registers the extension's ProgID, the ProgID's description, icon and open
command below Software\\Classes (HKLM's for a per-machine setup, HKCU's for
a per-user one), each a key's default value with $DEST expanded; the
uninstall removes every key it made, and an extension that already opened
as another program's type opens as that one again."""

import os
import re
import unittest

import harness
import installer_util

EXIT = installer_util.exit_codes()
TITLE = "Gantry Types"
PRODUCT_ID = "Gantry.Types.Test"
EXTENSION = ".gantrytype"
PROG_ID = "Gantry.TypeTest.1"


class FileTypesTest(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = installer_util.sample_installs(self.work)

    def default(self, key):
        """The key's default value's data, or None when the key is absent."""
        try:
            text = self.session.wine(["reg", "query", key, "/ve"])
        except harness.HarnessError:
            return None
        match = re.search(r"REG_SZ\s{4}(.*)$", text, re.MULTILINE)
        return match.group(1).strip() if match else ""

    def check(self, root, scope, destination, earlier=None):
        classes = root + r"\Software\Classes"
        if earlier:
            self.session.wine(["reg", "add", classes + "\\" + EXTENSION, "/ve", "/d", earlier, "/f"])
        options = ["--id", PRODUCT_ID,
                   "--file-type", f'{EXTENSION}|{PROG_ID}|Gantry test file|$DEST\\bin\\app.exe,0|'
                                  '"$DEST\\bin\\app.exe" "%1"'] + (["--scope", scope] if scope else [])
        setup, _ = installer_util.build_setup(os.path.join(self.work, "setup.exe"), self.installs, TITLE,
                                              destination, options=options)
        result = self.session.run_plain(setup.path, "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertEqual(result.status, EXIT["Installed"], result)
        folder = self.session.wine(["reg", "query", root + r"\Software\Microsoft\Windows\CurrentVersion\Uninstall"
                                    + "\\" + PRODUCT_ID, "/v", "InstallLocation"])
        folder = re.search(r"REG_SZ\s{4}(.*)$", folder, re.MULTILINE).group(1).strip()
        self.assertEqual(self.default(classes + "\\" + EXTENSION), PROG_ID)
        self.assertEqual(self.default(classes + "\\" + PROG_ID), "Gantry test file")
        self.assertEqual(self.default(classes + "\\" + PROG_ID + r"\DefaultIcon"), folder + "\\bin\\app.exe,0")
        self.assertEqual(self.default(classes + "\\" + PROG_ID + r"\shell\open\command"),
                         f'"{folder}\\bin\\app.exe" "%1"')

        result = self.session.run_plain(folder + "\\uninstall.exe", "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertIsNone(self.default(classes + "\\" + PROG_ID), "the ProgID's key outlived the uninstall")
        self.assertEqual(self.default(classes + "\\" + EXTENSION), earlier)

    def test_per_machine(self):
        self.check("HKLM", None, r"C:\Gantry Types")

    def test_per_user(self):
        self.check("HKCU", "user", r"$LOCALAPPDATA\Gantry Types")

    def test_an_extension_of_another_type_is_given_back(self):
        self.check("HKLM", None, r"C:\Gantry Types", earlier="Other.Program.File")


if __name__ == "__main__":
    unittest.main()
