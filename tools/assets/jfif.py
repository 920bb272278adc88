"""Write a PIL image as a baseline JFIF file of an exact byte count."""
import io
import struct

APP0_VERSION_OFFSET = 11   # FFD8, FFE0, length(2), "JFIF\0", then major, minor
COM_MIN = 4                # FFFE marker and its two length bytes


def _encode(img, quality):
    buf = io.BytesIO()
    # Baseline only: no progressive, no optimised tables, 4:2:0 like a camera.
    img.save(buf, "JPEG", quality=quality, subsampling=2, optimize=False,
             progressive=False, dpi=(72, 72))
    return buf.getvalue()


def _check_layout(data):
    if data[:4] != b"\xff\xd8\xff\xe0" or data[6:11] != b"JFIF\x00":
        raise ValueError("encoder did not start with a JFIF APP0 segment")
    if data[-2:] != b"\xff\xd9":
        raise ValueError("encoder did not end with EOI")


def write_exact(img, path, size, version, comment=b"Infusotto"):
    """Pick the best quality that fits, then pad with a COM segment."""
    best = None
    for q in range(1, 96):
        data = _encode(img, q)
        if len(data) == size or len(data) <= size - COM_MIN:
            best = (q, data)
    if best is None:
        raise ValueError("no quality fits in %d bytes" % size)
    quality, data = best
    _check_layout(data)
    out = bytearray(data)
    out[APP0_VERSION_OFFSET:APP0_VERSION_OFFSET + 2] = bytes(version)
    pad = size - len(out)
    if pad:
        body = (comment + b" " * pad)[:pad - COM_MIN]
        seg = b"\xff\xfe" + struct.pack(">H", len(body) + 2) + body
        app0_end = 4 + struct.unpack(">H", out[4:6])[0]
        out[app0_end:app0_end] = seg
    assert len(out) == size
    with open(path, "wb") as f:
        f.write(out)
    return quality
