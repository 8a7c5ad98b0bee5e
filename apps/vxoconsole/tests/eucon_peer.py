#!/usr/bin/python3
"""The program that plays a EuCon surface against the console's library:
connects to the library's surface socket (VXO_EUCON_SURFACE), sends each
command given on the command line and prints each answer. An answer ends
with a line that starts "ok" or "error". "strips" prints the number of
channel-strip processors in the tree (those carrying attribute 47)."""
import socket
import sys


def answer(reader):
    lines = []
    while True:
        line = reader.readline()
        if not line:
            raise SystemExit("the library closed the socket")
        line = line.rstrip("\n")
        lines.append(line)
        if line.startswith("ok") or line.startswith("error"):
            return lines


def main():
    path, commands = sys.argv[1], sys.argv[2:]
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(60)
        s.connect(path)
        reader = s.makefile("r", encoding="utf-8")
        for command in commands:
            if command == "strips":
                s.sendall(b"tree\n")
                tree = answer(reader)
                print(sum(1 for l in tree if l.startswith("processor ") and " a47=" in l))
                continue
            s.sendall(command.encode() + b"\n")
            for line in answer(reader):
                print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
