#!/usr/bin/python3
"""Draw the program icon: assets/infusotto.ico and PNGs in assets/icons/.

The glyph is a plain window seen at a slant (top and bottom edges sloping
down to the right) with a shadow at its lower right.  The ICO images are
drawn pixel by pixel column by column, so every outline is one crisp pixel;
the large PNGs are drawn from the same geometry with antialiased polygons.
Only the PNG output needs PIL; the ICO is written by hand.
"""
import os
import struct

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The standard Windows 16-colour palette, in palette order.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
MONO = [(0, 0, 0), (255, 255, 255)]
BLACK, LGREY, DGREY, CYAN, WHITE = 0, 7, 8, 14, 15
CLEAR = None

# Pixel layouts per icon size: window columns, top and bottom edge rows at
# its left and right columns, title bar and stripe heights, shadow offset.
LAYOUT = {
    32: dict(x0=1, x1=26, top=(3, 9), bottom=(24, 27), title=4, stripe=2, shadow=3),
    16: dict(x0=0, x1=13, top=(1, 4), bottom=(12, 13), title=2, stripe=1, shadow=2),
}


def glyph(size):
    """Colour index per pixel (None where transparent), rows top to bottom."""
    g = LAYOUT[size]
    x0, x1 = g["x0"], g["x1"]
    px = [[CLEAR] * size for _ in range(size)]

    def edge(pair, x):
        a, b = pair
        return int(a + (b - a) * (x - x0) / (x1 - x0) + 0.5)

    window = {}
    for x in range(x0, x1 + 1):
        t, b = edge(g["top"], x), edge(g["bottom"], x)
        col = {}
        for y in range(t, b + 1):
            if x in (x0, x1) or y in (t, b):
                col[y] = BLACK
            elif y <= t + g["title"]:
                col[y] = CYAN
            elif y == t + g["title"] + 1:
                col[y] = BLACK
            elif y <= t + g["title"] + 1 + g["stripe"]:
                col[y] = LGREY
            else:
                col[y] = WHITE
        window[x] = col

    d = g["shadow"]
    for x, col in window.items():
        for y in col:
            sx, sy = x + d, y + d
            if sx < size and sy < size:
                px[sy][sx] = DGREY
    for x, col in window.items():
        for y, c in col.items():
            px[y][x] = c
    return px


def mono(px):
    """Two-colour version: everything light turns white, so the title bar is
    white between its black lines; the shadow is stippled to read as grey."""
    out = []
    for y, row in enumerate(px):
        line = []
        for x, c in enumerate(row):
            if c is CLEAR:
                line.append(CLEAR)
            elif c == BLACK:
                line.append(0)
            elif c == DGREY:
                line.append(0 if (x + y) % 2 == 0 else CLEAR)
            else:
                line.append(1)
        out.append(line)
    return out


def dib(px, bpp, palette):
    """A DIB as stored in an icon: header with doubled height, palette,
    bottom-up XOR bitmap, then the AND mask (1 = transparent)."""
    size = len(px)
    xor_stride = ((size * bpp + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor_bits = bytearray()
    and_bits = bytearray()
    for row in reversed(px):
        bits = 0
        for c in row:
            bits = (bits << bpp) | (0 if c is CLEAR else c)
        xor_bits += bits.to_bytes(size * bpp // 8, "big").ljust(xor_stride, b"\0")
        mask = 0
        for c in row:
            mask = (mask << 1) | (1 if c is CLEAR else 0)
        pad = and_stride * 8 - size
        and_bits += (mask << pad).to_bytes(and_stride, "big")
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0,
                         len(xor_bits) + len(and_bits), 0, 0, 0, 0)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + pal + bytes(xor_bits) + bytes(and_bits)


def ico(images):
    """ICONDIR, one ICONDIRENTRY per image, then the DIBs in order."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, colours, bpp, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colours % 256, 0,
                           1, bpp, len(data), offset)
        offset += len(data)
    return out + b"".join(d for _, _, _, d in images)


def to_png(px, palette):
    size = len(px)
    im = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    for y, row in enumerate(px):
        for x, c in enumerate(row):
            if c is not CLEAR:
                im.putpixel((x, y), palette[c] + (255,))
    return im


def vector(size, ss=8):
    """The glyph drawn as polygons at a given size, supersampled."""
    s = size * ss
    im = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    dr = ImageDraw.Draw(im)
    # Same shape as the 32-pixel layout, in fractions of the icon.
    xl, xr = 1.5 / 32, 26.5 / 32
    tl, tr = 3.5 / 32, 9.5 / 32
    bl, br = 24.5 / 32, 27.5 / 32
    d = 3.0 / 32
    lw = max(1.0, size / 40.0) / size        # outline grows slower than the icon

    def pt(x, y):
        return (x * s, y * s)

    def quad(a, b, c, e, fill):
        dr.polygon([pt(*a), pt(*b), pt(*c), pt(*e)], fill=fill)

    def at(frac, x):
        """Point on a line across the window at fraction frac of its height."""
        u = (x - xl) / (xr - xl)
        top = tl + (tr - tl) * u
        bot = bl + (br - bl) * u
        return top + (bot - top) * frac

    h_left = bl - tl
    title = 4.6 / 32 / h_left
    line = lw / h_left
    stripe = 2.0 / 32 / h_left

    quad((xl + d, tl + d), (xr + d, tr + d), (xr + d, br + d), (xl + d, bl + d), VGA16[DGREY])
    quad((xl, tl), (xr, tr), (xr, br), (xl, bl), VGA16[BLACK])
    xi, xo = xl + lw, xr - lw

    def band(f0, f1, colour):
        quad((xi, at(f0, xi)), (xo, at(f0, xo)), (xo, at(f1, xo)), (xi, at(f1, xi)), colour)

    band(line, title, VGA16[CYAN])
    band(title + line, title + line + stripe, VGA16[LGREY])
    band(title + line + stripe, 1 - line, VGA16[WHITE])
    return im.resize((size, size), Image.LANCZOS)


def main():
    assets = os.path.join(ROOT, "assets")
    icons = os.path.join(assets, "icons")
    os.makedirs(icons, exist_ok=True)
    big, small = glyph(32), glyph(16)
    images = [
        (32, 2, 1, dib(mono(big), 1, MONO)),
        (32, 16, 4, dib(big, 4, VGA16)),
        (16, 16, 4, dib(small, 4, VGA16)),
    ]
    with open(os.path.join(assets, "infusotto.ico"), "wb") as f:
        f.write(ico(images))
    to_png(big, VGA16).save(os.path.join(icons, "infusotto-32.png"), optimize=True)
    to_png(small, VGA16).save(os.path.join(icons, "infusotto-16.png"), optimize=True)
    for size in (48, 64, 128, 256):
        vector(size).save(os.path.join(icons, "infusotto-%d.png" % size), optimize=True)


if __name__ == "__main__":
    main()
