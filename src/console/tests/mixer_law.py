"""Checks a stereo crosspoint pair against the sine/cosine pan law and the
wide crosspoint coding: gain and pan as the console sent them, then the
left and right words the box received. Extra arguments are ignored."""
import sys

import numpy as np


def wide(g):
    # q = trunc(g * 2^-7 * 2^31) >> 4; q + 1 unless q is 0.
    q = int(np.trunc(np.float64(g) * 2.0 ** -7 * 2.0 ** 31)) >> 4
    return q + 1 if q != 0 else 0


def main():
    gain, pan = float(sys.argv[1]), float(sys.argv[2])
    left, right = int(sys.argv[3]), int(sys.argv[4])
    angle = pan * np.pi / 2
    want = (wide(np.cos(angle) * gain), wide(np.sin(angle) * gain))
    if (left, right) != want:
        print("got %d %d, want %d %d" % (left, right, want[0], want[1]))
        return 1
    print("ok %d %d" % want)
    return 0


if __name__ == "__main__":
    sys.exit(main())
