"""The installable tool and SDK, end to end: `cmake --install` of the host
build into a staging prefix, and the Debian package `cpack` makes, unpacked
with dpkg-deb into a folder of its own. From each, the installed gantry-pack
builds a setup with neither --stub nor --library (it finds both beside
itself), which installs its files under Wine. From the staging prefix alone
(its package config, header, toolchain file and copy of the example), the
example installer library is built with the mingw toolchain, packed by the
installed gantry-pack through the package's Gantry::pack, and run under Wine:
it extracts its entries into the folder its command line names, refuses a
setup of the raw layout, and deletes an entry that fails to decode."""

import filecmp
import gzip
import os
import re
import shutil
import subprocess
import unittest

import harness
import installer_util
import resource_util

TOOL_TIMEOUT = 300  # seconds for one install, package or build step
RUN_TIMEOUT = 30.0

# The installed layout, relative to the prefix.
LAYOUT = (
    "bin/gantry-pack",
    "include/gantry/gantry.h",
    "share/gantry/gantry-stub.exe",
    "share/gantry/gantry-installer.dll",
    "share/gantry/cmake/GantryConfig.cmake",
    "share/gantry/cmake/GantryConfigVersion.cmake",
    "share/gantry/cmake/i686-w64-mingw32.cmake",
    "share/gantry/cmake/GantrySetup.cmake",
    "share/gantry/cmake/GantryCPack.cmake",
    "share/gantry/cmake/GantryCPackScript.cmake",
    "share/doc/gantry/library-guide.md",
    "share/doc/gantry/changelog.gz",
    "share/doc/gantry/copyright",
    "share/man/man1/gantry-pack.1.gz",
    "share/doc/gantry/example/CMakeLists.txt",
    "share/doc/gantry/example/main_entry.c",
    "share/doc/gantry/example/example-library.def",
)

# The example library's exit statuses (sdk/example/main_entry.c).
EXAMPLE_INSTALLED, EXAMPLE_NOT_ZIP, EXAMPLE_EXTRACT_FAILED = 0, 2, 5


def _call(args, what, cwd=None):
    done = subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=TOOL_TIMEOUT)
    text = done.stdout.decode("utf-8", "replace")
    if done.returncode != 0:
        raise harness.HarnessError(f"{what} failed with status {done.returncode}: {' '.join(args)}\n{text}")
    return text


class Staging:
    """The install and the unpacked package, made once for the module under
    GANTRY_HOST_DIR/<name> (removed and made again every run). Test files
    that run at the same time each use a name of their own."""

    def __init__(self, name="sdk-package"):
        self.root = os.path.join(harness.host_dir(), name)
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.root)
        self.prefix = os.path.join(self.root, "prefix")
        _call(["cmake", "--install", harness.host_dir(), "--prefix", self.prefix], "cmake --install")
        packages = os.path.join(self.root, "cpack")
        _call(["cpack", "--config", os.path.join(harness.host_dir(), "CPackConfig.cmake"), "-B", packages],
              "cpack")
        debs = [n for n in os.listdir(packages) if n.endswith(".deb")]
        if len(debs) != 1:
            raise harness.HarnessError(f"cpack made {debs} in {packages}, not one .deb")
        self.deb = os.path.join(packages, debs[0])
        self.unpacked = os.path.join(self.root, "deb")
        _call(["dpkg-deb", "-x", self.deb, self.unpacked], "dpkg-deb -x")
        self.deb_prefix = os.path.join(self.unpacked, "usr")


_staging = None


def staging():
    global _staging
    if _staging is None:
        _staging = Staging()
    return _staging


