"""Reproducible builds: one tree, checked out in two places at different
times, built from different working folders, thread counts, time zones and
locales under the same SOURCE_DATE_EPOCH, gives the same setup byte for
byte; without SOURCE_DATE_EPOCH the file times it records tell the two
apart. A malformed SOURCE_DATE_EPOCH stops the build. Runs gantry-pack
alone, with the win32 build's stub and standard installer; no Wine."""

import os
import shutil
import subprocess
import unittest

import harness
import installer_util

PACK_TIMEOUT = 300
EPOCH = 1_700_000_000  # 2023-11-14 22:13:20 UTC, the "release"
DAY = 86_400

PROJECT = b"""\
output = "out/setup.exe"
title = "Same Bytes"
id = "Same.Bytes"
version = "1.0"
[[folders]]
source = "app"
destination = ""
[[files]]
source = "docs/*.txt"
destination = "docs"
"""

# (path in the tree, bytes); the large file is compressed in pieces on every
# thread the build is given.
TREE = (
    ("setup.toml", PROJECT),
    ("app/app.exe", installer_util.sample_bytes(300_000, 1)),
    ("app/data/big.bin", installer_util.sample_bytes(9 << 20, 2)),
    ("app/data/empty.bin", b""),
    ("docs/readme.txt", b"read me\r\n"),
    ("docs/old.txt", b"written before the release\r\n"),
)
OLD = "docs/old.txt"  # its time lies before the epoch in both checkouts, and is kept


def checkout(root, offset):
    """The tree under root, every file's time `offset` seconds after the
    epoch (the same second and 100 ns for OLD, before it)."""
    shutil.rmtree(root, ignore_errors=True)
    for relative, data in TREE:
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        stamp = (EPOCH - DAY) * 10**9 + 1234567 * 100 if relative == OLD else (EPOCH + offset) * 10**9
        os.utime(path, ns=(stamp, stamp))


def build(root, env_extra, args=(), cwd=None):
    env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    env.update(env_extra)
    done = subprocess.run([installer_util.gantry_pack(), "build", os.path.join(root, "setup.toml"), "-q",
                           "--stub", installer_util.stub_exe(), "--library", installer_util.installer_dll()]
                          + list(args), cwd=cwd or root, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=PACK_TIMEOUT)
    return done


class ReproducibleBuildTest(unittest.TestCase):

    def setUp(self):
        self.work = os.path.join(harness.host_dir(), "reproducible")
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.addCleanup(shutil.rmtree, self.work, True)
        self.first = os.path.join(self.work, "first checkout")
        self.second = os.path.join(self.work, "elsewhere", "second")
        checkout(self.first, DAY)
        checkout(self.second, 40 * DAY)

    def built(self, root, env_extra, args=(), cwd=None):
        done = build(root, env_extra, args, cwd)
        self.assertEqual(done.returncode, 0, done.stderr.decode("utf-8", "replace"))
        with open(os.path.join(root, "out", "setup.exe"), "rb") as f:
            return f.read()

    def test_two_checkouts_give_the_same_bytes(self):
        epoch = {"SOURCE_DATE_EPOCH": str(EPOCH)}
        one = self.built(self.first, dict(epoch, TZ="UTC", LC_ALL="C"), ["--jobs", "1"])
        two = self.built(self.second, dict(epoch, TZ="Asia/Tokyo", LC_ALL="C.UTF-8"), ["--jobs", "7"],
                         cwd=self.work)
        self.assertEqual(one, two)
        # The clamped and the kept time, as the manifest (entry 1) records them.
        manifest = subprocess.run([installer_util.gantry_pack(), "extract", os.path.join(self.first, "out",
                                   "setup.exe"), "--entry", "1"], stdout=subprocess.PIPE, check=True,
                                  timeout=PACK_TIMEOUT).stdout.decode("utf-8").splitlines()
        times = {}
        for k, line in enumerate(manifest[:-1]):
            if line.startswith("file ") and manifest[k + 1].startswith("file-time "):
                times[line.split(" ", 5)[5]] = int(manifest[k + 1].split()[1])
        unix = 116444736000000000  # 1970-01-01 in FILETIME ticks
        self.assertEqual(times["data\\big.bin"], unix + EPOCH * 10**7)
        self.assertEqual(times["docs\\old.txt"], unix + (EPOCH - DAY) * 10**7 + 1234567)

    def test_without_the_epoch_the_times_differ(self):
        one = self.built(self.first, {})
        two = self.built(self.second, {})
        self.assertNotEqual(one, two)
        # Each checkout built twice is the same: only the file times differ.
        self.assertEqual(self.built(self.first, {}, ["--jobs", "3"]), one)

    def test_a_malformed_epoch_is_refused(self):
        for value in ("yesterday", "-5", "1.5e9"):
            with self.subTest(value):
                done = build(self.first, {"SOURCE_DATE_EPOCH": value})
                self.assertEqual(done.returncode, 2)
                self.assertIn(f'SOURCE_DATE_EPOCH: "{value}"', done.stderr.decode("utf-8", "replace"))
                self.assertFalse(os.path.exists(os.path.join(self.first, "out", "setup.exe")))


if __name__ == "__main__":
    unittest.main()
