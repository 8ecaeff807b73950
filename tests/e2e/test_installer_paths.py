"""Destination paths, end to end: gantry-pack and the standard installer apply one
rule. Every path the library would refuse at install time (device names,
also with an extension, spaces before it or a superscript digit; trailing
dots; empty, "." and ".." parts; a file that is also a folder; two files
that differ only in case; a path too long for Windows) is refused by
gantry-pack build with its bad-command-line status and a message naming the
path, and no setup is left behind. The names at the edge of the rule that it
accepts install under Wine byte for byte; and a destination chosen at
install time under which the longest path no longer fits is refused with
the library's not-writable status before anything is written."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness
import installer_util

EXIT = installer_util.exit_codes()
TITLE = "Gantry Paths"
DESTINATION = r"C:\Edge"  # short, so that the longest path below just fits
LONGEST = "long\\" + "f" * (259 - len(DESTINATION) - 1 - len("long\\"))  # C:\Edge\long\fff... is 259 bytes

# Names the rule lets through although they look like the refused ones.
EDGE_NAMES = ["con1.txt", "COM0", "LPT10.log", "nul_device.txt", "readme.con", "..a", "a..b", ".profile",
              "My Docs\\read me .txt", "Bin\\tool.dll", "Bin\\other.dll", LONGEST]

# (destination path, words of the reason) that gantry-pack must refuse.
REFUSED = [
    ("CON.txt", "device name"),
    ("con", "device name"),
    ("docs/aux.txt", "device name"),
    ("nul .txt", "device name"),
    ("COM\u00b9", "device name"),
    ("lpt\u00b2.log", "device name"),
    ("a.txt.", "dot or a space"),
    ("x", "also the folder"),            # beside x/y below
    ("X/Y", "two files go to the same path"),  # x/y again, in other case
    ("a//b", "empty component"),
    ("./c", '"."'),
    ("a" * 261, "too long"),
    ("b" * 252, "Windows limit"),         # fits under C:\, not under C:\Edge
]


def pack_exit_usage():
    with open(os.path.join(harness.source_dir(), "pack", "common", "pack_exit_codes.h"), encoding="utf-8") as f:
        return int(re.search(r"\bkExitUsage\s*=\s*(\d+)", f.read()).group(1))


class PackRefusesTest(unittest.TestCase):
    """No Wine needed: gantry-pack alone."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gantry-paths-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.source = os.path.join(self.dir, "file.bin")
        installer_util.write_file(self.source, b"some bytes\n")

    def test_every_path_the_library_refuses(self):
        usage = pack_exit_usage()
        for path, reason in REFUSED:
            with self.subTest(path=path):
                setup = os.path.join(self.dir, "setup.exe")
                args = [installer_util.gantry_pack(), "build", "-q", "-o", setup, "--stub", installer_util.stub_exe(),
                        "--library", installer_util.installer_dll(), "--title", TITLE, "--destination", DESTINATION,
                        "--install", f"{self.source}=x/y", "--install", f"{self.source}={path}"]
                done = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=installer_util.PACK_TIMEOUT)
                err = done.stderr.decode("utf-8", "replace")
                self.assertEqual(done.returncode, usage, err)
                self.assertIn(path, err)
                self.assertIn(reason, err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertFalse(os.path.exists(setup), "a refused build left a setup behind")


class EdgeNamesInstallTest(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = []
        for k, name in enumerate(EDGE_NAMES):
            source = os.path.join(self.work, "src", f"file{k}")
            installer_util.write_file(source, installer_util.sample_bytes(1000 + 37 * k, k))
            self.installs.append((source, name))
        self.setup, _ = installer_util.build_setup(os.path.join(self.work, "setup.exe"), self.installs, TITLE,
                                                DESTINATION)

    def test_what_gantry_pack_accepts_installs(self):
        result = self.session.run(self.setup.path, installer_util.silent_arguments(DESTINATION),
                                  timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["Installed"], result)
        self.assertEqual(result.boxes, [], result)
        root = installer_util.host_path(self.session, DESTINATION)
        self.assertEqual(installer_util.compare_tree(root, self.installs), [])

    def test_a_longer_destination_is_refused_before_anything_is_written(self):
        destination = DESTINATION + r"\more"
        top = installer_util.host_path(self.session, DESTINATION)
        before = installer_util.snapshot(top)
        result = self.session.run(self.setup.path, installer_util.silent_arguments(destination),
                                  timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["NotWritable"], result)
        self.assertEqual(result.boxes, [], result)
        self.assertEqual(installer_util.snapshot(top), before, "the refused run left changes behind")


if __name__ == "__main__":
    unittest.main()
