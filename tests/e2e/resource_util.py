"""A built setup's launcher part, as the end-to-end tests read it.

gantry-pack writes each setup's own resources (manifest, version
information, icon) into the stub's last section, the resource section, so
a setup's launcher part is the stub with that section replaced and with the
fields that follow from its size brought up to date; everything else is the
stub's, byte for byte. Here: where the payload begins (the payload-offset
record, format/payload_layout.h), a check of that rule, and the resources
read back with pefile (python3-pefile, scripts/setup.sh)."""

import struct
import sys

MARKER = b"GantryPayOfs"
# PE32 fields, from the "PE\0\0" signature: the section count (+6), the
# optional header's size (+20); in the optional header (+24): the
# initialised data size (+8), the image size (+56), the checksum (+64) and
# the resource directory entry (+96 + 2 * 8). A section header is 40 bytes:
# sizes in memory (+8) and in the file (+16), file offset (+20).
OPTIONAL_AT = 24
CHANGED_OPTIONAL_FIELDS = (8, 56, 64, 96 + 2 * 8 + 4)


def pefile():
    """The pefile module; Debian's python3-pefile when the interpreter that
    runs the tests is not the system's own."""
    try:
        import pefile as module
    except ImportError:
        sys.path.append("/usr/lib/python3/dist-packages")
        import pefile as module
    return module


def payload_base(data):
    """The value of the first payload-offset record: the launcher part's length."""
    at = data.find(MARKER)
    if at < 0:
        raise AssertionError("no payload-offset record in the setup")
    return struct.unpack_from("<I", data, at + len(MARKER))[0]


def launcher_part(data):
    return data[:payload_base(data)]


def sections(data):
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    count, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + OPTIONAL_AT + optional_size
    return pe, table, [(data[table + 40 * i:table + 40 * i + 8].rstrip(b"\0"),) +
                       struct.unpack_from("<IIII", data, table + 40 * i + 8) for i in range(count)]


def masked(data, rsrc_end):
    """data up to the resource section's start, the fields its size sets and
    the payload-offset record's value set to zero."""
    pe, table, found = sections(data)
    out = bytearray(data[:rsrc_end])
    for field in CHANGED_OPTIONAL_FIELDS:
        struct.pack_into("<I", out, pe + OPTIONAL_AT + field, 0)
    last = table + 40 * (len(found) - 1)
    struct.pack_into("<I", out, last + 8, 0)
    struct.pack_into("<I", out, last + 16, 0)
    at = out.find(MARKER)
    struct.pack_into("<I", out, at + len(MARKER), 0)
    return bytes(out)


def assert_stub_with_own_resources(case, stub, part):
    """part is stub with its last section, the resources, replaced: equal up to
    that section but for the fields that follow from its size; the record
    holds part's length."""
    _, _, stub_sections = sections(stub)
    _, _, part_sections = sections(part)
    case.assertEqual(stub_sections[-1][0], b".rsrc")
    case.assertEqual([s[0] for s in part_sections], [s[0] for s in stub_sections])
    start = stub_sections[-1][4]
    case.assertEqual(part_sections[-1][4], start)
    case.assertEqual(masked(part, start), masked(stub, start))
    case.assertEqual(payload_base(part), len(part))


def resources(path_or_data):
    """pefile's image of a setup's launcher part: the file at path, or bytes."""
    data = path_or_data
    if isinstance(path_or_data, str):
        with open(path_or_data, "rb") as f:
            data = f.read()
    return pefile().PE(data=launcher_part(data))


def manifest_text(pe):
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == 24:
            data = entry.directory.entries[0].directory.entries[0].data.struct
            return pe.get_data(data.OffsetToData, data.Size).decode("utf-8")
    return None


def version_strings(pe):
    """The version information's strings, decoded, or {} without one."""
    out = {}
    for info in getattr(pe, "FileInfo", []) or []:
        for block in info:
            for table in getattr(block, "StringTable", []):
                out.update({k.decode("utf-8"): v.decode("utf-8") for k, v in table.entries.items()})
    return out
