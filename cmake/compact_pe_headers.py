#!/usr/bin/env python3
"""Move a linked stub's PE headers up against its MZ header, so that they fit
one 512-byte block of the file instead of two.

The linker writes a DOS program of 64 bytes after the 64-byte MZ header (the
message "This program cannot be run in DOS mode") and puts the PE headers
behind it: with the stub's five sections they end 64 bytes past the first
512, so the headers take 1024 bytes of every setup. Without the DOS program
they end exactly at 512: the PE signature moves to 0x40 (e_lfanew), the
headers' size becomes 512, every section's file data moves 512 bytes down
and its file offset with it. Addresses in memory are untouched: the image
the loader maps is the same, byte for byte.

Under DOS the file still ends cleanly, with exit status 1: the MZ header
shrinks to two paragraphs and its unused reserved words hold the five bytes
"mov ax, 4C01h; int 21h" as the whole DOS program.

Refused (status 1, the file left as it was): a file that is no PE32 image,
one with a symbol table, a certificate or a debug directory (each holds file
offsets this move would leave wrong), and one whose header padding holds
anything but zeros. A file already compact is left alone (a rebuilt file is
compacted again; a second run changes nothing)."""
import struct
import sys

PE_OFFSET_AT = 0x3C
MZ_HEADER_SIZE = 0x40
FILE_HEADER_SIZE = 20
SECTION_HEADER_SIZE = 40
PE32_MAGIC = 0x10B
# Optional header fields (PE32): FileAlignment, SizeOfHeaders, the data
# directories' count and the directories themselves.
FILE_ALIGNMENT_AT = 36
SIZE_OF_HEADERS_AT = 60
DIRECTORY_COUNT_AT = 92
DIRECTORIES_AT = 96
CERTIFICATE_DIRECTORY = 4
DEBUG_DIRECTORY = 6
# Section header fields: PointerToRawData, PointerToRelocations,
# PointerToLinenumbers.
RAW_DATA_AT = 20
# The DOS program: "mov ax, 4C01h; int 21h", in the reserved words e_res2
# (0x28..0x3B) of an MZ header cut to two paragraphs (32 bytes), so that the
# load module starts at 0x20 and the code lies at its offset 8.
DOS_CODE = bytes([0xB8, 0x01, 0x4C, 0xCD, 0x21])
DOS_CODE_AT = 0x28
DOS_HEADER_PARAGRAPHS = 2


def fail(path: str, why: str) -> int:
    print(f"{path}: {why}; left as it was", file=sys.stderr)
    return 1


def main(path: str) -> int:
    data = bytearray(open(path, "rb").read())
    if len(data) < MZ_HEADER_SIZE or data[:2] != b"MZ":
        return fail(path, "not an MZ file")
    (pe,) = struct.unpack_from("<I", data, PE_OFFSET_AT)
    if pe == MZ_HEADER_SIZE:
        return 0  # compact already
    if pe < MZ_HEADER_SIZE or data[pe:pe + 4] != b"PE\0\0":
        return fail(path, "no PE signature where the MZ header points")
    file_header = pe + 4
    count, symbols, optional_size = struct.unpack_from("<2xH4xI4xH", data, file_header)
    optional = file_header + FILE_HEADER_SIZE
    (magic,) = struct.unpack_from("<H", data, optional)
    if magic != PE32_MAGIC:
        return fail(path, "not a PE32 image")
    if symbols != 0:
        return fail(path, "it has a symbol table")
    file_alignment, size_of_headers = (struct.unpack_from("<I", data, optional + FILE_ALIGNMENT_AT)[0],
                                       struct.unpack_from("<I", data, optional + SIZE_OF_HEADERS_AT)[0])
    (directories,) = struct.unpack_from("<I", data, optional + DIRECTORY_COUNT_AT)
    for index in (CERTIFICATE_DIRECTORY, DEBUG_DIRECTORY):
        if index < directories and struct.unpack_from("<II", data, optional + DIRECTORIES_AT + 8 * index) != (0, 0):
            return fail(path, "it has a certificate or debug directory")
    headers_end = optional + optional_size + count * SECTION_HEADER_SIZE
    if any(data[headers_end:size_of_headers]):
        return fail(path, "its header padding is not empty")

    moved = data[pe:headers_end]
    new_end = MZ_HEADER_SIZE + len(moved)
    new_size = (new_end + file_alignment - 1) // file_alignment * file_alignment
    shift = size_of_headers - new_size
    if shift <= 0:
        return 0  # the DOS program costs no block of the file here

    out = bytearray(data[:MZ_HEADER_SIZE])
    struct.pack_into("<I", out, PE_OFFSET_AT, MZ_HEADER_SIZE)
    # The DOS image: the 32-byte header and a 32-byte load module.
    struct.pack_into("<HHH", out, 2, MZ_HEADER_SIZE, 1, 0)  # bytes in the last page, pages, relocations
    struct.pack_into("<H", out, 8, DOS_HEADER_PARAGRAPHS)
    struct.pack_into("<HH", out, 0x14, DOS_CODE_AT - DOS_HEADER_PARAGRAPHS * 16, 0)  # e_ip, e_cs
    out[DOS_CODE_AT:DOS_CODE_AT + len(DOS_CODE)] = DOS_CODE
    out += moved
    out += bytes(new_size - new_end)
    out += data[size_of_headers:]

    optional = MZ_HEADER_SIZE + 4 + FILE_HEADER_SIZE
    struct.pack_into("<I", out, optional + SIZE_OF_HEADERS_AT, new_size)
    table = optional + optional_size
    for i in range(count):
        at = table + i * SECTION_HEADER_SIZE + RAW_DATA_AT
        (raw,) = struct.unpack_from("<I", out, at)
        if raw != 0:
            struct.pack_into("<I", out, at, raw - shift)
    open(path, "wb").write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
