#!/usr/bin/python3
"""Reads the golden archive of the archiver tests in either form, from the
format's own tables, and prints its values one per line. It shares nothing
with the C++ reader: it exists to check that reader and writer agree with
the format rather than only with each other. With "proxy" it walks the
model tests' archive of a card host and its mixer proxy instead: the host is
stepped over whole, the proxy's members are printed (they are there only
when the archive carries DSP layout data, "bc" = "1").

Usage: decode_archive.py FILE [proxy]
"""
import re
import struct
import sys

# The members of the classes and of the roots, in writing order: (key, kind)
# with kind one of long, ulong, double, string, cstring, snapshot,
# array_double, vector_long, vector_char, object (members by class below;
# an object of another class is stepped over), external, group(...).
LEAF = [("v", "long"), ("next", "object")]
ROOT = [("a", "object"), ("b", "object"), ("self", "object"), ("vec", "vector_long"),
        ("arr", "array_double"), ("name", "string"), ("label", "cstring"), ("snap0", "snapshot"),
        ("snap3", "snapshot"), ("none", "object"), ("box", "external"),
        ("group", [("g1", "long")]), ("last", "long")]
MIXER_PROXY = [("mMixerPlugin", "external"), ("mMixerPluginGraphNode", "object"), ("assignedInputs", "vector_char"),
               ("mBusWidth", "long"), ("mNumActiveInputs", "long"), ("mLastRefresh", "ulong")]
# The host only in archives that carry DSP layout data.
PROXY_ROOT = [("fPlugInEnvironment", "external"), ("rip", "external"), ("host", "object"), ("proxy", "object")]
# The mixer configuration section without DSP layout data; the send window's
# fields follow only when "swAvail" is not 0.
# The mixer window's view follows the mixer when the window is there.
CONSOLE_ROOT = [("mMixerModel", "object"), ("View", "optional_object"), ("visibilityVersion", "long")] + [
    (w + f, k) for w, tab in (("mpw", False), ("cw", True), ("mc", False), ("mmc", False))
    for f, k in ([("Vis", "long"), ("Bnds", "rect")] + ([("Tab", "long")] if tab else []))] + [("swAvail", "long")]
# With a mixer window, its view (a "View" object, stepped over) follows the mixer.
CONSOLE_ROOT_WITH_VIEW = CONSOLE_ROOT[:1] + [("View", "object")] + CONSOLE_ROOT[1:]
# The mixer archives no members of its own yet.
CLASSES = {"TLeaf": LEAF, "VXOMixerProxy": MIXER_PROXY, "VXOAbstractMixer": []}
DSP_LAYOUT_ONLY = {"VXOMixerProxy"}
dsp_layout = False


def members_of(cls):
    if cls in DSP_LAYOUT_ONLY and not dsp_layout:
        return []
    return CLASSES.get(cls)


class Binary:
    def __init__(self, data):
        self.d, self.p = data, 0

    def take(self, n):
        if self.p + n > len(self.d):
            raise ValueError("short")
        b = self.d[self.p:self.p + n]
        self.p += n
        return b

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def keystr(self):
        return self.take(self.u32())

    def item(self, key, tag):
        k = self.keystr().decode()
        t = self.take(4).decode()
        assert k == key, (k, key)
        assert t in tag, (t, tag)
        return t


class Text:
    def __init__(self, data):
        self.s = data.decode("latin-1")
        m = re.match(r"<QVAR v='(\d+)'([^>]*)>\n", self.s)
        self.p = m.end()

    def element(self):
        m = re.compile(r"\s*<(\w+)((?: \w+='[^']*')*)\s*(/?)>").match(self.s, self.p)
        self.p = m.end()
        return m.group(1), dict(re.findall(r"(\w+)='([^']*)'", m.group(2))), m.group(3) == "/"

    def value(self, name):
        end = self.s.index("</%s>" % name, self.p)
        v = self.s[self.p:end]
        self.p = end + len(name) + 3
        if self.s[self.p:self.p + 1] == "\n":
            self.p += 1
        return v

    def next_key(self):
        """The key of the next element, which stays unread."""
        m = re.compile(r"\s*<\w+((?: \w+='[^']*')*)").match(self.s, self.p)
        return dict(re.findall(r"(\w+)='([^']*)'", m.group(1))).get("k") if m else None

    def skip_object(self):
        """Steps past the rest of an object element whose start was read."""
        depth = 1
        for m in re.compile(r"<o\b[^>]*>|</o>").finditer(self.s, self.p):
            depth += -1 if m.group(0) == "</o>" else 1
            if depth == 0:
                self.p = m.end()
                if self.s[self.p:self.p + 1] == "\n":
                    self.p += 1
                return
        raise ValueError("unclosed object")

    def close(self, name):
        m = re.compile(r"\s*</%s>\n" % name).match(self.s, self.p)
        self.p = m.end()


