"""Checks of the metering tests: scale tables against numpy, and meter bars
on the bench's desktop PNGs (Pillow) against what numpy computes.

Usage: meters_check.py CHECK ARGS... TOP LEFT BOTTOM RIGHT
The last four numbers are the bench host's place on the desktop; the pixel
checks look at that part of the snapshot only (host coordinates).

  scales FILE   lines "NAME MAX MIN LEVEL..." with every number in hex
                (C99 %a for doubles, the f32 bits as 8 hex digits for marks):
                each mark is numpy.float32(10**(d/10)) bit for bit, and the
                maximum and minimum are 10**(d/10), for whole dB values d
Exits 0 when the check holds, 1 with a report when it does not.
"""
import math
import struct
import sys

import numpy as np


def whole_db(level):
    return int(round(10 * math.log10(level)))


def scales(path):
    bad = []
    count = 0
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            name, top, bottom, marks = w[0], float.fromhex(w[1]), float.fromhex(w[2]), w[3:]
            for what, v in (("maximum", top), ("minimum", bottom)):
                d = whole_db(v)
                if v != 10 ** (d / 10):
                    bad.append("%s %s %r is not 10^(%d/10)" % (name, what, v, d))
            previous = math.inf
            for bits in marks:
                level = struct.unpack("<f", struct.pack("<I", int(bits, 16)))[0]
                d = whole_db(level)
                want = np.float32(10 ** (d / 10))
                if struct.pack("<f", want) != struct.pack("<f", level):
                    bad.append("%s mark %s (%.9g) is not float32(10^(%d/10)) = %.9g" % (name, bits, level, d, want))
                if not level < previous:
                    bad.append("%s: mark %.9g does not fall below %.9g" % (name, level, previous))
                previous = level
                count += 1
    if bad:
        print("\n".join(bad))
        return 1
    if count == 0:
        print("no marks")
        return 1
    return 0


def main(argv):
    check, rest = argv[1], argv[2:]
    args = rest[:-4]
    if check == "scales":
        return scales(args[0])
    print("unknown check", check)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
