"""Checks of the snapshot files and the text export, written from their
layouts, independent of the C++ code.

  snapshot_check.py read FILE
      parses a ".snap" file and prints its fields, one "key value" a line
      (data as the sum and the first values).
  snapshot_check.py write FILE VERSION EXTRA
      writes a ".snap" of version VERSION with the fixed fields below;
      EXTRA 1 adds a field of 8 bytes before the closing magic.
  snapshot_check.py aweight F ...
      prints the IEC 61672 A-weighting in dB at each frequency.
  snapshot_check.py export FILE DATA SIZE RATE REF THIRDS
      checks an export against the powers in DATA (SIZE float32): the
      header lines, the column heads, every row's columns from the data;
      with THIRDS 1 the band centres 3.90625 x 2^(n/3) Hz; prints "ok".
  snapshot_check.py tfm-write FILE ORDER VERSION N
      writes a ".tfm" in byte order ORDER ("<" or ">") with the fixed
      record below (N points of analysis).
  snapshot_check.py tfm-read FILE
      parses a ".tfm" (either order) and prints its fields.
"""
import math
import struct
import sys

import numpy as np


def read_string(b, at):
    (n,) = struct.unpack_from(">I", b, at)
    text = b[at + 4:at + 4 + n].decode("utf-8")
    assert b[at + 4 + n] == 0, "string without its NUL"
    return text, at + 4 + n + 1


def read_snap(path):
    b = open(path, "rb").read()
    assert b[:4] == b"SSnp", b[:4]
    (version,) = struct.unpack_from(">H", b, 4)
    size, rate, stamp = struct.unpack_from(">ifI", b, 6)
    red, green, blue = struct.unpack_from(">3H", b, 18)
    name, at = read_string(b, 24)
    comments = ""
    if version > 1:
        comments, at = read_string(b, at)
    data = struct.unpack_from(">%df" % size, b, at)
    at += 4 * size
    assert b[at:at + 4] == b"pnSS", b[at:at + 4]
    assert at + 4 == len(b), "bytes after the closing magic"
    print("version", version)
    print("size", size)
    print("rate", repr(rate))
    print("stamp", stamp)
    print("colour", red, green, blue)
    print("name", name)
    print("comments", comments)
    print("data", " ".join(repr(v) for v in data))


def write_string(text):
    raw = text.encode("utf-8")
    return struct.pack(">I", len(raw)) + raw + b"\0"


def write_snap(path, version, extra):
    data = [1.0, 2.5, 0.125, 4096.0]
    b = b"SSnp" + struct.pack(">H", version)
    if version >= 1:
        b += struct.pack(">ifI3H", len(data), 48000.0, 3000000000, 1, 2, 3)
        b += write_string("fixture \u00e9")
        if version > 1:
            b += write_string("notes")
        b += struct.pack(">%df" % len(data), *data)
    if extra:
        b += struct.pack(">II", 0x12345678, 0x9ABCDEF0)
    b += b"pnSS"
    open(path, "wb").write(b)


def a_weighting_db(f):
    f2 = f * f
    ra = 12194.0 ** 2 * f2 * f2 / ((f2 + 20.6 ** 2) * math.sqrt((f2 + 107.7 ** 2) * (f2 + 737.9 ** 2))
                                    * (f2 + 12194.0 ** 2))
    return 20 * math.log10(ra) + 2.0


def ours_a(f):
    f2 = f * f
    p = (10 ** 0.1 * 148840000.0 * f2 * f2 / ((f2 + 424.36) * (f2 + 148840000.0)
                                              * math.sqrt((f2 + 11599.29) * (f2 + 544496.41)))) ** 2
    return float(np.float32(p))


def close(a, b, rel=2e-5):
    if math.isinf(a) or math.isinf(b):
        return a == b
    return abs(a - b) <= rel * max(abs(a), abs(b)) + 1e-30


def check_row(row, hz, u, a, ref):
    want = [hz, u, 10 * math.log10(u) if u > 0 else -math.inf, a,
            10 * math.log10(a) if a > 0 else -math.inf, u / ref,
            10 * math.log10(u / ref) if u > 0 else -math.inf, a / ref,
            10 * math.log10(a / ref) if a > 0 else -math.inf]
    got = [float(x) for x in row]
    for i, (g, w) in enumerate(zip(got, want)):
        # %g keeps six digits; decibels of a float quotient a little less.
        assert close(g, w, 2e-5 if i % 2 == 1 or i == 0 else 1e-4), (i, g, w, row)


