"""Reference arithmetic of the snapshot lists, in double precision with
numpy, independent of the C++ code.

  snapshot_list_check.py average IN OUT WEIGHTED LOG
      IN: float32 records one after the other, each P magnitudes, P phases,
      P coherences, P second weights, preceded by float32 K and P. Writes
      float64 magnitude, phase, coherence and second weight of the average
      to OUT: with WEIGHTED 1 means weighted by the coherence (where the
      weights sum to 0 the plain mean), the coherence the root of its
      weighted mean; with LOG 1 the magnitude a geometric mean.
  snapshot_list_check.py divide IN OUT
      IN as above with K = 2; OUT the response (first) over the source.
  snapshot_list_check.py snap FILE NAME SIZE RATE PEAKHZ
      writes a ".snap" of SIZE bins at RATE: power 1e-6 everywhere but 1.0
      in the bin at PEAKHZ.
  snapshot_list_check.py peak EXPORT
      prints "peak HZ" of the export's row with the largest unweighted power.
"""
import struct
import sys

import numpy as np


def records(path):
    raw = np.fromfile(path, dtype="<f4").astype(np.float64)
    k, p = int(raw[0]), int(raw[1])
    body = raw[2:].reshape(k, 4, p)
    return body[:, 0], body[:, 1], body[:, 2], body[:, 3]


def average(path, out, weighted, log):
    m, ph, c, f = records(path)
    tiny = np.finfo(np.float32).tiny
    mag = np.log(np.where(m > 0, m, tiny)) if log else m
    w = c
    ws = w.sum(axis=0)
    use = weighted & (ws != 0)
    safe = np.where(ws != 0, ws, 1.0)
    n = m.shape[0]
    mm = np.where(use, (w * mag).sum(axis=0) / safe, mag.mean(axis=0))
    pp = np.where(use, (w * ph).sum(axis=0) / safe, ph.sum(axis=0) / n)
    cc = np.where(use, np.sqrt(np.abs((w * w).sum(axis=0) / safe)), c.sum(axis=0) / n)
    ff = np.where(use, (w * f).sum(axis=0) / safe, f.sum(axis=0) / n)
    if log:
        mm = np.exp(mm)
    np.concatenate([mm, pp, cc, ff]).astype("<f8").tofile(out)
    print("ok")


def divide(path, out):
    m, ph, c, f = records(path)
    with np.errstate(divide="ignore", invalid="ignore"):
        ratio = m[0] / m[1]
    bad = (m[1] == 0) | ~np.isfinite(ratio)
    mm = np.where(bad, 1.0, ratio)
    cc = np.where(bad, 0.0, np.sqrt(c[0] * c[1]))
    ff = np.where(bad, 0.0, np.sqrt(f[0] * f[1]))
    np.concatenate([mm, ph[0] - ph[1], cc, ff]).astype("<f8").tofile(out)
    print("ok")


def snap(path, name, size, rate, peak):
    def string(text):
        b = text.encode("utf-8")
        return struct.pack(">I", len(b)) + b + b"\0"
    powers = np.full(size, 1e-6, dtype=">f4")
    powers[int(round(peak * 2 * size / rate))] = 1.0
    body = b"SSnp" + struct.pack(">HifI", 2, size, rate, 3000000000) + struct.pack(">HHH", 0xFFFF, 0, 0)
    body += string(name) + string("written by the check") + powers.tobytes() + b"pnSS"
    with open(path, "wb") as f:
        f.write(body)
    print("ok")


def peak(path):
    best, at = -1.0, None
    for line in open(path, encoding="utf-8", errors="replace"):
        fields = line.rstrip("\n").split("\t")
        try:
            hz, power = float(fields[0]), float(fields[1])
        except (ValueError, IndexError):
            continue
        if power > best:
            best, at = power, hz
    print("peak %g" % at)


if __name__ == "__main__":
    if sys.argv[1] == "average":
        average(sys.argv[2], sys.argv[3], sys.argv[4] == "1", sys.argv[5] == "1")
    elif sys.argv[1] == "snap":
        snap(sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6]))
    elif sys.argv[1] == "peak":
        peak(sys.argv[2])
    elif sys.argv[1] == "divide":
        divide(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command")
