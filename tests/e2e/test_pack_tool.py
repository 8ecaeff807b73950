"""gantry-pack on the real launcher stub, checked from outside: the setups it
writes are taken apart here with Python's own zlib (an independent Deflate
decoder and CRC-32), byte by byte against the payload header's layout, the
two entry layouts and the install manifest, and its commands are run for
their exit statuses. No Wine is needed: nothing here runs the setup."""

import json
import os
import random
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

import harness
import resource_util

PACK_TIMEOUT = 120.0  # seconds for one gantry-pack call
MARKER = b"GantryPayOfs"
ZIP_SIGNATURE = 0x04034B50
HEADER_FIXED = 81  # nameLength, flags, ramp, extra, 14 sizes


def gantry_pack():
    return harness.host_output("gantry-pack")


def stub_exe():
    return harness.win32_output("gantry-stub.exe")


def run_pack(*args):
    done = subprocess.run([gantry_pack(), *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=PACK_TIMEOUT)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


def inflate(data):
    """Raw Deflate; returns (decoded, bytes of data the stream used)."""
    d = zlib.decompressobj(-15)
    out = d.decompress(data) + d.flush()
    if not d.eof:
        raise AssertionError("the Deflate stream does not end")
    return out, len(data) - len(d.unused_data)


class Header:
    """The payload header as the launcher reads it."""

    def __init__(self, data, base):
        n = data[base]
        at = base + 1
        self.name = None
        if n:
            self.name = data[at:at + n]
            self.library_size = struct.unpack_from("<I", data, at + n)[0]
            at += n + 4
        self.length = at + 80 - base
        self.flags = struct.unpack_from("<I", data, at)[0]
        self.ramp = struct.unpack_from("<6h", data, at + 4)
        self.extra = data[at + 16:at + 24]
        self.sizes = struct.unpack_from("<14I", data, at + 24)


class PackToolTest(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gantry-pack-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.stub = stub_exe()
        with open(self.stub, "rb") as f:
            self.stub_bytes = f.read()
        rng = random.Random(11)
        self.files = {
            "first.txt": b"the first entry\n" * 300,
            "lib.dll": rng.randbytes(20000),
            "notes.txt": b"".join(rng.choice([b"alpha ", b"beta ", b"gamma\n"]) for _ in range(40000)),
            "noise.bin": rng.randbytes(120000),
            "empty.bin": b"",
        }
        for name, data in self.files.items():
            with open(self.path(name), "wb") as f:
                f.write(data)

    def path(self, name):
        return os.path.join(self.dir, name)

    def build(self, *args):
        status, out, err = run_pack("build", *args)
        self.assertEqual(status, 0, err)
        return out.decode()

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def volumes(self, setup):
        """The volume files of a setup, joined: the logical stream."""
        stream = self.read(setup)
        stem = os.path.splitext(setup)[0]
        sizes = [len(stream)]
        for k in range(2, 100):
            name = f"{stem}.w{k:02d}"
            if not os.path.exists(self.path(name)):
                break
            part = self.read(name)
            sizes.append(len(part))
            stream += part
        return stream, sizes

    def check_entry(self, stream, at, layout, expected, stored=None):
        """Decodes the entry at `at` with zlib; returns its stored size."""
        if layout == "zip":
            (sig, version, flags, method, time_, date, crc, csize, usize, nlen, xlen) = \
                struct.unpack_from("<IHHHHHIIIHH", stream, at)
            self.assertEqual((sig, version, flags, method, time_, date, xlen),
                             (ZIP_SIGNATURE, 20, 0, 8, 0, 0x21, 0))
            data_at = at + 30 + nlen
            decoded, used = inflate(stream[data_at:])
            self.assertEqual(used, csize)
            self.assertEqual(usize, len(decoded))
            size = 30 + nlen + used
        else:
            decoded, used = inflate(stream[at:])
            (crc,) = struct.unpack_from("<I", stream, at + used)
            size = used + 4
        self.assertEqual(decoded, expected)
        self.assertEqual(crc, zlib.crc32(expected))
        if stored is not None:
            self.assertEqual(size, stored)
        return size

    def test_plain_setup_in_both_layouts(self):
        for layout in ("raw", "zip"):
            with self.subTest(layout):
                setup = f"plain-{layout}.exe"
                self.build("-q", "-o", self.path(setup), "--stub", self.stub, "--first", self.path("first.txt"),
                           "--library", self.path("lib.dll"), "--entry", self.path("notes.txt"), "--entry",
                           self.path("noise.bin"), "--entry", self.path("empty.bin"), "--layout", layout,
                           "--show", "1", "--caption", "--palette", "--ramp-from", "#204060", "--ramp-to", "#000000",
                           "--extra", "a1a2a3a4a5a6a7a8", "--size-slot", "4=44")
                data = self.read(setup)
                base = resource_util.payload_base(data)
                resource_util.assert_stub_with_own_resources(self, self.stub_bytes, data[:base])
                at = data.find(MARKER)
                self.assertEqual(struct.unpack_from("<I", data, at + 12)[0], base)
                h = Header(data, base)
                self.assertEqual(h.length, HEADER_FIXED)
                self.assertEqual(h.flags, 1 | 8 | 0x80 | (0x100 if layout == "zip" else 0))
                self.assertEqual(h.ramp, (0x20, 0x40, 0x60, -0x20, -0x40, -0x60))
                self.assertEqual(h.extra, bytes.fromhex("a1a2a3a4a5a6a7a8"))
                self.assertEqual(h.sizes[4], 44)
                self.assertEqual(h.sizes[13], len(data))
                self.assertEqual(h.sizes[0], len(self.files["first.txt"]))
                at = base + h.length
                at += self.check_entry(data, at, layout, self.files["first.txt"], h.sizes[1])
                at += self.check_entry(data, at, layout, self.files["lib.dll"], h.sizes[2])
                for name in ("notes.txt", "noise.bin", "empty.bin"):
                    at += self.check_entry(data, at, layout, self.files[name])
                self.assertEqual(at, len(data))

                status, out, err = run_pack("inspect", "--json", self.path(setup))
                self.assertEqual(status, 0, out)
                info = json.loads(out)
                self.assertTrue(info["ok"])
                self.assertEqual(info["payloadBase"], base)
                self.assertEqual(info["header"]["sizeTable"], list(h.sizes))
                self.assertEqual([e["role"] for e in info["entries"]],
                                 ["first", "library", "entry", "entry", "entry"])
                for number, name in ((3, "notes.txt"), (4, "noise.bin")):
                    status, out, err = run_pack("extract", self.path(setup), "--entry", str(number))
                    self.assertEqual((status, out), (0, self.files[name]), err)

    def test_install_setup_with_volumes(self):
        for layout in ("raw", "zip"):
            with self.subTest(layout):
                setup = f"inst-{layout}.exe"
                summary = self.build("-o", self.path(setup), "--stub", self.stub, "--library", self.path("lib.dll"),
                                     "--install", self.path("notes.txt") + "=doc\\notes.txt", "--install",
                                     self.path("noise.bin") + "=bin/noise.bin", "--install", self.path("empty.bin"),
                                     "--title", "Pack Test", "--destination", "C:\\Pack Test",
                                     "--run-after", "notepad $DEST\\doc\\notes.txt", "--layout", layout,
                                     "--volume-size", "40000")
                self.assertEqual(summary.count("\n"), 1, summary)
                stream, sizes = self.volumes(setup)
                self.assertGreater(len(sizes), 2)
                self.assertTrue(all(size <= 40000 for size in sizes[1:]), sizes)
                base = resource_util.payload_base(stream)
                h = Header(stream, base)
                self.assertEqual(h.sizes[13], sizes[0])
                first_at = base + h.length
                text = inflate_entry(stream, first_at, layout)
                manifest_size = self.check_entry(stream, first_at, layout, text, h.sizes[1])
                lines = text.decode().split("\n")
                self.assertEqual(lines[:6], ["gantry-manifest 1", "title Pack Test", "destination C:\\Pack Test",
                                             "run-after notepad $DEST\\doc\\notes.txt", f"header-length {h.length}",
                                             f"layout {layout}"])
                self.assertTrue(lines[6].startswith("volume 2 "), text)
                files_base = base + h.length + h.sizes[1] + h.sizes[2]
                self.assertEqual(first_at + manifest_size + h.sizes[2], files_base)
                starts = [sum(sizes[:k]) for k in range(1, len(sizes))]
                volume_lines = [l.split(" ") for l in lines if l.startswith("volume ")]
                self.assertEqual([files_base + int(v[2]) for v in volume_lines], starts)
                self.assertEqual([int(v[1]) for v in volume_lines], list(range(2, len(sizes) + 1)))
                file_lines = [l.split(" ", 5) for l in lines if l.startswith("file ")]
                expected = [("doc\\notes.txt", "notes.txt"), ("bin/noise.bin", "noise.bin"), ("empty.bin", "empty.bin")]
                self.assertEqual([f[5] for f in file_lines], [e[0] for e in expected])
                for f, (_, name) in zip(file_lines, expected):
                    offset, stored, size, crc = int(f[1]), int(f[2]), int(f[3]), f[4]
                    self.assertEqual(size, len(self.files[name]))
                    self.assertEqual(crc, "%08x" % zlib.crc32(self.files[name]))
                    self.check_entry(stream, files_base + offset, layout, self.files[name], stored)

                status, out, err = run_pack("inspect", "--json", self.path(setup))
                self.assertEqual(status, 0, out)
                info = json.loads(out)
                self.assertEqual([v["path"] for v in info["volumes"]][:2],
                                 [setup, os.path.splitext(setup)[0] + ".w02"])
                self.assertEqual(info["manifest"]["filesBase"], files_base)

    def test_damage_and_usage_give_their_statuses(self):
        setup = self.path("setup.exe")
        self.build("-q", "-o", setup, "--stub", self.stub, "--first", self.path("first.txt"), "--library",
                   self.path("lib.dll"), "--entry", self.path("notes.txt"))
        data = bytearray(self.read("setup.exe"))
        data[-100] ^= 0x55
        with open(self.path("bad.exe"), "wb") as f:
            f.write(data)
        status, out, err = run_pack("inspect", self.path("bad.exe"))
        self.assertEqual(status, 1, out)
        self.assertIn("FAILED", out.decode())
        status, out, err = run_pack("extract", self.path("bad.exe"), "--entry", "3")
        self.assertEqual(status, 1)
        self.assertEqual(err.count("\n"), 1, err)
        self.assertEqual(run_pack("build", "--level", "99")[0], 2)
        self.assertEqual(run_pack("inspect", self.path("missing.exe"))[0], 3)
        # The stub must be the launcher: a packed setup is not one.
        status, _, err = run_pack("build", "-o", self.path("again.exe"), "--stub", setup, "--first",
                                  self.path("first.txt"), "--library", self.path("lib.dll"))
        self.assertEqual(status, 3, err)
        self.assertIn("already carries a payload", err)
        self.assertFalse(os.path.exists(self.path("again.exe")))


def inflate_entry(stream, at, layout):
    if layout == "zip":
        nlen = struct.unpack_from("<H", stream, at + 26)[0]
        at += 30 + nlen
    return inflate(stream[at:])[0]


if __name__ == "__main__":
    unittest.main()
