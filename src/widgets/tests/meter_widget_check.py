"""The meter widget on the bench's desktop PNG, against numpy.

Usage: meter_widget_check.py PNG T L B R N PEAK RMS VU PEAKHOLD RMSHOLD TOP LEFT BOTTOM RIGHT
The widget's bounds {T, L, B, R} in host coordinates, the host's neutral
grey N (16-bit), the record's levels; the last four numbers are the host's
place on the desktop. The widget's whole rectangle must be: the theme's
white background, the raised frame of QuickDraw lines in the shades 0.95,
1.05, 1.4, 0.85 and 0.75 of N, the black drop shadow blended at 0.6, and
inside the frame the vertical bar of "VXO Front Panel" (0 to -54 dB): the
RMS bar and the four-pixel peak segment in the shaded zone colours, the
full-scale and mark lines, the RMS-hold, peak-hold and VU marks. Level
rows are the map p(L) = round(H log10(L R + 1) / log10(K R + 1)).
Exits 0 when the check holds, 1 with a report when it does not.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from meters_check import component, host, pixels, zone  # noqa: E402
from pixels import blend, report, shade  # noqa: E402

K, RANGE = 2.0, 10000.0
FULL_SCALE = 0.99993896484375
MARKS_DB = [0, -3, -6, -9, -12, -18, -24, -30, -36, -42, -48, -54]
SCALE_GREY = 24576 >> 8
HOLD_LIGHT, HOLD_DARK = 49152 >> 8, 32768 >> 8
RMS_COLOUR, PEAK_COLOUR, VU_COLOUR = (255, 255, 0), (255, 0, 0), (255, 255, 255)


def want_image(t, l, b, r, n16, peak, rms, vu, peak_hold, rms_hold):
    h, w = b - t, r - l
    img = np.full((h, w, 3), 255, dtype=np.int64)  # the theme background

    def line(x0, y0, x1, y1, f):
        c = shade(n16, f) >> 8
        img[min(y0, y1) - t:max(y0, y1) - t + 1, min(x0, x1) - l:max(x0, x1) - l + 1] = c

    # The pen's path, both end pixels of each line drawn.
    line(l, b - 2, l, b - 3, 0.95)
    line(l, b - 3, l, t, 1.05)
    line(l, t, l + 1, t, 1.4)
    line(l + 1, t, r - 2, t, 1.05)
    line(r - 2, t, r - 2, t + 1, 0.95)
    line(r - 2, t + 1, r - 2, b - 2, 0.85)
    line(r - 2, b - 2, r - 3, b - 2, 0.75)
    line(r - 3, b - 2, l + 1, b - 2, 0.85)
    for x in range(l + 2, r):
        blend(img, x - l, b - 1 - t, 0)
    for y in range(t + 2, b):
        blend(img, r - 1 - l, y - t, 0)

    # The meter inside the frame.
    mt, ml, mb, mr = t + 1, l + 1, b - 2, r - 2
    mh, mw = mb - mt, mr - ml
    bar = np.zeros((mh, mw, 3), dtype=np.int64)
    p = lambda level: pixels(float(np.float32(level)), K, RANGE, mh)
    z = [pixels(10 ** e, K, RANGE, mh) for e in (-3.0, -1.8, -0.1)]

    def segment(lo, hi):  # pixel rows lo .. hi - 1 above the base
        for i in range(max(lo, 0), min(hi, mh)):
            c = zone(i, z)
            for x in range(1, mw + 1):
                s = np.sin(x * np.pi / (mw + 1))
                bar[mh - 1 - i, x - 1] = [component(v * s) >> 8 for v in c]

    segment(0, p(rms))
    top = p(peak)
    segment(top - 4, top)
    bar[mh - p(FULL_SCALE), :] = SCALE_GREY
    for d in MARKS_DB:
        y = mh - p(10 ** (d / 10))
        if y >= mh:
            break
        bar[y, :] = SCALE_GREY

    def row(y, x0, x1, c):
        if 0 <= y < mh:
            bar[y, x0:x1 + 1] = c

    def mark(level, colour):
        v = mh - 1 - p(level)
        row(v - 1, 0, mw - 1, HOLD_LIGHT)
        row(v + 1, 0, mw - 1, HOLD_DARK)
        row(v, 1, mw - 2, colour)
        row(v, 0, 0, HOLD_LIGHT)
        row(v, mw - 1, mw - 1, HOLD_DARK)

    mark(rms_hold, RMS_COLOUR)
    mark(peak_hold, PEAK_COLOUR)
    mark(vu, VU_COLOUR)
    img[mt - t:mb - t, ml - l:mr - l] = bar
    return img


def main(argv):
    png = argv[1]
    t, l, b, r, n16 = (int(v) for v in argv[2:7])
    peak, rms, vu, peak_hold, rms_hold = (float(v) for v in argv[7:12])
    got = host(png, [int(v) for v in argv[12:16]])[t:b, l:r]
    want = want_image(t, l, b, r, n16, peak, rms, vu, peak_hold, rms_hold)
    if np.array_equal(got, want):
        return 0
    return report("the meter at {%d, %d, %d, %d} differs" % (t, l, b, r), got, want)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
