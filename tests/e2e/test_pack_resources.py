"""A setup's own resources, read the way Windows reads them.

Without Wine, with pefile: every setup's launcher part carries an
application manifest (the execution level its scope needs, or the one
--execution-level asks for; the Windows versions it was made for; DPI
awareness; the common controls 6), version information from the product's
fields, and the author's icon with every image of the .ico file; a file that
is no icon is refused by name and nothing is written; the project file's
keys do what the options do.

Under Wine: the installer library's pages are made of the common controls
6 (the comctl32.dll the setup's process loaded), and at 144 DPI the title
grows and the destination page still fits the screen. A signed product setup with its own icon verifies, installs
silently and leaves an uninstaller; versionreader.exe reads both programs
through GetFileVersionInfo and ExtractIconEx ("<title> Setup" and "<title>
Uninstaller"), and the common controls that a process started from each
gets through its manifest are version 6; the uninstaller's manifest is the
setup's, and Add/Remove Programs' DisplayIcon names it. Wine enforces no
elevation, so the execution level is checked by reading the manifest."""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zlib

import harness
import installer_util
import resource_util

EXIT = installer_util.exit_codes()
TOOL_TIMEOUT = 60
RT_ICON, RT_GROUP_ICON = 3, 14
ICON_GROUP = 108  # the backdrop's class icon, which Explorer shows first

# The manifest's parts, by namespace.
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
WINDOWS_SETTINGS = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SUPPORTED_OS = {  # Windows' own ids of the versions the setup was made for
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11",
}
USER_DESTINATION = r"$LOCALAPPDATA\Programs\Gantry Resources"
# The common controls 6, as a manifest's dependency loads them: the
# side-by-side assembly's copy (Wine's reports DllGetVersion 5.81 from it
# too, so the file it was loaded from is what tells the two apart).
COMMON_CONTROLS_6 = r"^\d+\.\d+ .*\\winsxs\\x86_microsoft\.windows\.common-controls_6595b64144ccf1df_6\.0\.[^\\]*\\comctl32\.dll$"


def run_pack(args):
    done = subprocess.run([installer_util.gantry_pack()] + list(args), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TOOL_TIMEOUT)
    return done.returncode, done.stdout.decode("utf-8", "replace")


def run_tool(args):
    path = shutil.which(args[0])
    if path is None:
        raise harness.HarnessError(f"{args[0]} is not installed (scripts/setup.sh installs it)")
    done = subprocess.run([path] + list(args[1:]), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=TOOL_TIMEOUT)
    return done.returncode, done.stdout.decode("utf-8", "replace")


# --- icon files -----------------------------------------------------------------


def bitmap_image(size, rgba):
    """An icon image as .ico files hold it: BITMAPINFOHEADER (height doubled
    for the mask), 32-bit pixels bottom up, then the 1-bit AND mask."""
    mask_row = (size + 31) // 32 * 4
    pixels = bytes(rgba) * (size * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(pixels) + mask_row * size, 0, 0, 0, 0)
    return header + pixels + bytes(mask_row * size)


def png_image(size, rgb):
    """A PNG of one colour, as Vista's 256 x 256 icons are stored."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * size for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def icon_file(images):
    """An .ico file of (width, bit count, image bytes) entries."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for width, bits, image in images:
        out += struct.pack("<BBBBHHII", width % 256, width % 256, 0, 0, 1, bits, len(image), offset + len(data))
        data += image
    return out + data


ICON_IMAGES = [(16, 32, bitmap_image(16, (0, 0, 255, 255))), (32, 32, bitmap_image(32, (0, 255, 0, 255))),
               (48, 32, bitmap_image(48, (255, 0, 0, 255))), (256, 32, png_image(256, (200, 100, 50)))]


