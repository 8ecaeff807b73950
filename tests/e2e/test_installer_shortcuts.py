"""Shortcuts, end to end under Wine: a product setup built with --shortcut
makes a Start-menu shortcut in a folder of its own and a desktop shortcut
whose name is not ASCII; each link, read back through the shell's link
interface by linkreader.exe, holds the target, arguments, working folder,
icon and description it was given, with $DEST resolved in each. The install record
lists the links; the uninstaller removes them and the Start-menu folder it
made. A per-machine setup puts them in the common folders, a per-user one
below the user's own profile. A version 2 without the desktop shortcut
takes version 1's away. An install that fails after its links were made
takes them back, and puts back a file that stood where one went. On the
Windows 98 prefix links with names of its code page are made through the
ANSI interface, and one outside it is refused before anything is made."""

import os
import re
import unittest

import harness
import installer_util
from installer_util import Clicker

EXIT = installer_util.exit_codes()
TITLE = "Gantry Shortcuts"
PRODUCT_ID = "Gantry.Shortcuts.Test"
DESTINATION = r"C:\Gantry Shortcuts"
DESTINATION_USER = r"$LOCALAPPDATA\Gantry Shortcuts"
MENU_FOLDER = "Gantry Shortcuts"  # the Start-menu folder the install makes
MENU_LINK = "$STARTMENU\\Programs\\" + MENU_FOLDER + "\\Gantry Readme"  # .lnk added by gantry-pack
DESKTOP_NAME = "Caf\u00e9 \u00dcn\u00efcode \u65e5\u672c"
DESKTOP_LINK = "$DESKTOP\\" + DESKTOP_NAME + ".lnk"
# link, target, arguments, working folder, icon[,index], description
MENU_SHORTCUT = [MENU_LINK, r"$DEST\readme.txt", '/view "two words" \u00e9', r"$DEST\bin",
                 r"$DEST\lib\deep\er\big.dll,2", "Reads the readme in $DEST \u65e5\u672c"]
DESKTOP_SHORTCUT = [DESKTOP_LINK, r"$DEST\tiny.cfg"]


def linkreader_exe():
    return harness.win32_output("tests/e2e/win32/linkreader.exe")


def shortcut_options(version, shortcuts, scope=None):
    options = ["--id", PRODUCT_ID, "--version", version]
    for fields in shortcuts:
        options += ["--shortcut", "|".join(fields)]
    return options + (["--scope", scope] if scope else [])


