#!/usr/bin/env python3
"""Writes resources/ConsoleWindow.rsrc.txt: the console window's item lists
(DITL 4250 the I/O pane, 4230 the DSP graph page, 4325 the Record Panel
page), the popup readouts' menus 4063-4072 and the old-firmware message
7403. Run by hand after a layout change; the output is checked in.

Each widget item is a static text whose text is its tag; the pane's
constructor takes the items of a tag in list order, so the order of the
items below is the order the constructor hands them out."""
import os

items = []  # (tag, left, top, width, height)


def add(tag, x, y, w, h):
    items.append((tag, x, y, w, h))


# ---- top: box tabs and the view bar
add('btab', 8, 6, 760, 22)
add('btnb', 960, 6, 276, 24)

# ---- inputs
add('bvl4', 8, 34, 1000, 250)
add('inpN', 24, 38, 300, 14)
add('inpD', 600, 38, 260, 14)
add('divh', 592, 44, 2, 232)
COL = [16 + 70 * k for k in range(8)]
for k in range(8):
    add('inPS', COL[k], 72, 62, 14)
for k in range(8):
    add('padd', COL[k], 90, 62, 14)
for k in range(8):
    add('ign1', COL[k] + 9, 108, 44, 46)
for k in range(8):
    add('pht1', COL[k] + 6, 158, 50, 15)
for p in range(4):
    add('link', COL[2 * p] + 45, 177, 50, 14)
DIG = [604 + 32 * j for j in range(8)]
LR = [874 + 32 * j for j in range(2)]

# ---- outputs
add('bvl5', 8, 290, 1000, 250)
add('outN', 24, 294, 300, 14)
add('outD', 600, 294, 260, 14)
add('divh', 592, 300, 2, 232)
for k in range(8):
    add('ouPS', COL[k], 328, 62, 14)
for k in range(8):
    add('olvl', COL[k], 346, 62, 14)
for k in range(8):
    add('ogn1', COL[k] + 9, 364, 44, 46)
for p in range(4):
    add('olnk', COL[2 * p] + 45, 414, 50, 14)

# ---- name plaques: inputs 1-8, digital inputs 1-8, L, R; outputs the same
for k in range(8):
    add('nam1', COL[k] + 4, 54, 54, 14)
for j in range(8):
    add('nam1', DIG[j], 54, 30, 14)
for j in range(2):
    add('nam1', LR[j], 54, 30, 14)
for k in range(8):
    add('nam1', COL[k] + 4, 310, 54, 14)
for j in range(8):
    add('nam1', DIG[j], 310, 30, 14)
for j in range(2):
    add('nam1', LR[j], 310, 30, 14)

# The headphones' bevels come before the meters: drawn after them, they
# would cover the headphone meters and their scale.
add('bvlh', 1016, 290, 220, 130)
add('bvlh', 1016, 290, 74, 130)

# ---- meters: 18 inputs (analog, digital, L/R), then 20 outputs (the
# headphones first, then analog, digital, L/R)
for k in range(8):
    add('mtr1', COL[k] + 27, 196, 8, 80)
for j in range(8):
    add('mtr1', DIG[j] + 11, 72, 8, 204)
for j in range(2):
    add('mtr1', LR[j] + 11, 72, 8, 204)
add('mtr1', 1118, 318, 8, 96)
add('mtr1', 1130, 318, 8, 96)
for k in range(8):
    add('mtr1', COL[k] + 27, 434, 8, 98)
for j in range(8):
    add('mtr1', DIG[j] + 11, 328, 8, 204)
for j in range(2):
    add('mtr1', LR[j] + 11, 328, 8, 204)
# scales: each as tall as the bars of the meters beside it (a meter's bar
# runs from 1 below its top to 2 above its bottom), so that its labels stand
# level with the bars' marks. The two 'mtc1' show on every box: left of the
# first analog input and output, which every box shows.
add('mtc1', 20, 197, 20, 77)
add('mtc1', 20, 435, 20, 95)
# The 'mtch' scales in list order; the comments name the boxes that show
# each (the pane's lists A, B and E decide): the TRV-2 with its card shows
# 0 and 5, the AES layout 1, 2 and 6, the TRV-8 and the 4774 all of them.
for x, y, w, h in (
        (595, 73, 18, 201),    # 0 left of the digital inputs (card, TRV-8, 4774)
        (544, 435, 20, 95),    # 1 right of the analog outputs (AES, TRV-8, 4774)
        (300, 435, 20, 95),    # 2 left of analog output 5 (AES, TRV-8, 4774)
        (850, 73, 20, 201),    # 3 right of digital input 8 (TRV-8, 4774)
        (850, 329, 20, 201),   # 4 right of digital output 8 (TRV-8, 4774)
        (595, 329, 18, 201),   # 5 left of the digital outputs (card, TRV-8, 4774)
        (544, 197, 20, 77),    # 6 right of the analog inputs (AES, TRV-8, 4774)
        (1094, 319, 20, 93)):  # 7 left of the headphones (TRV-8, 4774)
    add('mtch', x, y, w, h)

