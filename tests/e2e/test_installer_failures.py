"""Setups that cannot complete, end to end under Wine, in silent runs: a
volume file missing from beside the setup, and one damaged byte in the
Deflate data of an installed file's entry (in both entry layouts). Each run
fails part-way, after earlier files were written, and must end with the
documented status, show no message (a silent run has no one to ask), leave
the destination as it found it (a folder it made is gone, a file it
replaced is back) and leave no temporary library in the prefix. An entry
that decodes to far more than its manifest line declares must also be
stopped before the file grows past that size."""

import os
import subprocess
import threading
import time
import unittest
import zlib

import harness
import installer_util

EXIT = installer_util.exit_codes()
TITLE = "Gantry Failure"
DESTINATION = r"C:\Failure Target\Product"
DAMAGED_FILE = "lib\\deep\\er\\big.dll"  # the fourth file: three are written before it


class FailureTestCase(harness.SessionTestCase):

    def setUp(self):
        super().setUp()
        self.work = os.path.join(self.session.dir, "work")
        self.installs = installer_util.sample_installs(self.work)
        self.top = installer_util.host_path(self.session, DESTINATION[:DESTINATION.index("\\", 3)])

    def build(self, layout="raw", volumes=3):
        setup, _ = installer_util.build_setup(os.path.join(self.work, "setup.exe"), self.installs, TITLE,
                                           r"C:\Program Files\Gantry Failure", layout=layout,
                                           volumes=volumes)
        return setup

    def check_failure(self, setup, status):
        """A silent run into DESTINATION ends with `status` and changes nothing."""
        before = installer_util.snapshot(self.top)
        temp_before = installer_util.temp_libraries(self.session)
        result = self.session.run(setup.path, installer_util.silent_arguments(DESTINATION),
                                  timeout=installer_util.RUN_TIMEOUT)
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, status, result)
        self.assertEqual(result.boxes, [], result)
        self.assertEqual(installer_util.snapshot(self.top), before, "the failed run left changes behind")
        self.assertEqual(installer_util.temp_libraries(self.session), temp_before,
                         "the temporary library was left behind")


class MissingVolumeTest(FailureTestCase):

    def check_missing(self, volume):
        setup = self.build()
        os.remove(setup.volume_paths[volume - 1])
        self.check_failure(setup, EXIT["VolumeMissing"])

    def test_middle_volume_missing(self):
        self.check_missing(2)

    def test_last_volume_missing(self):
        self.check_missing(3)


class DamagedEntryTest(FailureTestCase):

    def check_damaged(self, layout):
        # The folder exists with the first file in an older version: the run
        # replaces it before it meets the damage, and must put it back.
        old = {"readme.txt": b"the readme of an older version\r\n", "notes.txt": b"not the setup's\r\n"}
        root = installer_util.host_path(self.session, DESTINATION)
        for name, content in old.items():
            installer_util.write_file(os.path.join(root, name), content)
        setup = self.build(layout=layout, volumes=1)
        entry = setup.entry(DAMAGED_FILE)
        installer_util.damage_byte(setup, entry["dataOffset"] + entry["dataSize"] // 2)
        self.check_failure(setup, EXIT["BadEntry"])

    def test_raw_layout(self):
        self.check_damaged("raw")

    def test_zip_layout(self):
        self.check_damaged("zip")


class OversizedEntryTest(FailureTestCase):
    """A manifest line that declares 10 bytes for an entry of 64 MiB of zeros
    (a 64 kB entry): the run fails as for any bad entry, and the file never
    holds more than the 10 bytes it was promised."""

    DECLARED = 10
    DECODED = 64 << 20  # enough flushes for the growth to be seen long before the entry ends
    NAME = "bomb.bin"

    def pack(self, manifest_text, bomb, setup):
        first = installer_util.write_file(os.path.join(self.work, "manifest.txt"), manifest_text.encode())
        done = subprocess.run([installer_util.gantry_pack(), "build", "-q", "--no-verify", "-o", setup,
                               "--stub", installer_util.stub_exe(), "--first", first,
                               "--library", installer_util.installer_dll(), "--entry", bomb],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=installer_util.PACK_TIMEOUT)
        if done.returncode != 0:
            raise harness.HarnessError(done.stdout.decode("utf-8", "replace"))
        return installer_util.inspect(setup)

    def manifest(self, stored):
        return ("gantry-manifest 1\n"
                f"title {TITLE}\n"
                f"destination {DESTINATION}\n"
                "header-length 81\n"
                "layout raw\n"
                f"file 0 {stored} {self.DECLARED} {zlib.crc32(bytes(self.DECLARED)):08x} {self.NAME}\n")

    def test_stopped_at_the_declared_size(self):
        bomb = os.path.join(self.work, "zeros.bin")
        os.makedirs(self.work, exist_ok=True)
        with open(bomb, "wb") as f:
            f.truncate(self.DECODED)
        setup = os.path.join(self.work, "bomb.exe")
        # The file's entry comes after the manifest and the library, so its
        # stored size does not depend on the manifest that names it.
        info = self.pack(self.manifest(0), bomb, setup)
        stored = info["entries"][-1]["stored"]
        self.pack(self.manifest(stored), bomb, setup)
        os.remove(bomb)

        target = os.path.join(installer_util.host_path(self.session, DESTINATION), self.NAME)
        largest = [0]
        running = threading.Event()
        running.set()

        def watch():
            while running.is_set():
                try:
                    largest[0] = max(largest[0], os.path.getsize(target))
                except OSError:
                    pass
                time.sleep(0.001)

        watcher = threading.Thread(target=watch)
        watcher.start()
        try:
            result = self.session.run(setup, installer_util.silent_arguments(DESTINATION),
                                      timeout=installer_util.RUN_TIMEOUT)
        finally:
            running.clear()
            watcher.join()
        self.assertFalse(result.timed_out, result)
        self.assertEqual(result.status, EXIT["BadEntry"], result)
        self.assertEqual(result.boxes, [], result)
        self.assertLessEqual(largest[0], self.DECLARED, "the entry was written past its declared size")
        self.assertFalse(os.path.exists(target), "the failed file was left behind")


if __name__ == "__main__":
    unittest.main()
