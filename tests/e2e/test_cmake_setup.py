"""A setup as a target of a CMake project, end to end, from the installed
package alone (a staging prefix and an unpacked .deb as test_sdk_package
makes them, in a folder of this module's own): find_package(Gantry) under
the package's own toolchain file, with and without CMAKE_PREFIX_PATH;
gantry_add_setup() in install mode (a program the project builds, a file, a
folder, a product id) built, rebuilt when an input changes and installed
under Wine; and `cpack`, through include(GantryCPack), making a setup of the
install() rules and CPack's fields, installed and registered under Wine."""

import os
import shutil
import subprocess
import time
import unittest

import harness
import installer_util
from test_sdk_package import Staging

TOOL_TIMEOUT = 300  # seconds for one configure, build or cpack
RUN_TIMEOUT = 60.0

HELLO_C = b'#include <stdio.h>\nint main(void) { puts("hello from the setup"); return 0; }\n'


_staging = None


def staging():
    """This module's own install and unpacked package (test_sdk_package's
    may be made at the same time, in its own folder)."""
    global _staging
    if _staging is None:
        _staging = Staging("cmake-package")
    return _staging


def _call(args, what, cwd=None, env=None):
    done = subprocess.run(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=TOOL_TIMEOUT)
    text = done.stdout.decode("utf-8", "replace")
    if done.returncode != 0:
        raise harness.HarnessError(f"{what} failed with status {done.returncode}: {' '.join(args)}\n{text}")
    return text


def _write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def toolchain(prefix):
    return os.path.join(prefix, "share", "gantry", "cmake", "i686-w64-mingw32.cmake")


def package_dir(prefix):
    return os.path.join(prefix, "share", "gantry", "cmake")


def configure(source, build, prefix, extra=(), env=None):
    return _call(["cmake", "-S", source, "-B", build, "-DCMAKE_TOOLCHAIN_FILE=" + toolchain(prefix)] + list(extra),
                 "configuring " + source, env=env)


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].rstrip("\n")
    return None


class FindPackageTest(unittest.TestCase):
    """Which package find_package(Gantry) takes, under the toolchain file of
    one prefix, with the other named or not."""

    def setUp(self):
        self.work = os.path.join(harness.host_dir(), "cmake-find")
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.addCleanup(shutil.rmtree, self.work, True)
        self.source = os.path.join(self.work, "src")
        _write(os.path.join(self.source, "CMakeLists.txt"),
               b"cmake_minimum_required(VERSION 3.20)\nproject(find_gantry C)\n"
               b"find_package(Gantry 0.1 REQUIRED)\nadd_library(uses MODULE uses.c)\n"
               b"target_link_libraries(uses PRIVATE Gantry::sdk)\n")
        _write(os.path.join(self.source, "uses.c"), b"#include <gantry/gantry.h>\nint used;\n")

    def test_each_way_of_naming_the_package(self):
        s = staging()
        install, deb = s.prefix, s.deb_prefix
        # (toolchain's prefix, how the other is named, the package expected)
        cases = (
            ("install, no hint", install, (), None, install),
            ("deb, no hint", deb, (), None, deb),
            ("deb toolchain, CMAKE_PREFIX_PATH install", deb, ("-DCMAKE_PREFIX_PATH=" + install,), None, install),
            ("install toolchain, CMAKE_PREFIX_PATH deb", install, ("-DCMAKE_PREFIX_PATH=" + deb,), None, deb),
            ("deb toolchain, environment's CMAKE_PREFIX_PATH install", deb, (), install, install),
        )
        for label, prefix, extra, env_prefix, expected in cases:
            with self.subTest(label):
                build = os.path.join(self.work, label.replace(" ", "_").replace(",", ""))
                env = dict(os.environ)
                env.pop("CMAKE_PREFIX_PATH", None)
                if env_prefix:
                    env["CMAKE_PREFIX_PATH"] = env_prefix
                configure(self.source, build, prefix, extra, env=env)
                self.assertEqual(cache_value(build, "Gantry_DIR"), package_dir(expected))
                # The header is the package's, and the library builds with it.
                _call(["cmake", "--build", build], "building " + label)


