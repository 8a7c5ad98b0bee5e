"""Checks of the widget window, host and pane tests.

Usage: windows_check.py CHECK ARGS...

  growbox PNG K TOP LEFT BOTTOM RIGHT
      the window content at TOP LEFT BOTTOM RIGHT on the desktop snapshot
      is the backing's red everywhere but in the K x K square at its
      bottom right, where no pixel is red (the frame draws there)
Exits 0 when the check holds, 1 with a report when it does not.
"""
import sys

import numpy as np
from PIL import Image

RED = (255, 0, 0)


def load(path):
    with Image.open(path) as image:
        return np.asarray(image.convert("RGB"), dtype=np.int64)


def growbox(args):
    png = args[0]
    k, top, left, bottom, right = (int(a) for a in args[1:6])
    content = load(png)[top:bottom, left:right]
    red = np.all(content == RED, axis=-1)
    box = np.zeros(red.shape, dtype=bool)
    box[-k:, -k:] = True
    outside_bad = np.argwhere(~red & ~box)
    inside_bad = np.argwhere(red & box)
    if len(outside_bad) or len(inside_bad):
        print("outside the box, not red: %d, e.g. %s" % (len(outside_bad), outside_bad[:5].tolist()))
        print("inside the box, red: %d, e.g. %s" % (len(inside_bad), inside_bad[:5].tolist()))
        return 1
    return 0


CHECKS = {"growbox": growbox}


def main(argv):
    if len(argv) < 2 or argv[1] not in CHECKS:
        print(__doc__)
        return 2
    return CHECKS[argv[1]](argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
