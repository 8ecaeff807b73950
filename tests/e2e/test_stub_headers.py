"""The launcher's compact headers (cmake/compact_pe_headers.py): the PE
headers moved up against the MZ header so that they take one 512-byte block
of every setup instead of two, with the image the loader maps unchanged.

The built stub is checked for the layout (every other end-to-end test runs
it under Wine, on the NT and the Windows 98 prefixes alike); the script
itself on small PE files made here in the linker's layout, so that a fault
in the move shows as a changed image, and each refusal as a file left as it
was."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import harness

SCRIPT = os.path.join(harness.source_dir(), "cmake", "compact_pe_headers.py")
BLOCK = 0x200
MZ_SIZE = 0x40
OPTIONAL_SIZE = 0xE0  # PE32 with 16 data directories
EXIT_DOS = bytes([0xB8, 0x01, 0x4C, 0xCD, 0x21])  # mov ax, 4C01h; int 21h


def layout(data):
    """(e_lfanew, optional header bytes, [(name, virtual address, file data)])."""
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    count, optional_size = struct.unpack_from("<2xH12xH", data, pe + 4)
    optional = data[pe + 24:pe + 24 + optional_size]
    sections = []
    for i in range(count):
        at = pe + 24 + optional_size + 40 * i
        name = data[at:at + 8].rstrip(b"\0")
        address, size, raw = struct.unpack_from("<4xIII", data, at + 8)
        sections.append((name, address, data[raw:raw + size] if raw else b""))
    return pe, optional, sections


def linker_layout(sections=5, dos_program=0x40):
    """A PE32 image as the linker lays it out: an MZ header, a DOS program of
    dos_program bytes, the PE headers, then each section's data in whole
    blocks (the fourth, like .bss, has none)."""
    pe = MZ_SIZE + dos_program
    headers_end = pe + 24 + OPTIONAL_SIZE + 40 * sections
    size_of_headers = (headers_end + BLOCK - 1) // BLOCK * BLOCK
    mz = bytearray(MZ_SIZE)
    mz[0:2] = b"MZ"
    struct.pack_into("<HHHHH", mz, 2, 0x90, 3, 0, 4, 0)
    struct.pack_into("<H", mz, 0x18, 0x40)
    struct.pack_into("<I", mz, 0x3C, pe)
    program = bytes((0x0E + i) & 0xFF for i in range(dos_program))  # not zeros: it must be gone after
    table = bytearray()
    body = bytearray()
    for i in range(sections):
        name = f".s{i}".encode().ljust(8, b"\0")
        stored = i != 3
        size = 0x150 + 0x90 * i if stored else 0x1000
        raw = size_of_headers + len(body) if stored else 0
        table += name + struct.pack("<IIII12xI", size, 0x1000 * (i + 1), size if stored else 0, raw, 0x40000040)
        if stored:
            body += bytes((i * 37 + k) & 0xFF for k in range(size))
            body += bytes(-len(body) % BLOCK)
    header = bytearray(b"PE\0\0")
    header += struct.pack("<HHIIIHH", 0x14C, sections, 0, 0, 0, OPTIONAL_SIZE, 0x103)
    optional = bytearray(OPTIONAL_SIZE)
    struct.pack_into("<H", optional, 0, 0x10B)
    struct.pack_into("<II", optional, 32, 0x1000, BLOCK)  # section and file alignment
    struct.pack_into("<II", optional, 56, 0x1000 * (sections + 1), size_of_headers)
    struct.pack_into("<I", optional, 92, 16)
    out = mz + program + header + optional + table
    return bytes(out + bytes(size_of_headers - len(out)) + body)


def run_script(path):
    return subprocess.run([sys.executable, SCRIPT, path], capture_output=True, text=True)


class CompactHeadersScriptTest(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gantry-headers-")
        self.addCleanup(shutil.rmtree, self.dir)

    def compact(self, data):
        path = os.path.join(self.dir, "stub.exe")
        with open(path, "wb") as f:
            f.write(data)
        result = run_script(path)
        with open(path, "rb") as f:
            return result, f.read()

    def test_the_image_is_the_same_in_one_block_less(self):
        before = linker_layout()
        result, after = self.compact(before)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(after), len(before) - BLOCK)
        old_pe, old_optional, old_sections = layout(before)
        new_pe, new_optional, new_sections = layout(after)
        self.assertEqual(new_pe, MZ_SIZE)
        self.assertEqual(new_sections, old_sections)  # names, addresses and bytes
        self.assertEqual(struct.unpack_from("<I", new_optional, 60)[0], BLOCK)
        # The optional header differs only in SizeOfHeaders.
        self.assertEqual(new_optional[:60] + new_optional[64:], old_optional[:60] + old_optional[64:])
        # A second run changes nothing.
        result, again = self.compact(after)
        self.assertEqual((result.returncode, again), (0, after))

    def test_dos_runs_exit_cleanly(self):
        _, after = self.compact(linker_layout())
        paragraphs, ip, cs = struct.unpack_from("<H", after, 8)[0], *struct.unpack_from("<HH", after, 0x14)
        entry = paragraphs * 16 + cs * 16 + ip
        self.assertEqual(after[entry:entry + len(EXIT_DOS)], EXIT_DOS)
        last_page, pages = struct.unpack_from("<HH", after, 2)
        self.assertLessEqual(entry + len(EXIT_DOS), (pages - 1) * 512 + last_page)

    def test_left_alone(self):
        # (name, file): each exits 0 or 1 as given and leaves the file as it was.
        compact = self.compact(linker_layout())[1]
        many = linker_layout(sections=9)  # the headers need two blocks even without the DOS program
        cases = [("already compact", compact, 0), ("no block to gain", many, 0)]
        refused = {
            "not an MZ file": lambda d: b"ZM" + d[2:],
            "a PE32+ image": lambda d: d[:0x80 + 24] + b"\x0b\x02" + d[0x80 + 26:],
            "a symbol table": lambda d: d[:0x80 + 12] + struct.pack("<I", 0x3000) + d[0x80 + 16:],
            "a debug directory": lambda d: d[:0x80 + 24 + 96 + 48] + struct.pack("<II", 0x2000, 28) +
            d[0x80 + 24 + 96 + 56:],
            "a certificate": lambda d: d[:0x80 + 24 + 96 + 32] + struct.pack("<II", 0x1800, 64) +
            d[0x80 + 24 + 96 + 40:],
            "bytes in the header padding": lambda d: d[:0x3F0] + b"\x01" + d[0x3F1:],
        }
        for name, change in refused.items():
            cases.append((name, change(linker_layout()), 1))
        for name, data, status in cases:
            with self.subTest(name):
                result, after = self.compact(data)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(after, data)
                if status:
                    self.assertIn("stub.exe", result.stderr)


class BuiltStubTest(unittest.TestCase):

    def test_headers_take_one_block(self):
        with open(harness.win32_output("gantry-stub.exe"), "rb") as f:
            data = f.read()
        pe, optional, sections = layout(data)
        self.assertEqual(pe, MZ_SIZE)
        self.assertEqual(struct.unpack_from("<I", optional, 60)[0], BLOCK)
        self.assertEqual(len(data) % BLOCK, 0)
        path = os.path.join(tempfile.mkdtemp(prefix="gantry-headers-"), "stub.exe")
        self.addCleanup(shutil.rmtree, os.path.dirname(path))
        shutil.copy(harness.win32_output("gantry-stub.exe"), path)
        self.assertEqual(run_script(path).returncode, 0)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), data)


if __name__ == "__main__":
    unittest.main()
