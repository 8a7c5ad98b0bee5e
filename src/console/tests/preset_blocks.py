#!/usr/bin/python3
"""Decodes big-endian console preset blocks from their offset tables alone.

    preset_blocks.py FILE...

Prints one line per field, "FILE-BASENAME FIELD VALUE", for the header and
the fields of each block by its magic ('inpp', 'outp', 'mxer', 'pbcb',
'mtrx'); floats with repr(). Exits 1 on a block it cannot read whole.
"""
import os
import struct
import sys


def header(b):
    size, version, marker, magic = struct.unpack_from('>IHHI', b, 0)
    return size, version, marker, magic.to_bytes(4, 'big').decode('latin-1')


def inpp(b, out):
    level, = struct.unpack_from('>i', b, 12)
    gain, = struct.unpack_from('>d', b, 16)
    a, bb = struct.unpack_from('>ii', b, 24)
    c, = struct.unpack_from('>d', b, 32)
    phantom, = struct.unpack_from('>i', b, 40)
    out += [('level', level), ('gain', repr(gain)), ('fieldA', a), ('fieldB', bb), ('fieldC', repr(c)),
            ('phantom', phantom)]


def outp(b, out):
    level, = struct.unpack_from('>i', b, 12)
    gain, = struct.unpack_from('>d', b, 16)
    out += [('level', level), ('gain', repr(gain))]


def mxer(b, out):
    count, = struct.unpack_from('>i', b, 12)
    gains = struct.unpack_from('>54d', b, 16)
    pans = struct.unpack_from('>54d', b, 448)
    mutes = struct.unpack_from('>54i', b, 880)
    solos = struct.unpack_from('>54i', b, 1096)
    bus_mute, = struct.unpack_from('>i', b, 1312)
    master, = struct.unpack_from('>d', b, 1316)
    unused, = struct.unpack_from('>i', b, 1324)
    out += [('count', count), ('gains', ' '.join(repr(g) for g in gains)), ('pans', ' '.join(repr(p) for p in pans)),
            ('mutes', ' '.join(str(m) for m in mutes)), ('solos', ' '.join(str(s) for s in solos)),
            ('busMute', bus_mute), ('master', repr(master)), ('unused', unused)]


def pbcb(b, out):
    out.append(('routes', ' '.join(str(r) for r in struct.unpack_from('>20i', b, 12))))


def record(b, at, out, label):
    start = at
    version, = struct.unpack_from('>i', b, at)
    if version < 1:
        out.append((label, 'skipped'))
        return at + 4
    link, sa, sb, sc, length = struct.unpack_from('>iiiii', b, at + 4)
    at += 24
    name = b[at:at + length].decode('latin-1')
    padded = (length + 3) // 4 * 4
    if any(b[at + length:at + padded]):
        raise ValueError('padding is not zero')
    at += padded
    out.append((label, 'link=%d a=%d b=%d c=%d name=%s bytes=%d' % (link, sa, sb, sc, name, at - start)))
    return at


def mtrx(b, out):
    at = 12
    version, n = struct.unpack_from('>ii', b, at)
    at += 8
    out += [('payloadVersion', version), ('outputs', n)]
    for i in range(n):
        q, = struct.unpack_from('>i', b, at)
        at += 4
        words = struct.unpack_from('>%dI' % q, b, at)
        at += 4 * q
        out.append(('out%d.words' % i, ' '.join('%08x' % w for w in words)))
        at = record(b, at, out, 'out%d.record' % i)
    m, = struct.unpack_from('>i', b, at)
    at += 4
    out.append(('inputs', m))
    for j in range(m):
        at = record(b, at, out, 'in%d.record' % j)
    out.append(('end', at))


def main():
    status = 0
    for path in sys.argv[1:]:
        b = open(path, 'rb').read()
        name = os.path.basename(path)
        try:
            size, version, marker, magic = header(b)
            out = [('size', size), ('version', version), ('marker', marker), ('magic', magic)]
            {'inpp': inpp, 'outp': outp, 'mxer': mxer, 'pbcb': pbcb, 'mtrx': mtrx}[magic](b, out)
            if size != len(b):
                raise ValueError('size field %d, file %d' % (size, len(b)))
        except (KeyError, struct.error, ValueError) as e:
            print('%s error %s' % (name, e))
            status = 1
            continue
        for key, value in out:
            print('%s %s %s' % (name, key, value))
    return status


if __name__ == '__main__':
    sys.exit(main())
