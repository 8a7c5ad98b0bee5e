"""Numeric checks of the glossy button's tests, against numpy.

Usage: buttons_check.py CHECK FILE [TOP LEFT BOTTOM RIGHT]
(the bench appends its place; these checks do not look at it)

  rims FILE      a glossy button's rim: lines "bounds T L B R", "neutral R G
                 B", "lamp R G B", "dark R G B" (16-bit), "lit 0|1" and
                 "pixel H V RRGGBB" along the middle column and row. The
                 rings R0 {T, L, R-3, B-3}, R2 {T+2, L+2, R-1, B-1} and R1
                 {T+1, L+1, R-2, B-2}, framed in that order with a 2 x 2 pen
                 in N x 0.7, 1.2 and 0.3, over R3 {T+3, L+3, R-4, B-4}
                 painted dark (unlit) or in the lamp colour F; lit, R0 again
                 in F x 0.7 clipped below and right of (L+3, T+3), R2 in
                 F x 1.2 clipped above and left of (R-4, B-4), R1 in F x 0.3.
  specular FILE  the highlight over a patch of one colour: "bounds T L B R",
                 "ground RRGGBB" and "pixel H V RRGGBB"; white is blended in
                 with the table's alphas in the table's order, every other
                 pixel keeps the ground.
Colours are 16-bit channels times k in single precision, truncated, at
most 65535, shown as their upper 8 bits; one step of 8 bits is allowed.
Exits 0 when the check holds, 1 with a report when it does not.
"""
import sys

import numpy as np


def read(path):
    f = {"pixel": []}
    with open(path) as data:
        for line in data:
            w = line.split()
            if not w:
                continue
            if w[0] == "pixel":
                f["pixel"].append((int(w[1]), int(w[2]), int(w[3], 16)))
            elif w[0] == "ground":
                f["ground"] = int(w[1], 16)
            else:
                f[w[0]] = [int(x) for x in w[1:]]
    return f


def times(c, k):
    x = np.float32(c) * np.float32(k)
    return np.minimum(np.trunc(x), 65535).astype(np.int64)


def rgb(c16):
    return np.array(c16, dtype=np.int64) >> 8


def channels(p):
    return np.array([(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF], dtype=np.int64)


def frame(img, r, colour, clip=None):
    """A QuickDraw frame of r with a 2 x 2 pen: the two outermost rows and
    columns inside r; only the straight parts are modelled (the checked
    pixels lie on the middle column and row)."""
    t, l, rr, b = r
    for v in range(t, b):
        for h in range(l, rr):
            if not (v < t + 2 or v >= b - 2 or h < l + 2 or h >= rr - 2):
                continue
            if clip is not None and not (clip[0] <= v < clip[2] and clip[1] <= h < clip[3]):
                continue
            img[(h, v)] = colour


def rims(path):
    f = read(path)
    T, L, B, R = f["bounds"]
    n, lamp, dark = (np.array(f[k], dtype=np.int64) for k in ("neutral", "lamp", "dark"))
    lit = f["lit"][0] == 1
    img = {}
    for v in range(T + 3, B - 4):
        for h in range(L + 3, R - 4):
            img[(h, v)] = lamp if lit else dark
    r0, r1, r2 = (T, L, R - 3, B - 3), (T + 1, L + 1, R - 2, B - 2), (T + 2, L + 2, R - 1, B - 1)
    frame(img, r0, times(n, 0.7))
    frame(img, r2, times(n, 1.2))
    frame(img, r1, times(n, 0.3))
    if lit:
        # Clips are {top, left, bottom, right}.
        frame(img, r0, times(lamp, 0.7), clip=(T + 3, L + 3, B - 1, R - 1))
        frame(img, r2, times(lamp, 1.2), clip=(T, L, B - 4, R - 4))
        frame(img, r1, times(lamp, 0.3))
    bad = []
    for h, v, p in f["pixel"]:
        if (h, v) not in img:
            continue
        want, got = rgb(img[(h, v)]), channels(p)
        if np.any(np.abs(want - got) > 1):
            bad.append("at (h %d, v %d): %s, expected %s" % (h, v, tuple(got), tuple(want)))
    return report(bad)


def specular(path):
    f = read(path)
    T, L, B, R = f["bounds"]
    table = [
        (L + 4, T + 3, 0.5), (L + 6, T + 3, 0.5), (L + 4, T + 4, 0.5), (L + 6, T + 2, 0.5),
        (L + 5, T + 3, 1.0),
        (L + 7, T + 3, 0.25), (L + 4, T + 5, 0.25), (L + 5, T + 4, 0.25), (L + 5, T + 2, 0.25), (L + 7, T + 2, 0.25),
        (L + 8, T + 2, 0.125),
    ]
    table += [(R - 6 - i, B - 6, 0.5 - 0.5 / 4 * i) for i in range(4)]
    table += [(R - 6, B - 7 - i, 0.5 - 0.5 / 3 * i) for i in range(3)]
    table += [(R - 5, B - 8 - i, 0.5 - 0.5 / 3 * i) for i in range(3)]
    table += [(R - 6, B - 7, 0.25), (R - 7, B - 7, 0.25), (R - 5, B - 7, 0.25)]
    ground = channels(f["ground"]) << 8
    img = {}
    for h, v, a in table:
        under = img.get((h, v), ground)
        a = min(max(a, 0.0), 1.0)
        img[(h, v)] = np.trunc(a * 65535 + (1 - a) * under)
    bad = []
    for h, v, p in f["pixel"]:
        want = (img[(h, v)].astype(np.int64) >> 8) if (h, v) in img else channels(f["ground"])
        got = channels(p)
        if np.any(np.abs(want - got) > 1):
            bad.append("at (h %d, v %d): %s, expected %s" % (h, v, tuple(got), tuple(want)))
    return report(bad)


def report(bad):
    if bad:
        print("%d pixels differ" % len(bad))
        print("\n".join(bad[:12]))
        return 1
    return 0


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    checks = {"rims": rims, "specular": specular}
    if argv[1] not in checks:
        print("unknown check", argv[1])
        return 2
    return checks[argv[1]](argv[2])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
