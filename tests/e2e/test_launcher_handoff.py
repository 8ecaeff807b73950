"""The hand-off to the installer library, seen from the probe library: what
MainEntry receives, the exit status it makes, the hook slots it finds, the
temporary library file, and the runs in which no MainEntry is called (a
damaged first entry, a named installed library that fails its check, a
library without MainEntry)."""

import os
import random
import unittest
import zlib

import harness
import probe_util
from probe_util import DEL, SLOT_FIRST_STORED, SLOT_LIBRARY_STORED

FIRST = bytes(range(256)) * 12 + b"end of the first entry"
DATA = b"a further entry, extracted by the library itself\n" * 200
EXTRA = "0102030405060708"
EXIT = probe_util.launcher_exit_statuses()
RAMP = (1, 2, 3, -4, -5, -6)
LIBRARY_FLAGS = 0x40020000  # bits the launcher leaves to the library
SLOT_VALUES = {3: 12345, 12: 0xCAFE}


class HandOffTestCase(probe_util.LauncherTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.first = cls.write("first.bin", FIRST)
        cls.data = cls.write("data.bin", DATA)

    @classmethod
    def pack_variant(cls, variant, **kwargs):
        return cls.pack(variant + ".exe", cls.first, library=probe_util.probe_dll(variant),
                        entries=[cls.data], **kwargs)

    def data_entry(self, setup):
        return self.payload(setup).entries[-1]

    def assertTempLibraryDeleted(self, run):
        """The run deleted the one temporary library it made, and none is left."""
        deleted = [c.args[0][1] for c in run.calls_to("DeleteFileA")]
        self.assertEqual(len(deleted), 1, run.calls)
        path = probe_util.host_path(self.session, deleted[0])
        self.assertEqual(os.path.dirname(path), self.session.windows_dir)
        self.assertRegex(os.path.basename(path), probe_util.temp_name_regex())
        self.assertNoTempLibrary()
        return deleted[0]

    def assertNoEndRequests(self, run):
        self.assertEqual(run.calls_to("ExitWindowsEx"), [])
        self.assertEqual(run.calls_to("WinExec"), [])


class MainEntryTest(HandOffTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.setup = cls.pack("setup.exe", cls.first, entries=[cls.data], options=[
            "--extra", EXTRA, "--ramp", ",".join(map(str, RAMP)), "--flags", hex(LIBRARY_FLAGS)]
            + [f"--size-slot={k}={v}" for k, v in SLOT_VALUES.items()])

    def test_what_main_entry_receives(self):
        payload = self.payload(self.setup)
        # A redirection to the setup itself: the library's command line ends
        # before the DEL.
        run = self.launch(self.setup, "alpha  beta" + DEL + "0 " + harness.wine_path(self.setup),
                          ["return 0x12345"], trace=True)
        log = run.log
        self.assertIsNotNone(log, run.result.output)
        self.assertEqual(run.status, 0x2345)
        self.assertEqual(run.boxes, [])

        self.assertEqual(log["commandLine"], "alpha  beta")
        self.assertEqual(log.number("restartFlag"), 1)
        self.assertEqual(log.number("runAfter0"), 0)
        self.assertEqual(log.number("scratchNonNull"), 1)

        base = payload.base
        # readPosition counts the entries' Deflate data only, not the trailers.
        data_bytes = sum(payload.sizes[slot] - probe_util.RAW_TRAILER
                         for slot in (SLOT_FIRST_STORED, SLOT_LIBRARY_STORED))
        expected = {
            "instance": log.number("exeModule"),
            "readPosition": base + data_bytes,
            "volumeBase": 0,
            "payloadBase": base,
            "bytesWritten": 0,
            "abortRequested": 0,
            "errorCode": 0,
            "silent": 0,
            "headerFlags": LIBRARY_FLAGS,
            "displayFlags": 0,
            "libraryPalette": 0,
            "memoryTarget": 0,
            "rampPalette": 0,
        }
        expected.update({f"sizeTable.{i}": v for i, v in enumerate(payload.sizes)})
        expected.update({f"colourRamp.{i}": v for i, v in enumerate(RAMP)})
        for field, value in expected.items():
            self.assertEqual(log.ctx(field), value, field)
        self.assertEqual(log["ctx.headerExtra"], EXTRA)
        for field in ("mainWindow", "firstEntryBlock", "firstEntryData"):
            self.assertNotEqual(log.ctx(field), 0, field)
        self.assertEqual(log.number("isWindow"), 1)
        self.assertGreaterEqual(log.ctx("archiveFile"), 0)
        for slot in ("mainEntry", "progressHook", "paintHook", "writeHook", "messageHook"):
            self.assertEqual(log["slot." + slot], "probe", slot)
        for service in ("extractEntry", "crcUpdate"):
            self.assertEqual(log["slot." + service], "launcher", service)
        # The first entry, decoded into its block, through the launcher's own CRC-32.
        self.assertEqual(log.number("firstEntry.crc"), zlib.crc32(FIRST))
        self.assertEqual(log["firstEntry.head"], FIRST[:16].hex())

        # The library ran from its temporary file in the Windows directory,
        # was released after MainEntry, and its file is gone.
        module = log["modulePath"]
        self.assertEqual(log.number("moduleExists"), 1)
        self.assertEqual(module.rsplit("\\", 1)[0], log["windowsDirectory"])
        self.assertRegex(module.rsplit("\\", 1)[1], probe_util.temp_name_regex())
        self.assertEqual(log.names()[-2:], ["return", "detach"])
        loads = [c.args[0][1] for c in run.calls_to("LoadLibraryExA") if c.pid == log.number("pid")]
        self.assertEqual(loads, [module])
        self.assertEqual(self.assertTempLibraryDeleted(run), module)
        self.assertFalse(os.path.exists(probe_util.host_path(self.session, module)))
        self.assertNoEndRequests(run)

    def test_temporary_name_skips_existing_files(self):
        pattern = self.texts["tempNamePattern"].lstrip("\\")
        taken = [pattern % n for n in range(3)]
        for name in taken:
            with open(os.path.join(self.session.windows_dir, name), "wb") as f:
                f.write(b"not the launcher's")
        run = self.launch(self.setup, "", ["return 0"], trace=True)
        self.assertEqual(run.log["modulePath"], run.log["windowsDirectory"] + "\\" + pattern % 3)
        self.assertEqual(probe_util.leftover_temp_libraries(self.session), sorted(taken))
        (deleted,) = run.calls_to("DeleteFileA")
        self.assertEqual(deleted.args[0][1], run.log["modulePath"])

    def test_exit_status_is_the_low_half_of_the_result(self):
        cases = [(0x10001, 1), (-1, 65535), (0, 0), (0x7FFF8000, 0x8000)]
        for result, status in cases:
            with self.subTest(result=result):
                run = self.launch(self.setup, "", [f"return {result}"])
                self.assertEqual(run.log.named("return"), [{"value": str(result)}])
                self.assertEqual(run.status, status)
                self.assertEqual(run.boxes, [])

    def test_hooks_reach_the_library(self):
        entry = self.data_entry(self.setup)
        out = harness.wine_path(self.out_path("data.bin"))
        run = self.launch(self.setup, "", [
            f"extract {entry.offset} {entry.stored} {out} file",
            "send 1025 7 -9", "post 1026 1 2",
            "settimer 7 20", "invalidate", "pump 300", "return 0"])
        log = run.log
        self.assertEqual(log.named("message"), [{"msg": "1025", "wparam": "7", "lparam": "-9"},
                                                {"msg": "1026", "wparam": "1", "lparam": "2"}])
        progress = [e["value"] for e in log.named("progress")]
        # 1 before each block of the extraction, then 0 for ticks of a timer
        # other than the backdrop's own.
        self.assertIn("1", progress)
        self.assertIn("0", progress)
        self.assertEqual(progress, sorted(progress, reverse=True))
        paints = log.named("paint")
        self.assertGreaterEqual(len(paints), 1)
        self.assertEqual({p["window"] for p in paints}, {str(log.ctx("mainWindow"))})

    def test_crc_service(self):
        run = self.launch(self.setup, "", ["crc 123456789", "return 0"])
        self.assertEqual(run.log.named("crc"), [{"value": str(0xCBF43926), "length": "9"}])


class DamagedFirstEntryTest(HandOffTestCase):
    """errorCode 2 after the launcher's own extractions: the generic box, the
    library neither loaded nor left behind, and no end-of-run request."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.setup = cls.pack("setup.exe", cls.first)

    def damaged(self, name, offset, change):
        data = bytearray(self.read(self.setup))
        data[offset] = change(data[offset])
        return self.write(name, bytes(data))

    def test_damaged_first_entry(self):
        first = self.payload(self.setup).entries[0]
        cases = [
            # bits 1-2 of the first byte are the block type: 3 is reserved
            ("reserved block type", first.data_offset, lambda b: b | 0x06),
            ("stored CRC-32", first.end - 1, lambda b: b ^ 0xFF),
        ]
        for label, offset, change in cases:
            with self.subTest(label):
                setup = self.damaged(label.replace(" ", "-") + ".exe", offset, change)
                run = self.launch(setup, "", ["return 5"], trace=True)
                self.assertBox(run, self.texts["genericErrorText"], owned=True)
                self.assertEqual(run.status, EXIT["DAMAGED"])
                self.assertIsNone(run.log, "the library was loaded")
                temp = self.assertTempLibraryDeleted(run)
                self.assertNotIn(temp.lower(), [c.args[0][1].lower() for c in run.calls_to("LoadLibraryExA")])
                self.assertNoEndRequests(run)


class LibrarySourceTest(HandOffTestCase):
    """Which library is loaded, and which file is deleted at the end."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.installed = cls.write("installed-probe.dll", cls.read(probe_util.probe_dll()))
        cls.installed_size = os.path.getsize(cls.installed)
        cls.not_a_library = cls.write("not-a-library.dll", b"this is no library\n" * 50)
        cls.nomain = cls.pack_variant("probe-nomain")
        cls.text_library = cls.pack("text-library.exe", cls.first, library=cls.not_a_library)

    def named_setup(self, name, path, size):
        return self.pack(name, self.first, installed_library=path, library_size=size)

    def test_named_library_of_the_right_size(self):
        path = harness.wine_path(self.installed)
        setup = self.named_setup("named.exe", path, self.installed_size)
        run = self.launch(setup, "", ["return 6"], trace=True)
        self.assertEqual(run.status, 6)
        self.assertEqual(run.boxes, [])
        self.assertEqual(run.log["modulePath"].lower(), path.lower())
        self.assertEqual([c.args[0][1] for c in run.calls_to("LoadLibraryExA")
                          if c.pid == run.log.number("pid")], [path])
        self.assertEqual(run.calls_to("DeleteFileA"), [])
        self.assertEqual(os.path.getsize(self.installed), self.installed_size)
        self.assertNoTempLibrary()

    def test_named_library_that_fails_its_check(self):
        path = harness.wine_path(self.installed)
        cases = [
            ("one byte more than the file", path, self.installed_size + 1),
            ("one byte less than the file", path, self.installed_size - 1),
            ("missing", harness.wine_path(self.work) + "\\missing-probe.dll", self.installed_size),
        ]
        for label, named, size in cases:
            with self.subTest(label):
                setup = self.named_setup(label.replace(" ", "-") + ".exe", named, size)
                run = self.launch(setup, "", ["return 6"], trace=True)
                self.assertBox(run, self.texts["namedLibraryFailedText"], owned=True)
                self.assertEqual(run.status, EXIT["NAMED_LIBRARY"])
                self.assertIsNone(run.log, "a library was loaded")
                self.assertNotIn(named.lower(), [c.args[0][1].lower() for c in run.calls_to("LoadLibraryExA")])
                self.assertEqual(run.calls_to("DeleteFileA"), [])
                self.assertEqual(os.path.getsize(self.installed), self.installed_size)
                self.assertNoTempLibrary()
                self.assertNoEndRequests(run)

    def test_library_that_gives_no_main_entry(self):
        for label, setup in (("no MainEntry export", self.nomain), ("not a library", self.text_library)):
            with self.subTest(label):
                run = self.launch(setup, "", ["return 6"], trace=True)
                self.assertBox(run, self.texts["libraryFailedText"], owned=True)
                self.assertEqual(run.status, EXIT["LIBRARY"])
                self.assertTempLibraryDeleted(run)
                self.assertNoEndRequests(run)
                if label == "no MainEntry export":
                    # Loaded, never called, released before its file went.
                    self.assertEqual([e for e in run.log.names() if e in ("attach", "mainentry", "detach")],
                                     ["attach", "detach"])


class LibraryHookTest(HandOffTestCase):
    """The library's own extractions with and without its WriteHook and
    VolumeHook exports."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.setups = {v: cls.pack_variant(v) for v in ("probe", "probe-nowrite", "probe-novolume")}

    def extract(self, variant, *options):
        setup = self.setups[variant]
        entry = self.data_entry(setup)
        out = self.out_path(f"{variant}-{len(options)}.bin")
        run = self.launch(setup, "", [" ".join([f"extract {entry.offset} {entry.stored}",
                                                harness.wine_path(out)] + list(options)), "return 0"])
        self.assertIsNotNone(run.log, run.result.output)
        (extracted,) = run.log.named("extract")
        return run, extracted, out

    def assertExtracted(self, extracted, out):
        self.assertEqual(extracted["result"], "0")
        self.assertEqual(extracted["errorCode"], "0")
        self.assertEqual(extracted["abortRequested"], "0")
        self.assertEqual(int(extracted["crcOut"]), zlib.crc32(DATA))
        self.assertEqual(int(extracted["bytes"]), len(DATA))
        self.assertEqual(self.read(out), DATA)

    def test_extraction_to_a_file_handle(self):
        # Without a WriteHook export the slot keeps the launcher's own writer.
        for variant, writer in (("probe", "probe"), ("probe-nowrite", "launcher")):
            with self.subTest(variant):
                run, extracted, out = self.extract(variant, "file")
                self.assertEqual(run.log["slot.writeHook"], writer)
                self.assertEqual(extracted["sink"], writer)
                self.assertExtracted(extracted, out)
                self.assertEqual(bool(run.log.named("write")), writer == "probe")

    def test_extraction_from_the_volume_set(self):
        # Source -1: only a VolumeHook can say where the entry lies.
        run, extracted, out = self.extract("probe", "file", "source=-1")
        self.assertExtracted(extracted, out)
        self.assertGreaterEqual(len(run.log.named("volume")), 1)

        run, extracted, out = self.extract("probe-novolume", "file", "source=-1")
        self.assertEqual(extracted["errorCode"], "2")
        self.assertNotEqual(extracted["result"], "0")
        self.assertEqual(extracted["crcWritten"], "0")
        self.assertEqual(self.read(out), b"")

    def test_extraction_across_volumes(self):
        # A setup cut into volumes inside the further entry's data: the
        # library's VolumeHook opens each next volume where the last one ends.
        big = self.write("big.bin", random.Random(7).randbytes(250000))  # stored as it is: 3 volumes
        setup = self.pack("volumes.exe", self.first, entries=[big], options=["--volume-size", "100k"])
        stem = setup[:-len(".exe")]
        parts = [stem + ".w%02d" % k for k in range(2, 100) if os.path.exists(stem + ".w%02d" % k)]
        self.assertGreaterEqual(len(parts), 2)
        entry = self.payload(setup, parts).entries[-1]
        starts, start = [], os.path.getsize(setup)
        for part in parts:
            starts.append(start)
            start += os.path.getsize(part)
        out = self.out_path("big.bin")
        volumes = " ".join(f"{harness.wine_path(p)} {s}" for p, s in zip(parts, starts))
        for source in ("source=archive", "source=-1"):
            with self.subTest(source):
                run = self.launch(setup, "", [f"volumes {volumes}", f"extract {entry.offset} {entry.stored} "
                                              f"{harness.wine_path(out)} file {source}", "return 0"])
                (extracted,) = run.log.named("extract")
                self.assertEqual(extracted["errorCode"], "0")
                self.assertEqual(int(extracted["crcOut"]), zlib.crc32(entry.decoded))
                self.assertEqual(self.read(out), entry.decoded)
                # Each switch made inside the data, not a look past its end.
                switched = [int(v["readPosition"]) for v in run.log.named("volume")
                            if v["chosen"] != "0" and v["remaining"] != "0"]
                self.assertEqual(switched, starts)

    def test_extraction_to_memory(self):
        run, extracted, out = self.extract("probe-nowrite", "mem")
        self.assertEqual(extracted["sink"], "memory")
        self.assertExtracted(extracted, out)


if __name__ == "__main__":
    unittest.main()
