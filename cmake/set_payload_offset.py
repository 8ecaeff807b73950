#!/usr/bin/env python3
"""Write a linked stub's own file size into its payload-offset record.

The record is the 12-byte marker followed by a 32-bit little-endian value
(launcher/payload_offset.h). It must appear exactly once, and its value must
still be the placeholder or already the file's size (a rebuilt file is
patched again; a second run changes nothing)."""
import struct
import sys

MARKER = b"GantryPayOfs"
PLACEHOLDER = 0xFFFFFFFF


def main(path: str) -> int:
    data = bytearray(open(path, "rb").read())
    at = data.find(MARKER)
    if at < 0 or data.find(MARKER, at + 1) >= 0:
        print(f"{path}: payload-offset marker not found exactly once", file=sys.stderr)
        return 1
    pos = at + len(MARKER)
    (value,) = struct.unpack_from("<I", data, pos)
    if value not in (PLACEHOLDER, len(data)):
        print(f"{path}: payload-offset record holds {value}, not the placeholder", file=sys.stderr)
        return 1
    struct.pack_into("<I", data, pos, len(data))
    open(path, "wb").write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
