#!/usr/bin/python3
"""Checks a strip's crosspoints against the four pan laws, written here with
numpy on their own: the constant-power sine law (stereo), the two-half law
(LCR, and LCRS with its front/back law), and the angle law with its
discrete speakers (quad, 5.0, 5.1, 7.1); a strip of more than one channel
feeds bus channel c from strip channel c only.

Each line of the input file: bus type, strip width, strip channel, fader
gain, phase (0 or 1), pan x, pan y, then the crosspoints of that strip
channel into each bus channel, as the mixer instance holds them. Prints the
lines that differ by more than 1e-12 and exits 1 when there are any."""

import sys

import numpy as np

PI = np.pi
WIDTHS = [1, 2, 3, 4, 4, 5, 6, 8]
LFE = 1000.0
ANGLES = {  # by bus type
    4: [PI / 4, -PI / 4, 3 * PI / 4, -3 * PI / 4],
    5: [PI / 4, -PI / 4, 0.0, 3 * PI / 4, -3 * PI / 4],
    6: [PI / 4, -PI / 4, 0.0, 3 * PI / 4, -3 * PI / 4, LFE],
    7: [PI / 4, -PI / 4, 0.0, 3 * PI / 4, -3 * PI / 4, PI / 8, -PI / 8, LFE],
}


def angle_law(angles, gain, x, y):
    angles = np.asarray(angles, dtype=float)
    gains = np.zeros(len(angles))
    if x < 0:
        # The nearest whole speaker number, halves away from zero.
        k = int(np.floor(-x + 0.5)) - 1
        if 0 <= k < len(angles):
            gains[k] = gain
        return gains
    dx, dy = 2 * (0.5 - x), 2 * (0.5 - y)
    theta = np.arctan2(dx, dy)
    spread = min(1.5, 1.5 * np.hypot(dx, dy))
    d = angles - theta
    d = np.where(d < -PI, d + 2 * PI, d)
    d = np.where(d > PI, d - 2 * PI, d)
    d = d * spread
    gains = np.where(np.abs(d) <= PI / 2, np.cos(d), 0.0)
    gains[angles == LFE] = 0.0
    return gains * gain / np.sqrt(np.sum(gains ** 2))


def two_halves(gain, x):
    """Left, right, centre."""
    if not x < 0.5:
        a = (x - 0.5) * PI
        return np.array([0.0, np.sin(a), np.cos(a)]) * gain
    a = x * PI
    return np.array([np.cos(a), 0.0, np.sin(a)]) * gain


def mono_strip(bus, gain, x, y):
    if bus == 0:
        return np.array([gain])
    if bus == 1:
        a = x * PI / 2
        return np.array([np.cos(a), np.sin(a)]) * gain
    if bus == 2:
        return two_halves(gain, x)
    if bus == 3:
        b = y * PI / 2
        return np.append(two_halves(gain, x) * np.cos(b), np.sin(b) * gain)
    return angle_law(ANGLES[bus], gain, x, y)


def expected(bus, width, channel, gain, phase, x, y):
    g = -gain if phase else gain
    if width == 1:
        return mono_strip(bus, g, x, y)
    out = np.zeros(WIDTHS[bus])
    if channel < WIDTHS[bus]:
        out[channel] = g
    return out


def main(path):
    bad = 0
    rows = 0
    for line in open(path):
        fields = line.split()
        if not fields:
            continue
        bus, width, channel, phase = int(fields[0]), int(fields[1]), int(fields[2]), int(fields[4])
        gain, x, y = float(fields[3]), float(fields[5]), float(fields[6])
        got = np.array([float(v) for v in fields[7:]])
        want = expected(bus, width, channel, gain, phase, x, y)
        rows += 1
        if got.shape != want.shape or np.max(np.abs(got - want)) > 1e-12:
            bad += 1
            print("differs:", line.strip(), "want", " ".join(repr(float(v)) for v in want))
    print(rows, "rows,", bad, "differ")
    return 1 if bad or rows == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
