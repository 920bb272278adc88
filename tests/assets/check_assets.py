#!/usr/bin/python3
"""Check the committed assets byte by byte against what the program needs.

Usage: check_assets.py ASSETS_DIR

Standard library only.  If a MinGW windres is on PATH the resource script
is also compiled and the compiled resources are checked; otherwise that
part is reported as skipped.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

# ------------------------------------------------------------ expectations

JPEGS = {
    "background.jpg": dict(bytes=21803, jfif=(1, 2), width=350, height=343),
    "cup.jpg": dict(bytes=2925, jfif=(1, 1), width=110, height=110),
}
JPEG_COMMON = dict(units=1, density=(72, 72), sof=0xC0, precision=8, components=3)

MONO = [(0, 0, 0), (255, 255, 255)]
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
# Colour indices the glyph is drawn with: black outline, light grey stripe,
# dark grey shadow, cyan title bar, white body.
GLYPH16 = {0, 7, 8, 14, 15}
ICON_FILE = "infusotto.ico"
ICON_IMAGES = [
    dict(size=32, colours=2, bpp=1, bytes=304, palette=MONO, used={0, 1}),
    dict(size=32, colours=16, bpp=4, bytes=744, palette=VGA16, used=GLYPH16),
    dict(size=16, colours=16, bpp=4, bytes=296, palette=VGA16, used=GLYPH16),
]

RC_FILE = "infusotto.rc"
LANG_NEUTRAL = (0x00, 0x00)
LANG_ITALIAN = (0x10, 0x01)
RC_RESOURCES = [("ICON", 1, LANG_NEUTRAL), ("VERSIONINFO", 1, LANG_ITALIAN)]
RC_FIXED = {
    "FILEVERSION": (1, 0, 0, 0),
    "PRODUCTVERSION": (1, 0, 0, 0),
    "FILEFLAGSMASK": (0,),
    "FILEFLAGS": (0,),
    "FILEOS": (4,),
    "FILETYPE": (1,),
    "FILESUBTYPE": (0,),
}
STRING_TABLE = "041004B0"
STRINGS = [
    ("ProductName", "Infusotto"),
    ("FileVersion", "1.00"),
    ("ProductVersion", "1.00"),
    ("InternalName", "Infusotto"),
    ("OriginalFilename", "Infusotto.exe"),
]
TRANSLATION = (0x0410, 0x04B0)


class Report:
    def __init__(self):
        self.failures = []

    def expect(self, what, got, want):
        if got != want:
            self.failures.append("%s: got %r, want %r" % (what, got, want))
        return got == want

    def fail(self, what):
        self.failures.append(what)

    def finish(self):
        """Prints the failures and gives the exit code."""
        for f in self.failures:
            print("FAIL " + f)
        print("%d failure(s)" % len(self.failures))
        return 1 if self.failures else 0


# ------------------------------------------------------------ JPEG

SOF_MARKERS = set(range(0xC0, 0xD0)) - {0xC4, 0xC8, 0xCC}


def jpeg_segments(data):
    """Marker segments up to the first SOS, then where the scan ends."""
    segs = []
    pos = 2
    while pos + 4 <= len(data):
        if data[pos] != 0xFF:
            raise ValueError("no marker at offset %d" % pos)
        marker = data[pos + 1]
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        segs.append((marker, data[pos + 4:pos + 2 + length]))
        pos += 2 + length
        if marker == 0xDA:
            break
    # Entropy-coded data: FF00 is a stuffed byte, FFD0..FFD7 are restarts.
    while pos + 1 < len(data):
        if data[pos] == 0xFF and data[pos + 1] not in (0x00, *range(0xD0, 0xD8)):
            break
        pos += 1
    return segs, pos


def check_jpeg(rep, path, want):
    name = os.path.basename(path)
    with open(path, "rb") as f:
        data = f.read()
    rep.expect(name + " byte count", len(data), want["bytes"])
    rep.expect(name + " SOI", data[:2], b"\xff\xd8")
    try:
        segs, end = jpeg_segments(data)
    except (ValueError, struct.error) as e:
        rep.fail("%s: broken segment structure: %s" % (name, e))
        return
    rep.expect(name + " EOI right after the scan", data[end:end + 2], b"\xff\xd9")
    rep.expect(name + " nothing after EOI", len(data) - (end + 2), 0)
    if not segs or segs[0][0] != 0xE0 or segs[0][1][:5] != b"JFIF\x00":
        rep.fail(name + ": first segment is not a JFIF APP0")
        return
    app0 = segs[0][1]
    rep.expect(name + " JFIF version", (app0[5], app0[6]), want["jfif"])
    rep.expect(name + " density units", app0[7], JPEG_COMMON["units"])
    rep.expect(name + " density", struct.unpack(">HH", app0[8:12]), JPEG_COMMON["density"])
    sofs = [(m, body) for m, body in segs if m in SOF_MARKERS]
    if not rep.expect(name + " SOF markers", [m for m, _ in sofs], [JPEG_COMMON["sof"]]):
        return
    body = sofs[0][1]
    precision, height, width, comps = struct.unpack(">BHHB", body[:6])
    rep.expect(name + " precision", precision, JPEG_COMMON["precision"])
    rep.expect(name + " components", comps, JPEG_COMMON["components"])
    rep.expect(name + " size", (width, height), (want["width"], want["height"]))
    rep.expect(name + " scans", [m for m, _ in segs].count(0xDA), 1)


# ------------------------------------------------------------ ICO

def check_ico(rep, path):
    with open(path, "rb") as f:
        data = f.read()
    name = os.path.basename(path)
    rep.expect(name + " header", struct.unpack("<HHH", data[:6]), (0, 1, len(ICON_IMAGES)))
    offset = 6 + 16 * len(ICON_IMAGES)
    for i, want in enumerate(ICON_IMAGES):
        tag = "%s image %d" % (name, i + 1)
        w, h, colours, res, planes, bpp, size, off = struct.unpack(
            "<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
        got = dict(size=(w, h), colours=colours, reserved=res, planes=planes, bpp=bpp,
                   bytes=size, offset=off)
        rep.expect(tag + " entry", got, dict(
            size=(want["size"], want["size"]), colours=want["colours"], reserved=0,
            planes=1, bpp=want["bpp"], bytes=want["bytes"], offset=offset))
        check_dib(rep, tag, data[off:off + size], want)
        offset += want["bytes"]
    rep.expect(name + " byte count", len(data), offset)


def check_dib(rep, tag, dib, want):
    n, bpp = want["size"], want["bpp"]
    if len(dib) < 40:
        rep.fail(tag + ": DIB truncated")
        return
    hdr = struct.unpack("<IiiHHI", dib[:20])
    rep.expect(tag + " DIB header", hdr, (40, n, 2 * n, 1, bpp, 0))
    ncol = 1 << bpp
    pal = [tuple(dib[40 + 4 * k:43 + 4 * k][::-1]) for k in range(ncol)]
    rep.expect(tag + " palette", pal, want["palette"])
    xor_stride = ((n * bpp + 31) // 32) * 4
    and_stride = ((n + 31) // 32) * 4
    xor_at = 40 + 4 * ncol
    and_at = xor_at + xor_stride * n
    if not rep.expect(tag + " DIB length", len(dib), and_at + and_stride * n):
        return
    clear = 0
    used = set()
    for row in range(n):
        xrow = int.from_bytes(dib[xor_at + row * xor_stride:xor_at + (row + 1) * xor_stride], "big")
        arow = int.from_bytes(dib[and_at + row * and_stride:and_at + (row + 1) * and_stride], "big")
        for x in range(n):
            transparent = (arow >> (and_stride * 8 - 1 - x)) & 1
            colour = (xrow >> (xor_stride * 8 - bpp * (x + 1))) & (ncol - 1)
            if transparent:
                clear += 1
                # A non-black colour under a set mask bit inverts the screen.
                if colour:
                    rep.fail("%s: pixel %d,%d transparent but colour %d" % (tag, x, row, colour))
            else:
                used.add(colour)
    if clear == 0:
        rep.fail(tag + ": mask is all opaque")
    if clear == n * n:
        rep.fail(tag + ": mask is all transparent")
    rep.expect(tag + " colours drawn", used, want["used"])
    return


# ------------------------------------------------------------ resource script

# Header macros a resource script may use instead of numbers.
WINDOWS_MACROS = {
    "LANG_NEUTRAL": "0x00", "SUBLANG_NEUTRAL": "0x00",
    "LANG_ITALIAN": "0x10", "SUBLANG_ITALIAN": "0x01",
    "VOS__WINDOWS32": "0x4", "VOS_NT_WINDOWS32": "0x40004",
    "VFT_APP": "0x1", "VFT2_UNKNOWN": "0x0",
}
TOKEN = re.compile(r'\s+|"((?:[^"]|"")*)"|(0[xX][0-9A-Fa-f]+|\d+)[lLuU]*|([A-Za-z_][A-Za-z0-9_]*)|(.)')


def rc_tokens(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    macros = dict(WINDOWS_MACROS)
    lines = []
    for line in text.splitlines():
        m = re.match(r"\s*#\s*define\s+(\w+)\s+(.+?)\s*$", line)
        if m:
            macros[m.group(1)] = m.group(2)
        if not line.lstrip().startswith("#"):
            lines.append(line)
    body = "\n".join(lines)
    for name, value in macros.items():
        body = re.sub(r"\b%s\b" % name, value, body)
    toks = []
    for m in TOKEN.finditer(body):
        s, num, ident, other = m.groups()
        if s is not None:
            toks.append(("str", s.replace('""', '"')))
        elif num is not None:
            toks.append(("num", int(num, 0)))
        elif ident is not None:
            word = ident.upper()
            toks.append(("kw", "BEGIN" if word == "BEGIN" else "END" if word == "END" else ident))
        elif other is not None:
            toks.append(("kw", {"{": "BEGIN", "}": "END"}.get(other, other)))
    return toks


class RcParser:
    def __init__(self, toks):
        self.toks = toks
        self.i = 0

    def peek(self):
        return self.toks[self.i] if self.i < len(self.toks) else (None, None)

    def take(self, kind=None, value=None):
        tok = self.peek()
        if tok[0] is None or (kind and tok[0] != kind) or (value is not None and tok[1] != value):
            raise ValueError("expected %s %s at token %d, found %r" % (kind, value, self.i, tok))
        self.i += 1
        return tok[1]

    def numbers(self):
        vals = [self.take("num")]
        while self.peek() == ("kw", ","):
            self.take()
            vals.append(self.take("num"))
        return tuple(vals)

    def block(self):
        """Items of a BEGIN ... END: ("BLOCK", name, items) or ("VALUE", key, args)."""
        self.take("kw", "BEGIN")
        items = []
        while self.peek() != ("kw", "END"):
            word = self.take("kw")
            if word == "BLOCK":
                items.append(("BLOCK", self.take("str"), self.block()))
            elif word == "VALUE":
                key = self.take("str")
                args = []
                while self.peek() == ("kw", ","):
                    self.take()
                    kind, val = self.peek()
                    if kind not in ("str", "num"):
                        raise ValueError("bad VALUE argument %r" % (val,))
                    args.append(self.take())
                items.append(("VALUE", key, tuple(args)))
            else:
                raise ValueError("unexpected %r in block" % word)
        self.take("kw", "END")
        return items

    def script(self):
        lang = None
        resources = []
        while self.peek()[0] is not None:
            if self.peek() == ("kw", "LANGUAGE"):
                self.take()
                lang = self.numbers()
                continue
            rid = self.take("num")
            kind = self.take("kw")
            if kind == "ICON":
                resources.append(dict(kind=kind, id=rid, lang=lang, file=self.take("str")))
            elif kind == "VERSIONINFO":
                fixed = {}
                while self.peek()[0] == "kw" and self.peek()[1] != "BEGIN":
                    field = self.take("kw")
                    fixed[field] = self.numbers()
                resources.append(dict(kind=kind, id=rid, lang=lang, fixed=fixed, tree=self.block()))
            else:
                raise ValueError("unexpected resource %r" % kind)
        return resources


def expected_version_tree():
    return [
        ("BLOCK", "StringFileInfo", [("BLOCK", STRING_TABLE, [("VALUE", k, (v,)) for k, v in STRINGS])]),
        ("BLOCK", "VarFileInfo", [("VALUE", "Translation", TRANSLATION)]),
    ]


def check_rc(rep, path, assets):
    with open(path, encoding="ascii") as f:
        text = f.read()
    try:
        res = RcParser(rc_tokens(text)).script()
    except ValueError as e:
        rep.fail("%s: cannot parse: %s" % (RC_FILE, e))
        return
    got = [(r["kind"], r["id"], r["lang"]) for r in res]
    if not rep.expect(RC_FILE + " resources", got, RC_RESOURCES):
        return
    icon, version = res
    rep.expect(RC_FILE + " icon file", icon["file"], ICON_FILE)
    if not os.path.isfile(os.path.join(assets, icon["file"])):
        rep.fail(RC_FILE + ": icon file %s is missing" % icon["file"])
    rep.expect(RC_FILE + " fixed part", version["fixed"], RC_FIXED)
    rep.expect(RC_FILE + " version blocks", version["tree"], expected_version_tree())


# ------------------------------------------------------------ compiled resources

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16


def res_entries(data):
    """(type, name, language, payload) of every entry in a .res file."""
    out = []
    pos = 0
    while pos + 8 <= len(data):
        size, hsize = struct.unpack("<II", data[pos:pos + 8])
        hdr = data[pos + 8:pos + hsize]
        fields = []
        p = 0
        for _ in range(2):
            if hdr[p:p + 2] == b"\xff\xff":
                fields.append(struct.unpack("<H", hdr[p + 2:p + 4])[0])
                p += 4
            else:
                end = p
                while hdr[end:end + 2] != b"\0\0":
                    end += 2
                fields.append(hdr[p:end].decode("utf-16-le"))
                p = end + 2
        p = (p + 3) & ~3
        lang = struct.unpack("<H", hdr[p + 6:p + 8])[0]
        payload = data[pos + hsize:pos + hsize + size]
        if size or fields != [0, 0]:
            out.append((fields[0], fields[1], lang, payload))
        pos = (pos + hsize + size + 3) & ~3
    return out


def version_nodes(data, pos=0):
    """Parse one VS_VERSIONINFO-style node: (key, value bytes, is_text, children)."""
    length, vlen, vtype = struct.unpack("<HHH", data[pos:pos + 6])
    end = pos + length
    k = pos + 6
    while data[k:k + 2] != b"\0\0":
        k += 2
    key = data[pos + 6:k].decode("utf-16-le")
    v = (k + 2 + 3) & ~3
    vbytes = vlen * 2 if vtype == 1 else vlen
    value = data[v:v + vbytes]
    children = []
    c = (v + vbytes + 3) & ~3
    while c < end:
        node, c = version_nodes(data, c)
        children.append(node)
        c = (c + 3) & ~3
    return (key, value, vtype == 1, children), end


def check_compiled(rep, assets):
    windres = shutil.which("x86_64-w64-mingw32-windres") or shutil.which("windres")
    cpp = shutil.which("cpp")
    if not windres or not cpp:
        print("compiled resources: skipped (no windres or cpp on PATH)")
        return
    print("compiled resources: checked with " + windres)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "infusotto.res")
        run = subprocess.run([windres, "--preprocessor=" + cpp, "-O", "res",
                              os.path.join(assets, RC_FILE), "-o", out],
                             capture_output=True, text=True)
        if run.returncode:
            rep.fail("windres failed: " + run.stderr.strip())
            return
        with open(out, "rb") as f:
            entries = res_entries(f.read())
    with open(os.path.join(assets, ICON_FILE), "rb") as f:
        ico = f.read()
    images = [e for e in entries if e[0] == RT_ICON]
    rep.expect("compiled icon images", len(images), len(ICON_IMAGES))
    for i, (_, _, lang, payload) in enumerate(images):
        size, off = struct.unpack("<II", ico[6 + 16 * i + 8:6 + 16 * i + 16])
        rep.expect("compiled icon image %d language" % (i + 1), lang, 0)
        rep.expect("compiled icon image %d matches the ico" % (i + 1), payload == ico[off:off + size], True)
    groups = [(n, lang) for t, n, lang, _ in entries if t == RT_GROUP_ICON]
    rep.expect("compiled icon groups", groups, [(1, 0)])
    versions = [(n, lang, p) for t, n, lang, p in entries if t == RT_VERSION]
    others = sorted({t for t, _, _, _ in entries} - {RT_ICON, RT_GROUP_ICON, RT_VERSION}, key=str)
    rep.expect("compiled resource types besides icon and version", others, [])
    if not rep.expect("compiled version resources", [(n, lang) for n, lang, _ in versions],
                      [(1, (LANG_ITALIAN[1] << 10) | LANG_ITALIAN[0])]):
        return
    (key, value, _, children), _ = version_nodes(versions[0][2])
    rep.expect("compiled version key", key, "VS_VERSION_INFO")
    ffi = struct.unpack("<13I", value)
    fv = (ffi[2] >> 16, ffi[2] & 0xFFFF, ffi[3] >> 16, ffi[3] & 0xFFFF)
    pv = (ffi[4] >> 16, ffi[4] & 0xFFFF, ffi[5] >> 16, ffi[5] & 0xFFFF)
    rep.expect("compiled fixed part", dict(
        signature=ffi[0], FILEVERSION=fv, PRODUCTVERSION=pv, FILEFLAGSMASK=(ffi[6],),
        FILEFLAGS=(ffi[7],), FILEOS=(ffi[8],), FILETYPE=(ffi[9],), FILESUBTYPE=(ffi[10],),
        date=(ffi[11], ffi[12])), dict(signature=0xFEEF04BD, date=(0, 0), **RC_FIXED))

    def text(v):
        return v.decode("utf-16-le").rstrip("\0")

    tree = [(k, [(k2, [(k3, text(v3)) for k3, v3, _, _ in c2]) for k2, _, _, c2 in c])
            for k, _, _, c in children if k == "StringFileInfo"]
    rep.expect("compiled string table", tree, [("StringFileInfo", [(STRING_TABLE, STRINGS)])])
    var = [(k2, struct.unpack("<HH", v2)) for k, _, _, c in children if k == "VarFileInfo"
           for k2, v2, _, _ in c]
    rep.expect("compiled translation", var, [("Translation", TRANSLATION)])
    rep.expect("compiled version blocks", [k for k, _, _, _ in children], ["StringFileInfo", "VarFileInfo"])


# ------------------------------------------------------------ main

def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2])
        return 2
    assets = argv[1]
    rep = Report()
    checks = [(name, lambda p, w=want: check_jpeg(rep, p, w)) for name, want in JPEGS.items()]
    checks += [(ICON_FILE, lambda p: check_ico(rep, p)),
               (RC_FILE, lambda p: check_rc(rep, p, assets))]
    for name, check in checks:
        path = os.path.join(assets, name)
        if not os.path.isfile(path):
            rep.fail(name + ": missing")
            continue
        try:
            check(path)
        except (struct.error, IndexError, ValueError, UnicodeError) as e:
            rep.fail("%s: unreadable: %s" % (name, e))
    if os.path.isfile(os.path.join(assets, RC_FILE)):
        try:
            check_compiled(rep, assets)
        except (struct.error, IndexError, ValueError, UnicodeError) as e:
            rep.fail("compiled resources unreadable: %s" % e)
    return rep.finish()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