# ---- system: clock and digital section
add('bvl2', 1016, 34, 220, 250)
add('sysH', 1024, 38, 200, 14)
add('sysL', 1024, 54, 60, 12)
add('cscL', 1024, 70, 80, 12)
add('csrc', 1110, 68, 118, 14)
add('crtL', 1024, 88, 80, 12)
add('srat', 1110, 86, 118, 14)
add('wctL', 1024, 106, 80, 12)
add('wcot', 1110, 104, 118, 14)
add('slkL', 1024, 124, 40, 12)
add('sylk', 1064, 122, 60, 14)
add('dlkL', 1130, 124, 20, 12)
add('dilk', 1152, 122, 76, 14)
for i, tag in enumerate(('diL1', 'diL2', 'diL3', 'diL4')):
    add(tag, 1152 + 19 * i, 140, 18, 14)
add('disL', 1024, 160, 80, 12)
add('disc', 1110, 158, 118, 14)
add('dosc', 1110, 176, 118, 14)
add('srcL', 1024, 196, 80, 12)
add('dsrc', 1110, 194, 60, 14)
add('digi', 1024, 214, 64, 15)
add('dmon', 1094, 214, 90, 15)
add('pmod', 1190, 214, 40, 15)
add('adtD', 1024, 236, 60, 12)
add('adtN', 1090, 234, 66, 14)
add('adtO', 1162, 234, 66, 14)
add('div3', 1024, 254, 204, 2)

# ---- headphones
add('outH', 1024, 294, 200, 14)
add('hdpn', 1030, 318, 54, 60)
add('hmut', 1152, 330, 60, 15)
add('hdim', 1152, 352, 60, 15)

# ---- box information
add('fram', 1016, 426, 220, 114)
add('boxD', 1024, 430, 200, 14)
add('bs/n', 1024, 448, 70, 12)
add('s/n ', 1100, 448, 128, 12)
add('bmdl', 1024, 464, 70, 12)
add('mdl ', 1100, 464, 128, 12)
add('bfwr', 1024, 480, 70, 12)
add('fwr ', 1100, 480, 128, 12)
add('ldlb', 1024, 496, 70, 12)
add('load', 1100, 496, 128, 12)
add('dlab', 1024, 512, 70, 12)
add('drvr', 1100, 512, 128, 12)

add('blkd', 160, 80, 300, 110)
add('logo', 1016, 548, 220, 40)


def ditl(rid, name, entries):
    out = ["resource 'DITL' %d \"%s\"" % (rid, name), "i16 %d" % (len(entries) - 1)]
    for tag, x, y, w, h in entries:
        # stored as top, left, bottom, right
        out += ["u32 0", "i16 %d %d %d %d" % (y, x, y + h, x + w), "u8 8", 'pstring "%s"' % tag, "align 2"]
    return "\n".join(out) + "\nend\n"



# The DSP graph page: the header bar (insert menu, graph presets, DSP menu
# and meter, the inspector switch), the column labels, the editor in its
# frame with the scroll bars and zoom buttons (inert).
graph_page = [
    ('btab', 8, 6, 760, 22), ('btnb', 960, 6, 276, 24),
    ('bvl2', 8, 34, 1228, 26),
    ('pinL', 14, 40, 48, 14), ('plgp', 64, 38, 200, 18), ('spcr', 268, 38, 200, 18),
    ('libL', 474, 40, 60, 14), ('stgs', 536, 38, 180, 18), ('spcr', 720, 38, 10, 18),
    ('dsp ', 734, 38, 220, 18), ('dspL', 958, 38, 110, 18), ('spcr', 1072, 38, 10, 18),
    ('pEna', 1086, 38, 100, 18), ('logo', 1190, 36, 44, 22),
    ('inpH', 12, 64, 80, 14), ('oupH', 1136, 64, 80, 14),
    ('fram', 8, 62, 1212, 522),
    ('grph', 12, 80, 1204, 486),
    ('vscl', 1220, 62, 16, 506), ('hscl', 8, 568, 1148, 16),
    ('zinh', 1156, 568, 16, 16), ('zoth', 1172, 568, 16, 16), ('zinv', 1188, 568, 16, 16), ('zotv', 1204, 568, 16, 16),
]


