"""The analyser's live graphs on a desktop snapshot of the running console.

Usage: live_graph_check.py PNG KIND TOP LEFT RIGHT BOTTOM [R,G,B]
KIND "trace" (the live trace window) or "tf" (the transfer-function
window); the four numbers are the window's content rectangle on the
desktop; R,G,B the colour of the trace to look at (default the live
trace's green; a snapshot's underlay has its own). The graph's trace rectangle is found as the black field inside
the graph's bounds (the window's layout), and pixels are mapped back with
the live trace's own formulas (default ranges, AutoVScale's curvature).
Prints
  peak HZ DB     the highest pixel of the trace in the magnitude graph
  phase D D ...  (tf) the angle of each label of the phase graph's scale
Exits 0 unless the arguments or the files are wrong.
"""
import sys

import numpy as np
from PIL import Image

GREEN = np.array([0, 255, 0])
HMIN, HMAX, HC = 0.0, 22050.0, 0.01
VMIN, VMAX = 1e-4, 1e4
VC = (VMIN + VMAX - 2) / ((1 - VMIN) * (1 - VMIN))


def trace_rect(img, top, left, right, bottom):
    """The black field's (top, left, right, bottom) inside the bounds."""
    part = img[top:bottom, left:right]
    black = np.all(part == 0, axis=-1)
    # Mostly black rows and columns: the labels' black ink is sparse.
    rows = np.where(black.mean(axis=1) > 0.3)[0]
    cols = np.where(black.mean(axis=0) > 0.3)[0]
    return top + rows[0], left + cols[0], left + cols[-1] + 1, top + rows[-1] + 1


def peak(img, rect, colour=GREEN):
    t, l, r, b = rect
    part = img[t:b, l:r]
    k = (part * colour).sum(axis=-1) / float((colour * colour).sum())
    off = np.abs(part - k[..., None] * colour).max(axis=-1)
    hits = np.argwhere((k >= 0.35) & (k <= 1.1) & (off <= 30))
    y = hits[:, 0].min()
    x = hits[hits[:, 0] == y][:, 1].min()
    L, R, T, B = l + 3, r - 3, t + 3, b - 3
    hz = ((1 + HC * (HMAX - HMIN)) ** ((x + l - L) / (R - L)) - 1) / HC + HMIN
    value = ((1 + VC * (VMAX - VMIN)) ** ((B - (y + t)) / (B - T)) - 1) / VC + VMIN
    return hz, 10 * np.log10(value)


def phase_labels(img, graph_left, rect):
    """Angles at the centres of the label rows left of the trace."""
    t, l, r, b = rect
    T, B = t + 3, b - 3
    span = np.pi * 7 / 6
    column = img[T - 8:B + 8, graph_left:l - 6]
    ink = (column.sum(axis=-1) < 3 * 128).any(axis=1)
    angles, start = [], None
    for i, on in enumerate(list(ink) + [False]):
        if on and start is None:
            start = i
        elif not on and start is not None:
            y = T - 8 + (start + i - 1) / 2.0
            value = -span + (B - y) / (B - T) * 2 * span
            angles.append(np.degrees(value))
            start = None
    return angles


def main():
    path, kind = sys.argv[1], sys.argv[2]
    top, left, right, bottom = (int(v) for v in sys.argv[3:7])
    colour = np.array([int(v) for v in sys.argv[7].split(",")]) if len(sys.argv) > 7 else GREEN
    with Image.open(path) as image:
        img = np.asarray(image.convert("RGB"), dtype=np.int64)
    width, height = right - left, bottom - top
    if kind == "trace":
        magnitude = (top + 4, left + 4, right - 4, top + height - 24)
    else:
        middle = height // 2
        magnitude = (top + 4, left + 4, right - 4, top + middle - 2)
        phase = (top + middle + 2, left + 4, right - 4, bottom - 4)
    rect = trace_rect(img, magnitude[0], magnitude[1], magnitude[2], magnitude[3])
    hz, db = peak(img, rect, colour)
    print("peak %.2f %.2f" % (hz, db))
    if kind == "tf":
        rect = trace_rect(img, *phase)
        print("phase " + " ".join("%.1f" % a for a in phase_labels(img, phase[1], rect)))


if __name__ == "__main__":
    main()
