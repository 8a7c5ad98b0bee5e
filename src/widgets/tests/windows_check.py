"""Checks of the widget window, host and pane tests.

Usage: windows_check.py CHECK ARGS...

  growbox PNG K TOP LEFT BOTTOM RIGHT
      the window content at TOP LEFT BOTTOM RIGHT on the desktop snapshot
      is the backing's red everywhere but in the K x K square at its
      bottom right, where no pixel is red (the frame draws there)
  solid PNG RRGGBB TOP LEFT BOTTOM RIGHT [K]
      every pixel of the rectangle on the desktop snapshot has the colour,
      but for the K x K square at its bottom right when K is given
  bevel PNG TOP LEFT BOTTOM RIGHT
      the alpha bevel at TOP LEFT BOTTOM RIGHT on the snapshot is its
      ground (the colour at its centre) with the bevel's blends applied
      in order, in 16-bit components as the widget blends them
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


def solid(args):
    png, colour = args[0], args[1]
    top, left, bottom, right = (int(a) for a in args[2:6])
    want = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
    area = load(png)[top:bottom, left:right]
    wrong = ~np.all(area == want, axis=-1)
    if len(args) > 6:
        k = int(args[6])
        wrong[-k:, -k:] = False
    bad = np.argwhere(wrong)
    if len(bad):
        y, x = bad[0]
        print("%d pixels are not %s, e.g. (h %d, v %d): %s" % (len(bad), colour, x, y, tuple(area[y, x])))
        return 1
    return 0


def bevel(args):
    png = args[0]
    top, left, bottom, right = (int(a) for a in args[1:5])
    got = load(png)[top:bottom, left:right]
    h, w = got.shape[:2]
    ground = got[h // 2, w // 2]
    # 16-bit components, as the widget reads 8-bit pixels.
    want = np.tile((ground << 8).astype(np.float64), (h, w, 1))

    def lay(alpha, colour, ys, xs):
        # The colour laid over at the alpha, truncated to 16 bits, then to 8.
        px = want[ys, xs]
        px = np.floor(alpha * colour + (1 - alpha) * np.floor(px / 256) * 256)
        want[ys, xs] = px

    white, black = 65535.0, 0.0
    for i, a in enumerate((0.25, 0.5, 0.25)):
        lay(a, white, i, slice(0, w))
    for i, a in enumerate((0.125, 0.25, 0.5)):
        lay(a, black, h - 3 + i, slice(0, w))
    for i, a in enumerate((0.25, 0.5, 0.25)):
        lay(a, white, slice(0, h), i)
    for i, a in enumerate((0.125, 0.25, 0.5)):
        lay(a, black, slice(0, h), w - 3 + i)
    for i in range(3):
        lay(0.5, white, i, i)
        lay(0.125, black, h - 1 - i, w - 1 - i)
    want8 = (np.floor(want / 256)).astype(np.int64)
    bad = np.argwhere(np.any(got != want8, axis=-1))
    if len(bad):
        y, x = bad[0]
        print("%d pixels differ, e.g. (h %d, v %d): %s, expected %s" % (len(bad), x, y, tuple(got[y, x]),
                                                                      tuple(want8[y, x])))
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


CHECKS = {"growbox": growbox, "ditl": ditl, "solid": solid, "bevel": bevel}


def main(argv):
    if len(argv) < 2 or argv[1] not in CHECKS:
        print(__doc__)
        return 2
    return CHECKS[argv[1]](argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