class ExampleAsDocumentedTest(unittest.TestCase):
    """The example library's project, configured as its own comment says:
    the toolchain file alone and entries named relative to its folder."""

    def test_relative_entries_without_hints(self):
        work = os.path.join(harness.host_dir(), "cmake-example")
        shutil.rmtree(work, ignore_errors=True)
        self.addCleanup(shutil.rmtree, work, True)
        prefix = staging().prefix
        shutil.copytree(os.path.join(prefix, "share", "doc", "gantry", "example"), work)
        _write(os.path.join(work, "readme.txt"), b"read me\r\n")
        _write(os.path.join(work, "data", "data.bin"), installer_util.sample_bytes(50_000, 5))
        build = os.path.join(work, "build")
        env = dict(os.environ)
        env.pop("CMAKE_PREFIX_PATH", None)
        configure(work, build, prefix, ["-DEXAMPLE_ENTRIES=readme.txt;data/data.bin"], env=env)
        _call(["cmake", "--build", build], "building the example", env=env)
        info = installer_util.inspect(os.path.join(build, "example-setup.exe"))
        self.assertTrue(info["ok"], info)
        self.assertEqual([e["name"] for e in info["entries"]],
                         ["welcome.txt", "example-library.dll", "readme.txt", "data.bin"])


class HelloProject:
    """A small project: a program, a file and a folder, packed by
    gantry_add_setup() and by CPack, configured once for the module."""

    def __init__(self):
        self.root = os.path.join(harness.host_dir(), "cmake-hello")
        shutil.rmtree(self.root, ignore_errors=True)
        self.source = os.path.join(self.root, "src")
        _write(os.path.join(self.source, "CMakeLists.txt"), b"""\
cmake_minimum_required(VERSION 3.20)
project(hello VERSION 1.2.3 LANGUAGES C)
find_package(Gantry 0.1 REQUIRED)

add_executable(hello hello.c)
target_link_options(hello PRIVATE -static-libgcc)

gantry_add_setup(hello-setup ALL
  TITLE "Hello App"
  FILES hello readme.txt
  FOLDERS assets
  ID Hello.App VERSION 1.2.3 PUBLISHER "Hello Makers")
gantry_add_setup(project-setup ALL
  PROJECT setup.toml
  INSTALL licence.txt=docs/licence.txt
  OUTPUT packed/from-project.exe
  DEPENDS readme.txt)

install(TARGETS hello RUNTIME DESTINATION bin)
install(FILES readme.txt DESTINATION doc)
install(DIRECTORY assets DESTINATION share)
set(CPACK_PACKAGE_NAME "Hello Packed")
set(CPACK_PACKAGE_VENDOR "Hello Makers")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Hello Packed")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/licence.txt")
set(CPACK_PACKAGE_EXECUTABLES hello "Hello")
include(GantryCPack)
include(CPack)
""")
        _write(os.path.join(self.source, "hello.c"), HELLO_C)
        _write(os.path.join(self.source, "readme.txt"), b"Read me.\r\n")
        _write(os.path.join(self.source, "licence.txt"), b"You may use Hello.\n")
        _write(os.path.join(self.source, "setup.toml"),
               b'title = "From Project"\n[[files]]\nsource = "readme.txt"\n')
        _write(os.path.join(self.source, "assets", "img", "logo.bin"), installer_util.sample_bytes(30_000, 3))
        _write(os.path.join(self.source, "assets", "notes.txt"), b"notes\n")
        self.build = os.path.join(self.root, "build")
        configure(self.source, self.build, staging().prefix)
        self.setup = os.path.join(self.build, "hello-setup.exe")

    def make(self):
        return _call(["cmake", "--build", self.build], "building hello")

    def installs(self):
        """(source, destination) of what hello-setup.exe installs."""
        found = [(os.path.join(self.build, "hello.exe"), "hello.exe"),
                 (os.path.join(self.source, "readme.txt"), "readme.txt")]
        assets = os.path.join(self.source, "assets")
        for top, _dirs, files in os.walk(assets):
            for name in files:
                path = os.path.join(top, name)
                found.append((path, "assets\\" + os.path.relpath(path, assets).replace(os.sep, "\\")))
        return found


_hello = None


def hello():
    global _hello
    if _hello is None:
        _hello = HelloProject()
    return _hello


