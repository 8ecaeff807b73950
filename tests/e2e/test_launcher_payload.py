"""Where the launcher finds its payload, and the checks it makes before the
hand-off: a payload appended to the stub by plain concatenation, the payload
redirected by the command line (DEL, shift, path), a redirection to a file
that does not exist, an archive that ends inside the payload header, and the
archive size check against size slot 13.

Every failure of the launch ends the run at once with its own status
(sdk/gantry.h) after one box with the generic text; the installer library is
then never loaded."""

import struct
import unittest
import zlib

import harness
import probe_util
import resource_util
from probe_util import DEL, SLOT_ARCHIVE

FIRST = b"first entry of the payload tests\n" * 40
SHIFT = 1024
EXIT = probe_util.launcher_exit_statuses()


class PayloadTestCase(probe_util.LauncherTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.first = cls.write("first.bin", FIRST)
        cls.setup = cls.pack("setup.exe", cls.first)
        cls.setup_bytes = cls.read(cls.setup)
        cls.setup_payload = cls.payload(cls.setup)

    @classmethod
    def with_archive_size(cls, name, data, size, shift=0):
        """data (the setup, possibly with bytes after it, or `shift` bytes
        before it) with size slot 13 set to `size`."""
        slot_at = shift + cls.setup_payload.base + cls.setup_payload.header_length - \
            4 * (probe_util.SIZE_SLOTS - SLOT_ARCHIVE)
        patched = bytearray(data)
        struct.pack_into("<I", patched, slot_at, size & 0xFFFFFFFF)
        return cls.write(name, bytes(patched))

    def assertLibraryRan(self, run, status):
        self.assertEqual(run.status, status, run.result)
        self.assertEqual(run.boxes, [])
        self.assertIsNotNone(run.log, "the probe's MainEntry did not run\n" + run.result.output)
        self.assertEqual(run.log.ctx("errorCode"), 0)
        self.assertEqual(run.log.number("firstEntry.crc"), zlib.crc32(FIRST))

    def assertLaunchFailed(self, run, owned, status):
        self.assertBox(run, self.texts["genericErrorText"], owned)
        self.assertEqual(run.status, EXIT[status])
        self.assertIsNone(run.log, "the installer library was loaded")
        self.assertNoTempLibrary()


class PayloadLocationTest(PayloadTestCase):

    def test_setup_is_the_stub_followed_by_its_payload(self):
        # The stub with its own resources (resource_util.py), then the payload.
        base = self.setup_payload.base
        resource_util.assert_stub_with_own_resources(self, self.stub_bytes, self.setup_bytes[:base])
        self.assertEqual(self.setup_payload.sizes[SLOT_ARCHIVE], len(self.setup_bytes))
        # A payload made elsewhere and appended to a fresh copy of the stub
        # (its size slot telling the joined file's length, which is the
        # setup's without its resources).
        joined_bytes = self.stub_bytes + self.setup_bytes[base:]
        joined = self.with_archive_size("joined.exe", joined_bytes, len(joined_bytes),
                                        shift=len(self.stub_bytes) - base)
        run = self.launch(joined, "one two", ["return 7"])
        self.assertLibraryRan(run, 7)
        self.assertEqual(run.log.ctx("payloadBase"), len(self.stub_bytes))
        self.assertEqual(run.log["commandLine"], "one two")
        self.assertEqual(run.log["exePath"].lower(), harness.wine_path(joined).lower())

    def test_redirection_to_a_shifted_payload_in_another_file(self):
        # The bare stub reads a file whose payload lies SHIFT bytes further
        # on than in the setup (whose launcher part, with its own resources,
        # is longer than the stub by `grown`); the library sees "/s" alone.
        data = bytes(SHIFT) + self.setup_bytes
        other = self.with_archive_size("shifted.bin", data, len(data), shift=SHIFT)
        grown = self.setup_payload.base - len(self.stub_bytes)
        run = self.launch(probe_util.stub_exe(), "/s" + DEL + f"{SHIFT + grown} " + harness.wine_path(other),
                          ["return 3"])
        self.assertLibraryRan(run, 3)
        self.assertEqual(run.log["commandLine"], "/s")
        self.assertEqual(run.log.ctx("silent"), 1)
        self.assertEqual(run.log.ctx("payloadBase"), self.setup_payload.base + SHIFT)
        self.assertEqual(run.log.ctx("sizeTable.%d" % SLOT_ARCHIVE), len(data))

    def test_archive_that_ends_inside_the_header(self):
        cases = [
            ("the bare stub", probe_util.stub_exe()),
            ("a setup cut in its header", self.write("cut.exe", self.setup_bytes[:self.setup_payload.base + 40])),
        ]
        for label, setup in cases:
            with self.subTest(label):
                # The header is read before the backdrop exists.
                self.assertLaunchFailed(self.launch(setup, "", ["return 2"]), owned=False, status="HEADER")

    def test_redirection_to_a_missing_file(self):
        missing = harness.wine_path(self.work) + "\\no-such-setup.exe"
        cases = [
            ("shift 0", DEL + "0 " + missing),
            ("no digits", DEL + " " + missing),
            ("silent switch and a shift", "/S" + DEL + "1024 " + missing),
        ]
        for label, arguments in cases:
            with self.subTest(label):
                run = self.launch(self.setup, arguments)
                if arguments.startswith("/S"):
                    # Silent: no box at all, the same status.
                    self.assertEqual(run.boxes, [])
                    self.assertEqual(run.status, EXIT["ARCHIVE_OPEN"])
                    self.assertIsNone(run.log, "the installer library was loaded")
                else:
                    # No window exists yet: the box has no owner.
                    self.assertLaunchFailed(run, owned=False, status="ARCHIVE_OPEN")


class ArchiveSizeCheckTest(PayloadTestCase):

    def test_exact_size_runs(self):
        run = self.launch(self.setup, "", ["return 0x10005"])
        self.assertLibraryRan(run, 5)
        self.assertEqual(run.log.ctx("sizeTable.%d" % SLOT_ARCHIVE), len(self.setup_bytes))

    def test_size_that_differs_from_the_file(self):
        cases = [
            ("one byte appended", self.write("appended.exe", self.setup_bytes + b"\0")),
            ("slot one byte short", self.with_archive_size("short.exe", self.setup_bytes,
                                                           len(self.setup_bytes) - 1)),
            ("slot one byte long", self.with_archive_size("long.exe", self.setup_bytes,
                                                          len(self.setup_bytes) + 1)),
        ]
        for label, setup in cases:
            with self.subTest(label):
                run = self.launch(setup, "", ["return 9"])
                # The check runs once the backdrop exists: the box is its own.
                self.assertLaunchFailed(run, owned=True, status="ARCHIVE_SIZE")

    def test_no_size_check_when_slot_is_zero(self):
        data = self.setup_bytes + b"trailing bytes the launcher does not look at"
        setup = self.with_archive_size("unchecked.exe", data, 0)
        run = self.launch(setup, "", ["return 4"])
        self.assertLibraryRan(run, 4)


if __name__ == "__main__":
    unittest.main()
