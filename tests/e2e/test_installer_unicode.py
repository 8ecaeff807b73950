"""Names in any script, end to end under Wine: a setup whose file names,
folder names, destination and title hold "é" and Japanese installs every
file under exactly its name (read on the Unix side of the prefix, byte for
byte as UTF-8), with its source's modification time, and its uninstaller
(in a folder whose name is not ASCII) removes them all; the destination
dialog is found by its non-ASCII caption and the title is drawn over the
backdrop (screenshot in the e2e artifacts). On the Windows 98 prefix, whose
ANSI code page is Windows-1252, a name of that code page installs, and a
setup naming a file the code page cannot hold is refused with the damaged-
manifest status before anything is created."""

import os
import unittest

import harness
import installer_util
from installer_util import Clicker

EXIT = installer_util.exit_codes()
TITLE = "Caf\u00e9 \u00dcn\u00efcode \u65e5\u672c"
DESTINATION = "C:\\Caf\u00e9 \u00dcn\u00efcode"  # within Windows-1252, so the stub can start its uninstaller
JAPANESE = "\u65e5\u672c\u8a9e"  # 日本語
NAMES = ["caf\u00e9.txt", JAPANESE + "\\\u30c7\u30fc\u30bf.txt", "\u00c9t\u00e9\\na\u00efve r\u00e9sum\u00e9.txt",
         "plain.txt"]
PRODUCT_ID = "Gantry.Unicode.Test"
# Source times with every 100-ns digit set, and one long before 1980.
TIMES_NS = [1622548800123456700, 1700000000987654300, 315532801000000000, 86400000000000]
ANSI_TITLE = "Caf\u00e9 \u00dcn\u00efcode"  # within Windows-1252
MIN_TITLE_PIXELS = 300


class UnicodeTestCase(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = []
        for k, name in enumerate(NAMES):
            source = os.path.join(self.work, "src", f"file{k}")
            installer_util.write_file(source, installer_util.sample_bytes(700 + 91 * k, k + 3))
            os.utime(source, ns=(TIMES_NS[k], TIMES_NS[k]))
            self.installs.append((source, name))

    def build(self, installs, options=(), title=TITLE):
        setup, _ = installer_util.build_setup(os.path.join(self.work, "setup.exe"), installs, title, DESTINATION,
                                           options=list(options))
        return setup

    def root(self):
        return installer_util.host_path(self.session, DESTINATION)

    def assertNamesAndTimes(self, installs):
        root = self.root()
        self.assertEqual([p for p in installer_util.compare_tree(root, installs) if "uninstall." not in p], [])
        for source, name in installs:
            # The name on the Unix side is the manifest's UTF-8, byte for byte.
            path = os.path.join(os.fsencode(root), *[part.encode("utf-8") for part in name.split("\\")])
            self.assertTrue(os.path.isfile(path), path)
            # FILETIME keeps 100-ns ticks: the source's time to that precision.
            self.assertEqual(os.stat(path).st_mtime_ns // 100, os.stat(source).st_mtime_ns // 100, name)


class UnicodeInstallTest(UnicodeTestCase):

    def test_names_and_times_install_and_the_uninstaller_removes_them(self):
        setup = self.build(self.installs, ["--id", PRODUCT_ID, "--version", "1.0"])
        result = self.session.run_plain(setup.path, "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertNamesAndTimes(self.installs)
        listed = os.listdir(os.fsencode(self.root()))
        self.assertIn(JAPANESE.encode("utf-8"), listed)
        self.assertIn("caf\u00e9.txt".encode("utf-8"), listed)

        # Through the runner, which starts it with the wide call (a command
        # prompt would take the name through its own code page).
        result = self.session.run(os.path.join(self.root(), "uninstall.exe"), "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["Installed"], result)
        for _source, name in self.installs:
            self.assertFalse(os.path.exists(os.path.join(self.root(), *name.split("\\"))), name)
        self.assertFalse(os.path.exists(os.path.join(self.root(), JAPANESE)), "a folder the install made stayed")

    def test_the_title_shows_in_the_dialog_and_over_the_backdrop(self):
        setup = self.build(self.installs)
        clicker = Clicker(self.session, [
            ["wait", installer_util.dialog_title(TITLE)],  # found by its caption, in UTF-16
            ["sleep", "300"],
            ["pause", "dialog"],
            ["click", installer_util.dialog_title(TITLE), "OK"],
        ] + installer_util.finish_steps(TITLE))  # the finish page found by its non-ASCII caption too
        run = self.session.start(setup.path, timeout=installer_util.RUN_TIMEOUT)
        clicker.wait_for_pause("dialog")
        image = self.session.screenshot("unicode-title")
        clicker.go_on("dialog")
        result = installer_util.finish(run)
        self.assertEqual(clicker.wait().status, 0, clicker.log())
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertNamesAndTimes(self.installs)
        self.assertGreaterEqual(installer_util.title_pixels(image), MIN_TITLE_PIXELS, "no title drawn")


class Win98CodePageTest(UnicodeTestCase):
    WINDOWS = "win98"

    def test_a_name_of_the_code_page_installs(self):
        installs = [i for i in self.installs if JAPANESE not in i[1]]
        setup = self.build(installs, title=ANSI_TITLE)
        result = self.session.run(setup.path, "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertNamesAndTimes(installs)

    def test_a_name_outside_the_code_page_is_refused_before_anything_is_made(self):
        setup = self.build(self.installs, title=ANSI_TITLE)  # only a file's name is outside
        result = self.session.run(setup.path, "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["BadManifest"], result)
        self.assertFalse(os.path.exists(self.root()), "the refused setup created its destination")


if __name__ == "__main__":
    unittest.main()
