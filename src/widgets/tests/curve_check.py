"""Checks of the equaliser curve's tests on the bench's desktop PNGs.

Usage: curve_check.py CHECK ARGS... TOP LEFT BOTTOM RIGHT
The last four numbers are the bench host's place on the desktop.

  trace PNG TABLE        the curve's green trace against scipy.signal.freqz
                         of the bands' sections, at the frequencies of the
                         plot's columns (numpy.logspace over the X range)
  dots PNG BARE TABLE    at each handle inside the plot, the pixels of PNG
                         are numpy's dot (radius 7, not raised) laid over
                         BARE (the same drawing with see-through dots)
                         through its mask; elsewhere nothing was drawn

TABLE lines:
  plot L R T B XMIN XMAX YMIN YMAX   the plotter's frame and ranges
  rect TOP LEFT BOTTOM RIGHT         the plot rectangle
  band ENABLE NA NB B0 B1 B2 A1 A2 A3
  dot H V RED GREEN BLUE             a band's handle and 16-bit colour
Exits 0 when the check holds, 1 with a report when it does not.
"""
import sys

import numpy as np
from PIL import Image
from scipy import signal

DOT_RADIUS = 7.0
PEN = 2.5


def host(path, place):
    top, left, bottom, right = place
    with Image.open(path) as image:
        return np.asarray(image.convert("RGB"), dtype=np.int64)[top:bottom, left:right]


def read_table(path):
    table = {"band": [], "dot": []}
    with open(path) as lines:
        for line in lines:
            words = line.split()
            if not words:
                continue
            values = [float(w) for w in words[1:]]
            if words[0] in ("band", "dot"):
                table[words[0]].append(values)
            else:
                table[words[0]] = values
    return table


def inside(rect, h, v):
    top, left, bottom, right = rect
    return left < h < right and top < v < bottom


def create_dot(color, r, h, v, raised):
    """The dot image and mask, 16-bit channels, over its bounds."""
    top, left = int(v - r), int(h - r)
    right, bottom = int(h + r + 1), int(v + r + 1)
    x, y = np.meshgrid(np.arange(left, right, dtype=float), np.arange(top, bottom, dtype=float))
    dx, dy = x - h, y - v
    d2 = dx * dx + dy * dy
    light = (0.5 if raised else -0.5) * np.sin(np.arctan2(dy, dx) + np.pi / 4)
    s = d2 ** 0.25 * light
    q = 0.8 * d2 / r
    with np.errstate(divide="ignore"):
        c = np.clip(1 / (q * q), 0.0, 1.0)
    mask = np.trunc(np.clip((1 - c) * 65535, 0, 65535))
    col = np.array(color, dtype=float)[None, None, :]
    w = np.minimum(s, 0.9)[..., None]
    k = (1 + np.maximum(s, -0.4))[..., None]
    lit = col * (1 - w) + w * 65535
    shaded = col * k
    pixels = np.where((s > 0)[..., None], lit, shaded)
    pixels = np.trunc(np.clip(pixels, 0, 65535))
    return (top, left, bottom, right), pixels, mask


def dot_boxes(table):
    boxes = []
    r = int(DOT_RADIUS)
    for h, v, *_ in table["dot"]:
        if inside(table["rect"], h, v):
            boxes.append((int(v) - r, int(h) - r, int(v) + r + 1, int(h) + r + 1))
    return boxes


