"""Numeric checks of the continuous controls' tests, against numpy.

Usage: controls_check.py CHECK FILE [TOP LEFT BOTTOM RIGHT]
(the bench appends its place; these checks do not look at it)

  mappings FILE  lines "to KIND REV MIN MAX CMIN CMAX Q K POSITION VALUE" and
                 "from KIND REV MIN MAX CMIN CMAX Q K VALUE POSITION": each
                 result equals the mapping computed here with numpy
  labels FILE    lines "VALUE<TAB>TEXT": TEXT is what the standard labeler
                 writes, built here from Python's '%.2g'
Exits 0 when the check holds, 1 with a report when it does not.
"""
import math
import sys

import numpy as np


def to_value(kind, rev, lo, hi, cmin, cmax, q, k, position):
    t = np.clip((position - cmin) / (cmax - cmin), 0.0, 1.0)
    span = hi - lo
    if kind == 0:
        d = span * t
        if q != 0:
            d = np.trunc(d / q) * q
        return lo + d
    if kind == 1:
        if rev:
            return hi - q * np.trunc((np.power(1 + span * k, 1 - t) - 1) / k / q)
        return lo + q * np.trunc((np.power(1 + span * k, t) - 1) / k / q)
    return t


def to_position(kind, rev, lo, hi, cmin, cmax, q, k, value):
    span = hi - lo
    u = (value - lo) / span
    if kind == 1:
        if rev:
            u = 1 - np.log10(1 + (hi - value) * k) / np.log10(1 + span * k)
        else:
            u = np.log10(1 + (value - lo) * k) / np.log10(1 + span * k)
    elif kind != 0:
        return np.clip(u, cmin, cmax)
    return np.clip(cmin + u * (cmax - cmin), cmin, cmax)


def mappings(path):
    bad = []
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            kind, rev = int(w[1]), int(w[2])
            lo, hi, cmin, cmax, q, k, arg, got = (float(x) for x in w[3:11])
            fn = to_value if w[0] == "to" else to_position
            want = float(fn(kind, rev, lo, hi, cmin, cmax, q, k, arg))
            if not math.isclose(got, want, rel_tol=1e-12, abs_tol=1e-12):
                bad.append("%s: got %r, numpy %r" % (line.strip(), got, want))
    if bad:
        print("\n".join(bad))
        return 1
    return 0


def standard_label(v):
    a = abs(v)
    if math.isnan(v):
        return "---"
    if v == 0:
        return "%.2g" % v
    if a < 0.01:
        return "%.2gm" % (v * 1000)
    if a < 1000:
        return "%.2g" % v
    if a < 1e6:
        return "%.2gk" % (v / 1000)
    if a < 1e9:
        return "%.2gM" % (v / 1e6)
    return "%.2g" % v


def labels(path):
    bad = []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            value, text = line.split("\t")
            want = standard_label(float(value))
            if text != want:
                bad.append("%s: got %r, expected %r" % (value, text, want))
    if bad:
        print("\n".join(bad))
        return 1
    return 0


def main(argv):
    check, path = argv[1], argv[2]
    if check == "mappings":
        return mappings(path)
    if check == "labels":
        return labels(path)
    print("unknown check", check)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
