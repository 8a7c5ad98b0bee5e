#!/usr/bin/python3
"""Writes a per-box state record from a JSON description of its values,
field by field from the record's own tables, independently of the C++
writer: the reference the model tests compare with and the maker of their
older and foreign fixtures.

usage: box_record_writer.py VALUES.json OUT.bin

The JSON's "version" decides which items are present (1 to 10). Block
lengths, counts and tags can be overridden (and "inLinksExtra" bytes added
after the input links) to make damaged or foreign
records ("inputBlockLength", "mixBlockLength", "closingTag", ...).
Graph sections are written as a count and that many s32 words (the test
peer's form); the monitor section as its raw bytes when "monitor" is a
list, else packed from its fields (a dict: see monitor_section).
"""
import json
import struct
import sys


def s32(v):
    return struct.pack('>i', v)


def u32(v):
    return struct.pack('>I', v & 0xFFFFFFFF)


def u16(v):
    return struct.pack('>H', v)


def f64(v):
    return struct.pack('>d', v)


def boolean(v):
    return struct.pack('>B', 1 if v else 0)


def tag(text):
    return text.encode('ascii')


def tuple_form(t):
    link, a, b, c, name = t
    raw = name.encode('utf-8')
    n = len(raw)
    return s32(1) + s32(link) + s32(a) + s32(b) + s32(c) + u32(n) + raw + b'\0' * (n % 4)


def input_block(b):
    path, gain, w1, w2, value, phantom = b
    body = u32(44) + u16(1) + u16(0) + tag('inpp') + s32(path) + f64(gain) + s32(w1) + s32(w2) + f64(value) + s32(phantom)
    assert len(body) == 44
    return body


def output_block(b):
    path, gain = b
    body = u32(24) + u16(1) + u16(0) + tag('outp') + s32(path) + f64(gain)
    assert len(body) == 24
    return body


def mix_block(m):
    body = u32(1328) + u16(1) + bytes([1, 0]) + tag('mxer') + s32(54)
    body += b''.join(f64(g) for g in m['gain'])
    body += b''.join(f64(p) for p in m['pan'])
    body += b''.join(s32(x) for x in m['mute'])
    body += b''.join(s32(x) for x in m['solo'])
    body += s32(m['busMute']) + f64(m['master']) + s32(0)
    assert len(body) == 1328
    return body


def patchbay_block(routes):
    body = u32(92) + u16(1) + u16(0) + tag('pbcb') + b''.join(s32(r) for r in routes)
    assert len(body) == 92
    return body


def matrix_section(mx):
    config = s32(2) + s32(len(mx['busses']))
    for bus in mx['busses']:
        config += s32(len(bus['words'])) + b''.join(u32(w) for w in bus['words']) + tuple_form(bus['tuple'])
    config += s32(len(mx['inputs'])) + b''.join(tuple_form(t) for t in mx['inputs'])
    config += s32(len(mx['outputs'])) + b''.join(tuple_form(t) for t in mx['outputs'])
    length = len(config) + 12
    return u32(length) + u32(length) + u16(1) + u16(0) + tag('mtrx') + config


def string(text):
    raw = text.encode('utf-8')
    return u32(len(raw)) + raw + b'\0' * ((4 - len(raw) % 4) % 4)


def monitor_channel(c):
    return s32(2) + s32(c['type']) + s32(c.get('map', 0)) + f64(0.0) + f64(c.get('offset', 0.0)) + s32(c.get('output', -1))


def monitor_source(src):
    out = s32(4) + s32(src['type']) + f64(0.0) + string(src['name']) + s32(len(src['channels']))
    out += b''.join(monitor_channel(c) for c in src['channels'])
    return out + s32(1 if src.get('bus') else 0) + bytes.fromhex(src['uuid'])


def monitor_path(p):
    out = s32(1) + s32(p['type']) + s32(p['monitorType']) + s32(1) + f64(p.get('gain', 0.0)) + string(p['name'])
    return out + b''.join(monitor_channel(c) for c in p['channels'])


