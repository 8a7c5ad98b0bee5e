#!/usr/bin/python3
"""Checks the console's value formatters against Python's own arithmetic.

    formatters_check.py FILE

Each line of FILE is "FUNCTION<TAB>INPUT<TAB>RESULT" as the C++ test wrote
it: labelers take a number (repr) and give text with its length in bytes
("TEXT|LENGTH"); converters take text and give a number ("%.17g"). The
expected result is computed here with '%.1f' %, math.log10 and friends;
prints each mismatch and exits 1 when there is one.
"""
import math
import sys

INFINITY = '- \u221e'


def db(value, digits):
    if value == 0:
        return INFINITY
    return ('%.' + str(digits) + 'f') % (20 * math.log10(value))


def pan_text(value):
    if value < 0.5:
        return 'L%.1f' % ((0.5 - value) * 200)
    if value > 0.5:
        return 'R%.1f' % ((value - 0.5) * 200)
    return '-0-'


LABELERS = {
    '_linValueHelper': lambda v: '%.1f' % v,
    '_pgaValueHelper': lambda v: '%.1f' % v,
    '_bwValueHelper': lambda v: '%.2f' % v,
    '_msValueHelper': lambda v: '%.1f' % (v * 1000),
    '_logValueHelper': lambda v: db(v, 1),
    '_logLabelsHelper': lambda v: db(v, 0),
    '_panValueHelper': pan_text,
}


def number(text):
    """The number the text begins with and the first letter after it."""
    text = text.strip()
    if text in ('- \u221e', '-\u221e'):
        return -math.inf, ''
    end = 0
    best = None
    for end in range(len(text), 0, -1):
        try:
            best = float(text[:end])
            if text[:end].strip().lower() in ('inf', 'nan', '-inf', '+inf', 'infinity'):
                best = None
                continue
            break
        except ValueError:
            continue
    if best is None:
        return 0.0, ''
    rest = text[end:]
    letters = [c for c in rest if c.isalpha()]
    return best, (letters[0] if letters else '')


def freq(text, milli_is_unit=False):
    n, letter = number(text)
    scale = {'k': 1e3, 'K': 1e3, 'M': 1e6, 'm': 1 if milli_is_unit else 1e-3}.get(letter, 1)
    return n * scale


def pan(text):
    t = text.lstrip()
    if t[:1] in ('L', 'l'):
        return freq(t[1:]) / -200 + 0.5
    if t[:1] in ('R', 'r'):
        return freq(t[1:]) / 200 + 0.5
    return freq(text) / 200 + 0.5


def power_of_ten(x):
    try:
        return 10 ** x
    except OverflowError:
        return math.inf


CONVERTERS = {
    '_freqTextConverter': freq,
    '_logTextConverter': lambda t: power_of_ten(freq(t) / 20),
    '_msTextConverter': lambda t: freq(t, True) / 1000,
    '_panTextConverter': pan,
}


def main():
    bad = 0
    for line in open(sys.argv[1], encoding='utf-8'):
        function, given, result = line.rstrip('\n').split('\t')
        if function in LABELERS:
            want = LABELERS[function](float(given))
            text, length = result.rsplit('|', 1)
            if text != want or int(length) != len(want.encode('utf-8')):
                print('%s(%s): got %r (%s bytes), want %r' % (function, given, text, length, want))
                bad += 1
        else:
            want = CONVERTERS[function](given)
            got = float(result)
            same = (math.isinf(want) and got == want) or (not math.isinf(want) and
                                                           math.isclose(got, want, rel_tol=1e-12, abs_tol=1e-15))
            if not same:
                print('%s(%r): got %r, want %r' % (function, given, got, want))
                bad += 1
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
