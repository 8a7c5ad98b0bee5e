"""Pixel checks of the widget core's tests on the bench's desktop PNGs.

Usage: pixels.py CHECK ARGS... TOP LEFT BOTTOM RIGHT
The last four numbers are the bench host's place on the desktop; every
check looks at that part of the snapshot only (host coordinates).

  same A B          the host looks the same in both snapshots
  reference PNG REF the host equals the reviewed reference image REF (a path
                    from the source root); with VXO_WRITE_REFERENCES=1 the
                    host is written to REF instead, for review
  boxes PNG         the two shadowed boxes of KDXWidgetTest on neutral D000
Exits 0 when the check holds, 1 with a report when it does not.
"""
import os
import sys

import numpy as np
from PIL import Image

ROOT = os.environ.get("VXO_SOURCE_ROOT", ".")


def host(path, place):
    top, left, bottom, right = place
    with Image.open(path) as image:
        return np.asarray(image.convert("RGB"), dtype=np.int64)[top:bottom, left:right]


def report(problem, got, want):
    bad = np.argwhere(np.any(got != want, axis=-1))
    lines = [problem, "%d pixels differ" % len(bad)]
    for y, x in bad[:10]:
        lines.append("  at (h %d, v %d): %s, expected %s" % (x, y, tuple(got[y, x]), tuple(want[y, x])))
    print("\n".join(lines))
    return 1


def same(a, b, place):
    got, want = host(a, place), host(b, place)
    return 0 if np.array_equal(got, want) else report("the host changed", got, want)


def reference(png, ref, place):
    got = host(png, place)
    ref_path = os.path.join(ROOT, ref)
    if os.environ.get("VXO_WRITE_REFERENCES") == "1":
        Image.fromarray(got.astype(np.uint8), "RGB").save(ref_path)
        print("wrote", ref_path)
        return 0
    with Image.open(ref_path) as image:
        want = np.asarray(image.convert("RGB"), dtype=np.int64)
    if want.shape != got.shape:
        print("the reference is %s, the host %s" % (want.shape, got.shape))
        return 1
    return 0 if np.array_equal(got, want) else report("the host differs from " + ref, got, want)


def blend(img, x, y, colour16, alpha=0.6):
    """KDXBlendAlpha: alpha of the pixel stays, the rest is the colour; the
    32-bit pixel is read as 16 bits (v << 8) and written back as v >> 8."""
    p16 = img[y, x] << 8
    img[y, x] = np.floor(alpha * p16 + (1 - alpha) * colour16).astype(np.int64) >> 8


def shade(n16, f):
    return min(65535, int(n16 * f))


def boxes(png, place):
    n16 = 0xD000
    got = host(png, place)[0:60, 0:170]
    want = np.full(got.shape, n16 >> 8, dtype=np.int64)

    # The inset style at {top 10, left 10, right 60, bottom 50}.
    t, l, r, b = 10, 10, 60, 50
    want[t + 1:b - 1, l + 1:r - 1] = 0
    dark, light = shade(n16, 0.5), shade(n16, 1.5)
    for y in range(t, b):
        blend(want, l, y, dark)
    for x in range(l, r):
        blend(want, x, t, dark)
    for y in range(t, b):
        blend(want, r - 1, y, light)
    for x in range(l, r):
        blend(want, x, b - 1, light)

    # The flat style at {top 10, left 100, right 150, bottom 50}: black, a
    # bevel of QuickDraw lines (both end pixels drawn), a drop shadow.
    t, l, r, b = 10, 100, 150, 50
    want[t:b, l:r] = 0

    def line(x0, y0, x1, y1, f):
        colour = shade(n16, f) >> 8
        for y in range(min(y0, y1), max(y0, y1) + 1):
            for x in range(min(x0, x1), max(x0, x1) + 1):
                want[y, x] = colour

    line(l, b, l, b - 1, 0.95)
    line(l, b - 1, l, t, 1.05)
    line(l, t, l + 1, t, 1.4)
    line(l + 1, t, r - 1, t, 1.05)
    line(r - 1, t, r - 1, t + 1, 0.95)
    line(r - 1, t + 1, r - 1, b, 0.85)
    line(r - 1, b, r - 2, b, 0.75)
    line(r - 2, b, l + 1, b, 0.85)
    for x in range(l + 2, r + 1):
        blend(want, x, b + 1, 0)
    for y in range(t + 2, b + 2):
        blend(want, r, y, 0)
    return 0 if np.array_equal(got, want) else report("the shadowed boxes differ", got, want)


def main(argv):
    check, rest = argv[1], argv[2:]
    place = [int(v) for v in rest[-4:]]
    args = rest[:-4]
    if check == "same":
        return same(args[0], args[1], place)
    if check == "reference":
        return reference(args[0], args[1], place)
    if check == "boxes":
        return boxes(args[0], place)
    print("unknown check", check)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
