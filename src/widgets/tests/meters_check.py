"""Checks of the metering tests: scale tables against numpy, and meter bars
on the bench's desktop PNGs (Pillow) against what numpy computes.

Usage: meters_check.py CHECK ARGS... TOP LEFT BOTTOM RIGHT
The last four numbers are the bench host's place on the desktop; the pixel
checks look at that part of the snapshot only (host coordinates).

  scales FILE   lines "NAME MAX MIN LEVEL..." with every number in hex
                (C99 %a for doubles, the f32 bits as 8 hex digits for marks):
                each mark is numpy.float32(10**(d/10)) bit for bit, and the
                maximum and minimum are 10**(d/10), for whole dB values d
  bar PNG T L B R K RANGE LEVEL AMPLITUDE LAMP
                a vertical meter at {T, L, B, R} (host coordinates) with top
                level K and range factor RANGE, no scale marks, no hold marks,
                fed peak = RMS = LEVEL (AMPLITUDE 1: amplitude mode), its
                over lamp at LAMP: the lamp's red, the zone-coloured and
                shaded bar up to the level, the full-scale line in grey
Exits 0 when the check holds, 1 with a report when it does not.
"""
import math
import struct
import sys

import numpy as np
from PIL import Image


def whole_db(level):
    return int(round(10 * math.log10(level)))


def scales(path):
    bad = []
    count = 0
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            name, top, bottom, marks = w[0], float.fromhex(w[1]), float.fromhex(w[2]), w[3:]
            for what, v in (("maximum", top), ("minimum", bottom)):
                d = whole_db(v)
                if v != 10 ** (d / 10):
                    bad.append("%s %s %r is not 10^(%d/10)" % (name, what, v, d))
            previous = math.inf
            for bits in marks:
                level = struct.unpack("<f", struct.pack("<I", int(bits, 16)))[0]
                d = whole_db(level)
                want = np.float32(10 ** (d / 10))
                if struct.pack("<f", want) != struct.pack("<f", level):
                    bad.append("%s mark %s (%.9g) is not float32(10^(%d/10)) = %.9g" % (name, bits, level, d, want))
                if not level < previous:
                    bad.append("%s: mark %.9g does not fall below %.9g" % (name, level, previous))
                previous = level
                count += 1
    if bad:
        print("\n".join(bad))
        return 1
    if count == 0:
        print("no marks")
        return 1
    return 0


def host(path, place):
    top, left, bottom, right = place
    with Image.open(path) as image:
        return np.asarray(image.convert("RGB"), dtype=np.int64)[top:bottom, left:right]


def pixels(level, k, r, length):
    """The level-to-pixel map: nearest whole pixel, halves away from zero, at most the length."""
    if not level > 0:
        return 0
    x = length / math.log10(k * r + 1) * math.log10(level * r + 1)
    x = min(x, length)
    return int(math.floor(x + 0.5))


def component(v):
    return 65535 if v >= 65535 else (0 if v <= 0 else int(v))


def blend(t, a, b):
    t = float(t)
    return tuple(component(x * (1.0 - t) + y * t) for x, y in zip(a, b))


GREEN, YELLOW, RED = (0, 65535, 0), (65535, 65535, 0), (65535, 0, 0)


def zone(i, z):
    if i < z[0]:
        return GREEN
    if i < z[1]:
        return blend(np.float32(i - z[0]) / np.float32(z[1] - z[0]), GREEN, YELLOW)
    if i < z[2]:
        return blend(np.float32(i - z[1]) / np.float32(z[2] - z[1]), YELLOW, RED)
    return RED


def bar(png, t, l, b, r, k, rng, level, amplitude, lamp, place):
    got = host(png, place)[t:b, l:r]
    w, h = r - l, b - t
    root = math.sqrt if amplitude else (lambda x: x)
    z = [pixels(root(10 ** e), k, rng, h) for e in (-3.0, -1.8, -0.1)]
    want = np.zeros((h, w, 3), dtype=np.int64)
    want[:, :, 0] = component(float(np.float32(lamp)) * 65535.0) >> 8
    p = pixels(root(float(np.float32(level))), k, rng, h)
    for i in range(p):
        c = zone(i, z)
        for x in range(1, w + 1):
            s = math.sin(x * math.pi / (w + 1))
            want[h - 1 - i, x - 1] = [component(v * s) >> 8 for v in c]
    full = pixels(float(np.float32(0.999969482421875)), k, rng, h) if amplitude else \
        pixels(float(np.float32(0.99993896484375)), k, rng, h)
    want[h - full, :] = 24576 >> 8
    if np.array_equal(got, want):
        return 0
    bad = np.argwhere(np.any(got != want, axis=-1))
    lines = ["the bar differs (level pixels %d of %d, zones at %s): %d pixels" % (p, h, z, len(bad))]
    for y, x in bad[:10]:
        lines.append("  at (h %d, v %d): %s, expected %s" % (l + x, t + y, tuple(got[y, x]), tuple(want[y, x])))
    print("\n".join(lines))
    return 1


def main(argv):
    check, rest = argv[1], argv[2:]
    args = rest[:-4]
    if check == "scales":
        return scales(args[0])
    if check == "bar":
        t, l, b, r = (int(v) for v in args[1:5])
        k, rng, level = (float(v) for v in args[5:8])
        return bar(args[0], t, l, b, r, k, rng, level, int(args[8]), float(args[9]), [int(v) for v in rest[-4:]])
    print("unknown check", check)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
