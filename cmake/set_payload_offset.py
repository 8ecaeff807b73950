#!/usr/bin/env python3
"""Write a linked stub's own file size into its payload-offset record.

The record is the 12-byte marker followed by a 32-bit little-endian value
(launcher/payload_offset.h). It must appear exactly once, and its value must
still be the placeholder or already the file's size (a rebuilt file is
patched again; a second run changes nothing).

It also warns when the image has a .data section: the stub's link
(cmake/gantry_stub.ld) keeps initialised writable data out of the file, and
such data costs a section of its own, at least 512 bytes of every setup."""
import struct
import sys

MARKER = b"GantryPayOfs"
PLACEHOLDER = 0xFFFFFFFF

# PE layout: the offset of the "PE\0\0" signature at 0x3C; then the 20-byte
# file header (section count at +2, optional header size at +16) and the
# optional header; then 40-byte section headers: the name in the first 8
# bytes, the size in memory at +8 and the size in the file at +16.
PE_OFFSET_AT = 0x3C
FILE_HEADER_AT = 4
SECTION_HEADER_SIZE = 40


def section_sizes(data: bytes) -> dict:
    """Name -> (size in memory, size in the file) of every section; empty for a
    file that is no PE image."""
    if len(data) < PE_OFFSET_AT + 4:
        return {}
    (pe,) = struct.unpack_from("<I", data, PE_OFFSET_AT)
    if data[pe:pe + 4] != b"PE\0\0":
        return {}
    count, optional_size = struct.unpack_from("<H12xH", data, pe + FILE_HEADER_AT + 2)
    table = pe + FILE_HEADER_AT + 20 + optional_size
    sizes = {}
    for i in range(count):
        header = table + i * SECTION_HEADER_SIZE
        name = data[header:header + 8].rstrip(b"\0").decode("ascii", "replace")
        sizes[name] = struct.unpack_from("<I4xI", data, header + 8)
    return sizes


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
    writable = section_sizes(data).get(".data")
    if writable is not None:
        print(f"{path}: warning: {writable[0]} bytes of initialised writable data take a "
              f".data section of {writable[1]} bytes; zero-initialised storage needs none",
              file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