def unescape(t):
    return t.replace("&lt;", "<").replace("&amp;", "&")


def read_binary(b, members, out, prefix):
    for key, kind in members:
        name = prefix + key
        if kind == "optional_object":
            kind = "object"  # binary console archives come from a console with its mixer window
        if isinstance(kind, list):
            read_binary(b, kind, out, prefix)  # a group has no bytes
        elif kind in ("long", "ulong"):
            b.item(key, "ATOM")
            assert b.u32() == 4
            out.append("%s=%d" % (name, struct.unpack(">i" if kind == "long" else ">I", b.take(4))[0]))
        elif kind == "rect":
            b.item(key, "ATOM")
            assert b.u32() == 16
            out.append("%s=%s" % (name, ",".join(str(v) for v in struct.unpack(">4i", b.take(16)))))
        elif kind == "string":
            b.item(key, "ATAR")
            out.append("%s=%s" % (name, b.keystr().decode()))
        elif kind == "cstring":
            b.item(key, "ATOM")
            out.append("%s=%s" % (name, b.keystr().decode()))
        elif kind == "snapshot":
            b.item(key, "ATOM")
            size = b.u32()
            if size == 0:
                out.append("%s=none" % name)
                continue
            version, sig, manu, order = struct.unpack(">HIII", b.take(14))
            text = b.take(256).split(b"\0")[0].decode()
            count = b.u32()
            values = struct.unpack(">%dd" % count, b.take(8 * count))
            assert size == 280 + 8 * count and order == 2
            out.append("%s=%d/%d/%d/%s/%s" % (name, version, sig, manu, text, ",".join(repr(v) for v in values)))
        elif kind == "array_double":
            b.item(key, "ATAR")
            assert b.u32() == 8
            count = b.u32()
            out.append("%s=%s" % (name, ",".join(repr(v) for v in struct.unpack(">%dd" % count, b.take(8 * count)))))
        elif kind in ("vector_long", "vector_char"):
            size, element, form = (4, "v", ">i") if kind == "vector_long" else (1, "f", ">b")
            b.item(key, "ATAR")
            assert b.u32() == size
            count = b.u32()
            vals = []
            for _ in range(count):
                b.item(element, "ATOM")
                assert b.u32() == size
                vals.append(struct.unpack(form, b.take(size))[0])
            out.append("%s=%s" % (name, ",".join(map(str, vals))))
        elif kind == "external":
            t = b.item(key, ("OBJR", "NULL"))
            out.append("%s=ref %d" % (name, struct.unpack(">Q", b.take(8))[0]) if t == "OBJR" else "%s=null" % name)
        elif kind == "object":
            t = b.item(key, ("OBJD", "OBJR", "NULL"))
            if t == "NULL":
                out.append("%s=null" % name)
            elif t == "OBJR":
                out.append("%s=ref %d" % (name, struct.unpack(">Q", b.take(8))[0]))
            else:
                ident = struct.unpack(">Q", b.take(8))[0]
                cls = b.keystr().decode()
                version, length = b.u32(), b.u32()
                start = b.p
                out.append("%s=object %d %s v%d" % (name, ident, cls, version))
                members = members_of(cls)
                if members is None:
                    b.take(length)
                else:
                    read_binary(b, members, out, name + ".")
                assert b.p - start == length


