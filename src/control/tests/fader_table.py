#!/usr/bin/python3
"""Recomputes the EuCon fader table in exact arithmetic and compares it with
the rows the library answered ("row INDEX VALUE "SHORT" "MEDIUM" "LONG""):
each value the nearest 1/16 dB of its formula, stored to three decimals
(halves away from zero); labels from the stored value."""
import sys
from fractions import Fraction as F
import math


def formula(i):
    if i < 6:
        return None
    if i < 10:
        return F([-100, -98, -96, -92][i - 6])
    if i < 16:
        return F(-90 + (i - 10))
    if i < 32:
        return F(-84) + F(i - 16) * F(3, 4)
    if i < 128:
        return F(-72) + F(i - 32, 3)
    if i < 464:
        return F(-40) + F(i - 128, 12)
    if i < 992:
        return F(-12) + F(i - 464, 22)
    return F(12)


def half_away(x):
    """x rounded to an integer, halves away from zero."""
    n = math.floor(abs(x) + F(1, 2))
    return n if x >= 0 else -n


def text(thousandths, decimals):
    n = half_away(F(thousandths, 10 ** (3 - decimals)))
    sign = "+" if n > 0 else "-" if n < 0 else ""
    n = abs(n)
    if decimals == 0:
        return f"{sign}{n}"
    return f"{sign}{n // 10 ** decimals}.{n % 10 ** decimals:0{decimals}d}"


def expected(i):
    v = formula(i)
    if v is None:
        return -144.5, ("Mute", "Mute", "Mute")
    sixteenths = v * 16
    assert sixteenths - math.floor(sixteenths) != F(1, 2), i  # never on a half step
    q = F(half_away(sixteenths), 16)
    m = half_away(q * 1000)  # thousandths
    short = text(m, 2 if abs(m) < 10000 else 1 if abs(m) < 100000 else 0)
    medium = text(m, 2)
    return m / 1000, (short, medium, medium + " dB")


def main():
    rows = [line for line in open(sys.argv[1], encoding="utf-8").read().splitlines() if line.startswith("row ")]
    if len(rows) != 1024:
        print(f"{len(rows)} rows, not 1024")
        return 1
    bad = 0
    for i, line in enumerate(rows):
        head, *quoted = line.split(' "')
        words = head.split()
        labels = tuple(q.rstrip('"') for q in quoted)
        value, want = expected(i)
        if int(words[1]) != i or float(words[2]) != float(value) or labels != want:
            print(f"row {i}: got {words[2]} {labels}, want {float(value)} {want}")
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
