#!/usr/bin/env python3
# Writes resources/LegacyPanes.rsrc.txt: the item lists of the routing pane
# (4300) and the legacy I/O pane (4203), the patchbay's source menu (4073)
# and the matrix's Command-drag cursor ('CURS' 2000). Run it again after
# changing a layout here; the build copies the file into the bundle.
def ditl(rid, name, items, comment):
    out = [comment, f"resource 'DITL' {rid} \"{name}\"", f"i16 {len(items)-1}"]
    for (t,l,b,r,tag) in items:
        out += ["u32 0", f"i16 {t} {l} {b} {r}", "u8 136", f'pstring "{tag}"', "align 2"]
    out.append("end\n")
    return "\n".join(out)

# ---- the routing pane, 4300
R = []
R.append((64, 4, 604, 520, 'bvl2'))
R.append((64, 528, 604, 792, 'fram'))
R.append((8, 10, 30, 520, 'btnb'))
R.append((36, 10, 58, 520, 'btab'))
R.append((8, 610, 30, 700, 'logo'))
R.append((36, 610, 58, 700, 'blkd'))
R.append((68, 14, 84, 200, 'mtxL'))
R.append((68, 300, 84, 420, 'inpL'))
# 8 link band + 92 label rows + 384 grid; 8 + 100 + 384 wide
R.append((90, 14, 574, 506, 'mtrx'))
R.append((576, 122, 592, 506, 'hscl'))
R.append((68, 534, 84, 786, 'outS'))
R.append((88, 534, 102, 640, 'dstL'))
R.append((88, 650, 102, 786, 'srcL'))
R.append((103, 534, 105, 786, 'div3'))
for i in range(20):
    y = 108 + 22 * i
    R.append((y, 534, y + 18, 640, 'outL'))
    R.append((y, 650, y + 18, 786, 'outp'))
    if i in (3, 7, 11, 15, 17):
        R.append((y + 19, 534, y + 21, 786, 'div3'))
R.append((560, 534, 576, 700, 'pbrL'))
# The preset popups beside their labels.
R.append((560, 704, 576, 786, 'rpcp'))
R.append((68, 204, 84, 290, 'mtxp'))

# ---- the legacy I/O pane, 4203: the box's inputs, system section and
# meters on top, the hardware mixer below.
L = []
L.append((4, 4, 446, 940, 'bvl2'))
L.append((8, 10, 30, 520, 'btnb'))
L.append((8, 840, 30, 930, 'logo'))
L.append((8, 740, 30, 830, 'blkd'))
L.append((36, 10, 58, 930, 'btab'))
L.append((62, 8, 250, 420, 'bvl4'))
L.append((62, 428, 250, 932, 'bvl5'))
L.append((64, 14, 78, 200, 'inpN'))
L.append((64, 220, 78, 400, 'inpD'))
for k in range(8):
    x = 14 + 50 * k
    L.append((80, x, 96, x + 46, 'inPS'))
    L.append((98, x + 4, 136, x + 42, 'ign1'))
    L.append((138, x, 154, x + 46, 'padd'))
    L.append((156, x + 2, 172, x + 44, 'pht1'))
for k in range(4):
    x = 14 + 100 * k
    L.append((174, x + 30, 188, x + 66, 'link'))
L.append((190, 14, 204, 200, 'adtD'))
L.append((190, 210, 204, 300, 'adtN'))
L.append((190, 310, 204, 410, 'adtO'))
L.append((206, 14, 208, 414, 'divh'))
L.append((62, 428, 64, 932, 'bvlh'))
# system section
L.append((68, 440, 82, 520, 'sysH'))
L.append((86, 440, 100, 520, 'crtL'))
L.append((86, 524, 102, 620, 'srat'))
L.append((106, 440, 120, 520, 'cscL'))
L.append((106, 524, 122, 620, 'csrc'))
L.append((126, 440, 140, 520, 'wctL'))
L.append((126, 524, 142, 620, 'wcot'))
L.append((146, 440, 160, 480, 'sysL'))
L.append((146, 484, 160, 520, 'slkL'))
L.append((146, 524, 162, 584, 'sylk'))
L.append((166, 440, 180, 520, 'disL'))
L.append((166, 524, 182, 620, 'disc'))
L.append((186, 440, 200, 520, 'srcL'))
L.append((186, 524, 202, 584, 'dsrc'))
L.append((206, 440, 220, 480, 'dlkL'))
L.append((206, 484, 222, 544, 'dilk'))
for k in range(4):
    L.append((226, 440 + 24 * k, 242, 462 + 24 * k, 'diL%d' % (k + 1)))
