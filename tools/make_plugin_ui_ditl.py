#!/usr/bin/env python3
"""Writes resources/CustomPlugInUIs.rsrc.txt: the item lists of the built-in
plug-ins' hand-laid UIs ('DITL' 4220-4223, 4226-4229, 4530, 4531, 5226,
5227). Run by hand after a layout change; the output is checked in.

Each item is a static text whose text is the tag of the descriptor row it
places; items are (tag, top, left, bottom, right)."""
import os
out = []
def ditl(rid, name, items, comment):
    out.append("# " + comment)
    out.append(f"resource 'DITL' {rid} \"{name}\"")
    out.append(f"i16 {len(items)-1}")
    for tag, t, l, b, r in items:
        assert len(tag) == 4, tag
        out.append("u32 0"); out.append(f"i16 {t} {l} {b} {r}"); out.append("u8 136")
        out.append(f"pstring \"{tag}\""); out.append("align 2")
    out.append("end"); out.append("")

# A knob's readout is its width less 5: room for "2.00:1". Columns of
# knobs are P apart.
KW, P, R = 50, 52, 66
def knob(tag, t, l, w=KW): return (tag, t, l, t + 55, l + w)
# A knob whose label names its row stands as high again as the label, so
# its readout and face line up with the unlabelled knobs beside it; rows
# of such knobs are R apart, room for the label above each.
def labelled_knob(tag, t, l, w=KW): return (tag, t - 10, l, t + 55, l + w)
# Switches with a label of two lines ("Comp\nEnable") above the lamp.
def switch(tag, t, l): return (tag, t, l, t + 36, l + KW)
def lamp(tag, t, l): return (tag, t, l, t + 30, l + KW)
def popup(tag, t, l, w=KW): return (tag, t, l, t + 20, l + w)
def meter(tag, t, l, h): return (tag, t, l, t + h, l + 10)

def output_meters(t, l, h, stereo):
    it = [meter('pmtr', t, l, h), meter('omtr', t, l + 14, h), ('mtcb', t, l + 28, t + h, l + 50)]
    if stereo: it += [('lab1', t + h + 2, l, t + h + 14, l + 10), ('lab2', t + h + 2, l + 14, t + h + 14, l + 24)]
    else: it += [('lab3', t + h + 2, l - 6, t + h + 14, l + 40)]
    return it

