#!/usr/bin/python3
"""Prints the parameter packets that reached a box's 7k card, one a line, from
a bus trace (VXO_SIM_TRACE). It knows only the trace's line format (OP UID
HI:LO N WORDS...) and the card's command block: {length, 3, command address,
instance address, parameter address, packet words...}, length counting the
words after it. A state packet {0, n, n x {DSP word, gain}} shows its gains
as the single floats they travel as; other packets show plain numbers.

Usage: card_packets.py TRACE
"""
import struct
import sys

PARAMETER_COMMAND = 3


def gain(word):
    return repr(struct.unpack(">f", struct.pack(">I", word))[0])


def main():
    for line in open(sys.argv[1]):
        fields = line.split()
        if len(fields) < 4 or fields[0] != "WB" or fields[-1].startswith("ERR="):
            continue
        n = int(fields[3])
        words = [int(w, 16) for w in fields[4:4 + n]]
        if n < 5 or len(words) != n or words[0] != n - 1 or words[1] != PARAMETER_COMMAND:
            continue
        packet = words[5:]
        shown = [str(w) for w in packet]
        if packet[0] == 0 and len(packet) >= 2 and len(packet) == 2 + 2 * packet[1]:
            for i in range(3, len(packet), 2):
                shown[i] = gain(packet[i])
        print(" ".join(shown))


main()