L.append((68, 640, 82, 720, 'outH'))
L.append((86, 640, 160, 700, 'hdpn'))
L.append((164, 640, 180, 690, 'hmut'))
L.append((184, 640, 200, 690, 'hdim'))
L.append((204, 640, 220, 700, 'pmod'))
# names, meters and scales in one row: 18 inputs, 20 outputs (headphones
# first), each meter 10 wide in a cell of 20 under its plaque, the groups
# parted by the scales, each as tall as the bars beside it (a bar runs from 1
# below its meter's top to 2 above its bottom). 'mtc1' shows on every box,
# left of the first analog input; the 'mtch' scales in list order, k at
# SCALE[k]: 2 (beside the first analog output) is the one the TRV-2 with its
# card and the AES layout show, the TRV-8 and the 4774 show them all.
GROUPS = [('mtc1', 8), (0, 8), (1, 2), (3, 2), (2, 4), (6, 4), (4, 8), (5, 2)]
# (scale before the group, cells): analog in, digital in, L/R in,
# headphones, analog out 1-4, 5-8, digital out, L/R out
cells, scales = [], {}
x = 10
for scale, n in GROUPS:
    scales[scale] = x
    x += 20
    for _ in range(n):
        cells.append(x)
        x += 20
assert x <= 930 and len(cells) == 38
# the plaques: none for the headphones (cells 18, 19)
for k in range(38):
    if k not in (18, 19):
        L.append((254, cells[k], 268, cells[k] + 19, 'nam1'))
L.append((273, scales['mtc1'], 428, scales['mtc1'] + 20, 'mtc1'))
for k in range(38):
    L.append((272, cells[k] + 5, 430, cells[k] + 15, 'mtr1'))
for k in range(7):
    L.append((273, scales[k], 428, scales[k] + 20, 'mtch'))
L.append((434, 10, 436, 930, 'div3'))
# the hardware mixer
M0 = 444
L.append((M0, 10, M0 + 22, 930, 'mtab'))
L.append((M0 + 26, 10, M0 + 28, 930, 'div3'))
for k in range(18):
    x = 10 + 48 * k
    L.append((M0 + 32, x + 6, M0 + 62, x + 42, 'cpan'))
for k in range(18):
    x = 10 + 48 * k
    L.append((M0 + 66, x, M0 + 266, x + 46, 'fade'))
for k in range(18):
    x = 10 + 48 * k
    L.append((M0 + 270, x + 2, M0 + 286, x + 22, 'mute'))
    L.append((M0 + 270, x + 24, M0 + 286, x + 44, 'solo'))
L.append((M0 + 26, 874, M0 + 290, 876, 'div3'))
L.append((M0 + 66, 878, M0 + 266, 930, 'smst'))
L.append((M0 + 270, 880, M0 + 286, 926, 'mmut'))
L.append((M0 + 292, 10, M0 + 308, 874, 'hscl'))
L.append((M0 + 312, 10, M0 + 314, 930, 'div3'))
L.append((M0 + 316, 8, M0 + 318, 10, 'fram'))

txt = "# The legacy panes: the routing pane (4300) and the legacy I/O pane's\n# hardware mixer (4203), their source menu and the matrix's drag cursor.\n# Items are static text (136: 8 + disabled) whose text is the widget's tag.\n\n"
txt += ditl(4300, "Routing", R, "# The routing pane: the matrix with its scroll bar, the output patchbay.")
txt += "\n" + ditl(4203, "Mixer", L, "# The legacy I/O pane: the mix tabs, 18 strips, the master and the scroll bar.")
txt += """
# The source menu of the patchbay's popups: built from the box's paths
# each time it opens.
resource 'MENU' 4073 "Sources"
i16 4073 0 0 0 0
u32 0x7FFFFFFF
pstring "Sources"
u8 0
end

# The matrix's Command-drag cursor: a four-way arrow, hot spot in the middle.
resource 'CURS' 2000 "Drag Matrix"
"""
rows = [
"0000000100000000",
"0000001110000000",
"0000011111000000",
"0000000100000000",
"0000000100000000",
"0010000100001000",
"0110000100001100",
"1111111111111110",
"0110000100001100",
"0010000100001000",
"0000000100000000",
"0000000100000000",
"0000011111000000",
"0000001110000000",
"0000000100000000",
"0000000000000000"]
data = [int(r, 2) for r in rows]
def grow(words):
    g = []
    for i in range(16):
        w = words[i] | (words[i] << 1 & 0xFFFF) | (words[i] >> 1)
        if i > 0: w |= words[i-1]
        if i < 15: w |= words[i+1]
        g.append(w & 0xFFFF)
    return g
mask = grow(data)
txt += "u16 " + " ".join("0x%04X" % w for w in data) + "\n"
txt += "u16 " + " ".join("0x%04X" % w for w in mask) + "\n"
txt += "i16 7 7\nend\n"
import os
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "LegacyPanes.rsrc.txt")
open(out, "w").write(txt)
