#!/usr/bin/env python3
"""Draw the launcher's icon (resource 108): a 32x32, 32-bit ICO file.

The picture is the backdrop in small: a blue ramp from dark to light with a
white gantry crane beam across it. Drawn here so that no binary lives in the
source tree."""
import struct
import sys

SIZE = 32


def pixel(x: int, y: int) -> tuple:
    # top-down coordinates; a vertical blue ramp like the backdrop's
    r, g, b = 0, 0, 96 + (159 * y) // (SIZE - 1)
    beam = 6 <= y <= 9 and 3 <= x <= 28
    legs = (x in (6, 7, 24, 25)) and 10 <= y <= 28
    hook = x in (15, 16) and 10 <= y <= 17
    block = 13 <= x <= 18 and 18 <= y <= 22
    if beam or legs or hook or block:
        r, g, b = 255, 255, 255
    return b, g, r, 255  # BGRA


def main(path: str) -> None:
    rows = []
    for y in reversed(range(SIZE)):  # the bitmap is stored bottom-up
        rows.append(b"".join(bytes(pixel(x, y)) for x in range(SIZE)))
    xor = b"".join(rows)
    and_mask = bytes(SIZE * 4)  # 32 bits per row, all opaque
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0,
                         len(xor) + len(and_mask), 0, 0, 0, 0)
    image = header + xor + and_mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    open(path, "wb").write(icondir + entry + image)


if __name__ == "__main__":
    main(sys.argv[1])
