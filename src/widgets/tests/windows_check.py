"""Checks of the widget window, host and pane tests.

Usage: windows_check.py CHECK ARGS...

  growbox PNG K TOP LEFT BOTTOM RIGHT
      the window content at TOP LEFT BOTTOM RIGHT on the desktop snapshot
      is the backing's red everywhere but in the K x K square at its
      bottom right, where no pixel is red (the frame draws there)
  ditl BIN
      BIN holds the bytes the resource compiler gave for 'DITL' 9100 of
      KDXDITLWidgetHostTest; they equal the list built here with struct
      from the item layout: a big-endian count - 1, then per item 4
      reserved bytes, top, left, bottom, right (signed 16 bits), the type,
      the data length, the data, and a pad byte when the item's length
      (14 + data) is odd
Exits 0 when the check holds, 1 with a report when it does not.
"""
import struct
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


# The items of 'DITL' 9100: (top, left, bottom, right), type, data.
DITL_9100 = [
    ((10, 20, 30, 120), 8, b"aaaa first"),
    ((40, 20, 60, 120), 8, b"bbbb"),
    ((70, 20, 90, 200), 8, b"aaaa3"),
    ((100, 20, 120, 400), 8, b"cccc"),
    ((130, 20, 150, 500), 4, b"aaaa"),
    ((10, 600, 40, 640), 64, struct.pack(">h", 128)),
    ((0, 0, 700, 700), 0, b""),
    ((160, 20, 180, 520), 0x84, b"aaaa"),
    ((100, 210, 130, 260), 0x88, b"bbbbb"),
    ((200, 20, 800, 90), 8, b"dddd"),
    ((200, 20, 900, 90), 8, b"eeee"),
    ((300, 20, 950, 90), 8, b"ab"),
]


def build_ditl(items):
    out = struct.pack(">h", len(items) - 1)
    for rect, kind, data in items:
        item = struct.pack(">I4hBB", 0, *rect, kind, len(data)) + data
        if len(item) % 2:
            item += b"\0"
        out += item
    return out


def ditl(args):
    with open(args[0], "rb") as f:
        got = f.read()
    want = build_ditl(DITL_9100)
    if got != want:
        at = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]), min(len(got), len(want)))
        print("the bytes differ from offset %d (%d bytes, expected %d)" % (at, len(got), len(want)))
        print("got      %s" % got[at:at + 16].hex())
        print("expected %s" % want[at:at + 16].hex())
        return 1
    return 0


CHECKS = {"growbox": growbox, "ditl": ditl}


def main(argv):
    if len(argv) < 2 or argv[1] not in CHECKS:
        print(__doc__)
        return 2
    return CHECKS[argv[1]](argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
