"""The graph editor's anti-aliased wire, checked against the coverage rule.

Usage: graph_line_check.py PNG FH FV TH TV FIRST LAST TOP LEFT BOTTOM RIGHT
A wire of colour green {0, 0xFFFF, 0} from (FH, FV) to (TH, TV) in the
bench host's coordinates, drawn over the editor's plain background; the
columns FIRST ... LAST - 1 are compared. Per column x, in single precision:
y' = y + slope, lo = min(y, y') - 1, hi = max(y, y') + 1; the pixel
(x, int(lo)) blended with coverage 1 - frac(lo), (x, int(hi)) with frac(hi),
the rows from int(lo + 1) while below hi - 0.8 set. A blend mixes 16-bit
components, w x colour + (1 - w) x pixel, truncated, from and into the
8-bit pixels of the world (a component is its high byte).
Exits 0 when every pixel matches, 1 with a report when one does not.
"""
import sys

import numpy as np
from PIL import Image


def main():
    path = sys.argv[1]
    fh, fv, th, tv, first, last = (int(a) for a in sys.argv[2:8])
    top, left, bottom, right = (int(a) for a in sys.argv[8:12])
    with Image.open(path) as image:
        shot = np.asarray(image.convert("RGB"), dtype=np.int64)[top:bottom, left:right]
    expected = shot.copy()
    background = shot[fv - 30, (fh + th) // 2].copy()
    colour = np.array([0, 0xFFFF, 0], dtype=np.float64)
    dx, dy = th - fh, tv - fv
    assert abs(dx) >= abs(dy) and dx > 0, "the check draws a shallow wire to the right"
    slope = np.float32(dy) / np.float32(abs(dx))
    y = np.float32(fv)
    touched = set()

    def blend(x, row, w):
        under = expected[row, x] if (row, x) in touched else background
        pixel = under.astype(np.float64) * 256
        mixed = np.trunc(w * colour + (1 - w) * pixel).astype(np.int64)
        expected[row, x] = mixed >> 8
        touched.add((row, x))

    for x in range(fh, th):
        y2 = np.float32(y + slope)
        lo = np.float32(min(y, y2) - np.float32(1))
        hi = np.float32(max(y, y2) + np.float32(1))
        blend(x, int(lo), float(1 - (lo - np.floor(lo))))
        blend(x, int(hi), float(hi - np.floor(hi)))
        j = int(np.float32(lo + np.float32(1)))
        while j < hi - np.float32(0.8):
            expected[j, x] = colour.astype(np.int64) >> 8
            touched.add((j, x))
            j += 1
        y = y2

    bad = []
    for (row, x) in sorted(touched):
        if first <= x < last and not np.array_equal(expected[row, x], shot[row, x]):
            bad.append((x, row, tuple(expected[row, x]), tuple(shot[row, x])))
    # Nothing else in the compared columns changed from the background.
    for x in range(first, last):
        for row in range(min(fv, tv) - 6, max(fv, tv) + 7):
            if (row, x) not in touched and not np.array_equal(shot[row, x], background):
                bad.append((x, row, tuple(background), tuple(shot[row, x])))
    if bad:
        print("%d pixels differ, first: %s" % (len(bad), bad[:5]))
        return 1
    print("%d pixels as computed" % len(touched))
    return 0


if __name__ == "__main__":
    sys.exit(main())