# The Record Panel page: the view bar; the transport bar (buttons, the
# three clocks with their labels, the buffer and load meters, the
# preferences button, the logo); the playback position; the track lanes in
# their frame with the scroll bars and zoom buttons.
record_page = [
    ('btnb', 960, 6, 276, 24),
    ('bvl2', 8, 34, 1228, 60),
    ('play', 18, 48, 28, 28), ('stop', 52, 48, 28, 28), ('recd', 86, 48, 28, 28),
    ('wcll', 130, 38, 180, 14), ('wclk', 130, 54, 180, 32),
    ('rctl', 320, 38, 200, 14), ('sclk', 320, 54, 200, 32),
    ('trml', 530, 38, 180, 14), ('trmg', 530, 54, 180, 32),
    ('spcr', 720, 40, 10, 18),
    ('rbmt', 736, 42, 130, 18), ('pbmt', 736, 66, 130, 18),
    ('cpmt', 872, 42, 130, 18), ('rPrf', 900, 64, 72, 22),
    ('spcr', 1008, 40, 10, 18),
    ('logo', 1150, 44, 80, 40),
    ('posn', 8, 98, 1228, 16),
    ('fram', 8, 118, 1228, 470),
    # The horizontal bar starts where the lane headers end.
    ('rcrd', 12, 122, 1204, 444),
    ('vscl', 1220, 122, 16, 446), ('hscl', 162, 568, 994, 16),
    ('zinh', 1156, 568, 16, 16), ('zoth', 1172, 568, 16, 16), ('zinv', 1188, 568, 16, 16), ('zotv', 1204, 568, 16, 16),
]


def menu(rid, title, entries):
    out = ["resource 'MENU' %d \"%s\"" % (rid, title), "i16 %d 0 0 0 0" % rid, "u32 0xFFFFFFFF",
           'pstring "%s"' % title]
    for e in entries:
        out += ['pstring "%s"' % e, "u8 0 0 0 0"]
    return "\n".join(out) + "\nu8 0\nend\n"


menus = [
    (4063, "Sample Rate", ["44100", "48000", "88200", "96000", "176400", "192000"]),
    (4064, "Clock Source", ["Internal", "Word Clock", "S/PDIF", "ADAT"]),
    (4065, "WC Out", ["Word Clock", "Super Clock", "Off"]),
    (4066, "DI Source", ["Coax", "Optical", "AES"]),
    (4067, "Line Level", ["Mic", "Line", "Inst", "Mic +48", "Mic Pad"]),
    (4068, "Out Level", ["+4 dBu", "-10 dBV", "Hi-Z"]),
    (4072, "DO Source", ["Main", "Mix 1", "Mix 2", "Mix 3", "Mix 4", "Cans", "Ins 1-2", "Ins 3-4"]),
    (4070, "Matrix Route", ["None"]),
    (4071, "Returns", ["Analog", "FireWire"]),
    (4069, "Opto", ["ADAT", "S/PDIF"]),
]

text = ["# The console window's item lists, menus and messages, written by",
        "# tools/make_console_ditl.py: edit the script, not this file.", ""]
text.append(ditl(4250, "Analog I/O Control", items))
text.append(ditl(4230, "+Kerno", graph_page))
text.append(ditl(4325, "Recording", record_page))
for m in menus:
    text.append(menu(*m))
text.append("""# Old firmware: 1 OK, 2 the default ring, 3 the message.
resource 'DLOG' 7403 "Old firmware"
i16 200 300 330 760
i16 1
u8 0 0 0 0
u32 0
i16 7403
pstring "Old Firmware"
align 2
end
resource 'DITL' 7403
i16 2
u32 0
i16 96 364 116 444
u8 4
pstring "OK"
align 2
u32 0
i16 96 364 116 444
u8 128
pstring ""
align 2
u32 0
i16 12 20 86 444
u8 136
pstring "This box runs firmware 1.2.9 or older, which this console does not fully support. Please update its firmware (Update Firmware in the Box menu)."
align 2
end
""")

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
with open(os.path.join(root, "resources", "ConsoleWindow.rsrc.txt"), "w") as f:
    f.write("\n".join(text))
