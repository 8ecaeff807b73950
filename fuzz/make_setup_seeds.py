#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets that take setups, entries and
manifests (fuzz/seeds/<target>/, kept in the tree), from real setups that
gantry-pack builds with the win32 stub.

The setups cover both layouts, plain and install mode, an installed library,
volumes, and the header's flags. Their library entry is the first 4 KB of
the standard installer (the whole library compresses to about 70 KB; the fuzzers
never load it), so that every seed stays a few KB:

  inspect   the setup with the stub's code cut out: the 16-byte payload
            offset record (its value now 16) and the payload, size slot 13
            made the new length; the walker finds the payload as in the
            whole setup. Its volume files follow, each behind
            fuzz-inspect's separator.
  launch    the payload alone (fuzz-launch's payload begins at offset 0),
            size slot 13 made its length
  extract   each entry as stored, behind fuzz-extract's control block: once
            whole, once cut into three volumes inside its data, read from
            the volume set
  (launch and extract keep only what lies in the setup file itself)
  manifest  the decoded first entry of each install-mode setup, and a few
            hand-written manifests for the keys gantry-pack does not write

usage: make_setup_seeds.py GANTRY_PACK WIN32_BUILD_DIR OUTPUT_DIR
  e.g. make_setup_seeds.py build/host/gantry-pack build/win32 fuzz/seeds
Run it when the formats change; the seeds are committed.
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

MARKER = b"GantryPayOfs"
RECORD_SIZE = 16           # the marker and a 32-bit value
SLOT_ARCHIVE = 13          # size slot: the setup file's length
HEADER_SLOTS_AT = 24       # the size table's offset after the name part
LIBRARY_HEAD = 4096        # bytes of the standard installer taken as the library entry
MAX_SEED = 16 * 1024       # an entry larger than this makes no extract seed

# fuzz-inspect's separator between the setup file and its volumes.
VOLUME_SEPARATOR = b"\n--gantry-volume--\n"

# fuzz-extract's control block (fuzz_extract.cpp).
FLAG_ZIP = 0x01
FLAG_FROM_VOLUME_SET = 0x02
FLAG_CUT_SHIFT = 2
FLAG_WHOLE_STORED = 0x10


def slot_offset(payload, slot):
    name_length = payload[0]
    name_part = 1 + (name_length + 4 if name_length else 0)
    return name_part + HEADER_SLOTS_AT + 4 * slot


def set_archive_size(payload, at, new_length):
    """Makes size slot 13 of the header at `at` the new length, when set."""
    offset = at + slot_offset(payload[at:], SLOT_ARCHIVE)
    (old,) = struct.unpack_from("<I", payload, offset)
    if old != 0:
        struct.pack_into("<I", payload, offset, new_length)


def inspect(pack, setup):
    result = subprocess.run([pack, "inspect", setup, "--json"], capture_output=True, check=False)
    report = json.loads(result.stdout)
    if not report["ok"]:
        sys.exit(f"{setup} does not inspect clean: {result.stdout.decode()}")
    return report


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def extract_seeds(name, entry, zip_layout):
    """The entry whole, and cut at three points inside its data."""
    base = FLAG_ZIP if zip_layout else 0
    seeds = {}
    whole = bytes([base | FLAG_WHOLE_STORED]) + bytes(6) + bytes(4) + entry
    seeds[f"{name}-whole"] = whole
    data_begin = 0
    data_end = len(entry) - 4
    if zip_layout:
        (name_length,) = struct.unpack_from("<H", entry, 26)
        data_begin = 30 + name_length
        data_end = len(entry)
    span = data_end - data_begin
    if span >= 4:
        cuts = [data_begin + span // 4, data_begin + span // 2, data_begin + 3 * span // 4]
        flags = base | FLAG_FROM_VOLUME_SET | (3 << FLAG_CUT_SHIFT)
        block = bytes([flags]) + b"".join(struct.pack("<H", c) for c in cuts)
        seeds[f"{name}-volumes"] = block + struct.pack("<I", len(entry)) + entry
    return seeds


HAND_MANIFESTS = {
    # Keys gantry-pack writes only on request, CRLF lines, an unknown key and
    # a last line without its line end.
    "hand-run-after": (
        "gantry-manifest 1\r\ntitle Demo App\r\ndestination C:\\Program Files\\Demo\r\n"
        "run-after \"$DEST\\app.exe\" /welcome\r\nrun-after-silent 1\r\nheader-length 81\r\n"
        "layout raw\r\nfuture-key some value\r\n\r\n"
        "file 0 120 300 0a1b2c3d app.exe\r\nfile 120 40 12 ffffffff docs/read me.txt"),
    # The pages block: licence lines (an empty one bare), spread out, and a run label.
    "hand-pages": (
        "gantry-manifest 1\nlicense TERMS\ntitle Paged\ndestination C:\\Paged\n"
        "run-after $DEST\\app.exe\nheader-length 81\nlayout raw\nlicense\n"
        "file 0 120 300 0a1b2c3d app.exe\nlicense Use it well.\nrun-label Paged App\n"),
    "hand-volumes": (
        "gantry-manifest 1\ntitle Split\ndestination D:\\Split\nheader-length 340\nlayout zip\n"
        "volume 2 4096\nvolume 3 8192\nfile 0 5000 9000 00000000 big\\part.bin\n"
        "file 5000 100 100 12345678 big\\other.bin\n"),
    # Shortcuts: one with every optional line, one with its target alone.
    "hand-shortcuts": (
        "gantry-manifest 1\ntitle Links\ndestination C:\\Links\nheader-length 81\nlayout raw\n"
        "file 0 10 10 00000000 app.exe\nid Links\n"
        "shortcut $STARTMENU\\Programs\\Links\\App.lnk\nshortcut-target $DEST\\app.exe\n"
        "shortcut-arguments /x \"a b\"\nshortcut-working-folder $DEST\nshortcut-icon 2 $DEST\\app.exe\n"
        "shortcut-description Starts the app\n"
        "shortcut $DESKTOP/Caf\u00e9.LNK\nshortcut-target $WINDIR\\notepad.exe\n"),
}


def main():
    pack, win32_dir, out_dir = sys.argv[1], sys.argv[2], sys.argv[3]
    stub = os.path.join(win32_dir, "gantry-stub.exe")
    with open(os.path.join(win32_dir, "gantry-installer.dll"), "rb") as f:
        library_head = f.read(LIBRARY_HEAD)
    targets = ["inspect", "launch", "extract", "manifest"]
    for target in targets:
        shutil.rmtree(os.path.join(out_dir, target), ignore_errors=True)
        os.makedirs(os.path.join(out_dir, target))

    work = tempfile.mkdtemp(prefix="gantry-seeds-")
    try:
        def source(name, data):
            path = os.path.join(work, name)
            write(path, data)
            return path

        lib = source("lib.dll", library_head)
        first = source("first.txt", b"the first entry of a plain setup\n" * 12)
        readme = source("readme.txt", b"Read me: a small text installed with the demo.\n" * 6)
        app = source("app.exe", bytes(range(256)) * 4)
        # Noise that Deflate cannot shrink: the volume set needs bytes to split.
        state = 12345
        noise = bytearray()
        for _ in range(3000):
            state = (state * 1103515245 + 12345) & 0xFFFFFFFF
            noise.append(state >> 24)
        blob = source("data.bin", bytes(noise))
        extra = source("extra.bin", b"an entry after the installed files" * 8)
        common = ["--stub", stub, "-q", "--level", "9", "--jobs", "1"]
        setups = {
            "plain-raw": ["--first", first, "--library", lib],
            "plain-zip-banner": ["--first", first, "--library", lib, "--layout", "zip", "--show", "1",
                                 "--caption", "--palette", "--extra", "0102030405060708"],
            "installed-library": ["--first", first, "--installed-library", "C:\\Program Files\\Demo\\setup.dll",
                                  "--library-size", "4096", "--no-ramp", "--count-writes", "--size-check", "off"],
            "install-raw": ["--library", lib, "--install", f"{readme}=docs\\readme.txt",
                            "--install", f"{app}=bin/app.exe", "--title", "Demo App",
                            "--destination", "C:\\Demo", "--run-after", "$DEST\\bin\\app.exe",
                            "--entry", extra, "--size-slot", "3=7"],
            "install-zip": ["--library", lib, "--install", f"{readme}=readme.txt",
                            "--install", f"{first}=notes/first.txt", "--layout", "zip",
                            "--run-after", "notepad.exe", "--run-after-silent"],
            "install-volumes": ["--library", lib, "--install", f"{readme}=readme.txt",
                                "--install", f"{blob}=data/one.bin", "--install", f"{blob}=data/two.bin",
                                "--volume-size", "21000"],
        }
        count = 0
        for name, options in setups.items():
            setup = os.path.join(work, name + ".exe")
            subprocess.run([pack, "build", "-o", setup] + common + options, check=True)
            report = inspect(pack, setup)
            with open(setup, "rb") as f:
                data = f.read()
            base = report["payloadBase"]
            payload = bytearray(data[base:])

            launch = bytearray(payload)
            set_archive_size(launch, 0, len(launch))
            write(os.path.join(out_dir, "launch", name), launch)

            record_at = data.find(MARKER)
            carved = bytearray(data[record_at:record_at + len(MARKER)] + struct.pack("<I", RECORD_SIZE) + payload)
            set_archive_size(carved, RECORD_SIZE, len(carved))
            for volume in report["volumes"][1:]:
                with open(os.path.join(work, os.path.basename(volume["path"])), "rb") as f:
                    carved += VOLUME_SEPARATOR + f.read()
            write(os.path.join(out_dir, "inspect", name), carved)
            count += 2

            zip_layout = report["header"]["flags"]["layout"] == "zip"
            volume_count = len(report["volumes"])
            for entry in report["entries"]:
                if entry["volume"] != 1 or entry["stored"] > MAX_SEED:
                    continue
                start = entry["offset"]
                stored = data[start:start + entry["stored"]]
                if len(stored) != entry["stored"]:
                    continue  # it runs into the next volume
                seeds = extract_seeds(f"{name}-{entry['number']}", stored, zip_layout)
                for seed_name, seed in seeds.items():
                    write(os.path.join(out_dir, "extract", seed_name), seed)
                    count += 1

            if report.get("manifest") and volume_count >= 1:
                result = subprocess.run([pack, "extract", setup, "--entry", "1"], capture_output=True, check=True)
                write(os.path.join(out_dir, "manifest", name), result.stdout)
                count += 1
        for name, text in HAND_MANIFESTS.items():
            write(os.path.join(out_dir, "manifest", name), text.encode())
            count += 1
    finally:
        shutil.rmtree(work)
    print(f"{count} seeds in {out_dir}/{{{','.join(targets)}}}")


if __name__ == "__main__":
    main()
