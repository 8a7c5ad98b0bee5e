#!/usr/bin/python3
"""Lists the records of one key in a preferences file, read with struct:
a 16-bit version (1), then records of key, sub-key and length (32-bit,
big-endian) and the data. Prints "SUBKEY DATA" a line in file order, the
sub-key as a number (or as four characters with "chars").

Usage: prefs_records.py FILE KEY [chars]
"""
import struct
import sys

data = open(sys.argv[1], "rb").read()
want = sys.argv[2].encode()
(version,) = struct.unpack(">H", data[:2])
assert version == 1, version
at = 2
while at + 12 <= len(data):
    key, sub, length = struct.unpack(">4sII", data[at:at + 12])
    body = data[at + 12:at + 12 + length]
    assert len(body) == length, "a record runs past the end"
    at += 12 + length
    if key == want:
        name = struct.pack(">I", sub).decode("latin-1") if sys.argv[3:] == ["chars"] else str(sub)
        print("%s %s" % (name, body.decode("utf-8", "replace")))
assert at == len(data), "trailing bytes"
