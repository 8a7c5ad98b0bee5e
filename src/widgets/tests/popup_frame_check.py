"""The bevelled frame of the popup readouts, type popups and side-chain
readout on the bench's desktop PNG, against numpy.

Usage: popup_frame_check.py PNG T L B R DRIGHT N INNER TOP LEFT BOTTOM RIGHT
The widget's bounds {T, L, B, R} in host coordinates, the frame's right
edge moved by DRIGHT, the host's neutral grey N (16-bit); INNER 1 leaves the
frame's inside out of the check (a picture or text lies there). The last
four numbers are the host's place on the desktop. Checked: the bounds (and
the columns the frame and shadow reach beyond them) hold the theme's white
ground, the black frame {T, L, R + DRIGHT, B - 2}, its bevel of QuickDraw
lines in the shades 0.95, 1.05, 1.4, 0.85 and 0.75 of N (single precision,
at most 0xFFFF) and the black shadow blended at 0.6 below and right of it;
beyond the bounds the host's own ground N.
Exits 0 when the check holds, 1 with a report when it does not.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from meters_check import host  # noqa: E402
from pixels import blend, report  # noqa: E402


def shade(n16, f):
    return int(min(np.float32(65535), np.float32(n16) * np.float32(f)))


def main(argv):
    png = argv[1]
    t, l, b, r, dr, n16, inner = (int(v) for v in argv[2:9])
    place = [int(v) for v in argv[9:13]]
    L, T, R, B = l, t, r + dr, b - 2
    right = max(r, R + 1)
    got = host(png, place)[t:b, l:right]
    want = np.full(got.shape, n16 >> 8, dtype=np.int64)
    want[:, :r - l] = 255
    want[T - t:B - t, L - l:R - l] = 0

    def line(x0, y0, x1, y1, f):
        c = shade(n16, f) >> 8
        want[min(y0, y1) - t:max(y0, y1) - t + 1, min(x0, x1) - l:max(x0, x1) - l + 1] = c

    line(L, B, L, B - 1, 0.95)
    line(L, B - 1, L, T, 1.05)
    line(L, T, L + 1, T, 1.4)
    line(L + 1, T, R - 1, T, 1.05)
    line(R - 1, T, R - 1, T + 1, 0.95)
    line(R - 1, T + 1, R - 1, B, 0.85)
    line(R - 1, B, R - 2, B, 0.75)
    line(R - 2, B, L + 1, B, 0.85)
    for x in range(L + 2, R + 1):
        blend(want, x - l, B + 1 - t, 0)
    for y in range(T + 2, B + 2):
        blend(want, R - l, y - t, 0)
    if inner:
        got = got.copy()
        got[T + 1 - t:B - t, L + 1 - l:R - 1 - l] = want[T + 1 - t:B - t, L + 1 - l:R - 1 - l]
    if np.array_equal(got, want):
        return 0
    return report("the frame at {%d, %d, %d, %d} (right edge %+d) differs" % (t, l, b, r, dr), got, want)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
