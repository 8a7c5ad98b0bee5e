"""The meter calibration scale's labels, against numpy.

Usage: calibration_check.py FILE [TOP LEFT BOTTOM RIGHT]
(the bench appends its place; the check does not look at it)

FILE holds the scale and what was drawn:
  bounds TOP LEFT BOTTOM RIGHT   the scale's rectangle
  font ASCENT DESCENT            the label font
  range R K                      the mapping's range factor and top level
  reference LEVEL KIND           the reference level and the scale's kind
  mark LEVEL LABEL|- WIDTH       each mark in order ("-": no label) with
                                 its label's width in the label font
  line V|H ROW|COLUMN GREY       a meter beside it of the same length: its
                                 pixel (0xRRGGBB) at each row (vertical) or
                                 column (horizontal) of the meter's middle
  ink ROW BITS                   the scale's pixels, 1 where not background
The marks map to p(L) = round(H log10(L R + 1) / log10(K R + 1)) pixels
from the base, the meter's lines lie there, and the labels follow the walk:
empty labels skipped, the walk ends at the first label reaching past the
far edge, and a label that would touch the one before is left out. Each
label written must be inked around its mark's line and nothing else.
Exits 0 when the check holds, 1 with a report when it does not.
"""
import sys

import numpy as np

SCALE_GREY = 0x606060


def read(path):
    f = {"mark": [], "line": [], "ink": []}
    with open(path) as data:
        for line in data:
            w = line.split()
            if not w:
                continue
            if w[0] == "mark":
                f["mark"].append((float(w[1]), "" if w[2] == "-" else w[2], int(w[3])))
            elif w[0] == "line":
                f["line"].append((int(w[2]), int(w[3], 16)))
                f["orientation"] = w[1]
            elif w[0] == "ink":
                f["ink"].append((int(w[1]), [c == "1" for c in w[2]]))
            else:
                f[w[0]] = [float(x) for x in w[1:]]
    return f


def pixels(level, length, r, k):
    if level <= 0:
        return 0
    x = length * np.log10(level * r + 1) / np.log10(k * r + 1)
    return int(min(np.floor(x + 0.5), length))


def main(path):
    f = read(path)
    top, left, bottom, right = (int(v) for v in f["bounds"])
    ascent, descent = (int(v) for v in f["font"])
    r, k = f["range"]
    reference, kind = f["reference"]
    vertical = f["orientation"] == "V"
    h = ascent // 2
    length = (bottom - top) if vertical else (right - left)
    grid = np.zeros((bottom - top, right - left), dtype=bool)
    for row, bits in f["ink"]:
        grid[row - top, :] = bits
    meter = dict(f["line"])
    problems = []
    labels = []  # (mark position, span start, span end) along the axis
    previous = 0 if vertical else 32767
    skipped, stopped = [], "-"
    for level, label, width in f["mark"]:
        lv = level * reference if kind == 0 else level
        p = pixels(lv, length, r, k)
        at = bottom - p if vertical else left + p
        # Near the base the meter's hold marks lie over its lines.
        near_base = at >= bottom - 3 if vertical else at <= left + 2
        if at in meter and not near_base and meter[at] != SCALE_GREY:
            problems.append("the meter has no line at %d for level %g" % (at, lv))
        if not label:
            continue
        if vertical:
            if at + h > bottom:
                stopped = label
                break
            if at - h < previous + 2:
                skipped.append(label)
                continue
            labels.append((label, at + h - ascent, at + h + descent))
            previous = at + h
        else:
            if at - width // 2 < left:
                stopped = label
                break
            if at + width // 2 > previous - 2:
                skipped.append(label)
                continue
            labels.append((label, at - width // 2, at - width // 2 + width - 1))
            previous = at - width // 2
    if vertical:
        expected = np.zeros(bottom - top, dtype=bool)
        for label, a, b in labels:
            rows = grid[max(a, top) - top:min(b, bottom - 1) - top + 1]
            if not rows.any():
                problems.append("label %s is not drawn near row %d" % (label, a + ascent - h))
                continue
            cols = np.nonzero(rows.any(axis=0))[0] + left
            centre = (cols.min() + cols.max() + 1) / 2.0
            if abs(centre - (left + right) / 2.0) > 2:
                problems.append("label %s is centred on %.1f, not on %.1f" % (label, centre, (left + right) / 2.0))
            expected[max(a, top) - top:min(b, bottom - 1) - top + 1] = True
        stray = np.nonzero(grid.any(axis=1) & ~expected)[0] + top
        if len(stray):
            problems.append("ink on rows %s that no label written should reach" % list(stray[:8]))
    else:
        expected = np.zeros(right - left, dtype=bool)
        for label, a, b in labels:
            cols = grid[:, max(a - 1, left) - left:min(b + 1, right - 1) - left + 1]
            if not cols.any():
                problems.append("label %s is not drawn at columns %d ... %d" % (label, a, b))
            expected[max(a - 1, left) - left:min(b + 1, right - 1) - left + 1] = True
        stray = np.nonzero(grid.any(axis=0) & ~expected)[0] + left
        if len(stray):
            problems.append("ink on columns %s that no label written should reach" % list(stray[:8]))
    if problems:
        print("\n".join(problems[:12]))
    print("labels %s; skipped %s; stopped at %s" % (" ".join(l for l, _, _ in labels), " ".join(skipped) or "-",
                                                    stopped))
    if problems:
        print("expected: " + "; ".join("%s %d ... %d" % l for l in labels))
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