class ShortcutsTestCase(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = installer_util.sample_installs(self.work)

    def build(self, version, shortcuts, scope=None, destination=DESTINATION):
        setup, _ = installer_util.build_setup(os.path.join(self.work, f"setup-{version}.exe"), self.installs,
                                           TITLE, destination,
                                           options=shortcut_options(version, shortcuts, scope))
        return setup

    def run_setup(self, program, arguments, status="Installed"):
        result = self.session.run_plain(program, arguments, timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT[status], result)
        return result

    def record_links(self, folder):
        """The link lines of the install record in `folder` (a Windows path)."""
        record = os.path.join(installer_util.host_path(self.session, folder), "uninstall.dat")
        with open(record, encoding="utf-8") as f:
            return [line[len("link "):] for line in f.read().splitlines() if line.startswith("link ")]

    def read_links(self, paths):
        """{path: {field: value}} as linkreader.exe reads each link."""
        text = self.session.wine([linkreader_exe()] + list(paths))
        links, current = {}, None
        for line in text.splitlines():
            key, _, value = line.partition(" ")
            if key == "link":
                current = links.setdefault(value, {})
            elif key == "error":
                self.fail(line)
            elif current is not None and key in ("target", "arguments", "working-folder", "icon",
                                                 "description"):
                current[key] = value
        return links

    def assertLinksHoldWhatTheyWereGiven(self, menu, desktop, destination):
        links = self.read_links([menu, desktop])
        self.assertEqual(links[menu], {
            "target": destination + r"\readme.txt",
            "arguments": '/view "two words" \u00e9',
            "working-folder": destination + r"\bin",
            "icon": "2 " + destination + r"\lib\deep\er\big.dll",
            "description": "Reads the readme in " + destination + " \u65e5\u672c",
        })
        self.assertEqual(links[desktop]["target"], destination + r"\tiny.cfg")
        self.assertEqual(links[desktop]["arguments"], "")
        self.assertEqual(links[desktop]["description"], "")

    def installed_links(self, folder):
        """The two links of the record, Start menu first, checked by name."""
        links = self.record_links(folder)
        self.assertEqual(len(links), 2, links)
        menu, desktop = links
        self.assertTrue(menu.endswith("\\Programs\\" + MENU_FOLDER + "\\Gantry Readme.lnk"), menu)
        self.assertTrue(desktop.endswith("\\" + DESKTOP_NAME + ".lnk"), desktop)
        for link in links:
            host = installer_util.host_path(self.session, link)
            # The name on the Unix side, byte for byte as UTF-8.
            self.assertIn(os.path.basename(host).encode("utf-8"),
                          os.listdir(os.path.dirname(host).encode("utf-8")))
        return menu, desktop

    def assertGone(self, menu, desktop):
        for link in (menu, desktop):
            self.assertFalse(os.path.exists(installer_util.host_path(self.session, link)), f"{link} stayed")
        menu_folder = os.path.dirname(installer_util.host_path(self.session, menu))
        self.assertFalse(os.path.exists(menu_folder), "the Start-menu folder the install made stayed")
        self.assertTrue(os.path.isdir(os.path.dirname(menu_folder)), "the Start menu's Programs went")


class ShortcutLifeTest(ShortcutsTestCase):

    def test_per_machine_links_in_the_common_folders_read_back_and_removed(self):
        setup = self.build("1.0", [MENU_SHORTCUT, DESKTOP_SHORTCUT])
        self.run_setup(setup.path, installer_util.silent_arguments(DESTINATION))
        menu, desktop = self.installed_links(DESTINATION)
        for link in (menu, desktop):
            self.assertNotRegex(link, r"(?i)^C:\\users\\(?!public\\)", "a per-machine link in a user's profile")
        self.assertLinksHoldWhatTheyWereGiven(menu, desktop, DESTINATION)

        self.run_setup(DESTINATION + "\\uninstall.exe", "/S")
        self.assertGone(menu, desktop)

    def test_per_user_links_below_the_users_profile(self):
        setup = self.build("1.0", [MENU_SHORTCUT, DESKTOP_SHORTCUT], scope="user", destination=DESTINATION_USER)
        self.run_setup(setup.path, "/S")
        location = self.session.wine(["reg", "query",
                                      r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" +
                                      PRODUCT_ID, "/v", "InstallLocation"])
        folder = re.search(r"REG_SZ\s+(.+)", location).group(1).strip()
        menu, desktop = self.installed_links(folder)
        for link in (menu, desktop):
            self.assertRegex(link, r"(?i)^C:\\users\\(?!public\\)[^\\]+\\", "a per-user link outside the profile")
        self.assertLinksHoldWhatTheyWereGiven(menu, desktop, folder)

        self.run_setup(folder + "\\uninstall.exe", "/S")
        self.assertGone(menu, desktop)

    def test_version_two_without_the_desktop_link_takes_it_away(self):
        self.run_setup(self.build("1.0", [MENU_SHORTCUT, DESKTOP_SHORTCUT]).path,
                       installer_util.silent_arguments(DESTINATION))
        menu, desktop = self.installed_links(DESTINATION)
        self.run_setup(self.build("2.0", [MENU_SHORTCUT]).path, installer_util.silent_arguments(DESTINATION))
        self.assertFalse(os.path.exists(installer_util.host_path(self.session, desktop)), "version 1's link stayed")
        self.assertEqual(self.record_links(DESTINATION), [menu])
        self.assertEqual(self.read_links([menu])[menu]["target"], DESTINATION + r"\readme.txt")

        self.run_setup(DESTINATION + "\\uninstall.exe", "/S")
        self.assertGone(menu, desktop)


class ShortcutRollbackTest(ShortcutsTestCase):

    def test_a_failed_install_takes_its_links_back_and_restores_the_old_file(self):
        # A first life learns where this prefix keeps the two links.
        setup = self.build("1.0", [MENU_SHORTCUT, DESKTOP_SHORTCUT])
        self.run_setup(setup.path, installer_util.silent_arguments(DESTINATION))
        menu, desktop = self.installed_links(DESTINATION)
        self.run_setup(DESTINATION + "\\uninstall.exe", "/S")
        self.assertGone(menu, desktop)

        # A file where the desktop link goes, and a file held open where the
        # uninstaller goes: the install makes both links (setting the file
        # aside), then cannot write its uninstaller, and undoes the run.
        old = b"not a link, and kept"
        installer_util.write_file(installer_util.host_path(self.session, desktop), old)
        held = DESTINATION + "\\uninstall.exe"
        installer_util.write_file(installer_util.host_path(self.session, held), b"held open")
        clicker = Clicker(self.session, [["hold", held], ["pause", "held"]])
        clicker.wait_for_pause("held")
        result = installer_util.finish(self.session.start(setup.path, installer_util.silent_arguments(DESTINATION),
                                                       timeout=installer_util.RUN_TIMEOUT))
        clicker.go_on("held")
        self.assertEqual(clicker.wait().status, 0, clicker.log())
        self.assertEqual(result.status, EXIT["NotWritable"], result)
        with open(installer_util.host_path(self.session, desktop), "rb") as f:
            self.assertEqual(f.read(), old, "the file at the link's path was not put back")
        self.assertEqual(os.listdir(os.path.dirname(installer_util.host_path(self.session, desktop))).count(
            os.path.basename(installer_util.host_path(self.session, desktop))), 1)
        self.assertFalse(os.path.exists(installer_util.host_path(self.session, menu)), "a link of the failed run")
        self.assertFalse(os.path.exists(os.path.dirname(installer_util.host_path(self.session, menu))),
                         "the Start-menu folder of the failed run stayed")


class Win98ShortcutTest(ShortcutsTestCase):
    """On the Windows 98 prefix the links are made through the ANSI link
    interface; Windows-1252 holds the names below, not Japanese."""
    WINDOWS = "win98"

    ANSI_MENU = [MENU_LINK, r"$DEST\readme.txt", "/view \u00e9", r"$DEST\bin", r"$DEST\tiny.cfg,1", "Caf\u00e9"]
    ANSI_DESKTOP = ["$DESKTOP\\Caf\u00e9 \u00dcn\u00efcode", r"$DEST\tiny.cfg"]

    def test_links_of_the_code_page_are_made_and_removed(self):
        setup = self.build("1.0", [self.ANSI_MENU, self.ANSI_DESKTOP])
        self.run_setup(setup.path, installer_util.silent_arguments(DESTINATION))
        menu, desktop = self.record_links(DESTINATION)
        self.assertTrue(desktop.endswith("\\Caf\u00e9 \u00dcn\u00efcode.lnk"), desktop)
        links = self.read_links([menu, desktop])
        self.assertEqual(links[menu], {"target": DESTINATION + r"\readme.txt", "arguments": "/view \u00e9",
                                       "working-folder": DESTINATION + r"\bin",
                                       "icon": "1 " + DESTINATION + r"\tiny.cfg", "description": "Caf\u00e9"})
        self.assertEqual(links[desktop]["target"], DESTINATION + r"\tiny.cfg")
        self.run_setup(DESTINATION + "\\uninstall.exe", "/S")
        self.assertGone(menu, desktop)

    def test_a_link_outside_the_code_page_is_refused_before_anything_is_made(self):
        setup = self.build("1.0", [self.ANSI_MENU, DESKTOP_SHORTCUT])  # only the desktop name is outside
        self.run_setup(setup.path, installer_util.silent_arguments(DESTINATION), status="BadManifest")
        self.assertFalse(os.path.exists(installer_util.host_path(self.session, DESTINATION)),
                         "the refused setup created its destination")


if __name__ == "__main__":
    unittest.main()
