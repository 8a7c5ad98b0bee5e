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

K = (55, 44)  # knob height, width
def knob(tag, t, l): return (tag, t, l, t + 55, l + 44)
def switch(tag, t, l): return (tag, t, l, t + 30, l + 44)
def popup(tag, t, l): return (tag, t, l, t + 20, l + 44)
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
    mx = kx + 49 * cols + 10            # meters' left
    # No narrower than the plug-in window's header, so that no graph
    # shows beside the faders when the graphs are hidden.
    fader_edge = max(mx + 150, 400)
    graph_edge = fader_edge + 170
    it = [('bevl', 0, 0, H, graph_edge), ('bvl1', 0, 0, H, fader_edge), ('bvl2', 0, 0, H, graph_edge)]
    it += [('gdsc', 6, 10, 20, 80), ('qvzL', 6, fader_edge - 70, 20, fader_edge - 10)]
    it += [switch('cpio', 26, kx)]
    if comp: it += [switch('atom', 26, kx + 49)]
    for i, k in enumerate(knobs):
        it.append(knob(k, 62 + 60 * (i // cols), kx + 49 * (i % cols)))
    it += [('lab7', H - 48, kx, H - 36, kx + 100), ('csrt', H - 34, kx, H - 14, kx + 90)]
    it += [meter('cmtr', 26, mx, 160), ('ctid', 26, mx + 12, 186, mx + 20), meter('cgrm', 26, mx + 26, 160),
           ('grcb', 26, mx + 38, 186, mx + 60)]
    it += output_meters(26, mx + 70, 160, stereo)
    it += [('logo', H - 22, mx, H - 6, fader_edge - 10)]
    it += [('ckne', 26, fader_edge + 10, 186, graph_edge - 10)]
    return it

def eq_band_rows(bands, top, left, suffixes):
    it = []
    for i, s in enumerate(suffixes):
        x = left + 49 * i
        it += [knob('egn' + s, top, x), knob('efr' + s, top + 60, x), knob('ebw' + s, top + 120, x),
               switch('eqe' + s, top + 180, x), popup('flt' + s, top + 214, x)]
    return it

def eq(twelve, stereo):
    rows = 2 if twelve else 1
    H = 30 + 245 * rows + 10
    bx = 10
    mx = bx + 49 * 6 + 10
    fader_edge = mx + 150
    graph_edge = fader_edge + 370
    it = [('bevl', 0, 0, H, graph_edge), ('bvl1', 0, 0, H, fader_edge), ('bvl2', 0, 0, H, graph_edge)]
    it += [('gdsc', 6, 10, 20, 80), switch('eqme', 2, 100), ('lab5', 8, 148, 20, 200),
           ('qvzL', 6, fader_edge - 70, 20, fader_edge - 10)]
    it += eq_band_rows(6, 30, bx, "123456")
    if twelve: it += eq_band_rows(6, 275, bx, "789ABC")
    it += [('div1', 26, mx - 6, H - 10, mx - 4)]
    it += [('fade', 30, mx, 230, mx + 36), meter('emtr', 30, mx + 40, 180)]
    it += output_meters(30, mx + 56, 180, stereo)
    it += [('grcb', 30, mx + 108, 210, mx + 130)]
    it += [('etrf', 30, fader_edge + 10, H - 20, graph_edge - 10)]
    return it

def strip(stereo):
    bx = 10
    it = []
    # gate row
    g = 30
    it += [switch('ngio', g, bx), knob('ngth', g, bx + 49), knob('ngrl', g, bx + 98), knob('ngat', g, bx + 147),
           switch('gsio', g, bx + 196), knob('geqf', g, bx + 245), knob('geqb', g, bx + 294), knob('geqg', g, bx + 343),
           popup('gsft', g + 35, bx + 196), ('gsrt', g, bx + 392, g + 20, bx + 472)]
    c = 100
    it += [switch('cpio', c, bx), switch('atom', c + 34, bx), switch('cpre', c + 68, bx),
           knob('thrs', c, bx + 49), knob('rtio', c, bx + 98), knob('mkup', c, bx + 147),
           knob('alph', c + 60, bx + 49), knob('attk', c + 60, bx + 98), knob('rels', c + 60, bx + 147),
           switch('csio', c, bx + 196), knob('seqf', c, bx + 245), knob('seqb', c, bx + 294), knob('seqg', c, bx + 343),
           popup('csft', c + 35, bx + 196), ('csrt', c, bx + 392, c + 20, bx + 472)]
    e = 230
    it += [('div1', g + 62, bx, g + 64, bx + 480), ('div2', e - 6, bx, e - 4, bx + 480)]
    it += [switch('eqme', e, bx + 392), ('lab5', e + 32, bx + 392, e + 44, bx + 450)]
    it += eq_band_rows(6, e, bx, "123456")
    b = e + 245
    it += [('save', b, bx, b + 18, bx + 50), ('load', b, bx + 54, b + 18, bx + 104)]
    for k in range(5): it.append((f'mem{k+1}', b, bx + 110 + 34 * k, b + 18, bx + 140 + 34 * k))
    it += [('impt', b, bx + 290, b + 18, bx + 330), ('expt', b, bx + 334, b + 18, bx + 374)]
    mx = bx + 490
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
    bx = 10
    it = []
    top = 30
    for i in range(6):
        n = str(i + 1)
        x = bx + 49 * i
        it += [knob('egn' + n, top, x), knob('efr' + n, top + 60, x), knob('ebw' + n, top + 120, x),
               knob('pbr' + n, top + 180, x), knob('sbr' + n, top + 240, x), switch('eqe' + n, top + 300, x),
               popup('flt' + n, top + 334, x), popup('ord' + n, top + 358, x)]
    H = top + 390
    mx = bx + 49 * 6 + 10
    fader_edge = mx + 150
    graph_edge = fader_edge + 370
    it = [('bevl', 0, 0, H, graph_edge), ('bvl1', 0, 0, H, fader_edge), ('bvl2', 0, 0, H, graph_edge),
          ('gdsc', 6, 10, 20, 80), ('qvzL', 6, fader_edge - 70, 20, fader_edge - 10)] + it
    it += [('div1', 26, mx - 6, H - 10, mx - 4)]
    it += [meter('emtr', 30, mx + 40, 180)]
    it += output_meters(30, mx + 56, 180, stereo)
    it += [('grcb', 30, mx + 108, 210, mx + 130)]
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
