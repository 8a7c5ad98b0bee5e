"""Pixel checks of the analyser's displays on the bench's desktop PNGs.

Usage: trace_check.py CHECK ARGS... TOP LEFT BOTTOM RIGHT
The last four numbers are the bench host's place on the desktop; points
are in host coordinates.

  highest PNG R G B L T R B   the highest pixel of a colour (8-bit RGB)
                              inside the rectangle (left, top, right,
                              bottom), also where it is blended with a
                              black ground at 35 % or more (anti-aliased
                              edges): prints "COLUMN ROW" of the topmost
                              one (the leftmost of the topmost row), or
                              "none"
  colour PNG H V              prints the pixel's "R G B"
  count PNG R G B L T R B     prints the number of pixels of that colour
                              (exactly) inside the rectangle
Exits 0 unless the arguments or the files are wrong.
"""
import sys

import numpy as np
from PIL import Image


def host(path, place):
    top, left, bottom, right = place
    with Image.open(path) as image:
        return np.asarray(image.convert("RGB"), dtype=np.int64)[top:bottom, left:right]


def main():
    what = sys.argv[1]
    place = [int(v) for v in sys.argv[-4:]]
    args = sys.argv[2:-4]
    img = host(args[0], place)
    if what == "highest" or what == "count":
        colour = np.array([int(v) for v in args[1:4]])
        l, t, r, b = (int(v) for v in args[4:8])
        part = img[t:b, l:r]
        if what == "count":
            print(int(np.all(part == colour, axis=-1).sum()))
            return
        k = (part * colour).sum(axis=-1) / float((colour * colour).sum())
        off = np.abs(part - k[..., None] * colour).max(axis=-1)
        hits = np.argwhere((k >= 0.35) & (k <= 1.1) & (off <= 30))
        if len(hits) == 0:
            print("none")
            return
        y = hits[:, 0].min()
        x = hits[hits[:, 0] == y][:, 1].min()
        print(int(x + l), int(y + t))
    elif what == "colour":
        h, v = int(args[1]), int(args[2])
        print(*[int(c) for c in img[v, h]])
    else:
        sys.exit("unknown check " + what)


if __name__ == "__main__":
    main()