def group_entries(pe):
    """The icon group's images as (width, height, bit count, RT_ICON bytes)."""
    resources = {entry.id: entry for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries}
    images = {}
    for entry in resources[RT_ICON].directory.entries:
        data = entry.directory.entries[0].data.struct
        images[entry.id] = pe.get_data(data.OffsetToData, data.Size)
    groups = {entry.id: entry for entry in resources[RT_GROUP_ICON].directory.entries}
    data = groups[ICON_GROUP].directory.entries[0].data.struct
    group = pe.get_data(data.OffsetToData, data.Size)
    (count,) = struct.unpack_from("<H", group, 4)
    out = []
    for i in range(count):
        width, height, _, _, _, bits, size, number = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        out.append((width or 256, height or 256, bits, images[number]))
        assert len(images[number]) == size
    return out


class ResourcesReadBackTest(unittest.TestCase):
    """The resources gantry-pack writes, read back with pefile."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="gantry-resources-")
        cls.addClassCleanup(shutil.rmtree, cls.work, True)
        cls.app = cls.write("app.txt", b"an installed file\n")
        cls.icon = cls.write("product.ico", icon_file(ICON_IMAGES))
        with open(installer_util.stub_exe(), "rb") as f:
            cls.stub_bytes = f.read()

    @classmethod
    def write(cls, name, data):
        path = os.path.join(cls.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def build(self, name, options, install=True):
        output = os.path.join(self.work, name)
        args = ["build", "-q", "-o", output, "--stub", installer_util.stub_exe()]
        if install:
            args += ["--library", installer_util.installer_dll(), "--install", self.app]
        else:
            args += ["--first", self.app, "--library", installer_util.installer_dll()]
        status, output_text = run_pack(args + list(options))
        self.assertEqual(status, 0, output_text)
        return output

    def manifest(self, setup):
        return ElementTree.fromstring(resource_util.manifest_text(resource_util.resources(setup)))

    def test_the_stub_keeps_its_resources_last(self):
        # What gantry-pack relies on to replace them: the resource section is
        # the last in memory and in the file, and ends the file.
        _, _, found = resource_util.sections(self.stub_bytes)
        name, size, address, raw_size, raw_at = found[-1]
        self.assertEqual(name, b".rsrc")
        self.assertEqual(address, max(s[2] for s in found))
        self.assertEqual(raw_at + raw_size, len(self.stub_bytes))
        pe = resource_util.pefile().PE(data=self.stub_bytes)
        self.assertEqual(pe.OPTIONAL_HEADER.DATA_DIRECTORY[2].VirtualAddress, address)

    def test_the_manifest_fits_the_setup(self):
        cases = [
            ("machine scope, the default", [], "requireAdministrator"),
            ("user scope", ["--scope", "user", "--destination", USER_DESTINATION], "asInvoker"),
            ("user scope, overridden", ["--scope", "user", "--destination", USER_DESTINATION,
                                        "--execution-level", "highestAvailable"], "highestAvailable"),
            ("machine scope, overridden", ["--execution-level", "asInvoker"], "asInvoker"),
        ]
        for label, options, level in cases:
            with self.subTest(label):
                setup = self.build(label.replace(" ", "-").replace(",", "") + ".exe", options)
                self.assertManifest(setup, level)
        with self.subTest("a setup without --install"):
            self.assertManifest(self.build("plain.exe", [], install=False), "asInvoker")

    def assertManifest(self, setup, level):
        root = self.manifest(setup)
        requested = root.findall(f"./{ASM_V3}trustInfo/{ASM_V3}security/{ASM_V3}requestedPrivileges/"
                                 f"{ASM_V3}requestedExecutionLevel")
        self.assertEqual([(r.get("level"), r.get("uiAccess")) for r in requested], [(level, "false")])
        supported = root.findall(f"./{COMPATIBILITY}compatibility/{COMPATIBILITY}application/"
                                 f"{COMPATIBILITY}supportedOS")
        self.assertEqual(sorted(s.get("Id") for s in supported), sorted(SUPPORTED_OS))
        dpi = root.findall(f"./{ASM_V3}application/{ASM_V3}windowsSettings/{WINDOWS_SETTINGS}dpiAware")
        self.assertEqual([d.text for d in dpi], ["true"])
        controls = root.findall(f"./{ASM_V1}dependency/{ASM_V1}dependentAssembly/{ASM_V1}assemblyIdentity")
        self.assertEqual([(c.get("name"), c.get("version"), c.get("publicKeyToken")) for c in controls],
                         [("Microsoft.Windows.Common-Controls", "6.0.0.0", "6595b64144ccf1df")])
        info = installer_util.inspect(setup)
        self.assertTrue(info["ok"], info["problems"])
        self.assertEqual(info["resources"]["executionLevel"], level)
        with open(setup, "rb") as f:
            resource_util.assert_stub_with_own_resources(self, self.stub_bytes, resource_util.launcher_part(f.read()))

    def test_version_information_holds_the_product_fields(self):
        long_title = "Prödüct Ünïcödé 名前 " + "x" * 180
        cases = [
            ("every field", ["--title", "Gantry Resources", "--id", "Gantry.Resources", "--version", "2.5.7 beta",
                             "--publisher", "Gantry Makers", "--copyright", "© 2027 Gantry Makers"],
             {"ProductName": "Gantry Resources", "FileDescription": "Gantry Resources Setup",
              "ProductVersion": "2.5.7 beta", "FileVersion": "2.5.7 beta", "CompanyName": "Gantry Makers",
              "LegalCopyright": "© 2027 Gantry Makers"}, (2, 5, 7, 0)),
            ("four numbers", ["--title", "Four", "--id", "Four", "--version", "1.2.3.4"],
             {"ProductName": "Four", "FileDescription": "Four Setup", "ProductVersion": "1.2.3.4",
              "FileVersion": "1.2.3.4"}, (1, 2, 3, 4)),
            ("the title alone", ["--title", "Bare"], {"ProductName": "Bare", "FileDescription": "Bare Setup"},
             (0, 0, 0, 0)),
            ("a long non-ASCII title", ["--title", long_title],
             {"ProductName": long_title, "FileDescription": long_title + " Setup"}, (0, 0, 0, 0)),
        ]
        for label, options, strings, numbers in cases:
            with self.subTest(label):
                setup = self.build(label.replace(" ", "-") + ".exe", options)
                pe = resource_util.resources(setup)
                self.assertEqual(resource_util.version_strings(pe), strings)
                fixed = pe.VS_FIXEDFILEINFO[0]
                self.assertEqual((fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                                  fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF), numbers)
                self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS),
                                 (fixed.FileVersionMS, fixed.FileVersionLS))
                self.assertEqual(fixed.FileType, 1)  # VFT_APP
                info = installer_util.inspect(setup)
                self.assertEqual(info["resources"]["strings"], strings)
                self.assertEqual(info["resources"]["fileVersion"], ".".join(map(str, numbers)))

    def test_the_icon_holds_every_image_of_the_file(self):
        setup = self.build("icon.exe", ["--icon", self.icon])
        pe = resource_util.resources(setup)
        self.assertEqual(group_entries(pe), [(w, w, bits, image) for w, bits, image in ICON_IMAGES])
        info = installer_util.inspect(setup)
        self.assertEqual(info["resources"]["icon"],
                         [{"width": w, "height": w, "bits": bits} for w, bits, _ in ICON_IMAGES])
        # Without --icon the stub's own icon stays.
        self.assertEqual([(w, h) for w, h, _, _ in group_entries(resource_util.resources(self.build("own.exe", [])))],
                         [(32, 32)])

    def test_a_file_that_is_no_icon_is_refused_by_name(self):
        good = icon_file(ICON_IMAGES[:1])
        cases = [
            ("text", b"not an icon at all\n", "header"),
            ("a cursor file", b"\0\0\2\0" + good[4:], "header"),
            ("no image", struct.pack("<HHH", 0, 1, 0), "no image"),
            ("a directory past the end", struct.pack("<HHH", 0, 1, 3) + good[6:22], "directory"),
            ("an image past the end", good[:-10], "outside the file"),
            ("an image of neither kind", good[:22] + b"\x07" * (len(good) - 22), "neither a bitmap nor a PNG"),
        ]
        for label, data, reason in cases:
            with self.subTest(label):
                icon = self.write(label.replace(" ", "-") + ".ico", data)
                output = os.path.join(self.work, "refused.exe")
                status, text = run_pack(["build", "-q", "-o", output, "--stub", installer_util.stub_exe(),
                                         "--library", installer_util.installer_dll(), "--install", self.app,
                                         "--icon", icon])
                self.assertEqual(status, 3, text)
                self.assertIn(icon + ": not a valid .ico file", text)
                self.assertIn(reason, text)
                self.assertFalse(os.path.exists(output), "a setup was written")
        with self.subTest("a file that does not exist"):
            status, text = run_pack(["build", "-q", "-o", os.path.join(self.work, "refused.exe"), "--stub",
                                     installer_util.stub_exe(), "--install", self.app,
                                     "--icon", os.path.join(self.work, "missing.ico")])
            self.assertEqual(status, 3, text)
            self.assertIn("missing.ico", text)

    def test_bad_options_are_usage_errors(self):
        cases = [
            (["--execution-level", "admin"], "--execution-level"),
            (["--copyright", ""], "--copyright"),
            (["--copyright", "x" * 257], "--copyright"),
            (["--icon", ""], "--icon"),
        ]
        for options, named in cases:
            with self.subTest(" ".join(options)[:40]):
                status, text = run_pack(["build", "-q", "-o", os.path.join(self.work, "usage.exe"), "--stub",
                                         installer_util.stub_exe(), "--install", self.app] + options)
                self.assertEqual(status, 2, text)
                self.assertIn(named, text)

    def test_the_project_file_keys(self):
        project = self.write("setup.toml", (
            'output = "project.exe"\n'
            f'stub = "{installer_util.stub_exe()}"\n'
            f'library = "{installer_util.installer_dll()}"\n'
            'title = "Project Product"\n'
            'scope = "user"\n'
            f"destination = '{USER_DESTINATION}'\n"
            'icon = "product.ico"\n'
            'copyright = "Copyright 2027 Project"\n'
            'execution-level = "highestAvailable"\n'
            '[[files]]\n'
            'source = "app.txt"\n').encode("utf-8"))
        status, text = run_pack(["build", "-q", project])
        self.assertEqual(status, 0, text)
        setup = os.path.join(self.work, "project.exe")
        pe = resource_util.resources(setup)
        self.assertEqual(resource_util.version_strings(pe)["LegalCopyright"], "Copyright 2027 Project")
        self.assertEqual(len(group_entries(pe)), len(ICON_IMAGES))
        self.assertEqual(installer_util.inspect(setup)["resources"]["executionLevel"], "highestAvailable")


class ResourcesUnderWineTest(harness.SessionTestCase):
    """What Windows' own calls read of a signed setup and its uninstaller."""

    TITLE = "Gantry Resources"
    DESTINATION = r"C:\Program Files\Gantry Resources"

    def versions(self, programs):
        """{program: {"fixed": ..., "string KEY": ..., "icons": ..., ...}} from versionreader.exe."""
        text = self.session.wine([harness.win32_output("tests/e2e/win32/versionreader.exe")] + list(programs))
        out, current = {}, None
        for line in text.splitlines():
            key, _, value = line.partition(" ")
            if key == "program":
                current = out.setdefault(value, {})
            elif key == "string":
                name, _, text_value = value.partition(" ")
                current["string " + name] = text_value
            elif current is not None:
                current.setdefault(key, value)
        return out

    def test_a_signed_setup_and_its_uninstaller_as_windows_reads_them(self):
        work = os.path.join(self.session.dir, "work")
        os.makedirs(work)
        icon = os.path.join(work, "product.ico")
        with open(icon, "wb") as f:
            f.write(icon_file(ICON_IMAGES))
        installs = installer_util.sample_installs(work)
        setup, _ = installer_util.build_setup(os.path.join(work, "setup.exe"), installs, self.TITLE,
                                              self.DESTINATION, options=[
                                                  "--id", "Gantry.Resources", "--version", "3.1.4",
                                                  "--publisher", "Gantry Makers", "--copyright",
                                                  "Copyright 2027 Gantry Makers", "--icon", icon])
        # Signed, as README's "Signing a setup" says.
        key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
        status, text = run_tool(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                 "-subj", "/CN=Gantry Test Signer", "-keyout", key, "-out", cert])
        self.assertEqual(status, 0, text)
        status, text = run_tool(["osslsigncode", "sign", "-certs", cert, "-key", key, "-n", self.TITLE,
                                 "-in", setup.path, "-out", setup.path + ".signed"])
        self.assertEqual(status, 0, text)
        os.replace(setup.path + ".signed", setup.path)
        status, text = run_tool(["osslsigncode", "verify", "-CAfile", cert, "-in", setup.path])
        self.assertEqual(status, 0, text)
        info = installer_util.inspect(setup.path)
        self.assertTrue(info["ok"], info["problems"])
        self.assertTrue(info["signature"]["followsBuild"] and info["signature"]["checksumMatches"], info)
        self.assertEqual(info["resources"]["executionLevel"], "requireAdministrator")

        result = self.session.run_plain(setup.path, "/S", timeout=installer_util.RUN_TIMEOUT)
        self.assertEqual(result.status, EXIT["Installed"], result)
        folder = installer_util.host_path(self.session, self.DESTINATION)
        installer_util.compare_tree(folder, installs)
        uninstaller = self.DESTINATION + r"\uninstall.exe"

        stub = harness.wine_path(installer_util.stub_exe())
        read = self.versions([harness.wine_path(setup.path), uninstaller, stub])
        # The bare stub carries no manifest: the system's common controls.
        self.assertRegex(read[stub]["comctl"], r"\(no manifest\) .*\\system32\\comctl32\.dll$")
        expected = {
            "fixed": "3.1.4.0 3.1.4.0", "string CompanyName": "Gantry Makers",
            "string FileVersion": "3.1.4", "string ProductVersion": "3.1.4",
            "string LegalCopyright": "Copyright 2027 Gantry Makers", "string ProductName": self.TITLE,
            "icons": "1", "icon-size": "32 32",
        }
        for program, description in ((harness.wine_path(setup.path), self.TITLE + " Setup"),
                                     (uninstaller, self.TITLE + " Uninstaller")):
            with self.subTest(program):
                fields = read[program]
                self.assertEqual({k: fields.get(k) for k in expected}, expected, fields)
                self.assertEqual(fields.get("string FileDescription"), description)
                self.assertNotIn("error", fields)
                self.assertRegex(fields.get("comctl", ""), COMMON_CONTROLS_6, fields)

        # The uninstaller carries the setup's manifest and icon, and
        # Add/Remove Programs shows its icon.
        with open(os.path.join(folder, "uninstall.exe"), "rb") as f:
            uninstall_bytes = f.read()
        with open(setup.path, "rb") as f:
            setup_bytes = f.read()
        uninstall_pe = resource_util.resources(uninstall_bytes)
        setup_pe = resource_util.resources(setup_bytes)
        self.assertEqual(resource_util.manifest_text(uninstall_pe), resource_util.manifest_text(setup_pe))
        self.assertEqual(group_entries(uninstall_pe), group_entries(setup_pe))
        self.assertEqual(uninstall_pe.OPTIONAL_HEADER.CheckSum,
                         resource_util.pefile().PE(data=uninstall_bytes).generate_checksum())
        # Not signed itself: the setup's certificate entry is gone with the
        # table (the installed files' entries are not there, so inspect
        # reports those missing, and nothing else).
        uninstall_info = installer_util.inspect(os.path.join(folder, "uninstall.exe"))
        self.assertIsNone(uninstall_info["signature"])
        self.assertEqual(uninstall_info["problems"], [])
        self.assertEqual(uninstall_info["resources"], dict(info["resources"], strings=dict(
            info["resources"]["strings"], FileDescription=self.TITLE + " Uninstaller")))
        text = self.session.wine(["reg", "query",
                                  r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Gantry.Resources",
                                  "/v", "DisplayIcon"])
        self.assertIn(uninstaller, text)


