"""A product's whole life with the standard installer, end to end under Wine:
a silent install of a setup built with --id registers it (`reg query`,
Wine's own `uninstaller --list`) and leaves an uninstaller and its record
in the destination; the uninstaller, silent, removes exactly what the
install made, its registration and, a moment later, itself, and the
prefix's files and registry are as they were before the install (Wine's own
churn aside), and after a restart the uninstaller's copy that deleted it is
gone too. Version 2 over version 1 replaces it (a file version 2 lacks
is gone, the registration says 2.0), and a version 2 that fails part-way
leaves version 1 installed and registered. A per-user setup installs into
$LOCALAPPDATA and registers under HKCU, writing nothing under HKLM; its
uninstaller's copy asks for its deletion in the user's run-once list, not
under HKLM. An
uninstall that meets a file held open removes nothing and says so. A
registration that cannot be written (the user's Uninstall key volatile)
fails the install with status 8 and nothing left. An
interactive install through the destination dialog is uninstalled through
Wine's own Add/Remove Programs tool, answering the uninstaller's question.
The default destination $PROGRAMFILES resolves on the Windows 7 and the
Windows 98 prefix alike."""

import os
import re
import shutil
import subprocess
import time
import unittest

import harness
import installer_util
from installer_util import Clicker

EXIT = installer_util.exit_codes()
TITLE = "Gantry Product"
PRODUCT_ID = "Gantry.Product.Test"
PUBLISHER = "Gantry Tests"
DESTINATION = r"C:\Gantry Product\App"
UNINSTALL_KEY = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + PRODUCT_ID
PRODUCT_FILES = ["uninstall.exe", "uninstall.dat"]  # what the install adds to the manifest's files
SELF_REMOVAL_WAIT = 30.0  # seconds for the uninstaller's copy to delete the uninstaller
PENDING_KEY = r"HKLM\System\CurrentControlSet\Control\Session Manager"
RUN_ONCE_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce"
RUN_ONCE_NAME = "Gantry cleanup "  # and the path the value's command deletes
# Wine's own changes to a prefix while programs run, not the setup's.
CHURN = re.compile(r"^windows[\\/]|^users[\\/][^\\/]+[\\/](Temp|AppData[\\/]Local[\\/]Temp)([\\/]|$)",
                   re.IGNORECASE)


def product_options(version, scope=None):
    options = ["--id", PRODUCT_ID, "--version", version, "--publisher", PUBLISHER]
    return options + (["--scope", scope] if scope else [])


def drive_files(session):
    """{relative path: size or FOLDER} of drive C:, without Wine's churn."""
    found = {}
    for top, dirs, files in os.walk(session.drive_c):
        for name in dirs + files:
            path = os.path.join(top, name)
            relative = os.path.relpath(path, session.drive_c)
            if CHURN.search(relative) or os.path.islink(path):
                continue
            found[relative] = installer_util.FOLDER if os.path.isdir(path) else os.path.getsize(path)
    return found


def registry_keys(session, hive):
    """The key names of a hive file (system.reg or user.reg) once Wine has
    written it out, without the keys Wine itself rewrites at every start."""
    session.end_wine()  # wineserver writes the registry files when it ends
    with open(os.path.join(session.prefix, hive), encoding="utf-8", errors="replace") as f:
        keys = set(re.findall(r"^\[([^\]]+)\]", f.read(), re.MULTILINE))
    return {k for k in keys if not re.search(r"(?i)dynamic|perflib|mounteddevices|DeviceClasses|Enum|"
                                             r"Explorer|ShellNoRoam|Session Manager", k)}


