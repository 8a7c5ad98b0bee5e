#!/usr/bin/python3
"""Checks the console's value formatters against Python's own arithmetic.

    formatters_check.py FILE

Each line of FILE is "FUNCTION<TAB>INPUT<TAB>RESULT" as the C++ test wrote
it: labelers take a number (repr) and give bytes in hex with their length
("HEX|LENGTH"); converters take text in hex and give a number ("%.17g").
Functions of the console's own set are named "console::NAME". The expected
result is computed here with '%.1f' %, math.log10 and friends; prints each
mismatch and exits 1 when there is one.
"""
import math
import sys

INFINITY = '- \u221e'.encode('utf-8')
ROMAN_INFINITY = b'- \xb0'  # the Mac Roman infinity sign


def db(value, digits, infinity=INFINITY):
    if value == 0:
        return infinity
    return (('%.' + str(digits) + 'f') % (20 * math.log10(value))).encode()


def pan_text(value):
    if value < 0.5:
        return 'L%.1f' % ((0.5 - value) * 200)
    if value > 0.5:
        return 'R%.1f' % ((value - 0.5) * 200)
    return '-0-'


def ratio(value):
    if value < 10:
        return '%.2f:1' % value
    if value < 100:
        return '%.1f:1' % value
    return '%.0f:1' % value


def micros(value):
    if value < 0:
        return b'Auto'
    if value < 0.001:
        return ('%.4g' % (value * 1e6)).encode() + b'\xb5'  # the Mac Roman micro sign
    return ('%.3g' % (value * 1000)).encode()


def frequency(value):
    if value >= 10000:
        return '%.1fk' % (value / 1000)
    if value >= 1000:
        return '%.2fk' % (value / 1000)
    return '%.0f' % value


def text(f):
    return lambda v: f(v).encode()


LABELERS = {
    '_linValueHelper': text(lambda v: '%.1f' % v),
    '_pgaValueHelper': text(lambda v: '%.1f' % v),
    '_bwValueHelper': text(lambda v: '%.2f' % v),
    '_msValueHelper': text(lambda v: '%.1f' % (v * 1000)),
    '_logValueHelper': lambda v: db(v, 1),
    '_logLabelsHelper': lambda v: db(v, 0),
    '_panValueHelper': text(pan_text),
    '_ratioValueHelper': text(ratio),
    '_microsValueHelper': micros,
    '_sampValueHelper': text(lambda v: '%.0f' % (v + 0.0)),
    '_freqValueHelper': text(frequency),
    'console::_logValueHelper': lambda v: db(v, 1, ROMAN_INFINITY),
    'console::_logLabelsHelper': lambda v: db(v, 0, ROMAN_INFINITY),
    'console::_ratioValueHelper': text(lambda v: '%.1f:1' % v),
    'console::_msValueHelper': text(lambda v: '%.1f' % (v * 1000)),
    'console::_bwValueHelper': text(lambda v: '%.2f' % v),
}


def number(raw, utf8_infinity=True):
    """The number the bytes begin with and the first letter after it."""
    stripped = raw.strip(b' \t')
    if stripped in (b'- \xb0', b'-\xb0'):
        return -math.inf, ''
    if utf8_infinity and stripped in (INFINITY, '-\u221e'.encode('utf-8')):
        return -math.inf, ''
    text = raw.decode('latin-1').strip()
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
    letters = [c for c in rest if c.isascii() and c.isalpha()]
    return best, (letters[0] if letters else '')


def freq(text, milli_is_unit=False, utf8_infinity=True):
    n, letter = number(text, utf8_infinity)
    scale = {'k': 1e3, 'K': 1e3, 'M': 1e6, 'm': 1 if milli_is_unit else 1e-3}.get(letter, 1)
    return n * scale


def pan(text):
    t = text.lstrip(b' \t')
    if t[:1] in (b'L', b'l'):
        return freq(t[1:]) / -200 + 0.5
    if t[:1] in (b'R', b'r'):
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
    '_sampTextConverter': freq,
    '_ratioTextConverter': freq,
    'console::_freqTextConverter': lambda t: freq(t, utf8_infinity=False),
    'console::_logTextConverter': lambda t: power_of_ten(freq(t, utf8_infinity=False) / 20),
    'console::_msTextConverter': lambda t: freq(t, True, False) / 1000,
    'console::_ratioTextConverter': lambda t: freq(t, utf8_infinity=False),
}


def main():
    bad = 0
    for line in open(sys.argv[1], encoding='ascii'):
        function, given, result = line.rstrip('\n').split('\t')
        if function in LABELERS:
            want = LABELERS[function](float(given))
            hexed, length = result.rsplit('|', 1)
            got = bytes.fromhex(hexed)
            if got != want or int(length) != len(want):
                print('%s(%s): got %r (%s bytes), want %r' % (function, given, got, length, want))
                bad += 1
        else:
            given = bytes.fromhex(given)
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
