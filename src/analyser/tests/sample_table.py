"""The analyser's sample conversion table, transcribed with numpy.

Prints one line per case: FROM TO INPUT EXPECTED, the types as 0 to 4
(unsigned 8, unsigned 16, signed 8, signed 16, float), floats as hex so
that they cross exactly. The cases: zero, both full-scale ends, one step
inside each end, and for float sources values beyond full scale and a NaN.
"""
import numpy as np

WIDTH = [8, 16, 8, 16, 32]
SIGNED = [False, False, True, True, True]
NUMPY = [np.uint8, np.uint16, np.int8, np.int16, np.float32]

INPUTS = {
    0: [128, 0, 255, 1, 254, 127, 129],
    1: [32768, 0, 65535, 1, 65534, 32767],
    2: [0, -128, 127, -127, 126, -1],
    3: [0, -32768, 32767, -32767, 32766, -1, 255],
    4: [0.0, -1.0, 1.0, -1.0 + 1 / 32768, 1.0 - 1 / 32768, -1.0 + 1 / 128, 1.0 - 1 / 128,
        1.0 + 1 / 128, -1.0 - 1 / 128, 2.0, -2.0, -0.001, 0.001, float("nan")],
}


def to_float(x, t):
    half = 1 << (WIDTH[t] - 1)
    v = np.float64(x) - (0 if SIGNED[t] else half)
    return np.float32(v / half)


def from_float(x, t):
    half = 1 << (WIDTH[t] - 1)
    x = np.float32(x)
    if np.isnan(x):
        v = 0
    else:
        v = int(np.clip(np.trunc(np.float64(x) * half), -half, half - 1))
    return v if SIGNED[t] else v + half


def between_integers(x, s, d):
    # The top bit flips between offset binary and two's complement; 8 to
    # 16 bits multiplies by 256, 16 to 8 keeps the high byte.
    v = int(x) - (0 if SIGNED[s] else 1 << (WIDTH[s] - 1))
    if WIDTH[s] == 8 and WIDTH[d] == 16:
        v *= 256
    elif WIDTH[s] == 16 and WIDTH[d] == 8:
        v >>= 8
    return v + (0 if SIGNED[d] else 1 << (WIDTH[d] - 1))


def convert(x, s, d):
    if s == d:
        return NUMPY[d](x)
    if s == 4:
        return NUMPY[d](from_float(x, d))
    if d == 4:
        return to_float(x, s)
    return NUMPY[d](between_integers(x, s, d))


def text(v, t):
    return float(np.float32(v)).hex() if t == 4 else str(int(v))


for s in range(5):
    for x in INPUTS[s]:
        for d in range(5):
            print(s, d, text(NUMPY[s](x), s), text(convert(x, s, d), d))
