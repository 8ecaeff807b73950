"""What a product finds on a machine is not lost, end to end under Wine.
A setup that writes over the machine's PATH (an
`expand` value below the environment key) puts the value back, its type and
data whole, when it is uninstalled; an upgrade that no longer writes such a
value puts it back at once; gantry-pack warns when a value is one Windows
keeps. A key's default value (`@`, the name file types use) is written and
removed, or put back when it was there. An install of the same setup again
keeps the empty folders its tree lists."""

import os
import re
import subprocess
import unittest

import harness
import installer_util

EXIT = installer_util.exit_codes()
TITLE = "Gantry Prior"
PRODUCT_ID = "Gantry.Prior.Test"
DESTINATION = r"C:\Gantry Prior"
ENVIRONMENT = r"SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
CLASSES = r"Software\Classes\.gantryprior"


class PriorValuesTest(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = installer_util.sample_installs(self.work)

    def query(self, key):
        """{name: (type, data)} of `key` (with its root), or None when absent;
        the default value is named "@"."""
        try:
            text = self.session.wine(["reg", "query", key])
        except harness.HarnessError:
            return None
        values = {}
        for line in text.splitlines():
            match = re.match(r"\s{4}(.*?)\s{4}(REG_\w+)\s{4}(.*)$", line)
            if match:
                name = match.group(1)
                values["@" if name in ("", "(Default)") else name] = (match.group(2), match.group(3).strip())
        return values

    def build(self, name, options, installs=None):
        setup, _ = installer_util.build_setup(os.path.join(self.work, name),
                                              self.installs if installs is None else installs, TITLE,
                                              DESTINATION, options=["--id", PRODUCT_ID] + options)
        return setup

    def run_ok(self, program):
        result = self.session.run_plain(program, "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["Installed"], result)

    def uninstall(self):
        self.run_ok(DESTINATION + "\\uninstall.exe")

    def test_the_machines_path_is_whole_after_the_uninstall(self):
        before = self.query("HKLM\\" + ENVIRONMENT)
        self.assertIn("PATH", before)
        setup = self.build("setup.exe", ["--registry", ENVIRONMENT + "|PATH|expand|C:\\windows\\system32;$DEST\\bin"])
        self.run_ok(setup.path)
        self.assertEqual(self.query("HKLM\\" + ENVIRONMENT)["PATH"],
                         ("REG_EXPAND_SZ", "C:\\windows\\system32;" + DESTINATION + "\\bin"))
        self.uninstall()
        self.assertEqual(self.query("HKLM\\" + ENVIRONMENT), before, "the machine's environment changed")

    def test_an_upgrade_that_drops_the_value_puts_it_back(self):
        key = r"Software\Gantry Prior Tests"
        self.session.wine(["reg", "add", "HKLM\\" + key, "/v", "Shared", "/t", "REG_DWORD", "/d", "7", "/f"])
        before = self.query("HKLM\\" + key)
        v1 = self.build("setup1.exe", ["--version", "1.0", "--registry", key + "|Shared|string|$DEST"])
        self.run_ok(v1.path)
        self.assertEqual(self.query("HKLM\\" + key)["Shared"], ("REG_SZ", DESTINATION))
        v2 = self.build("setup2.exe", ["--version", "2.0", "--registry", key + "|Own|string|two"])
        self.run_ok(v2.path)
        self.assertEqual(self.query("HKLM\\" + key), dict(before, Own=("REG_SZ", "two")))
        self.uninstall()
        self.assertEqual(self.query("HKLM\\" + key), before)

    def test_gantry_pack_warns_of_a_value_windows_keeps(self):
        args = ["build", "-o", os.path.join(self.work, "warned.exe"), "--stub", installer_util.stub_exe(),
                "--library", installer_util.installer_dll(), "--title", TITLE, "--id", PRODUCT_ID,
                "--install", self.installs[0][0] + "=" + self.installs[0][1], "-q",
                "--registry", "Environment|PATH|expand|%PATH%;$DEST"]
        done = subprocess.run([installer_util.gantry_pack()] + args, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("warning: --registry Environment|PATH writes over a value Windows keeps", done.stderr)

    def test_a_default_value_is_written_removed_and_put_back(self):
        options = ["--registry", CLASSES + "|@|string|Gantry.PriorFile",
                   "--registry", CLASSES + "\\OpenWithProgids|Gantry.PriorFile|string|x"]
        setup = self.build("setup.exe", options)
        self.run_ok(setup.path)
        self.assertEqual(self.query("HKLM\\" + CLASSES).get("@"), ("REG_SZ", "Gantry.PriorFile"))
        self.uninstall()
        self.assertIsNone(self.query("HKLM\\" + CLASSES), "the key the install made for its default stayed")

        self.session.wine(["reg", "add", "HKLM\\" + CLASSES, "/ve", "/d", "Other.File", "/f"])
        self.run_ok(setup.path)
        self.assertEqual(self.query("HKLM\\" + CLASSES).get("@"), ("REG_SZ", "Gantry.PriorFile"))
        self.uninstall()
        self.assertEqual(self.query("HKLM\\" + CLASSES), {"@": ("REG_SZ", "Other.File")})

    def test_the_same_setup_again_keeps_its_empty_folders(self):
        tree = os.path.join(self.work, "tree")
        installer_util.write_file(os.path.join(tree, "app", "bin", "tool.exe"), b"a program")
        os.makedirs(os.path.join(tree, "app", "cache", "thumbnails"))
        os.makedirs(os.path.join(tree, "app", "logs"))
        setup, _ = installer_util.build_setup(os.path.join(self.work, "folders.exe"), [], TITLE, DESTINATION,
                                              options=["--id", PRODUCT_ID, "--root", tree, "--install-dir", "app="])
        for run in range(2):
            self.run_ok(setup.path)
            for folder in ("cache\\thumbnails", "logs"):
                self.assertTrue(os.path.isdir(installer_util.host_path(self.session, DESTINATION + "\\" + folder)),
                                f"run {run + 1} left no {folder}")
        self.uninstall()


if __name__ == "__main__":
    unittest.main()