def dynamics(comp, stereo):
    H = 230
    knobs = ['thrs', 'rels', 'alph', 'outc'] if not comp else ['thrs', 'rtio', 'attk', 'rels', 'alph', 'mkup', 'outc']
    cols = 2 if not comp else 4
    kx = 10
    mx = kx + P * cols + 10             # meters' left
    # No narrower than the plug-in window's header, so that no graph
    # shows beside the faders when the graphs are hidden.
    fader_edge = max(mx + 150, 400)
    graph_edge = fader_edge + 170
    it = [('bevl', 0, 0, H, graph_edge), ('bvl1', 0, 0, H, fader_edge), ('bvl2', 0, 0, H, graph_edge)]
    it += [('gdsc', 6, 10, 20, 80), ('qvzL', 6, fader_edge - 70, 20, fader_edge - 10)]
    it += [switch('cpio', 26, kx)]
    if comp: it += [switch('atom', 26, kx + P)]
    for i, k in enumerate(knobs):
        it.append(knob(k, 66 + 60 * (i // cols), kx + P * (i % cols)))
    it += [('lab7', H - 48, kx, H - 36, kx + 100), ('csrt', H - 34, kx, H - 14, kx + 90)]
    it += [meter('cmtr', 26, mx, 160), ('ctid', 26, mx + 12, 186, mx + 20), meter('cgrm', 26, mx + 26, 160),
           ('grcb', 26, mx + 38, 186, mx + 60)]
    it += output_meters(26, mx + 70, 160, stereo)
    it += [('logo', H - 22, mx, H - 6, fader_edge - 10)]
    it += [('ckne', 26, fader_edge + 10, 186, graph_edge - 10)]
    return it

# The height of a row of bands: three knobs, the switch and the type popup.
BAND_ROWS = 3 * R + 34 + 20

def eq_band_rows(bands, top, left, suffixes):
    it = []
    for i, s in enumerate(suffixes):
        x = left + P * i
        k = labelled_knob if i == 0 else knob
        it += [k('egn' + s, top, x), k('efr' + s, top + R, x), k('ebw' + s, top + 2 * R, x),
               lamp('eqe' + s, top + 3 * R, x), popup('flt' + s, top + 3 * R + 34, x)]
    return it

def eq(twelve, stereo):
    rows = 2 if twelve else 1
    H = 40 + BAND_ROWS * rows + 10 * (rows - 1) + 10
    bx = 10
    mx = bx + P * 6 + 10
    fader_edge = mx + 150
    graph_edge = fader_edge + 370
    it = [('bevl', 0, 0, H, graph_edge), ('bvl1', 0, 0, H, fader_edge), ('bvl2', 0, 0, H, graph_edge)]
    it += [('gdsc', 6, 10, 20, 80), lamp('eqme', 2, 100), ('lab5', 8, 152, 20, 204),
           ('qvzL', 6, fader_edge - 70, 20, fader_edge - 10)]
    it += eq_band_rows(6, 40, bx, "123456")
    if twelve: it += eq_band_rows(6, 40 + BAND_ROWS + 10, bx, "789ABC")
    it += [('div1', 26, mx - 6, H - 10, mx - 4)]
    it += [('fade', 40, mx, 240, mx + 36), meter('emtr', 40, mx + 40, 180)]
    it += output_meters(40, mx + 56, 180, stereo)
    it += [('grcb', 40, mx + 108, 220, mx + 130)]
    it += [('etrf', 30, fader_edge + 10, H - 20, graph_edge - 10)]
    return it

def strip(stereo):
    bx = 10
    x = [bx + P * k for k in range(10)]  # the columns
    it = []
    # gate row
    g = 30
    it += [switch('ngio', g, x[0]), knob('ngth', g, x[1]), knob('ngrl', g, x[2]), knob('ngat', g, x[3]),
           lamp('gsio', g, x[4]), knob('geqf', g, x[5]), knob('geqb', g, x[6]), knob('geqg', g, x[7]),
           popup('gsft', g + 35, x[4]), ('gsrt', g, x[8], g + 20, x[8] + 80)]
    c = 100
    it += [switch('cpio', c, x[0]), switch('atom', c + 38, x[0]), switch('cpre', c + 76, x[0]),
           knob('thrs', c, x[1]), knob('rtio', c, x[2]), knob('mkup', c, x[3]),
           knob('alph', c + 60, x[1]), knob('attk', c + 60, x[2]), knob('rels', c + 60, x[3]),
           lamp('csio', c, x[4]), knob('seqf', c, x[5]), knob('seqb', c, x[6]), knob('seqg', c, x[7]),
           popup('csft', c + 35, x[4]), ('csrt', c, x[8], c + 20, x[8] + 80)]
    e = 240
    w = x[8] + 80 - bx
    it += [('div1', g + 62, bx, g + 64, bx + w), ('div2', e - 16, bx, e - 14, bx + w)]
    it += [lamp('eqme', e, x[8]), ('lab5', e + 32, x[8], e + 44, x[8] + 58)]
    it += eq_band_rows(6, e, bx, "123456")
    b = e + BAND_ROWS + 10
    it += [('save', b, bx, b + 18, bx + 50), ('load', b, bx + 54, b + 18, bx + 104)]
    for k in range(5): it.append((f'mem{k+1}', b, bx + 110 + 34 * k, b + 18, bx + 140 + 34 * k))
    it += [('impt', b, bx + 290, b + 18, bx + 330), ('expt', b, bx + 334, b + 18, bx + 374)]
    mx = bx + w + 10
    it += [meter('gmtr', 30, mx, 180), ('gtid', 30, mx + 12, 210, mx + 20), meter('ggrm', 30, mx + 24, 180),
           meter('cmtr', 30, mx + 40, 180), ('ctid', 30, mx + 52, 210, mx + 60), meter('cgrm', 30, mx + 64, 180),
           ('grcb', 30, mx + 76, 210, mx + 98)]
    it += [('fade', 260, mx, 460, mx + 36), meter('emtr', 260, mx + 40, 180)]
    it += output_meters(260, mx + 56, 180, stereo)
    fader_edge = mx + 120
    graph_edge = fader_edge + 360
    H = b + 30
    it = [('bevl', 0, 0, H, graph_edge), ('bvl1', 0, 0, H, fader_edge), ('bvl2', 0, 0, H, graph_edge),
          ('gdsc', 6, 10, 20, 80), ('qvzL', 6, fader_edge - 70, 20, fader_edge - 10),
          ('logo', H - 24, fader_edge - 80, H - 8, fader_edge - 10)] + it
    gx = fader_edge + 10
    it += [('gkne', 30, gx, 170, gx + 165), ('ckne', 30, gx + 175, 170, gx + 340),
           ('hltr', 180, gx, 280, gx + 165), ('ctrf', 180, gx + 175, 280, gx + 340),
           ('etrf', 290, gx, H - 10, gx + 340)]
    return it

def brisa(stereo):
    # Wider bands than the other equalisers: "Ripple(PB)" and "Atten(SB)"
    # label their rows.
    bx, bw, bp = 10, 58, 62
    it = []
    top = 40
    for i in range(6):
        n = str(i + 1)
        x = bx + bp * i
        k = labelled_knob if i == 0 else knob
        it += [k('egn' + n, top, x, bw), k('efr' + n, top + R, x, bw), k('ebw' + n, top + 2 * R, x, bw),
               k('pbr' + n, top + 3 * R, x, bw), k('sbr' + n, top + 4 * R, x, bw), lamp('eqe' + n, top + 5 * R, x),
               popup('flt' + n, top + 5 * R + 34, x, bw), popup('ord' + n, top + 5 * R + 58, x, bw)]
    H = top + 5 * R + 88
    mx = bx + bp * 6 + 10
    fader_edge = mx + 150
    graph_edge = fader_edge + 370
    it = [('bevl', 0, 0, H, graph_edge), ('bvl1', 0, 0, H, fader_edge), ('bvl2', 0, 0, H, graph_edge),
          ('gdsc', 6, 10, 20, 80), ('qvzL', 6, fader_edge - 70, 20, fader_edge - 10)] + it
    it += [('div1', 26, mx - 6, H - 10, mx - 4)]
    it += [meter('emtr', 40, mx + 40, 180)]
    it += output_meters(40, mx + 56, 180, stereo)
    it += [('grcb', 40, mx + 108, 220, mx + 130)]
    it += [('etrf', 30, fader_edge + 10, H - 20, graph_edge - 10)]
    return it

ditl(4220, "VXOStrip", strip(False), "Channel strip, one output")
ditl(4221, "VXOStrip Stereo", strip(True), "Channel strip, two outputs")
ditl(4222, "VXOLimit", dynamics(False, False), "Limiter, one output")
ditl(4223, "VXOLimit Stereo", dynamics(False, True), "Limiter, two outputs")
ditl(4226, "VXOEq", eq(False, False), "Six-band equaliser, one output")
ditl(4227, "VXOEq Stereo", eq(False, True), "Six-band equaliser, two outputs")
ditl(4228, "VXOEq_12", eq(True, False), "Twelve-band equaliser, one output")
ditl(4229, "VXOEq_12 Stereo", eq(True, True), "Twelve-band equaliser, two outputs")
ditl(4530, "VXOComp", dynamics(True, False), "Compressor, one output")
ditl(4531, "VXOComp Stereo", dynamics(True, True), "Compressor, two outputs")
ditl(5226, "BrisaEq", brisa(False), "Partner equaliser, one output. The plug-in has neither the master enable\n# nor the output gain: the rows 'eqme' and 'fade' get no item (bound, they\n# would leave the UI uninitialised).")
ditl(5227, "BrisaEq Stereo", brisa(True), "Partner equaliser, two outputs")
head = """# The hand-laid UIs of the built-in limiter, compressor, equalisers,
# channel strip and the partner firm's equaliser: one item list for a
# plug-in of one output, one for two.
# Each item is static text (136: 8 + disabled) whose text is the tag of
# the descriptor row it places; the bevels 'bvl1' and 'bvl2' end at the
# UI's right edge with the graphs hidden and shown.
"""
open(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'CustomPlugInUIs.rsrc.txt'), 'w').write(head + "\n" + "\n".join(out))
