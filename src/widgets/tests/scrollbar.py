"""Checks of the scroll bar's tests on the bench's desktop PNGs.

Usage: scrollbar.py CHECK ARGS... TOP LEFT BOTTOM RIGHT
The last four numbers are the bench host's place on the desktop.

  drag PNG MOUSE OFFSET START LENGTH THUMB SPAN MINIMUM MAXIMUM POSITION
       VALUE RVALUE RMIN RMAX RVIEW BAR_TOP BAR_LEFT BAR_RIGHT BAR_BOTTOM
      a vertical bar's thumb drag released with the mouse at MOUSE, the
      grab OFFSET into the thumb, the drag rectangle from START for LENGTH
      pixels and a THUMB that long, the SPAN fraction and the bar's range:
      the POSITION and the reported VALUE are the formula's, and the thumb
      is drawn where the theme puts it for the track record (RVALUE, RMIN,
      RMAX, RVIEW) at the bar's bounds (host coordinates).
Exits 0 when the check holds, 1 with a report when it does not.
"""
import sys

import numpy as np
from PIL import Image

ARROW = 16
MIN_THUMB = 16


def host(path, place):
    top, left, bottom, right = place
    with Image.open(path) as image:
        return np.asarray(image.convert("RGB"), dtype=np.int64)[top:bottom, left:right]


def black_row(img, y, x0, x1):
    return bool(np.all(img[y, x0:x1] == 0))


def drag(args, place):
    png = args[0]
    mouse, offset, start, length, thumb = (float(a) for a in args[1:6])
    span, minimum, maximum, position, value = (float(a) for a in args[6:11])
    rvalue, rmin, rmax, rview = (int(a) for a in args[11:15])
    top, left, right, bottom = (int(a) for a in args[15:19])
    problems = []

    want = np.clip(((np.float64(mouse) - offset - start) / (length - thumb)) * (1 - span), 0, 1 - span)
    if abs(want - position) > 1e-12:
        problems.append("position %.17g, the formula gives %.17g" % (position, want))
    reported = minimum + (maximum - minimum) * want + 1e-7
    if abs(reported - value) > 1e-9:
        problems.append("reported %.17g, expected %.17g" % (value, reported))

    # The theme's thumb for the record: the track between the arrows.
    track_start, track_end = top + ARROW, bottom - ARROW
    track = track_end - track_start
    view = max(0, rview)
    size = np.trunc(track * view / (float(rmax - rmin) + view))
    size = int(np.clip(size, min(MIN_THUMB, track), track))
    v = np.clip(rvalue, rmin, rmax)
    thumb_top = track_start + int(np.trunc((track - size) * (v - rmin) / float(rmax - rmin)))
    thumb_bottom = thumb_top + size - 1
    img = host(png, place)
    # Drawn one pixel in from each side of the bar, framed in black.
    x0, x1 = left + 1, right - 1
    for y, edge in ((thumb_top, "top"), (thumb_bottom, "bottom")):
        if not black_row(img, y, x0, x1):
            problems.append("no thumb %s edge on row %d: %s" % (edge, y, img[y, x0:x1].tolist()))
    for y in (thumb_top - 1, thumb_bottom + 1):
        if black_row(img, y, x0, x1):
            problems.append("row %d, outside the thumb, is a thumb edge" % y)
    if problems:
        print("\n".join(problems))
        return 1
    return 0


def main(argv):
    check, rest = argv[1], argv[2:]
    place = [int(v) for v in rest[-4:]]
    args = rest[:-4]
    if check == "drag":
        return drag(args, place)
    print("unknown check", check)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