def check_export(path, data_path, size, rate, ref, thirds):
    data = np.fromfile(data_path, dtype="<f4").astype(float)
    assert len(data) == size
    lines = open(path, "rb").read().decode("utf-8").split("\n")
    assert lines[-1] == "", "the last line ends with a line feed"
    assert lines[0] == "Zerkalyzer Spectral Snapshot Data"
    assert lines[1].startswith("Name:\t"), lines[1]
    assert lines[2].startswith("Comments:\t"), lines[2]
    assert lines[3] == "SR:\t%f" % rate, lines[3]
    assert lines[4].startswith("TimeStamp:\t"), lines[4]
    assert lines[5] == "Ref Level (FS):\t%g" % (-10 * math.log10(ref) + 0.0), lines[5]  # no "-0"
    assert lines[6] == ("\tUnweighted\tUnweighted\tA-Weighted\tA-Weighted\tUnweighted (rel)\tUnweighted (rel)"
                        "\tA-Weighted (rel)\tA-Weighted (rel)"), lines[6]
    assert lines[7] == ("Frequency\tPower(Linear)\tPower(dB)\tPower(Linear)\tPower(dB)\tPower(Linear)\tPower(dB)"
                        "\tPower(Linear)\tPower(dB)"), lines[7]
    rows = [l.split("\t") for l in lines[8:-1]]
    full = float(np.float32((2.0 * size / 8192) ** 2 * 10 ** 0.727 * 3145703.424))
    bin_hz = rate / (2.0 * size)
    if not thirds:
        assert len(rows) == size - 1
        for k, row in enumerate(rows, start=1):
            hz = k * bin_hz
            check_row(row, hz, data[k] / full, ours_a(hz) * data[k] / full, ref)
    else:
        a = 1.0 / 3
        r = 2 ** a
        c = size * (7.8125 / rate)
        lo = c * 2 ** (-a / 2)
        hi = lo * r
        n = 0
        for row in rows:
            centre = 3.90625 * 2 ** (n / 3.0)
            assert close(float(row[0]), centre, 1e-5), (row[0], centre)
            i, j = int(lo), int(hi)
            if i == j:
                su, sa = data[i], ours_a(c * bin_hz) * data[i]
            else:
                ks = [k for k in range(i, size) if k <= hi]
                su = sum(data[k] for k in ks)
                sa = sum(ours_a(k * bin_hz) * data[k] for k in ks)
            check_row(row, c * bin_hz, su / full, sa / full, ref)
            c *= r
            lo = hi
            hi = min(size, hi * r)
            n += 1
        assert c >= size, "a band is missing at the top"
        if rate / 2 > 1000:
            assert any(abs(float(row[0]) - 1000) < 1e-3 for row in rows), "no band at 1 kHz"
    print("ok")


TFM_FIELDS = dict(stamp=3000000001, hpb=21.5, colour=(0x1234, 0x5678, 0x9ABC), invert=1, smooth=0, visible=1,
                  fade=-2, name="curve \u00e9", comment="Source: a\rResponse: b", offset=0.5)


def tfm_arrays(points):
    return [[(k + 1) * 0.5 * (m + 1) for k in range(points)] for m in range(4)]


def write_tfm(path, order, version, n):
    f = TFM_FIELDS
    p = n // 2 + 1
    b = struct.pack(order + "IiIif3Hiiih", 0x74666D46, version, f["stamp"], n, f["hpb"],
                    *f["colour"], f["invert"], f["smooth"], f["visible"], f["fade"])
    for a in tfm_arrays(p):
        b += struct.pack(order + "%df" % p, *a)
    b += write_string(f["name"]) + write_string(f["comment"])
    if version == 2:
        b += struct.pack(order + "f", f["offset"])
    open(path, "wb").write(b)


def read_tfm(path):
    b = open(path, "rb").read()
    order = "<" if b[:4] == b"Fmft" else ">"
    assert b[:4] in (b"Fmft", b"tfmF"), b[:4]
    magic, version, stamp, n, hpb = struct.unpack_from(order + "IiIif", b, 0)
    colour = struct.unpack_from(order + "3H", b, 20)
    invert, smooth, visible = struct.unpack_from(order + "3i", b, 26)
    (fade,) = struct.unpack_from(order + "h", b, 38)
    p = n // 2 + 1
    at = 40
    arrays = []
    for _ in range(4):
        arrays.append(struct.unpack_from(order + "%df" % p, b, at))
        at += 4 * p
    name, at = read_string(b, at)
    comment, at = read_string(b, at)
    offset = 1.0
    if version == 2:
        (offset,) = struct.unpack_from(order + "f", b, at)
        at += 4
    assert at == len(b), "bytes after the last field"
    print("order", "little" if order == "<" else "big")
    print("version", version)
    print("stamp", stamp)
    print("n", n)
    print("points", p)
    print("hpb", repr(hpb))
    print("colour", *colour)
    print("flags", invert, smooth, visible, fade)
    print("name", name)
    print("comment", comment.replace("\r", "\\r"))
    print("offset", repr(offset))
    for m, a in enumerate(arrays):
        print("array%d" % m, repr(sum(a)), len(a))


def main():
    what = sys.argv[1]
    if what == "read":
        read_snap(sys.argv[2])
    elif what == "write":
        write_snap(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif what == "aweight":
        for f in sys.argv[2:]:
            print(repr(a_weighting_db(float(f))))
    elif what == "export":
        check_export(sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6]),
                     int(sys.argv[7]))
    elif what == "tfm-write":
        write_tfm(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    elif what == "tfm-read":
        read_tfm(sys.argv[2])
    else:
        sys.exit("unknown check " + what)


if __name__ == "__main__":
    main()
