#!/usr/bin/python3
"""Checks the console window's gain echoes against numpy's arithmetic.

    surface_check.py FILE

Each line of FILE is "DB MIN MAX VPOT READOUT" as the C++ test wrote it:
a gain request in dB, the path type's knob limits (linear), and what the
surface controller was given. The request is limited to the knob limits
and the expected V-Pot value and readout computed with numpy.log10;
prints each mismatch and exits 1 when there is one.
"""
import sys

import numpy


def main(path):
    bad = 0
    with open(path) as f:
        for line in f:
            db, lo, hi, vpot, readout = (float(x) for x in line.split())
            gain = 10.0 ** (db / 20.0)
            gain = hi if gain > hi else max(gain, lo)
            want_readout = 20.0 * numpy.log10(gain)
            want_vpot = (numpy.log10(gain) - numpy.log10(lo)) / (numpy.log10(hi) - numpy.log10(lo))
            want_vpot = min(max(want_vpot, 0.0), 1.0)
            if abs(readout - want_readout) > 1e-9 or abs(vpot - want_vpot) > 1e-9:
                print('%s: readout %r (want %r), v-pot %r (want %r)' % (line.strip(), readout, want_readout,
                                                                       vpot, want_vpot))
                bad += 1
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
