#!/usr/bin/env python3
"""Writes the seed corpus of the PNG fuzz target (fuzz/seeds/png): small real pictures of every
colour type and bit depth, palettes with transparency, 16-bit samples, Adam7 interlacing, every
row filter, text and other ancillary chunks, and cut-off files. Only the standard library is
used, so the seeds are the same wherever they are made.

    tools/make-png-seeds.py [folder]
"""
import os
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
# Samples a pixel has, by colour type.
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, data=b""):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def sample(x, y, c, depth):
    """A deterministic sample value that varies along both axes and between channels."""
    return (x * 37 + y * 91 + c * 53 + x * y) % (1 << depth)


def pack_row(values, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", v) for v in values)
    if depth == 8:
        return bytes(values)
    out, acc, bits = bytearray(), 0, 0
    for v in values:
        acc = (acc << depth) | v
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prev, bpp):
    out = bytearray([kind])
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i] if prev else 0
        c = prev[i - bpp] if prev and i >= bpp else 0
        pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out.append((x - pred) & 0xFF)
    return bytes(out)


def scanlines(width, height, color, depth, xs=None, ys=None):
    """The filtered rows of a (sub)image; the filter type cycles through all five."""
    xs = xs if xs is not None else range(width)
    ys = ys if ys is not None else range(height)
    channels = CHANNELS[color]
    bpp = max(1, channels * depth // 8)
    out, prev = bytearray(), None
    for n, y in enumerate(ys):
        values = [sample(x, y, c, depth) for x in xs for c in range(channels)]
        row = pack_row(values, depth)
        out += filter_row(n % 5, row, prev, bpp)
        prev = row
    return bytes(out)


def image_data(width, height, color, depth, interlace):
    if not interlace:
        return scanlines(width, height, color, depth)
    out = bytearray()
    for x0, y0, dx, dy in ADAM7:
        xs, ys = range(x0, width, dx), range(y0, height, dy)
        if len(xs) and len(ys):
            out += scanlines(width, height, color, depth, xs, ys)
    return bytes(out)


def png(width, height, color, depth, interlace=0, before=(), after=(), idat_pieces=1, level=9):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, interlace)
    data = zlib.compress(image_data(width, height, color, depth, interlace), level)
    step = max(1, -(-len(data) // idat_pieces))
    out = SIGNATURE + chunk(b"IHDR", ihdr)
    for c in before:
        out += c
    for i in range(0, len(data), step):
        out += chunk(b"IDAT", data[i:i + step])
    for c in after:
        out += c
    return out + chunk(b"IEND")


def palette(n):
    return chunk(b"PLTE", bytes(v for i in range(n) for v in ((i * 67) % 256, (i * 29) % 256, (255 - i) % 256)))


def seeds():
    text = [
        chunk(b"tEXt", b"Title\0A seed picture"),
        chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"compressed text " * 8)),
        chunk(b"iTXt", b"Author\0\0\0de\0Autor\0Jos\xc3\xa9"),
        chunk(b"iTXt", b"Description\0\1\0\0\0" + zlib.compress("Fünf Wörter".encode())),
    ]
    colour = [
        chunk(b"gAMA", struct.pack(">I", 45455)),
        chunk(b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)),
        chunk(b"sBIT", b"\x05\x06\x05"),
    ]
    misc = [
        chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)),
        chunk(b"tIME", struct.pack(">HBBBBB", 2024, 1, 2, 3, 4, 5)),
        chunk(b"vxSt", b"a private chunk that may be skipped"),
    ]
    out = {}
    for depth in (1, 2, 4, 8, 16):
        out[f"gray{depth}"] = png(7, 5, 0, depth)
    out["gray8-trns-bkgd"] = png(6, 6, 0, 8, before=[chunk(b"tRNS", b"\x00\x25"), chunk(b"bKGD", b"\x00\x80")])
    out["gray-alpha8"] = png(5, 4, 4, 8)
    out["gray-alpha16"] = png(5, 4, 4, 16)
    out["rgb8-chunks"] = png(9, 7, 2, 8, before=colour + [chunk(b"sRGB", b"\x00")] + misc, after=text)
    out["rgb16-trns"] = png(4, 4, 2, 16, before=[chunk(b"tRNS", struct.pack(">3H", 1, 2, 3))])
    out["rgba8"] = png(8, 8, 6, 8)
    out["rgba16"] = png(6, 5, 6, 16, before=[chunk(b"bKGD", struct.pack(">3H", 0, 0x8000, 0xFFFF))])
    for depth in (1, 2, 4, 8):
        n = 1 << depth
        out[f"palette{depth}"] = png(11, 3, 3, depth, before=[palette(n)])
    out["palette8-trns-hist"] = png(
        10, 10, 3, 8, before=[palette(256), chunk(b"tRNS", bytes(range(0, 256, 2))),
                              chunk(b"hIST", struct.pack(">256H", *range(256)))])
    out["palette4-splt"] = png(9, 9, 3, 4, before=[chunk(b"sPLT", b"swatches\0\x08" + bytes(range(60))), palette(16)])
    out["iccp-rgb8"] = png(3, 3, 2, 8, before=[chunk(b"iCCP", b"icc\0\0" + zlib.compress(b"\0" * 128))])
    for color, depth in ((0, 1), (0, 16), (2, 8), (3, 2), (4, 8), (6, 8), (6, 16)):
        before = [palette(1 << depth)] if color == 3 else []
        out[f"adam7-c{color}-d{depth}"] = png(13, 11, color, depth, interlace=1, before=before)
    out["adam7-1x1"] = png(1, 1, 6, 8, interlace=1)
    out["adam7-text"] = png(9, 9, 2, 8, interlace=1, before=text[:1], after=text[1:])
    out["one-pixel"] = png(1, 1, 0, 8)
    out["wide-row"] = png(300, 2, 6, 8)
    out["many-idat"] = png(16, 16, 6, 8, idat_pieces=9, level=0)
    full = png(12, 12, 6, 8, interlace=1)
    out["truncated-in-idat"] = full[: len(full) * 2 // 3]
    out["truncated-in-header"] = full[:20]
    out["missing-iend"] = full[: -12]
    plain = png(12, 12, 2, 8)
    out["bad-crc"] = plain[:29] + bytes([plain[29] ^ 0xFF]) + plain[30:]
    return out


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "fuzz", "seeds", "png")
    os.makedirs(folder, exist_ok=True)
    for name, data in sorted(seeds().items()):
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(data)
    print(f"wrote {len(seeds())} seeds to {folder}")


if __name__ == "__main__":
    main()
