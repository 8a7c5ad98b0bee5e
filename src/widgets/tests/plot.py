"""Checks of the plotter's tests on the bench's desktop PNGs.

Usage: plot.py CHECK PNG TOP LEFT BOTTOM RIGHT
The last four numbers are the bench host's place on the desktop.

  decade PNG   the plot of QVPlotterTest on a 400 x 300 host: an inset frame,
               a decade axis 20 ... 20000 (step 10, minors on) and a red
               trace y = 0.2 + 0.2 log10(x / 20) below 4 kHz, far above the
               Y range (0 ... 1) from there on. Minor ticks stand in the
               columns MapToH gives, labels below their majors, one column's
               anti-aliased span has the coverage of its ends, and the part
               above the range stops at the clip.
Exits 0 when the check holds, 1 with a report when it does not.
"""
import sys

import numpy as np
from PIL import Image

NEUTRAL = (0xD0, 0xD0, 0xD0)
WHITE = (0xFF, 0xFF, 0xFF)
RED16 = np.array([65535, 0, 0], dtype=np.float64)


def host(path, place):
    top, left, bottom, right = place
    with Image.open(path) as image:
        return np.asarray(image.convert("RGB"), dtype=np.int64)[top:bottom, left:right]


class Plot:
    """QVPlotter's frame and mappings for the test's settings."""

    def __init__(self):
        h_min, h_max, v_min, v_max = 0.0, 400.0, 0.0, 300.0
        self.v_min, self.v_max = v_min, v_max
        dx, dy = 0.1 * (h_max - h_min), 0.1 * (v_max - v_min)
        self.L, self.R = h_min + dx, h_max - dx
        self.T, self.B = v_min + dy, v_max - dy
        self.x_min, self.x_max = 20.0, 20000.0
        self.y_min, self.y_max = 0.0, 1.0

    def map_to_h(self, x):
        return self.L + (self.R - self.L) * np.log(x / self.x_min) / np.log(self.x_max / self.x_min)

    def map_to_x(self, h):
        return self.x_min * np.exp((h - self.L) * np.log(self.x_max / self.x_min) / (self.R - self.L))

    def map_to_v(self, y):
        return self.B - (self.B - self.T) * (y - self.y_min) / (self.y_max - self.y_min)

    @staticmethod
    def f(x):
        return 0.2 + 0.6 * np.log10(x / 20) / 3 if x < 4000 else 1e9

    def value(self, h):
        v = self.map_to_v(self.f(self.map_to_x(h))) - 1
        if v < self.v_min:
            return self.v_min - 1
        if v > self.v_max:
            return self.v_max + 1
        return v


def blend(alpha, pixel8):
    """KDXInverseBlendAlpha of red over a 32-bit pixel read as 16 bits."""
    p16 = np.array(pixel8, dtype=np.float64) * 256
    return tuple(int(c) >> 8 for c in np.floor(alpha * RED16 + (1 - alpha) * p16))


def decade(png, place):
    img = host(png, place)
    p = Plot()
    problems = []
    bottom = int(p.B)

    # Minor ticks: 2x ... 9x of each decade, rows B - 3 and B - 2 black.
    minors = [k * d for d in (20.0, 200.0, 2000.0) for k in range(2, 10) if k * d < p.x_max]
    columns = sorted(int(np.trunc(p.map_to_h(x))) for x in minors)
    for c in columns:
        for y in (bottom - 3, bottom - 2):
            if tuple(img[y, c]) != (0, 0, 0):
                problems.append("no minor tick in column %d, row %d: %s" % (c, y, tuple(img[y, c])))
    # Between two ticks the frame is white at that row.
    for a, b in zip(columns, columns[1:]):
        if b - a > 2 and tuple(img[bottom - 3, (a + b) // 2]) != WHITE:
            problems.append("ink between the ticks in columns %d and %d" % (a, b))

    # A label below each major: 20 (on the frame's left edge), 200, 2k.
    for x in (20.0, 200.0, 2000.0):
        h = int(np.trunc(p.map_to_h(x)))
        box = img[bottom + 2:bottom + 16, h - 8:h + 8]
        if not np.any(np.all(box < 0x60, axis=-1)):
            problems.append("no label under %g (column %d)" % (x, h))

    # One column's span, from the segment between its point and the next.
    c = 150
    v0, v1 = p.value(float(c)), p.value(float(c + 1))
    lo, hi = min(v0, v1) - 0.5, max(v0, v1) + 0.5
    if hi != np.trunc(hi):
        problems.append("column %d's span no longer ends on a whole row (%.4f)" % (c, hi))
    want = {}
    want[int(np.trunc(lo))] = blend(1 - (lo - np.trunc(lo)), WHITE)
    want[int(np.trunc(hi))] = blend(hi - np.trunc(hi), WHITE)
    # The rows between the end rows are the colour; here hi is a whole
    # number, whose row above is covered too.
    row = np.trunc(lo + 1)
    while row < np.trunc(hi):
        want[int(row)] = (0xFF, 0, 0)
        row += 1
    for y in range(int(p.T) + 1, bottom - 6):
        expected = want.get(y, WHITE)
        if tuple(img[y, c]) != expected:
            problems.append("column %d row %d: %s, expected %s (span %.4f ... %.4f)" %
                            (c, y, tuple(img[y, c]), expected, lo, hi))

    # Above the range the trace stops at the clip's top, the frame's.
    jump = next(h for h in range(int(p.L), int(p.R)) if p.map_to_x(float(h + 1)) >= 4000)
    top = int(p.T)
    if tuple(img[top, jump]) != (0xFF, 0, 0):
        problems.append("the jump in column %d does not reach row %d: %s" % (jump, top, tuple(img[top, jump])))
    above = img[0:top, int(p.L):int(p.R)]
    if not np.all(above == NEUTRAL):
        problems.append("%d pixels drawn above the frame" % int(np.sum(np.any(above != NEUTRAL, axis=-1))))
    if problems:
        print("\n".join(problems[:20]))
        return 1
    return 0


def main(argv):
    check, rest = argv[1], argv[2:]
    place = [int(v) for v in rest[-4:]]
    args = rest[:-4]
    if check == "decade":
        return decade(args[0], place)
    print("unknown check", check)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
