#!/usr/bin/env python3
"""size_report.py: where the bytes of a 32-bit Windows program or DLL go.

Prints a PE file's size on disk and each section's raw size (what it takes in
the file, rounded to the file alignment) and virtual size (its contents),
and, given the GNU ld map of the same link (-Wl,-Map,FILE), what each input
object contributes to each section, largest first, with the objects of one
archive grouped as "archive(member)". It reads the file itself: no pefile,
no objdump.

    scripts/size_report.py build/win32/gantry-installer.dll
    scripts/size_report.py build/win32/gantry-installer.dll --map build/win32/gantry-installer.map --min 512

The win32 build writes the library's map beside it (installer/CMakeLists.txt).
The map's sizes are before stripping, so the debugging sections it lists are
not in the file. Exit status: 0, or 2 when
a file cannot be read or is not a PE image.
"""

import argparse
import collections
import re
import signal
import struct
import sys


def pe_sections(data):
    """(name, raw size, virtual size) of each section of a PE image."""
    if data[:2] != b"MZ":
        raise ValueError("no MZ header")
    (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe_offset : pe_offset + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    count, optional_size = struct.unpack_from("<H12xH", data, pe_offset + 6)
    table = pe_offset + 24 + optional_size
    sections = []
    for index in range(count):
        entry = table + 40 * index
        name = data[entry : entry + 8].rstrip(b"\0").decode("ascii", "replace")
        virtual_size, _, raw_size = struct.unpack_from("<III", data, entry + 8)
        sections.append((name, raw_size, virtual_size))
    return sections


# Lines of the "Linker script and memory map" part of a GNU ld map: an output
# section at column 0, an input section indented by one space with its
# address, size and object on the same line or, after a long section name,
# on the next.
OUTPUT_SECTION = re.compile(r"^(\.\S+)(\s+0x[0-9a-f]+\s+0x[0-9a-f]+)?\s*$")
INPUT_NAME_ONLY = re.compile(r"^ (\.\S+)\s*$")
INPUT_SECTION = re.compile(r"^ (\.\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$")


def map_contributions(text):
    """{output section: {object: bytes}} from a GNU ld map's memory map."""
    _, _, memory_map = text.partition("Linker script and memory map")
    contributions = collections.defaultdict(collections.Counter)
    output = None
    pending_input = None
    for line in memory_map.splitlines():
        match = OUTPUT_SECTION.match(line)
        if match:
            output = match.group(1)
            continue
        match = INPUT_NAME_ONLY.match(line)
        if match:
            pending_input = match.group(1)
            continue
        match = INPUT_SECTION.match(line)
        if match and output:
            if not (match.group(1) or pending_input):
                continue
            pending_input = None
            size = int(match.group(2), 16)
            if size:
                contributions[output][match.group(3).rsplit("/", 1)[-1]] += size
    return contributions


def main():
    # Piped into head: end quietly when the reader stops reading.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("image", help="a PE program or DLL")
    parser.add_argument("--map", help="the GNU ld map of the same link")
    parser.add_argument("--min", type=int, default=1024, help="smallest contribution listed (bytes)")
    args = parser.parse_args()
    try:
        with open(args.image, "rb") as handle:
            data = handle.read()
        sections = pe_sections(data)
    except (OSError, ValueError, struct.error) as fault:
        print(f"size_report: {args.image}: {fault}", file=sys.stderr)
        return 2
    print(f"{args.image}: {len(data)} bytes on disk")
    print(f"  {'section':10} {'raw':>8} {'virtual':>8}")
    for name, raw, virtual in sections:
        print(f"  {name:10} {raw:8} {virtual:8}")
    if args.map:
        try:
            with open(args.map, encoding="utf-8", errors="replace") as handle:
                contributions = map_contributions(handle.read())
        except OSError as fault:
            print(f"size_report: {args.map}: {fault}", file=sys.stderr)
            return 2
        shown = {name for name, _, _ in sections} | {".eh_frame"}
        for output, objects in sorted(contributions.items(), key=lambda item: -sum(item[1].values())):
            if output not in shown:
                continue
            print(f"{output} {sum(objects.values())} bytes by object (map, before stripping):")
            rest = 0
            for name, size in objects.most_common():
                if size >= args.min:
                    print(f"  {size:8} {name}")
                else:
                    rest += size
            if rest:
                print(f"  {rest:8} (each under {args.min} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
