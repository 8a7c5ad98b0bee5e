#!/usr/bin/python3
# The surround angle pan law, written on its own with numpy: for each line
# "x y g" on standard input, the crosspoint gains of a mono source on a 5.1
# bus (L R C Ls Rs LFE), compared with the gains the program computed that
# follow on the same line. Exit 0 when every line agrees within 1e-9.
import math
import sys

import numpy as np

ANGLES = np.array([math.pi / 4, -math.pi / 4, 0.0, 3 * math.pi / 4, -3 * math.pi / 4, 1000.0])


def gains(x, y, g):
    n = len(ANGLES)
    out = np.zeros(n)
    if x < 0:
        k = int(math.floor(-x + 0.5)) - 1
        if 0 <= k < n:
            out[k] = g
        return out
    dx, dy = 2 * (0.5 - x), 2 * (0.5 - y)
    theta = math.atan2(dx, dy)
    f = min(1.5, 1.5 * math.hypot(dx, dy))
    panned = ANGLES != 1000.0
    d = ANGLES - theta
    d = np.where(d < -math.pi, d + 2 * math.pi, d)
    d = np.where(d > math.pi, d - 2 * math.pi, d) * f
    raw = np.where(np.abs(d) <= math.pi / 2, np.cos(d), 0.0) * panned
    s = np.sum(raw ** 2)
    return raw * (g / math.sqrt(s))


bad = 0
for line in sys.stdin:
    v = [float(t) for t in line.split()]
    if not v:
        continue
    want = gains(v[0], v[1], v[2])
    got = np.array(v[3:])
    if got.shape != want.shape or np.max(np.abs(got - want)) > 1e-9:
        print("at (%g, %g) gain %g: want %s, got %s" % (v[0], v[1], v[2], want, got))
        bad += 1
sys.exit(1 if bad else 0)