class ProductTestCase(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = installer_util.sample_installs(self.work)

    def build(self, version, installs=None, scope=None, destination=DESTINATION, name="setup.exe"):
        setup, _ = installer_util.build_setup(os.path.join(self.work, name), installs or self.installs, TITLE,
                                           destination, options=product_options(version, scope))
        return setup

    def install(self, setup, arguments=None):
        result = self.session.run_plain(setup.path, arguments or installer_util.silent_arguments(DESTINATION),
                                        timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        return result

    def query(self, root):
        """`reg query` of the product's key below root: {value: data}, or None."""
        try:
            text = self.session.wine(["reg", "query", root + UNINSTALL_KEY])
        except harness.HarnessError:
            return None
        values = {}
        for line in text.splitlines():
            match = re.match(r"\s+(\S+)\s+(REG_\w+)\s*(.*)$", line)
            if match:
                values[match.group(1)] = match.group(3).strip()
        return values or None

    def wait_gone(self, path):
        deadline = time.monotonic() + SELF_REMOVAL_WAIT
        while os.path.exists(path) and time.monotonic() < deadline:
            time.sleep(0.2)
        return not os.path.exists(path)

    def uninstall(self, folder_windows, arguments="/S"):
        """Runs the uninstaller by its Windows path, as the registration's
        QuietUninstallString does."""
        uninstaller = os.path.join(installer_util.host_path(self.session, folder_windows), "uninstall.exe")
        self.assertTrue(os.path.exists(uninstaller), "no uninstaller in the destination")
        result = self.session.run_plain(folder_windows + "\\uninstall.exe", arguments,
                                        timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        return result

    def uninstaller_copies(self):
        found = []
        for top, _dirs, files in os.walk(self.session.drive_c):
            found += [os.path.join(top, n) for n in files if re.match(r"~gu\d{4}\.exe$", n, re.IGNORECASE)]
        return found

    def expected(self, installs):
        return list(installs) + [(None, name) for name in PRODUCT_FILES]

    def assertProductTree(self, root, installs):
        problems = [p for p in installer_util.compare_tree(root, installs)
                    if not any(p.startswith(name + ":") for name in PRODUCT_FILES)]
        self.assertEqual(problems, [])
        for name in PRODUCT_FILES:
            self.assertTrue(os.path.exists(os.path.join(root, name)), f"{name} missing")


class SilentLifeTest(ProductTestCase):

    def test_install_register_uninstall_leaves_the_prefix_as_it_was(self):
        setup = self.build("1.0")
        files_before = drive_files(self.session)
        keys_before = registry_keys(self.session, "system.reg")
        user_keys_before = registry_keys(self.session, "user.reg")

        result = self.install(setup)
        self.assertEqual(result.status, EXIT["Installed"], result)
        root = installer_util.host_path(self.session, DESTINATION)
        self.assertProductTree(root, self.installs)
        values = self.query("HKLM")
        self.assertIsNotNone(values, "no registration under HKLM")
        self.assertEqual(values.get("DisplayName"), TITLE)
        self.assertEqual(values.get("DisplayVersion"), "1.0")
        self.assertEqual(values.get("Publisher"), PUBLISHER)
        self.assertEqual(values.get("InstallLocation"), DESTINATION)
        self.assertEqual(values.get("UninstallString"), f'"{DESTINATION}\\uninstall.exe"')
        self.assertEqual(values.get("QuietUninstallString"), f'"{DESTINATION}\\uninstall.exe" /S')
        self.assertEqual(values.get("NoModify"), "0x1")
        self.assertEqual(values.get("NoRepair"), "0x1")
        self.assertGreater(int(values.get("EstimatedSize", "0"), 0), 1600)  # KB: 1.6 MB of files
        self.assertIsNone(self.query("HKCU"), "a per-machine install registered under HKCU")
        listed = self.session.wine(["uninstaller", "--list"])
        self.assertIn(TITLE, listed)

        result = self.uninstall(DESTINATION)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertTrue(self.wait_gone(installer_util.host_path(self.session, r"C:\Gantry Product")),
                        f"left behind: {installer_util.snapshot(root)}")
        self.assertIsNone(self.query("HKLM"), "the registration is still there")
        self.assertNotIn(TITLE, self.session.wine(["uninstaller", "--list"]))
        time.sleep(1.0)  # the uninstaller's copy ends
        self.assertEqual(drive_files(self.session), files_before)
        self.assertEqual(registry_keys(self.session, "system.reg") - keys_before, set())
        self.assertEqual(registry_keys(self.session, "user.reg") - user_keys_before, set())
        # The copy that deleted the uninstaller asked to be deleted at the
        # next restart; Wine counts each start of its server as one.
        self.session.wine(["wineboot", "-r"])
        self.assertEqual(self.uninstaller_copies(), [], "the uninstaller's copy outlived a restart")
        with self.assertRaises(harness.HarnessError):  # reg query fails: no request is left
            self.session.wine(["reg", "query", PENDING_KEY, "/v", "PendingFileRenameOperations"])

    def test_a_file_the_install_did_not_make_stays_with_its_folder(self):
        setup = self.build("1.0")
        self.assertEqual(self.install(setup).status, EXIT["Installed"])
        root = installer_util.host_path(self.session, DESTINATION)
        own = installer_util.write_file(os.path.join(root, "bin", "notes.txt"), b"mine")
        with open(os.path.join(root, "readme.txt"), "ab") as f:  # changed since the install
            f.write(b"edited")
        result = self.uninstall(DESTINATION)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertTrue(self.wait_gone(os.path.join(root, "uninstall.exe")))
        time.sleep(1.0)
        self.assertEqual(installer_util.snapshot(root), {"bin": installer_util.FOLDER,
                                                      os.path.join("bin", "notes.txt"): b"mine"})
        self.assertTrue(os.path.exists(own))
        self.assertIsNone(self.query("HKLM"))

    def test_a_damaged_record_removes_nothing(self):
        setup = self.build("1.0")
        self.assertEqual(self.install(setup).status, EXIT["Installed"])
        root = installer_util.host_path(self.session, DESTINATION)
        with open(os.path.join(root, "uninstall.dat"), "ab") as f:
            f.write(b"file C:\\windows\\system32\\kernel32.dll\n")  # outside the install
        before = installer_util.snapshot(root)
        result = self.uninstall(DESTINATION)
        self.assertEqual(result.status, EXIT["BadRecord"], result)
        self.assertEqual(installer_util.snapshot(root), before)
        self.assertIsNotNone(self.query("HKLM"))


class UpgradeTest(ProductTestCase):

    def version_two(self):
        """v2: readme.txt changed, bin\\data.bin gone, new\\added.txt new."""
        changed = installer_util.write_file(os.path.join(self.work, "v2", "readme.txt"), b"version 2\r\n" * 500)
        added = installer_util.write_file(os.path.join(self.work, "v2", "added.txt"), b"added in 2")
        installs = [(changed, "readme.txt"), (added, "new\\added.txt")]
        installs += [(s, d) for s, d in self.installs if d not in ("readme.txt", "bin\\data.bin")]
        return installs

    def test_version_two_replaces_version_one_then_uninstalls(self):
        self.assertEqual(self.install(self.build("1.0")).status, EXIT["Installed"])
        installs = self.version_two()
        # No /D=: an upgrade goes where the earlier version is.
        result = self.install(self.build("2.0", installs, name="setup2.exe",
                                         destination=r"C:\Elsewhere\App"), "/S")
        self.assertEqual(result.status, EXIT["Installed"], result)
        root = installer_util.host_path(self.session, DESTINATION)
        self.assertProductTree(root, installs)
        self.assertFalse(os.path.exists(installer_util.host_path(self.session, r"C:\Elsewhere")))
        self.assertEqual(self.query("HKLM").get("DisplayVersion"), "2.0")

        self.assertEqual(self.uninstall(DESTINATION).status, EXIT["Installed"])
        self.assertTrue(self.wait_gone(installer_util.host_path(self.session, r"C:\Gantry Product")))
        self.assertIsNone(self.query("HKLM"))

    def test_version_two_into_another_folder_takes_version_one_away(self):
        self.assertEqual(self.install(self.build("1.0")).status, EXIT["Installed"])
        installs = self.version_two()
        moved = r"C:\Moved Product\App"
        result = self.install(self.build("2.0", installs, name="setup2.exe"), installer_util.silent_arguments(moved))
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertFalse(os.path.exists(installer_util.host_path(self.session, r"C:\Gantry Product")),
                         "version 1's folder is still there")
        self.assertProductTree(installer_util.host_path(self.session, moved), installs)
        self.assertEqual(self.query("HKLM").get("InstallLocation"), moved)
        self.assertEqual(self.uninstall(moved).status, EXIT["Installed"])
        self.assertTrue(self.wait_gone(installer_util.host_path(self.session, r"C:\Moved Product")))

    def test_a_failed_version_two_leaves_version_one(self):
        self.assertEqual(self.install(self.build("1.0")).status, EXIT["Installed"])
        root = installer_util.host_path(self.session, DESTINATION)
        before = installer_util.snapshot(root)
        setup = self.build("2.0", self.version_two(), name="setup2.exe")
        entry = setup.entry("lib\\deep\\er\\big.dll")  # written after the changed readme
        installer_util.damage_byte(setup, entry["dataOffset"] + entry["dataSize"] // 2)
        result = self.install(setup)
        self.assertEqual(result.status, EXIT["BadEntry"], result)
        self.assertEqual(installer_util.snapshot(root), before)
        self.assertEqual(self.query("HKLM").get("DisplayVersion"), "1.0")


class PerUserTest(ProductTestCase):

    def test_per_user_install_writes_nothing_under_hklm(self):
        setup = self.build("1.0", scope="user", destination=r"$LOCALAPPDATA\Programs\Gantry Product")
        keys_before = registry_keys(self.session, "system.reg")
        files_before = drive_files(self.session)
        result = self.install(setup, "/S")
        self.assertEqual(result.status, EXIT["Installed"], result)
        values = self.query("HKCU")
        self.assertIsNotNone(values, "no registration under HKCU")
        location = values["InstallLocation"]
        self.assertRegex(location, r"(?i)^C:\\users\\[^\\]+\\AppData\\Local\\Programs\\Gantry Product$")
        self.assertProductTree(installer_util.host_path(self.session, location), self.installs)
        self.assertIsNone(self.query("HKLM"), "a per-user install registered under HKLM")
        self.assertEqual(registry_keys(self.session, "system.reg") - keys_before, set(),
                         "a per-user install wrote under HKLM")
        files_after = drive_files(self.session)
        changed = {p for p in set(files_before) | set(files_after) if files_before.get(p) != files_after.get(p)}
        self.assertTrue(changed)
        self.assertEqual({p for p in changed if not re.match(r"(?i)users[\\/]", p)}, set(),
                         "a per-user install wrote outside the user's profile")

        result = self.uninstall(location)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertTrue(self.wait_gone(installer_util.host_path(self.session, location)))
        self.assertIsNone(self.query("HKCU"))

    def run_once_values(self):
        """{name: data} of the user's run-once list (empty when it has none)."""
        try:
            text = self.session.wine(["reg", "query", RUN_ONCE_KEY])
        except harness.HarnessError:
            return {}
        values = {}
        for line in text.splitlines():
            match = re.match(r"\s+(.+?)\s+REG_SZ\s+(.*)$", line)
            if match:
                values[match.group(1)] = match.group(2).strip()
        return values

    def test_per_user_uninstall_leaves_its_copy_to_the_users_run_once_list(self):
        # Windows keeps the list of deletions at the next restart under HKLM,
        # which a standard user cannot write: the copy that deleted the
        # uninstaller asks for its own deletion in the user's run-once list.
        setup = self.build("1.0", scope="user", destination=r"$LOCALAPPDATA\Programs\Gantry Product")
        self.assertEqual(self.install(setup, "/S").status, EXIT["Installed"])
        location = self.query("HKCU")["InstallLocation"]
        keys_before = registry_keys(self.session, "system.reg")

        result = self.uninstall(location)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertTrue(self.wait_gone(installer_util.host_path(self.session, location)))
        deadline = time.monotonic() + SELF_REMOVAL_WAIT
        while not self.run_once_values() and time.monotonic() < deadline:
            time.sleep(0.5)
        requests = {name: data for name, data in self.run_once_values().items() if name.startswith(RUN_ONCE_NAME)}
        self.assertEqual(len(requests), 1, requests)
        (name, command), = requests.items()
        copies = self.uninstaller_copies()
        self.assertEqual(len(copies), 1, copies)
        copy = name[len(RUN_ONCE_NAME):]
        self.assertRegex(copy, r"(?i)^C:\\users\\[^\\]+\\.*\\~gu\d{4}\.exe$")
        self.assertEqual(os.path.basename(copies[0]).lower(), copy.rsplit("\\", 1)[1].lower())
        self.assertRegex(command, r'(?i)^"C:\\windows\\system32\\cmd\.exe" /c del /f /q "' + re.escape(copy) + '"$')
        # Nothing under HKLM: no deletion request, no key.
        with self.assertRaises(harness.HarnessError):
            self.session.wine(["reg", "query", PENDING_KEY, "/v", "PendingFileRenameOperations"])
        self.assertEqual(registry_keys(self.session, "system.reg") - keys_before, set(),
                         "a per-user uninstall wrote under HKLM")

        # The command does what it says (as the next log-on would run it).
        self.session.run_plain(r"C:\windows\system32\cmd.exe", command.split(" ", 1)[1])
        self.assertEqual(self.uninstaller_copies(), [], "the run-once command left the copy")


class RegistrationFailureTest(ProductTestCase):

    def test_a_registration_that_cannot_be_written_fails_with_nothing_left(self):
        # The user's Uninstall key made volatile (it has none of its own in a
        # new prefix): Windows makes no lasting key below a volatile one, so
        # the per-user registration fails as an unwritable key would.
        parent = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
        with self.assertRaises(harness.HarnessError, msg="the prefix has a user's Uninstall key already"):
            self.session.wine(["reg", "query", "HKCU\\" + parent])
        setup = self.build("1.0", scope="user", destination=r"$LOCALAPPDATA\Programs\Gantry Product")
        files_before = drive_files(self.session)
        clicker = Clicker(self.session, [["volatile-key", parent], ["pause", "made"]])
        clicker.wait_for_pause("made")  # the clicker keeps Wine's server, and so the key, alive
        log = os.path.join(self.session.dir, "registration.log")
        command = f'"{harness.wine_path(setup.path)}" /S /LOG={harness.wine_path(log)}'
        result = installer_util.finish(self.session.start(command_line=command, timeout=installer_util.RUN_TIMEOUT))
        self.assertEqual(result.status, EXIT["Registration"], result)
        self.assertIsNone(self.query("HKCU"), "a registration was left")
        with open(log, encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertTrue(lines and lines[-1].startswith(f"status {EXIT['Registration']} "), lines[-3:])
        self.assertEqual(drive_files(self.session), files_before, "the failed install left files behind")
        clicker.go_on("made")
        self.assertEqual(clicker.wait().status, 0, clicker.log())


class InUseTest(ProductTestCase):

    def test_a_file_held_open_stops_the_uninstall_with_nothing_removed(self):
        self.assertEqual(self.install(self.build("1.0")).status, EXIT["Installed"])
        root = installer_util.host_path(self.session, DESTINATION)
        before = installer_util.snapshot(root)
        clicker = Clicker(self.session, [["hold", DESTINATION + "\\bin\\data.bin"], ["pause", "held"]])
        clicker.wait_for_pause("held")
        # Beside the clicker's desktop, in it: a plain run would wait for the desktop to end.
        result = installer_util.finish(self.session.start(command_line=f'"{DESTINATION}\\uninstall.exe" /S',
                                                       timeout=installer_util.RUN_TIMEOUT))
        clicker.go_on("held")  # released first; what is checked below stays as the run left it
        self.assertEqual(clicker.wait().status, 0, clicker.log())
        self.assertEqual(result.status, EXIT["InUse"], result)
        self.assertEqual(installer_util.snapshot(root), before, "an uninstall that stopped removed something")
        self.assertIsNotNone(self.query("HKLM"), "an uninstall that stopped removed the registration")
        # Once the file is free, the same uninstaller removes everything.
        self.assertEqual(self.uninstall(DESTINATION).status, EXIT["Installed"])
        self.assertTrue(self.wait_gone(installer_util.host_path(self.session, r"C:\Gantry Product")))


class InteractiveLifeTest(ProductTestCase):

    def test_dialog_install_then_uninstall_through_wines_entry(self):
        setup = self.build("1.0")
        dialog = installer_util.dialog_title(TITLE)
        clicker = Clicker(self.session, [["wait", dialog], ["type", dialog, DESTINATION], ["click", dialog, "OK"]] +
                          installer_util.finish_steps(TITLE))
        result = installer_util.finish(self.session.start(setup.path, timeout=installer_util.RUN_TIMEOUT))
        self.assertEqual(clicker.wait().status, 0, clicker.log())
        self.assertEqual(result.status, EXIT["Installed"], result)
        root = installer_util.host_path(self.session, DESTINATION)
        self.assertProductTree(root, self.installs)

        # Wine's own Add/Remove Programs tool starts UninstallString: the
        # question is answered Yes, the closing message OK.
        clicker = Clicker(self.session, [["wait", TITLE], ["click", TITLE, "Yes"], ["sleep", "500"],
                                         ["wait", TITLE], ["click", TITLE, "OK"]])
        run = self.session.start(command_line="uninstaller --remove " + PRODUCT_ID, keep_boxes=True,
                                 timeout=installer_util.RUN_TIMEOUT)
        result = installer_util.finish(run)
        self.assertEqual(clicker.wait().status, 0, clicker.log())
        self.assertTrue(self.wait_gone(installer_util.host_path(self.session, r"C:\Gantry Product")),
                        f"left behind: {installer_util.snapshot(root)}")
        self.assertIsNone(self.query("HKLM"))

    def test_answering_no_removes_nothing(self):
        self.assertEqual(self.install(self.build("1.0")).status, EXIT["Installed"])
        root = installer_util.host_path(self.session, DESTINATION)
        before = installer_util.snapshot(root)
        clicker = Clicker(self.session, [["wait", TITLE], ["click", TITLE, "No"]])
        run = self.session.start(command_line=f'"{DESTINATION}\\uninstall.exe"', keep_boxes=True,
                                 timeout=installer_util.RUN_TIMEOUT)
        result = installer_util.finish(run)
        self.assertEqual(clicker.wait().status, 0, clicker.log())
        self.assertEqual(result.status, EXIT["Cancelled"], result)
        self.assertEqual(installer_util.snapshot(root), before)
        self.assertIsNotNone(self.query("HKLM"))


class SplitSetupTest(ProductTestCase):

    def test_a_setup_over_three_volumes_writes_an_uninstaller_that_runs(self):
        # The uninstaller comes from volume 1, whichever volume was read last.
        setup, _ = installer_util.build_setup(os.path.join(self.work, "setup.exe"), self.installs, TITLE,
                                           DESTINATION, volumes=3, options=product_options("1.0"))
        self.assertEqual(self.install(setup).status, EXIT["Installed"])
        root = installer_util.host_path(self.session, DESTINATION)
        self.assertProductTree(root, self.installs)
        self.assertLess(os.path.getsize(os.path.join(root, "uninstall.exe")), setup.files_base + 1)
        self.assertEqual(self.uninstall(DESTINATION).status, EXIT["Installed"])
        self.assertTrue(self.wait_gone(installer_util.host_path(self.session, r"C:\Gantry Product")))
        self.assertIsNone(self.query("HKLM"))


class DefaultFolderTest(ProductTestCase):
    """gantry-pack's default destination, $PROGRAMFILES\\<title>, resolved by
    the shell on the installing machine."""

    def install_into_the_default(self):
        """A silent install of a setup whose destination is the default one;
        checks where it went and returns that folder."""
        setup, _ = installer_util.build_setup(os.path.join(self.work, "setup.exe"), self.installs, TITLE,
                                           r"$PROGRAMFILES\Gantry Product", options=product_options("1.0"))
        self.assertEqual(self.install(setup, "/S").status, EXIT["Installed"])
        location = r"C:\Program Files\Gantry Product"
        self.assertEqual(self.query("HKLM").get("InstallLocation"), location)
        self.assertProductTree(installer_util.host_path(self.session, location), self.installs)
        return location

    def test_default_destination_is_the_programs_folder(self):
        location = self.install_into_the_default()
        self.assertEqual(self.uninstall(location).status, EXIT["Installed"])
        self.assertTrue(self.wait_gone(installer_util.host_path(self.session, location)))
        self.assertTrue(os.path.isdir(installer_util.host_path(self.session, r"C:\Program Files")),
                        "a folder the install did not make was removed")

    def test_a_registration_naming_no_folder_is_no_earlier_install(self):
        # An entry under the product's id whose folder is empty (left by
        # some other tool): the silent run is a first install, and resolves
        # the default destination's folder as one does.
        self.session.wine(["reg", "add", "HKLM" + UNINSTALL_KEY, "/v", "InstallLocation", "/d", "", "/f"])
        self.install_into_the_default()


class Win98DefaultFolderTest(DefaultFolderTest):
    WINDOWS = "win98"


if __name__ == "__main__":
    unittest.main()