def monitor_section(m):
    """The monitor controller's record, version 4: the counts, the current
    source and path, the volume (dB), the sources, the paths, the override
    source, the override, mute, lock and dim flags, then the sources' UUIDs.
    A source: {"name", "type", "channels", "uuid" (32 hex digits), "bus"};
    a path: {"name", "type", "monitorType", "gain", "channels"}; a channel:
    {"type", "map", "offset", "output"}."""
    sources, paths = m['sources'], m['paths']
    out = s32(4) + s32(len(sources)) + s32(m.get('source', 0)) + s32(len(paths)) + s32(m.get('path', 0))
    out += f64(m['volume'])
    out += b''.join(monitor_source(x) for x in sources)
    out += b''.join(monitor_path(x) for x in paths)
    out += monitor_source(m['override'])
    out += b''.join(s32(f) for f in m.get('flags', [0, 0, 0, 0]))
    return out + b''.join(bytes.fromhex(x['uuid']) for x in sources)


def blocks(items, length, form):
    out = s32(len(items))
    for item in items:
        body = form(item)
        if length is not None and length != len(body):
            body = (body + b'\0' * length)[:length]
        out += u32(len(body)) + body
    return out


def record(v):
    version = v['version']
    out = tag('cnsl') + s32(version)
    if version >= 2:
        out += s32(v['boxType']) + u32(v['uniqueID'])
        if version >= 5:
            out += s32(v['cardType'])
        out += s32(v['inputControls']) + s32(v['outputControls']) + boolean(v['digitalHeadphone'])
        out += s32(v['headphoneChannel']) + s32(v['patchbayWidth']) + s32(v['mixes']) + boolean(v['processingAmongInputs'])
    out += s32(4)
    for links, extra in ((v['inLinks'], bytes(v.get('inLinksExtra', []))), (v['outLinks'], b'')):
        out += u32(4 * len(links) + len(extra)) + b''.join(s32(x) for x in links) + extra
    out += blocks(v['inputBlocks'], v.get('inputBlockLength'), input_block)
    out += blocks(v['outputBlocks'], v.get('outputBlockLength'), output_block)
    out += f64(v['headphoneGain']) + s32(v['reserved'][0]) + s32(v['reserved'][1])
    out += s32(v['wordClock']) + s32(v['diSource']) + s32(v['diSRC'])
    out += blocks(v['mixData'], v.get('mixBlockLength'), mix_block)
    out += u32(92) + patchbay_block(v['patchbay'])
    out += matrix_section(v['matrix'])
    if version >= 2:
        out += f64(v['sampleRate']) + s32(len(v['graphs']))
        for words in v['graphs']:
            out += s32(len(words)) + b''.join(s32(w) for w in words)
    if version >= 3:
        monitor = v['monitor']
        out += monitor_section(monitor) if isinstance(monitor, dict) else bytes(monitor)
    if version >= 4:
        out += s32(v['fwReturn'])
    if version >= 6:
        out += s32(v['optoOut']) + s32(v['optoIn'])
    fp = v['fp']
    if version >= 7:
        out += s32(fp['hasNew']) + f64(fp['normalStep']) + f64(fp['pushStep'])
        out += b''.join(u32(w) for w in fp['links'])
        out += u32(fp['brightness'])
        for key in ('i1', 'i2', 'gainPersist', 'clipPersist', 'inClip', 'outClip'):
            out += f64(fp[key])
    if version >= 8:
        out += s32(fp['valid'])
    if version >= 9:
        out += s32(fp['irEnabled'])
    if version >= 10:
        out += s32(len(fp['irCodes'])) + b''.join(s32(c) for c in fp['irCodes'])
    out += bytes(v.get('beforeClosingTag', []))
    out += tag(v.get('closingTag', 'lsnc'))
    return out


def main():
    with open(sys.argv[1]) as f:
        values = json.load(f)
    with open(sys.argv[2], 'wb') as f:
        f.write(record(values))


if __name__ == '__main__':
    main()
