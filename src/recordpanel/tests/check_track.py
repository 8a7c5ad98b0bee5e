#!/usr/bin/env python3
"""Reads a recorder track file on its own terms and checks what its header
says: check_track.py PATH FORMAT BYTES CHANNELS RATE FRAMES. FORMAT is the
recorder's number (0 AIFF, 2 WAV, 3 Broadcast WAV, 4 and 5 CAF). WAV goes
through the standard library's wave module, the others through struct.
Prints "ok", or what differs, and exits 1."""
import struct
import sys
import wave

D = 24576


def aiff_rate(ext):
    exponent, mantissa = struct.unpack(">HQ", ext)
    return mantissa * 2.0 ** ((exponent & 0x7FFF) - 16383 - 63)


def check(path, fmt, width, channels, rate, frames):
    data = open(path, "rb").read()
    length = len(data)
    problems = []

    def expect(what, got, want):
        if got != want:
            problems.append("%s: %r, not %r" % (what, got, want))

    if fmt in (2, 3):
        with wave.open(path, "rb") as w:
            expect("channels", w.getnchannels(), channels)
            expect("sample width", w.getsampwidth(), width)
            expect("rate", w.getframerate(), rate)
            expect("frames", w.getnframes(), frames)
        expect("RIFF size", struct.unpack_from("<I", data, 4)[0], length - 8)
        expect("filler", data[36:40], b"bext" if fmt == 3 else b"JUNK")
        expect("data", data[D - 8:D - 4], b"data")
        expect("data size", struct.unpack_from("<I", data, D - 4)[0], frames * width * channels)
    elif fmt == 0:
        form, size, kind = struct.unpack_from(">4sI4s", data, 0)
        expect("form", (form, kind), (b"FORM", b"AIFF"))
        expect("FORM size", size, length - 8)
        expect("even length", length % 2, 0)
        pos, found = 12, {}
        while pos + 8 <= length:
            cid, csize = struct.unpack_from(">4sI", data, pos)
            found[cid] = (pos + 8, csize)
            pos += 8 + csize + (csize & 1)
        body, csize = found[b"COMM"]
        ch, nframes, bits = struct.unpack_from(">HIH", data, body)
        expect("channels", ch, channels)
        expect("frames", nframes, frames)
        expect("bits", bits, width * 8)
        expect("rate", aiff_rate(data[body + 8:body + 18]), float(rate))
        body, csize = found[b"SSND"]
        expect("audio at", body + 8 + struct.unpack_from(">I", data, body)[0], D)
        expect("SSND size", csize, frames * width * channels + 8)
    elif fmt in (4, 5):
        expect("caff", struct.unpack_from(">4sHH", data, 0), (b"caff", 1, 0))
        cid, csize, srate, fid, flags, bpp, fpp, ch, bits = struct.unpack_from(">4sqd4sIIIII", data, 8)
        expect("desc", (cid, csize, fid), (b"desc", 32, b"lpcm"))
        expect("rate", srate, float(rate))
        expect("flags", flags, 2 if fmt == 5 else 0)
        expect("packets", (bpp, fpp), (width * channels, 1))
        expect("channels", ch, channels)
        expect("bits", bits, width * 8)
        cid, csize, edits = struct.unpack_from(">4sqI", data, D - 16)
        expect("data", (cid, edits), (b"data", 0))
        expect("data size", csize, frames * width * channels + 4)
        expect("length", length, D + frames * width * channels)
    else:
        problems.append("unknown format %d" % fmt)
    return problems


def main():
    path = sys.argv[1]
    fmt, width, channels, rate, frames = (int(a) for a in sys.argv[2:7])
    problems = check(path, fmt, width, channels, rate, frames)
    print("\n".join(problems) if problems else "ok")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
