#!/usr/bin/python3
"""Reads a console document with struct alone, as a reader that shares
nothing with the console would: the header ('mcns', version 1, the unit
count), the unit records (each 'cnsl' ... 'lsnc'), then hands the mixer
section that follows them to decode_archive.py (console) and prints its
lines after the header's.

Usage: document_check.py DOCUMENT DECODE_ARCHIVE_PY
"""
import struct
import subprocess
import sys
import tempfile

data = open(sys.argv[1], "rb").read()
tag, version, count = struct.unpack(">4sii", data[:12])
print("tag=%s" % tag.decode())
print("version=%d" % version)
print("units=%d" % count)
start = data.find(b"<QVAR v='2'")
assert start > 12, "no text archive"
records = data[12:start]
assert records.count(b"cnsl") >= count and (count == 0 or records[:4] == b"cnsl"), "no unit records"
assert count == 0 or records[-4:] == b"lsnc", "the records do not end with their end mark"
print("records=%d" % records.count(b"lsnc"))
with tempfile.NamedTemporaryFile(suffix=".qvar") as archive:
    archive.write(data[start:])
    archive.flush()
    sys.stdout.write(subprocess.run(["/usr/bin/python3", sys.argv[2], archive.name, "console"], check=True,
                                    capture_output=True, text=True).stdout)
