"""The live trace's mappings transcribed with numpy, for the tests to
compare with.

Usage: trace_mapping.py KEY=VALUE ...
  L R T B                  the horizontal and vertical plotting spans
  hmin hmax hc htype       the frequency range, curvature, 0 linear / 1 log
  vmin vmax vc vtype       the value range, curvature, 0 linear / 1 log
  offset invert            the calibration offset, 1 for an inverted axis
  h=F,F,...                frequencies to map to pixels
  v=V,V,...                values to map to pixels
  px=X,X,...  py=Y,Y,...   pixels to map back to values
Prints one line per list given: its key, then the results (repr).
"""
import sys

import numpy as np


def main():
    a = dict(arg.split("=", 1) for arg in sys.argv[1:])
    num = lambda k: float(a[k])
    L, R, T, B = num("L"), num("R"), num("T"), num("B")
    m, M, hc, htype = num("hmin"), num("hmax"), num("hc"), int(a["htype"])
    n, N, vc, vtype = num("vmin"), num("vmax"), num("vc"), int(a["vtype"])
    o, inverted = num("offset"), int(a["invert"])

    def h(f):
        if htype == 0:
            return L + (R - L) * (f - m) / (M - m)
        return np.where(f < m, L - 1,
                        L + (R - L) * np.log10(1 + hc * (f - m)) / np.log10(1 + hc * (M - m)))

    def v(x):
        if not inverted:
            x = x + o if vtype == 0 else x * o
        else:
            x = x - o if vtype == 0 else x / o
        u, U = x - n, N - n
        with np.errstate(invalid="ignore", divide="ignore"):
            share = u / U if vtype == 0 else np.log10(1 + vc * u) / np.log10(1 + vc * U)
        if not inverted:
            return np.where(u < 0, B + 1, B - (B - T) * share)
        return np.where(u < 0, T - 1, T + (B - T) * share)

    def px(x):
        t = (x - L) / (R - L)
        return m + t * (M - m) if htype == 0 else ((1 + hc * (M - m)) ** t - 1) / hc + m

    def py(y):
        t = (B - y) / (B - T)
        return n + t * (N - n) if vtype == 0 else ((1 + vc * (N - n)) ** t - 1) / vc + n

    for key, f in (("h", h), ("v", v), ("px", px), ("py", py)):
        if key in a:
            values = np.array([float(x) for x in a[key].split(",")])
            print(key, " ".join(repr(float(r)) for r in f(values)))


if __name__ == "__main__":
    main()
