"""Checks of the dynamics widgets' tests on the bench's desktop PNGs.

Usage: dynamics.py CHECK ARGS... TOP LEFT BOTTOM RIGHT
The last four numbers are the bench host's place on the desktop.

  knee PNG TABLE   the knee diagram's green trace: in every column of the
                   table (lines "H V", V the plotter's MapToV of the knee
                   function at the column's centre) the trace's pixels
                   reach within one pixel of V, and their centre lies
                   within half a pixel of V - 1, where the plotter lifts
                   its traces.
  kneefn TABLE     the knee functions and ComputeKneeData against numpy:
                   lines "TYPE THRESHOLD T R A AUTO M G X Y", the knee
                   data as given (THRESHOLD, T, R, A, AUTO, M) and as the
                   code left it (G), an input X and the code's output Y;
                   G and Y within 1e-12 (relative) of the formulas.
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


def knee_data(kind, threshold, t, ratio, alpha, auto, makeup):
    """T and G as ComputeKneeData leaves them; other types keep T."""
    if kind == 0:
        t = min(threshold, 1.0)
        k = (ratio - 1) * t
        c = 10 ** 0.35 * (1 / k) ** (1 / ratio - 1) / ratio if auto else 1.0
        return t, makeup / c
    if kind in (2, 3):
        t = min(threshold, 1.0)
        if not auto:
            return t, makeup
        p = (1 / t) ** (1 / ratio - 1)
        return t, makeup / ((alpha + 1 - alpha * p) * p)
    return t, None


def knee_function(kind, x, t, ratio, alpha, g):
    x = np.asarray(x, dtype=float)
    if kind == 1:
        r = x / t
        return np.where(t > x, x * r * (2 - r), x)
    if kind == 0:
        k = (ratio - 1) * t
        with np.errstate(divide="ignore", invalid="ignore"):
            gain = np.where(k > x, t * 0.9999 / (t + x), (x / k) ** (1 / ratio - 1) / ratio)
        return gain * x * g
    if kind in (2, 3):
        p = (x / t) ** (1 / ratio - 1)
        return np.where(x < t, 1.0, (1 + alpha - alpha * p) * p) * x * g
    return np.zeros_like(x)


def kneefn(table):
    rows = np.loadtxt(table, ndmin=2)
    bad = []
    for kind, threshold, t, ratio, alpha, auto, makeup, g, x, y in rows:
        kind = int(kind)
        t, want_g = knee_data(kind, threshold, t, ratio, alpha, auto != 0, makeup)
        if want_g is not None:
            if abs(g - want_g) > 1e-12 * abs(want_g):
                bad.append("type %d threshold %g ratio %g auto %d: G %.17g, expected %.17g"
                           % (kind, threshold, ratio, auto, g, want_g))
        else:
            want_g = g
        want = float(knee_function(kind, x, t, ratio, alpha, want_g))
        if abs(y - want) > 1e-12 * max(1.0, abs(want)):
            bad.append("type %d threshold %g ratio %g x %g: %.17g, expected %.17g" % (kind, threshold, ratio, x, y, want))
    if len(rows) < 100:
        bad.append("only %d rows to check" % len(rows))
    if bad:
        print("\n".join(sorted(set(bad))[:20]))
        return 1
    return 0


def main(argv):
    check, args = argv[1], argv[2:]
    if check == "kneefn":
        return kneefn(args[0])
    place = [int(x) for x in args[-4:]]
    if check == "knee":
        return knee(args[0], args[1], place)
    print("unknown check %s" % check)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
