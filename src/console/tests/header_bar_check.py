"""Checks a header-bar segment in a desktop snapshot, written from its
layout, independent of the C++ code.

Usage: header_bar_check.py PNG MODE TOP LEFT BOTTOM RIGHT RED GREEN BLUE HTOP HLEFT HBOTTOM HRIGHT

MODE is "up" or "down"; TOP ... RIGHT the segment in the host, RED GREEN
BLUE its 16-bit colour, HTOP ... HRIGHT the host on the desktop. Up: the
rows from the full colour at the top to half of it at the bottom, the
tint falling by 0.5 / (height - 2) a row, each channel truncated, from
left + 2 to right - 2, with a white column at left + 1. Down: the colour
times one less the tint, from left + 1. Both framed in grey 0x8000.
Prints "ok" or the first mismatch.
"""
import sys

import numpy as np
from PIL import Image


def main():
    png, mode = sys.argv[1], sys.argv[2]
    top, left, bottom, right = (int(a) for a in sys.argv[3:7])
    colour = np.array([int(a) for a in sys.argv[7:10]], dtype=np.float64)
    htop, hleft = int(sys.argv[10]), int(sys.argv[11])
    with Image.open(png) as image:
        px = np.asarray(image.convert("RGB"), dtype=np.int64)

    def at(h, v):
        return px[htop + v, hleft + h]

    rows = bottom - top - 2
    step = -0.5 / rows
    t = 1.0
    first = left + 1 if mode == "down" else left + 2
    for y in range(top + 1, bottom - 1):
        tint = np.clip(t, 0.0, 1.0)
        k = (1.0 - tint) if mode == "down" else tint
        want = np.minimum(np.floor(colour * k), 65535).astype(np.int64) >> 8
        got = np.array([at(x, y) for x in range(first, right - 1)])
        bad = np.argwhere(np.abs(got - want).max(axis=1) > 1)
        if bad.size:
            x = first + int(bad[0][0])
            print(f"row {y} column {x}: {got[bad[0][0]].tolist()} wanted {want.tolist()}")
            return 1
        if mode == "up" and at(left + 1, y).tolist() != [255, 255, 255]:
            print(f"row {y}: the left edge is {at(left + 1, y).tolist()}")
            return 1
        t += step
    grey = [128, 128, 128]
    for x in range(left, right):
        for y in (top, bottom - 1):
            if at(x, y).tolist() != grey:
                print(f"frame at {x} {y}: {at(x, y).tolist()}")
                return 1
    for y in range(top, bottom):
        for x in (left, right - 1):
            if at(x, y).tolist() != grey:
                print(f"frame at {x} {y}: {at(x, y).tolist()}")
                return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