def read_text(t, members, out, prefix):
    for key, kind in members:
        name = prefix + key
        if kind == "optional_object":
            if t.next_key() != key:
                continue
            kind = "object"
        if isinstance(kind, list):
            el, at, _ = t.element()
            assert el == "g"
            read_text(t, kind, out, prefix)
            t.close("g")
            continue
        el, at, empty = t.element()
        if "k" in at:
            assert at["k"] == key, (at, key)
        if kind in ("long", "ulong"):
            out.append("%s=%d" % (name, int(t.value("f"))))
        elif kind == "rect":
            assert at["s"] == "16"
            out.append("%s=%s" % (name, ",".join(str(int(v)) for v in t.value("f").split(","))))
        elif kind in ("string", "cstring"):
            out.append("%s=%s" % (name, unescape(t.value(el))))
        elif kind == "snapshot":
            if at["s"] == "0":
                t.value("f")
                out.append("%s=none" % name)
                continue
            fields = {}
            for inner in ("v", "sig", "manu", "name"):
                assert t.element()[0] == inner
                fields[inner] = t.value(inner)
            el2, pat, _ = t.element()
            values = []
            for _ in range(int(pat["count"])):
                t.element()
                values.append(float(t.value("e")))
            t.close("params")
            t.close("f")
            assert int(at["s"]) == 280 + 8 * len(values)
            out.append("%s=%s/%s/%s/%s/%s" % (name, fields["v"], fields["sig"], fields["manu"],
                                              unescape(fields["name"]), ",".join(repr(v) for v in values)))
        elif kind in ("array_double", "vector_long", "vector_char"):
            vals = []
            for _ in range(int(at["count"])):
                t.element()
                if kind == "array_double":
                    vals.append(repr(float(t.value("e"))))
                else:
                    el3, at3, _ = t.element()
                    vals.append(str(int(t.value("f"))))
                    t.close("e")
            t.close("a")
            out.append("%s=%s" % (name, ",".join(vals)))
        elif kind in ("object", "external"):
            if el == "n":
                out.append("%s=null" % name)
            elif el == "r":
                out.append("%s=ref %d" % (name, int(t.value("r"), 16)))
            else:
                out.append("%s=object %d %s v%s" % (name, int(at["r"], 16), at["c"], at["v"]))
                members = members_of(at["c"])
                if members is None:
                    t.skip_object()
                else:
                    read_text(t, members, out, name + ".")
                    t.close("o")


def root_of(proxy):
    if proxy == "console":
        return CONSOLE_ROOT
    if not proxy:
        return ROOT
    return [m for m in PROXY_ROOT if dsp_layout or m[0] != "host"]


def decode(data, root_for):
    """root_for: the root's members, asked once the attributes are read."""
    global dsp_layout
    out = []
    if data[:4] in (b"QVAR", b"RAVQ"):
        b = Binary(data)
        b.take(4)
        assert b.u32() == 2
        attrs = [(b.keystr().decode(), b.keystr().decode()) for _ in range(b.u32())]
        dsp_layout = ("bc", "1") in attrs
        out.append("attributes=%s" % ",".join("%s:%s" % a for a in attrs))
        read_binary(b, root_for(), out, "")
        assert b.p == len(data)
    else:
        t = Text(data)
        m = re.match(r"<QVAR v='2'((?: \w+='[^']*')*)>", t.s)
        attrs = [a for a in re.findall(r" (\w+)='([^']*)'", m.group(1)) if a[0] != "v"]
        dsp_layout = ("bc", "1") in attrs
        out.append("attributes=%s" % ",".join("%s:%s" % a for a in attrs))
        read_text(t, root_for(), out, "")
        assert t.s[t.p:] == "</QVAR>\n\0"
    return out


def main():
    data = open(sys.argv[1], "rb").read()
    proxy = sys.argv[2] if sys.argv[2:] in (["proxy"], ["console"]) else False
    if proxy == "console":
        # A console state with the mixer window's view, else without one.
        try:
            out = decode(data, lambda: CONSOLE_ROOT_WITH_VIEW)
        except (AssertionError, ValueError, KeyError, IndexError):
            out = decode(data, lambda: CONSOLE_ROOT)
    else:
        out = decode(data, lambda: root_of(proxy))
    print("\n".join(out))


main()
