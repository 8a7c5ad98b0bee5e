"""A remote for the console's network remote, driven one command a line on
standard input; one answer line each on standard output.

  open NAME 4|6 PORT     a UDP socket of its own, talking to the console
                         (answers ok and the socket's own port)
  send NAME WHAT...      play | stop | record | pause | source N | output N
                         | volume DB | mute BYTE15 | dim BYTE15 | raw HEX
  recv NAME SECONDS      the next datagram decoded, or "none"
  until NAME SECONDS TEXT...
                         each datagram decoded, one a line, up to one that
                         reads TEXT; "none" when none came in time

Packets: big-endian 32-bit words: class, sub-command, reserved 0, value.
Class 1 status (24 bytes): 0 play, 1 stop, 2 record (flag in bytes 12-15),
4 remaining time, 5 running time (text in bytes 12-23). Class 2 transport
(12 bytes): 0 play, 1 stop, 2 record, 3 pause. Class 3 monitor (16 bytes):
0 source, 1 output path (int), 2 volume (float dB), 3 mute, 4 dim.
"""
import select
import socket
import struct
import sys
import time

socks = {}
TRANSPORT = {'play': 0, 'stop': 1, 'record': 2, 'pause': 3}
STATUS = {0: 'play', 1: 'stop', 2: 'record', 4: 'remaining', 5: 'running'}
MONITOR = ['source', 'output', 'volume', 'mute', 'dim']


def packet(words):
    what = words[0]
    if what in TRANSPORT:
        return struct.pack('>III', 2, TRANSPORT[what], 0)
    if what in ('source', 'output'):
        return struct.pack('>IIIi', 3, MONITOR.index(what), 0, int(words[1]))
    if what == 'volume':
        return struct.pack('>IIIf', 3, 2, 0, float(words[1]))
    if what in ('mute', 'dim'):
        return struct.pack('>IIIxxxB', 3, MONITOR.index(what), 0, int(words[1]))
    if what == 'raw':
        return bytes.fromhex(''.join(words[1:]))
    raise ValueError(what)


def decode(data):
    if len(data) == 24 and data[:4] == b'\0\0\0\1':
        cls, sub, res = struct.unpack('>III', data[:12])
        if sub in (4, 5):
            assert data[23] == 0
            return '%s %s' % (STATUS[sub], data[12:24].rstrip(b'\0').decode())
        flag, rest = struct.unpack('>IQ', data[12:])
        return '%s %d%s' % (STATUS.get(sub, sub), flag, '' if rest == 0 else ' junk')
    if len(data) == 16 and data[:4] == b'\0\0\0\3':
        cls, sub, res = struct.unpack('>III', data[:12])
        if sub == 2:
            return 'volume %.1f' % struct.unpack('>f', data[12:])[0]
        return '%s %d' % (MONITOR[sub], struct.unpack('>i', data[12:])[0])
    return 'bytes ' + data.hex()


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    try:
        if words[0] == 'open':
            six = words[2] == '6'
            s = socket.socket(socket.AF_INET6 if six else socket.AF_INET, socket.SOCK_DGRAM)
            host = '::1' if six else '127.0.0.1'
            s.bind((host, 0))
            socks[words[1]] = (s, (host, int(words[3])))
            answer = 'ok %d' % s.getsockname()[1]
        elif words[0] == 'send':
            s, to = socks[words[1]]
            s.sendto(packet(words[2:]), to)
            answer = 'ok'
        elif words[0] == 'recv':
            s, to = socks[words[1]]
            ready, _, _ = select.select([s], [], [], float(words[2]))
            answer = decode(s.recv(65536)) if ready else 'none'
        elif words[0] == 'until':
            s, to = socks[words[1]]
            end = time.monotonic() + float(words[2])
            want = ' '.join(words[3:])
            answer = 'none'
            while True:
                ready, _, _ = select.select([s], [], [], max(0.0, end - time.monotonic()))
                if not ready:
                    break
                got = decode(s.recv(65536))
                if got == want:
                    answer = got
                    break
                print(got, flush=True)
        elif words[0] == 'close':
            socks.pop(words[1])[0].close()
            answer = 'ok'
        else:
            answer = 'error unknown command'
    except Exception as e:  # the test sees it
        answer = 'error %s' % e
    print(answer, flush=True)
