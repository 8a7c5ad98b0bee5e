"""Numeric checks of the knob's tests, against numpy.

Usage: knob_check.py CHECK FILE [TOP LEFT BOTTOM RIGHT]
(the bench appends its place; these checks do not look at it)

  dot FILE  the knob's shaded dot: lines "centre H V", "hot H", "position P
            MIN MAX", "dot R G B" (16-bit) and "pixel H V BEFORE AFTER"
            (0xRRGGBB without and with the dot). The dot's centre lies
            0.35 x hot h from the knob centre at the angle (1 - 2t) x 5pi/6;
            each pixel within 4 ... 5 of it takes the dot colour lit by
            sin(pi/4 + atan2(dy, dx)) x 0.5 x d^2 and blended in with the
            weight 1 / (0.4 d^2)^2; every other pixel is left alone.
Exits 0 when the check holds, 1 with a report when it does not.
"""
import math
import sys

import numpy as np


def read(path):
    fields, pixels = {}, []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "pixel":
                pixels.append((int(words[1]), int(words[2]), int(words[3], 16), int(words[4], 16)))
            else:
                fields[words[0]] = [float(w) for w in words[1:]]
    return fields, pixels


def channels(rgb):
    return np.array([(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF], dtype=np.int64)


def dot(path):
    fields, pixels = read(path)
    ch, cv = fields["centre"]
    hot = fields["hot"][0]
    p, lo, hi = fields["position"]
    colour = np.array(fields["dot"], dtype=np.float64)
    t = (p - lo) / (hi - lo)
    a = (1 - 2 * t) * 5 * np.pi / 6
    r = 0.35 * hot
    x, y = ch - np.sin(a) * r, cv - np.cos(a) * r
    covered = set()
    for i in range(math.trunc(x - 4), math.floor(x + 5) + 1):
        for j in range(math.trunc(y - 4), math.floor(y + 5) + 1):
            covered.add((i, j))
    bad = []
    for h, v, before, after in pixels:
        got = channels(after)
        if (h, v) not in covered:
            want = channels(before)
        else:
            dx, dy = h - x, v - y
            d2 = dx * dx + dy * dy
            light = np.sin(np.pi / 4 + np.arctan2(dy, dx)) * 0.5 * d2
            if light <= 0:
                c = np.minimum(np.trunc(colour * (1 + max(light, -0.65))), 65535)
            else:
                m = min(light, 1.0)
                c = np.minimum(np.trunc(colour * (1 - m) + 65535 * m), 65535)
            with np.errstate(divide="ignore"):
                w = np.float64(1.0) / np.power(0.4 * d2, 2)
            w = min(max(w, 0.0), 1.0)
            # The pixel is read as 16 bits (8 bits shifted up), mixed and
            # written back as its upper 8 bits.
            mixed = np.trunc(w * c + (1 - w) * (channels(before) << 8))
            want = mixed.astype(np.int64) >> 8
        if np.any(np.abs(got - want) > 1):
            bad.append("at (h %d, v %d): %s, expected %s" % (h, v, tuple(got), tuple(want)))
    if bad:
        print("%d pixels differ" % len(bad))
        print("\n".join(bad[:12]))
        return 1
    return 0


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    if argv[1] == "dot":
        return dot(argv[2])
    print("unknown check", argv[1])
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
