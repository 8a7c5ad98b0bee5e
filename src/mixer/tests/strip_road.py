#!/usr/bin/python3
"""Checks what the mixer window sent on road 1 with numpy on its own.

Lines of the input file:
  xp GAIN PAN LEFT RIGHT    a packet's two crosspoint words (hex) of a mono
                            strip on a stereo bus: float32 of gain x
                            cos(pan pi/2) and gain x sin(pan pi/2)
  cc VALUE GAIN             the master fader's gain for a controller value:
                            0 up to 4, else 10^(-3 d) with d = 1 - sqrt(v/127)
                            rounded to float32 first
Prints each line that differs and "N differ"; exits 1 when any does."""

import sys

import numpy as np


def word(x):
    return int(np.float32(x).view(np.uint32))


def main(path):
    differ = 0
    for line in open(path):
        f = line.split()
        if not f:
            continue
        if f[0] == "xp":
            gain, pan = float(f[1]), float(f[2])
            left, right = int(f[3], 16), int(f[4], 16)
            a = pan * np.pi / 2
            want = (word(gain * np.cos(a)), word(gain * np.sin(a)))
            if (left, right) != want:
                differ += 1
                print("differs:", line.strip(), "want %08x %08x" % want)
        elif f[0] == "cc":
            v, gain = int(f[1]), float(f[2])
            want = 0.0 if v <= 4 else 10.0 ** (-3.0 * float(np.float32(1.0 - np.sqrt(v / 127.0))))
            if abs(gain - want) > 1e-12 * max(1.0, want):
                differ += 1
                print("differs:", line.strip(), "want %.17g" % want)
    print("%d differ" % differ)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