class PagesTest(harness.SessionTestCase):
    """The installer library's pages as the setup's manifest has them made:
    of the common controls 6 (the comctl32.dll the setup's process loaded
    while the destination page is shown), and at 96 and at 144 DPI (Wine's
    LogPixels): declared DPI-aware, the setup is not stretched, so the
    backdrop's title must grow with the DPI by itself, and the destination
    page, laid out in dialog units, with it, still whole on the screen."""

    SCREEN = (1280, 1024)  # the title's height (1/12 of 1024) is above its 96-DPI bound, 72 pixels
    TITLE = "Gantry Resources"
    INK_ROWS = 300  # above the centred destination page at either DPI

    def title_rows(self, setup, name):
        """The rows the title's ink spans, from a screenshot with the
        destination page shown; and the comctl32.dll the setup loaded."""
        dest = installer_util.dialog_title(self.TITLE)
        clicker = installer_util.Clicker(self.session, [
            ["wait", dest], ["fits", dest], ["sleep", "500"], ["pause", name], ["key", dest, "escape"]])
        run = self.session.start(setup.path, "", timeout=installer_util.RUN_TIMEOUT)
        clicker.wait_for_pause(name)
        image = self.session.screenshot(name)
        # In the setup's desktop, under the runner, with its output in a file.
        out = os.path.join(self.session.dir, name + "-comctl.txt")
        reader = self.session.start(
            harness.win32_output("tests/e2e/win32/versionreader.exe"),
            " ".join(harness.quote_argument(a) for a in ["--window", dest, harness.wine_path(out)]), timeout=30)
        self.assertEqual(reader.wait().status, 0)
        with open(out, encoding="utf-8") as f:
            loaded = f.read()
        clicker.go_on(name)
        result = installer_util.finish(run)
        self.assertEqual(clicker.wait().status, 0, clicker.log())
        self.assertEqual(result.status, EXIT["Cancelled"], result)
        white = bytes(installer_util.WHITE)
        rows = [y for y in range(self.INK_ROWS)
                if any(image.rows[y][x:x + 3] == white for x in range(0, 3 * image.width, 3))]
        self.assertTrue(rows, "no title drawn")
        return rows[-1] - rows[0] + 1, loaded.strip()

    def test_the_title_and_the_page_follow_the_dpi(self):
        work = os.path.join(self.session.dir, "work")
        setup, _ = installer_util.build_setup(os.path.join(work, "setup.exe"),
                                              installer_util.sample_installs(work)[:1], self.TITLE,
                                              r"C:\Dpi Target")
        at96, loaded = self.title_rows(setup, "title-96-dpi")
        self.assertRegex(loaded, r"^comctl-loaded " + COMMON_CONTROLS_6[len(r"^\d+\.\d+ "):])
        self.session.wine(["reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                           "/d", "144", "/f"])
        at144, _ = self.title_rows(setup, "title-144-dpi")
        # The font's height: 72 pixels at 96 DPI (its bound), 1024 / 12 = 85
        # at 144 (the bound there is 108).
        self.assertGreater(at144, at96 * 80 // 72, (at96, at144))


if __name__ == "__main__":
    unittest.main()
