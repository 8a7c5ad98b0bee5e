"""Checks the routing matrix as it reached the desktop (a bench snapshot).

Usage: matrix_check.py PNG GRID_LEFT GRID_TOP LABEL_TOP COLUMNS TOP LEFT BOTTOM RIGHT [...]
(host coordinates; TOP LEFT BOTTOM RIGHT: the host's place on the desktop;
more arguments are ignored).
Cell (0, 0) holds a crosspoint; cell (0, 10) is empty. The checks: black
grid lines every 24 pixels, the assign tile's grey 0x8000 face with 0xC000
top and left and 0x4000 right and bottom edges, and the first column's
name turned to read from bottom to top: its text starts near the label's
bottom and its first letters lie lowest.
"""
import sys

import numpy as np
from PIL import Image


def main():
    png = sys.argv[1]
    grid_left, grid_top, label_top, columns = (int(a) for a in sys.argv[2:6])
    top, left, bottom, right = (int(a) for a in sys.argv[6:10])
    with Image.open(png) as image:
        host = np.asarray(image.convert("RGB"), dtype=np.int64)[top:bottom, left:right]

    def px(h, v):
        return tuple(int(c) for c in host[v, h])

    problems = []
    for c in range(1, columns + 1):
        x = grid_left + 24 * c - 1
        if px(x, grid_top + 30) != (0, 0, 0):
            problems.append("no grid line at h %d: %s" % (x, px(x, grid_top + 30)))
    want = {(10, 10): (0x80,) * 3, (10, 2): (0xC0,) * 3, (2, 10): (0xC0,) * 3,
            (22, 10): (0x40,) * 3, (10, 22): (0x40,) * 3}
    for (dh, dv), colour in want.items():
        got = px(grid_left + dh, grid_top + dv)
        if got != colour:
            problems.append("tile at +%d,+%d: %s, expected %s" % (dh, dv, got, colour))
    if px(grid_left + 240 + 12, grid_top + 12) != (255, 255, 255):
        problems.append("empty cell not white")

    # The first column's label, turned: dark text pixels, the lowest close
    # to the label's bottom (the name starts there) and none at its top.
    label = host[label_top + 2:grid_top - 2, grid_left + 3:grid_left + 20]
    dark = np.argwhere(label.sum(axis=-1) < 0x180)
    if len(dark) == 0:
        problems.append("no text in the first column's label")
    else:
        lowest = label_top + 2 + dark[:, 0].max()
        highest = label_top + 2 + dark[:, 0].min()
        if lowest <= grid_top - 12:
            problems.append("the name does not start at the label's bottom (lowest text at v %d)" % lowest)
        if highest <= label_top + 4:
            problems.append("text reaches the label's top (v %d)" % highest)
        # Read bottom to top, lines of text run upwards: the text's extent
        # is taller than it is wide.
        extent_v = dark[:, 0].max() - dark[:, 0].min()
        extent_h = dark[:, 1].max() - dark[:, 1].min()
        if extent_v <= extent_h:
            problems.append("the text is not turned (%d high, %d wide)" % (extent_v, extent_h))
    if problems:
        print("\n".join(problems))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
