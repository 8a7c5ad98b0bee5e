"""Checks of the dynamics widgets' tests on the bench's desktop PNGs.

Usage: dynamics.py CHECK ARGS... TOP LEFT BOTTOM RIGHT
The last four numbers are the bench host's place on the desktop.

  knee PNG TABLE   the knee diagram's green trace: in every column of the
                   table (lines "H V", V the plotter's MapToV of the knee
                   function at the column's centre) the trace's pixels
                   reach within one pixel of V, and their centre lies
                   within half a pixel of V - 1, where the plotter lifts
                   its traces.
Exits 0 when the check holds, 1 with a report when it does not.
"""
import sys

import numpy as np
from PIL import Image


def host(path, place):
    top, left, bottom, right = place
    with Image.open(path) as image:
        return np.asarray(image.convert("RGB"), dtype=np.int64)[top:bottom, left:right]


def knee(png, table, place):
    pixels = host(png, place)
    rows = np.loadtxt(table, ndmin=2)
    r, g, b = pixels[..., 0], pixels[..., 1], pixels[..., 2]
    green = (g > 0x60) & (g > r + 0x40) & (g > b + 0x40)
    bad = []
    for h, v in rows:
        column = np.nonzero(green[:, int(h)])[0]
        if len(column) == 0:
            bad.append("column %d: no trace (expected at %.2f)" % (h, v))
            continue
        weights = g[column, int(h)] - np.maximum(r[column, int(h)], b[column, int(h)])
        centre = np.average(column + 0.5, weights=weights)
        top, bottom = column.min(), column.max() + 1
        if max(top - v, v - bottom, 0) > 1.0 or abs(centre - (v - 1)) > 0.5:
            bad.append("column %d: trace at %.2f, expected %.2f" % (h, centre, v))
    if len(rows) < 50:
        bad.append("only %d columns to check" % len(rows))
    if bad:
        print("\n".join(bad[:20]))
        return 1
    return 0


def main(argv):
    check, args = argv[1], argv[2:]
    place = [int(x) for x in args[-4:]]
    if check == "knee":
        return knee(args[0], args[1], place)
    print("unknown check %s" % check)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
