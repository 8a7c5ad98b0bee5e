"""Reference answers for the filter band tests, from scipy.signal.

Reads one JSON request a line from the file named on the command line and
prints one answer line for each: the request's name, then numbers.

  {"op": "butter", "order": n, "wn": [...], "btype": ..., "fs": ...}
      the design's b then a, each padded to three
  {"op": "freqz", "b": [...], "a": [...], "fs": ..., "f": [...]}
      H at each frequency in hertz, as re im pairs
  {"op": "sosfreqz", "sos": [[b0, b1, b2, 1, a1, a2], ...], "gain": g, "fs": ..., "f": [...]}
      g times the cascade at each frequency, as re im pairs
"""
import json
import sys

import numpy
from scipy import signal


def pad(v):
    v = list(v)
    return v + [0.0] * (3 - len(v))


def answer(r):
    op = r["op"]
    if op == "butter":
        wn = r["wn"][0] if len(r["wn"]) == 1 else r["wn"]
        b, a = signal.butter(r["order"], wn, btype=r["btype"], fs=r["fs"])
        return pad(b) + pad(a)
    if op == "freqz":
        _, h = signal.freqz(r["b"], r["a"], worN=numpy.array(r["f"], dtype=float), fs=r["fs"])
    elif op == "sosfreqz":
        _, h = signal.sosfreqz(numpy.array(r["sos"], dtype=float), worN=numpy.array(r["f"], dtype=float), fs=r["fs"])
        h = h * r["gain"]
    else:
        raise ValueError(op)
    out = []
    for x in h:
        out += [x.real, x.imag]
    return out


def main():
    with open(sys.argv[1]) as requests:
        for line in requests:
            if not line.strip():
                continue
            r = json.loads(line)
            print(r["name"], " ".join(repr(float(x)) for x in answer(r)))


main()