class PackageLayoutTest(unittest.TestCase):

    def test_install_and_package_hold_the_layout(self):
        s = staging()
        for prefix in (s.prefix, s.deb_prefix):
            for relative in LAYOUT:
                with self.subTest(prefix=prefix, file=relative):
                    self.assertTrue(os.path.isfile(os.path.join(prefix, relative)))
        # The package carries the win32 build's programs unchanged.
        win32 = harness.win32_dir()
        for name in ("gantry-stub.exe", "gantry-installer.dll"):
            self.assertTrue(filecmp.cmp(os.path.join(win32, name),
                                        os.path.join(s.deb_prefix, "share", "gantry", name), shallow=False))

    def test_package_control_fields(self):
        s = staging()
        fields = _call(["dpkg-deb", "-f", s.deb, "Package", "Architecture", "Depends"], "dpkg-deb -f")
        self.assertIn("Package: gantry", fields)
        # dpkg-shlibdeps found what gantry-pack links, so a fresh machine
        # pulls in libdeflate.
        self.assertIn("libdeflate", fields)
        arch = _call(["dpkg", "--print-architecture"], "dpkg").strip()
        self.assertIn(f"Architecture: {arch}", fields)


    def test_lintian_finds_no_error_or_warning(self):
        if shutil.which("lintian") is None:
            self.skipTest("lintian is not installed (scripts/setup.sh installs it)")
        done = subprocess.run(["lintian", "--pedantic", staging().deb], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TOOL_TIMEOUT)
        report = done.stdout.decode("utf-8", "replace")
        faults = [line for line in report.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(faults, [], report)

    def test_version_and_manual_follow_the_tool(self):
        s = staging()
        version = _call(["dpkg-deb", "-f", s.deb, "Version"], "dpkg-deb -f").strip()
        pack = os.path.join(s.deb_prefix, "bin", "gantry-pack")
        self.assertEqual(_call([pack, "--version"], "gantry-pack --version"), f"gantry-pack {version}\n")
        with gzip.open(os.path.join(s.deb_prefix, "share", "man", "man1", "gantry-pack.1.gz"), "rt",
                       encoding="utf-8") as f:
            page = f.read()
        self.assertIn(f'"gantry\\-pack {version}"', page)
        # Every option of build --help is a paragraph of the manual, tagged
        # with its name in bold; the other commands' help is there as written.
        def roff(text):
            return text.replace("\\", "\\e").replace("-", "\\-")
        options = [line.strip().split("  ")[0] for line in
                   _call([pack, "build", "--help"], "build --help").splitlines() if line.startswith("  -")]
        self.assertGreater(len(options), 40)
        for column in options:
            for name in re.findall(r"(?:^|[\s,])(--?[a-z][a-z-]*)", column):
                with self.subTest(option=name):
                    self.assertIn("\\fB" + roff(name) + "\\fR", page)
        for command in ("inspect", "extract", "init"):
            for line in _call([pack, command, "--help"], command + " --help").splitlines():
                with self.subTest(command=command, line=line):
                    self.assertIn(roff(line), page)


class DefaultToolFilesTest(unittest.TestCase):
    """Where gantry-pack looks for the stub when --stub is not given."""

    def setUp(self):
        self.work = os.path.join(harness.host_dir(), "sdk-defaults")
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.addCleanup(shutil.rmtree, self.work, True)
        self.first = os.path.join(self.work, "first.txt")
        with open(self.first, "wb") as f:
            f.write(b"first entry")

    def test_build_tree_win32_beside_the_host_build(self):
        if os.path.realpath(os.path.join(harness.host_dir(), "..", "win32")) != \
                os.path.realpath(harness.win32_dir()):
            self.skipTest("the win32 build does not lie beside the host build")
        setup = os.path.join(self.work, "setup.exe")
        _call([harness.host_output("gantry-pack"), "build", "-q", "-o", setup, "--first", self.first,
               "--library", os.path.join(harness.win32_dir(), "gantry-installer.dll")], "gantry-pack build")
        # A setup is the stub, its resources the setup's own, followed by the payload.
        with open(os.path.join(harness.win32_dir(), "gantry-stub.exe"), "rb") as f:
            stub = f.read()
        with open(setup, "rb") as f:
            resource_util.assert_stub_with_own_resources(self, stub, resource_util.launcher_part(f.read()))

    def test_no_stub_anywhere_names_the_folders(self):
        lone = os.path.join(self.work, "bin", "gantry-pack")
        os.makedirs(os.path.dirname(lone))
        shutil.copy(harness.host_output("gantry-pack"), lone)
        done = subprocess.run([lone, "build", "-o", os.path.join(self.work, "setup.exe"), "--first", self.first,
                               "--library", self.first], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=TOOL_TIMEOUT)
        self.assertEqual(done.returncode, 2, done)
        message = done.stderr.decode("utf-8", "replace")
        self.assertIn("--stub STUB is required", message)
        self.assertIn(os.path.join(self.work, "share", "gantry"), message)
        self.assertIn(os.path.join(self.work, "win32"), message)
        self.assertFalse(os.path.exists(os.path.join(self.work, "setup.exe")))


class InstalledToolTest(harness.SessionTestCase):
    """A setup of the standard installer built by the installed tool alone."""

    def check_prefix(self, prefix, label):
        work = os.path.join(self.session.dir, label)
        installs = installer_util.sample_installs(work)
        setup = os.path.join(work, "setup.exe")
        args = [os.path.join(prefix, "bin", "gantry-pack"), "build", "-q", "-o", setup, "--title", "Staged"]
        for source, dest in installs:
            args += ["--install", f"{source}={dest}"]
        _call(args, "installed gantry-pack build", cwd=work)
        destination = rf"C:\Staged {label}"
        result = self.session.run(setup, installer_util.silent_arguments(destination), timeout=RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, installer_util.exit_codes()["Installed"], result)
        self.assertEqual(installer_util.compare_tree(installer_util.host_path(self.session, destination), installs), [])

    def test_cmake_install_prefix(self):
        self.check_prefix(staging().prefix, "install")

    def test_debian_package(self):
        self.check_prefix(staging().deb_prefix, "deb")


class ExampleLibraryTest(harness.SessionTestCase):
    """The example library, built from the installed SDK only."""

    def setUp(self):
        super().setUp()
        s = staging()
        self.work = os.path.join(self.session.dir, "example")
        os.makedirs(self.work)
        self.entries = []
        for name, data in (("readme.txt", b"extracted by the example library\r\n"),
                           ("data.bin", installer_util.sample_bytes(200_000, 7))):
            path = os.path.join(self.work, name)
            with open(path, "wb") as f:
                f.write(data)
            self.entries.append(path)
        cmake_dir = os.path.join(s.prefix, "share", "gantry", "cmake")
        self.build = os.path.join(self.work, "build")
        _call(["cmake", "-S", os.path.join(s.prefix, "share", "doc", "gantry", "example"), "-B", self.build,
               "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(cmake_dir, "i686-w64-mingw32.cmake"),
               "-DGantry_DIR=" + cmake_dir, "-DEXAMPLE_ENTRIES=" + ";".join(self.entries)],
              "configuring the example")
        _call(["cmake", "--build", self.build], "building the example")
        self.library = os.path.join(self.build, "example-library.dll")
        self.setup = os.path.join(self.build, "example-setup.exe")
        self.pack = os.path.join(s.prefix, "bin", "gantry-pack")

    def test_built_from_the_installed_sdk(self):
        prefix = staging().prefix
        with open(os.path.join(self.build, "CMakeCache.txt"), encoding="utf-8") as f:
            found = re.search(r"^Gantry_DIR:\w+=(.*)$", f.read(), re.M)
        self.assertEqual(found and found.group(1), os.path.join(prefix, "share", "gantry", "cmake"))
        # Every include folder of the library's compilation lies in the
        # staging prefix: nothing comes from the source tree.
        words = []
        target = os.path.join(self.build, "CMakeFiles", "example-library.dir")
        for name in os.listdir(target):
            if name == "flags.make" or name.endswith(".rsp"):
                with open(os.path.join(target, name), encoding="utf-8") as f:
                    words += f.read().split()
        includes = [w[2:].strip("\"") for w in words if w.startswith("-I")]
        includes += [words[i + 1].strip("\"") for i, w in enumerate(words[:-1]) if w == "-isystem"]
        self.assertEqual(includes, [os.path.join(prefix, "include")])

    def run_example(self, setup, destination):
        result = self.session.run(setup, "/S " + destination, timeout=RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        return result, installer_util.host_path(self.session, destination)

    def test_extracts_its_entries(self):
        result, root = self.run_example(self.setup, r"C:\Example Target")
        self.assertEqual(result.status, EXAMPLE_INSTALLED, result)
        self.assertEqual(result.boxes, [], result)
        installs = [(path, os.path.basename(path)) for path in self.entries]
        self.assertEqual(installer_util.compare_tree(root, installs), [])
        self.assertEqual(installer_util.temp_libraries(self.session), [],
                         "the temporary library was left behind")

    def test_refuses_the_raw_layout(self):
        raw = os.path.join(self.work, "raw-setup.exe")
        _call([self.pack, "build", "-q", "-o", raw, "--first", self.entries[0], "--library", self.library,
               "--entry", self.entries[1]], "installed gantry-pack build")
        result, root = self.run_example(raw, r"C:\Raw Target")
        self.assertEqual(result.status, EXAMPLE_NOT_ZIP, result)
        self.assertEqual(os.listdir(root), [])

    def test_a_damaged_entry_is_not_left_behind(self):
        damaged = os.path.join(self.work, "damaged-setup.exe")
        shutil.copyfile(self.setup, damaged)
        # The last entry is data.bin; its Deflate data runs to the file's end.
        with open(damaged, "r+b") as f:
            f.seek(-64, os.SEEK_END)
            byte = f.read(1)
            f.seek(-64, os.SEEK_END)
            f.write(bytes([byte[0] ^ 0xFF]))
        result, root = self.run_example(damaged, r"C:\Damaged Target")
        self.assertEqual(result.status, EXAMPLE_EXTRACT_FAILED, result)
        self.assertEqual(installer_util.compare_tree(root, [(self.entries[0], "readme.txt")]), [])


if __name__ == "__main__":
    unittest.main()
