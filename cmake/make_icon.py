#!/usr/bin/env python3
"""Draw the launcher's icon (resource 108): a 32x32, 16-colour ICO file.

The picture is the backdrop in small: a blue ramp from dark to light with a
white gantry crane across it. Drawn here so that no binary lives in the
source tree; 16 colours keep it under 800 bytes, since every setup program
carries it."""
import struct
import sys

SIZE = 32
WHITE = 15
# Palette: 15 blues from dark to light, then white (BGRX entries).
PALETTE = [(96 + 11 * i, 0, 0, 0) for i in range(15)] + [(255, 255, 255, 0)]


def colour_index(x: int, y: int) -> int:
    # top-down coordinates; a vertical ramp like the backdrop's
    beam = 6 <= y <= 9 and 3 <= x <= 28
    legs = x in (6, 7, 24, 25) and 10 <= y <= 28
    hook = x in (15, 16) and 10 <= y <= 17
    block = 13 <= x <= 18 and 18 <= y <= 22
    if beam or legs or hook or block:
        return WHITE
    return (14 * y) // (SIZE - 1)


def main(path: str) -> None:
    rows = []
    for y in reversed(range(SIZE)):  # the bitmap is stored bottom-up
        row = bytearray()
        for x in range(0, SIZE, 2):  # two 4-bit pixels a byte, high nibble first
            row.append((colour_index(x, y) << 4) | colour_index(x + 1, y))
        rows.append(bytes(row))
    xor = b"".join(rows)
    and_mask = bytes(SIZE * 4)  # 1 bit per pixel, rows padded to 32 bits: all opaque
    palette = b"".join(bytes(entry) for entry in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                         len(xor) + len(and_mask), 0, 0, 16, 0)
    image = header + palette + xor + and_mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    open(path, "wb").write(icondir + entry + image)


if __name__ == "__main__":
    main(sys.argv[1])