def trace(png, path, place):
    pixels = host(png, place)
    t = read_table(path)
    l, r, top, b, xmin, xmax, ymin, ymax = t["plot"]
    n = int(r - l)
    x = np.logspace(np.log10(xmin), np.log10(xmax), n + 1)
    response = np.ones(n + 1, dtype=complex)
    for enable, na, nb, b0, b1, b2, a1, a2, a3 in t["band"]:
        if enable == 0:
            continue
        _, h = signal.freqz([b0, b1, b2][: int(nb)], [1.0, a1, a2, a3][: int(na) + 1], worN=x, fs=1.0)
        response *= h
    with np.errstate(divide="ignore"):
        v = b - (b - top) * np.log(np.abs(response) / ymin) / np.log(ymax / ymin) - 1
    v = np.where(np.isnan(v), b + 1, v)
    v = np.where(v < top, top - 1, np.where(v > b, b + 1, v))

    red, green, blue = pixels[..., 0], pixels[..., 1], pixels[..., 2]
    lit = (green > 0x60) & (green > red + 0x40) & (green > blue + 0x40)
    covered = np.zeros(lit.shape, dtype=bool)
    for bt, bl, bb, br in dot_boxes(t):
        covered[bt:bb, bl:br] = True
    # The trace's clip: the plot's rows above b - 2, its columns left of r - 2.
    last_row, last_column = int(b - 1 - 0.5), int(r - 1 - 0.5)
    bad, checked = [], 0
    for i in range(last_column - int(l)):
        column = int(l) + i
        lo = min(v[i], v[i + 1]) - PEN / 2
        hi = max(v[i], v[i + 1]) + PEN / 2
        rows = np.arange(int(top), last_row)
        seen = rows[lit[rows, column] & ~covered[rows, column]]
        stray = seen[(seen + 1 < lo - 1) | (seen > hi + 1)]
        if len(stray):
            bad.append("column %d: trace at rows %s, expected %.2f .. %.2f" % (column, list(stray[:5]), lo, hi))
            continue
        # Rows the pen covers at least half of; the end rows are blended.
        wanted = rows[(rows + 1 > lo + 0.5) & (rows < hi - 0.5) & ~covered[rows, column]]
        if len(wanted) == 0:
            continue  # under a dot or off the plot
        checked += 1
        if len(seen) == 0 or seen.min() > wanted.max() + 1 or seen.max() < wanted.min() - 1:
            bad.append("column %d: no trace near %.2f .. %.2f" % (column, lo, hi))
    if checked < 0.7 * n:
        bad.append("only %d of %d columns checked" % (checked, n))
    if bad:
        print("\n".join(bad[:20]))
        return 1
    return 0


def dots(png, bare_png, path, place):
    drawn, bare = host(png, place), host(bare_png, place)
    t = read_table(path)
    bad, seen = [], 0
    for h, v, red, green, blue in t["dot"]:
        (top, left, bottom, right), image, mask = create_dot((red, green, blue), DOT_RADIUS, 0.0, 0.0, False)
        area = (slice(int(v) + top, int(v) + bottom), slice(int(h) + left, int(h) + right))
        got, under = drawn[area], bare[area]
        if not inside(t["rect"], h, v):
            if not np.array_equal(got, under):
                bad.append("dot at (%d, %d) off the plot was drawn" % (h, v))
            continue
        seen += 1
        # 16-bit channels as the port keeps them, then the mask's weight of
        # what lies under the dot.
        source = image.astype(np.int64) >> 8
        weight = mask.astype(np.int64)[..., None] >> 8
        want = (source * (255 - weight) + under * weight + 127) // 255
        error = np.abs(got - want).max()
        if error > 2:
            y, x = np.unravel_index(np.abs(got - want).max(axis=2).argmax(), got.shape[:2])
            bad.append("dot at (%d, %d): off by %d at (%d, %d): %s, expected %s"
                       % (h, v, error, x + left, y + top, list(got[y, x]), list(want[y, x])))
        # A dot that is there at all: its centre is the band's colour.
        centre = got[-top, -left]
        if np.abs(centre - np.array([red, green, blue], dtype=np.int64) // 257).max() > 2:
            bad.append("dot at (%d, %d): centre %s" % (h, v, list(centre)))
    if seen == 0:
        bad.append("no dot inside the plot")
    if bad:
        print("\n".join(bad[:20]))
        return 1
    return 0


def main(argv):
    check, args = argv[1], argv[2:]
    place = [int(x) for x in args[-4:]]
    if check == "trace":
        return trace(args[0], args[1], place)
    if check == "dots":
        return dots(args[0], args[1], args[2], place)
    print("unknown check %s" % check)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