class AddSetupBuildTest(unittest.TestCase):
    """gantry_add_setup() as a build target: what rebuilds it."""

    def built_at(self):
        return os.stat(hello().setup).st_mtime_ns

    def test_rebuilds_when_an_input_changes(self):
        h = hello()
        h.make()
        first = self.built_at()
        self.assertNotIn("Building setup", h.make(), "nothing changed, yet the setup was built again")
        self.assertEqual(self.built_at(), first)
        # (what changes, what the setup must carry afterwards)
        changes = (
            ("a listed file", os.path.join(h.source, "readme.txt"), b"Read me again.\r\n"),
            ("a file in a folder", os.path.join(h.source, "assets", "notes.txt"), b"other notes\n"),
            ("a new file in a folder", os.path.join(h.source, "assets", "img", "new.txt"), b"new\n"),
            ("the program's source", os.path.join(h.source, "hello.c"), HELLO_C + b"/* changed */\n"),
        )
        for label, path, data in changes:
            with self.subTest(label):
                time.sleep(1.1)  # a later modification time on any file system
                _write(path, data)
                before = self.built_at()
                self.assertIn("Building setup", h.make())
                self.assertGreater(self.built_at(), before)
                info = installer_util.inspect(h.setup)
                self.assertTrue(info["ok"], info)
                carried = {e["destination"]: e["decoded"] for e in info["entries"] if e["destination"]}
                self.assertEqual(sorted(carried), sorted(dest for _source, dest in h.installs()))
                changed = os.path.relpath(path, h.source).replace(os.sep, "\\")
                if changed in carried:
                    self.assertEqual(carried[changed], len(data))


    def test_project_file_and_install_forms(self):
        h = hello()
        h.make()
        setup = os.path.join(h.build, "packed", "from-project.exe")
        info = installer_util.inspect(setup)
        self.assertTrue(info["ok"], info)
        self.assertEqual(info["manifest"]["title"], "From Project")
        self.assertEqual(sorted(e["destination"] for e in info["entries"] if e["destination"]),
                         ["docs/licence.txt", "readme.txt"])  # DEST as written
        # A file the project file names, listed in DEPENDS, rebuilds it.
        before = os.stat(setup).st_mtime_ns
        time.sleep(1.1)
        _write(os.path.join(h.source, "readme.txt"), b"Read me, from the project.\r\n")
        h.make()
        self.assertGreater(os.stat(setup).st_mtime_ns, before)


class AddSetupInstallTest(harness.SessionTestCase):

    def test_installs_the_program_the_file_and_the_folder(self):
        h = hello()
        h.make()
        destination = r"C:\Hello Target"
        result = self.session.run(h.setup, installer_util.silent_arguments(destination), timeout=RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, installer_util.exit_codes()["Installed"], result)
        root = installer_util.host_path(self.session, destination)
        problems = installer_util.compare_tree(root, h.installs())
        # ID gives the product its uninstaller and record, and nothing else.
        self.assertEqual(sorted(problems), ["uninstall.dat: not installed by the setup",
                                            "uninstall.exe: not installed by the setup"])
        ran = self.session.run(os.path.join(root, "hello.exe"), "", timeout=RUN_TIMEOUT)
        self.assertEqual(ran.status, 0, ran)


class CPackTest(harness.SessionTestCase):

    def test_cpack_makes_a_registered_product(self):
        h = hello()
        h.make()
        text = _call(["cpack"], "cpack", cwd=h.build)
        setup = os.path.join(h.build, "Hello Packed-1.2.3-win32.exe")
        self.assertTrue(os.path.isfile(setup), text)
        info = installer_util.inspect(setup)
        manifest = info["manifest"]
        self.assertEqual((manifest["title"], manifest["id"], manifest["version"], manifest["publisher"]),
                         ("Hello Packed", "Hello-Packed", "1.2.3", "Hello Makers"))
        self.assertEqual(manifest["destination"], "$PROGRAMFILES\\Hello Packed")
        # The project's licence, not CMake's placeholder of some 500 bytes.
        self.assertIn(manifest["licenseBytes"], range(1, 64))
        self.assertEqual([(s["link"], s["target"]) for s in manifest["shortcuts"]],
                         [("$STARTMENU\\Hello Packed\\Hello.lnk", "$DEST\\bin\\hello.exe")])

        destination = r"C:\Hello Packed Target"
        result = self.session.run(setup, installer_util.silent_arguments(destination), timeout=RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, installer_util.exit_codes()["Installed"], result)
        root = installer_util.host_path(self.session, destination)
        assets = [(source, "share\\" + dest) for source, dest in h.installs() if dest.startswith("assets\\")]
        installs = [(os.path.join(h.build, "hello.exe"), "bin\\hello.exe"),
                    (os.path.join(h.source, "readme.txt"), "doc\\readme.txt")] + assets
        problems = installer_util.compare_tree(root, installs)
        self.assertEqual(sorted(problems), ["uninstall.dat: not installed by the setup",
                                            "uninstall.exe: not installed by the setup"])
        key = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Hello-Packed"
        values = self.session.wine(["reg", "query", key])
        self.assertIn("Hello Makers", values)
        self.assertIn("1.2.3", values)


if __name__ == "__main__":
    unittest.main()
