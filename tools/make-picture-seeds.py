#!/usr/bin/env python3
"""Writes the seed corpora of the JPEG, GIF, BMP, TIFF and WebP fuzz targets
(fuzz/seeds/<format>): small real pictures written by the encoders below, in the layouts each
format allows (sampling factors and restart markers; palettes, interlacing, transparency and
several frames; every BMP depth and header; strips, tiles, byte orders and compressions;
lossless WebP with and without transforms, in the simple and the extended container), plus
cut-off and damaged copies. Only the standard library is used, so the seeds are the same
wherever they are made. Seeds the decoders found before (huge-header-sides) are kept.

    tools/make-picture-seeds.py [folder]
"""
import math
import os
import struct
import sys
import zlib


def sample(x, y, c):
    """A deterministic 8-bit sample that varies along both axes and between channels."""
    return (x * 37 + y * 91 + c * 53 + x * y) & 0xFF


def pixels(w, h, channels):
    return [[tuple(sample(x, y, c) for c in range(channels)) for x in range(w)] for y in range(h)]


def pack_bits(values, depth):
    """Values of fewer than 8 bits, first in the high bits of each byte, the last byte padded."""
    out, acc, n = bytearray(), 0, 0
    for v in values:
        acc = (acc << depth) | v
        n += depth
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


# JPEG ----------------------------------------------------------------------------------------

ZIGZAG = [
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27,
    20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58,
    59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
]
COS = [[math.cos((2 * x + 1) * u * math.pi / 16) for x in range(8)] for u in range(8)]
# Every symbol a baseline scan can use, each with a code of one length: the codes never reach
# the all-ones code that the format reserves.
DC_SYMBOLS = list(range(12))
AC_SYMBOLS = [0x00, 0xF0] + [(r << 4) | s for r in range(16) for s in range(1, 11)]


class Bits:
    def __init__(self, stuff=True, lsb=False):
        self.out, self.acc, self.n, self.stuff, self.lsb = bytearray(), 0, 0, stuff, lsb

    def put(self, value, count):
        if self.lsb:
            self.acc |= value << self.n
            self.n += count
            while self.n >= 8:
                self.out.append(self.acc & 0xFF)
                self.acc >>= 8
                self.n -= 8
            return
        for i in range(count - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.stuff and self.acc == 0xFF:
                    self.out.append(0)
                self.acc, self.n = 0, 0

    def flush(self, fill=1):
        if self.lsb:
            if self.n:
                self.out.append(self.acc & 0xFF)
            self.acc, self.n = 0, 0
        else:
            while self.n:
                self.put(fill, 1)
        return self.out


def huffman_table(symbols):
    length = max(2, math.ceil(math.log2(len(symbols) + 1)))
    bits = [0] * 16
    bits[length - 1] = len(symbols)
    codes = {s: (i, length) for i, s in enumerate(symbols)}
    return bytes(bits) + bytes(symbols), codes


def quant_table(quality, chroma):
    base = [16, 11, 10, 16, 24, 40, 51, 61] if not chroma else [17, 18, 24, 47, 99, 99, 99, 99]
    scale = 5000 / quality if quality < 50 else 200 - 2 * quality
    return [max(1, min(255, int((base[(i % 8 + i // 8) % 8] * scale + 50) / 100))) for i in range(64)]


def fdct(block):
    out = [0.0] * 64
    for u in range(8):
        for v in range(8):
            s = 0.0
            for y in range(8):
                for x in range(8):
                    s += block[y * 8 + x] * COS[u][x] * COS[v][y]
            cu = 1 / math.sqrt(2) if u == 0 else 1
            cv = 1 / math.sqrt(2) if v == 0 else 1
            out[v * 8 + u] = s * cu * cv / 4
    return out


def category(v):
    v = abs(v)
    n = 0
    while v:
        v >>= 1
        n += 1
    return n


def encode_block(bits, block, q, prev, dc, ac):
    coef = fdct([v - 128 for v in block])
    z = [int(round(coef[ZIGZAG[i]] / q[i])) for i in range(64)]
    diff = z[0] - prev
    s = category(diff)
    bits.put(*dc[s])
    if s:
        bits.put(diff if diff > 0 else diff + (1 << s) - 1, s)
    run = 0
    for i in range(1, 64):
        v = z[i]
        if v == 0:
            run += 1
            continue
        while run >= 16:
            bits.put(*ac[0xF0])
            run -= 16
        s = category(v)
        bits.put(*ac[(run << 4) | s])
        bits.put(v if v > 0 else v + (1 << s) - 1, s)
        run = 0
    if run:
        bits.put(*ac[0x00])
    return z[0]


def segment(marker, data):
    return struct.pack(">BBH", 0xFF, marker, len(data) + 2) + data


def exif_orientation(o):
    # A little-endian TIFF header and one IFD holding only the orientation.
    tiff = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", 1)
    tiff += struct.pack("<HHIHH", 0x0112, 3, 1, o, 0) + struct.pack("<I", 0)
    return segment(0xE1, b"Exif\x00\x00" + tiff)


def jpeg(w, h, gray=False, sampling=(2, 2), restart=0, quality=75, orientation=0, comment=None):
    img = pixels(w, h, 3)
    if gray:
        planes = [[[img[y][x][0] for x in range(w)] for y in range(h)]]
        factors = [(1, 1)]
    else:
        ycc = [[[0] * w for _ in range(h)] for _ in range(3)]
        for y in range(h):
            for x in range(w):
                r, g, b = img[y][x]
                ycc[0][y][x] = int(0.299 * r + 0.587 * g + 0.114 * b)
                ycc[1][y][x] = max(0, min(255, int(128 - 0.168736 * r - 0.331264 * g + 0.5 * b)))
                ycc[2][y][x] = max(0, min(255, int(128 + 0.5 * r - 0.418688 * g - 0.081312 * b)))
        planes = ycc
        factors = [sampling, (1, 1), (1, 1)]
    hmax = max(f[0] for f in factors)
    vmax = max(f[1] for f in factors)
    mcux, mcuy = 8 * hmax, 8 * vmax
    cols, rows = (w + mcux - 1) // mcux, (h + mcuy - 1) // mcuy
    qs = [quant_table(quality, False), quant_table(quality, True)]
    dc_spec, dc = huffman_table(DC_SYMBOLS)
    ac_spec, ac = huffman_table(AC_SYMBOLS)

    out = b"\xFF\xD8" + segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    if orientation:
        out += exif_orientation(orientation)
    if comment is not None:
        out += segment(0xFE, comment)
    for i, q in enumerate(qs[: 1 if gray else 2]):
        out += segment(0xDB, bytes([i]) + bytes(q))  # in zigzag order, as the scan uses it
    sof = struct.pack(">BHHB", 8, h, w, len(planes))
    for i, (fh, fv) in enumerate(factors):
        sof += bytes([i + 1, (fh << 4) | fv, 0 if i == 0 else 1])
    out += segment(0xC0, sof)
    out += segment(0xC4, b"\x00" + dc_spec) + segment(0xC4, b"\x10" + ac_spec)
    if restart:
        out += segment(0xDD, struct.pack(">H", restart))
    sos = bytes([len(planes)])
    for i in range(len(planes)):
        sos += bytes([i + 1, 0x00])
    out += segment(0xDA, sos + b"\x00\x3F\x00")

    bits = Bits()
    prev = [0] * len(planes)
    scan = bytearray()
    n = 0
    for my in range(rows):
        for mx in range(cols):
            if restart and n and n % restart == 0:
                scan += bits.flush()
                bits = Bits()
                scan += bytes([0xFF, 0xD0 + (n // restart - 1) % 8])
                prev = [0] * len(planes)
            for ci, (fh, fv) in enumerate(factors):
                plane = planes[ci]
                sx, sy = hmax // fh, vmax // fv
                for by in range(fv):
                    for bx in range(fh):
                        block = []
                        for y in range(8):
                            for x in range(8):
                                px = (mx * fh * 8 + bx * 8 + x) * sx
                                py = (my * fv * 8 + by * 8 + y) * sy
                                block.append(plane[min(py, h - 1)][min(px, w - 1)])
                        q = qs[0 if ci == 0 else 1]
                        prev[ci] = encode_block(bits, block, q, prev[ci], dc, ac)
            n += 1
    scan += bits.flush()
    return out + bytes(scan) + b"\xFF\xD9"


def jpeg_seeds():
    seeds = {
        "gray-8x8.jpg": jpeg(8, 8, gray=True),
        "gray-odd-13x7.jpg": jpeg(13, 7, gray=True, quality=95),
        "ycc420-16x16.jpg": jpeg(16, 16),
        "ycc420-odd-21x11.jpg": jpeg(21, 11),
        "ycc444-12x9.jpg": jpeg(12, 9, sampling=(1, 1)),
        "ycc422-24x8.jpg": jpeg(24, 8, sampling=(2, 1)),
        "ycc440-8x24.jpg": jpeg(8, 24, sampling=(1, 2)),
        "restart-32x16.jpg": jpeg(32, 16, restart=1),
        "restart-gray-40x8.jpg": jpeg(40, 8, gray=True, restart=2),
        "low-quality-16x16.jpg": jpeg(16, 16, quality=10),
        "comment.jpg": jpeg(8, 8, comment=b"a seed \xff with a marker byte"),
    }
    for o in range(1, 9):
        seeds["exif-orientation-%d-10x6.jpg" % o] = jpeg(10, 6, orientation=o)
    base = seeds["ycc420-16x16.jpg"]
    seeds["truncated-in-scan.jpg"] = base[: len(base) - 20]
    seeds["truncated-in-header.jpg"] = base[:30]
    seeds["no-eoi.jpg"] = base[:-2]
    # A frame header that promises more lines than the scan holds.
    sof = base.index(b"\xFF\xC0")
    tall = bytearray(base)
    tall[sof + 5: sof + 7] = struct.pack(">H", 64)
    seeds["short-scan.jpg"] = bytes(tall)
    return seeds


# GIF -----------------------------------------------------------------------------------------

def lzw_gif(indices, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    bits = Bits(stuff=False, lsb=True)
    size = min_size + 1
    table = {(i,): i for i in range(clear)}
    nxt = end + 1
    bits.put(clear, size)
    run = ()
    for v in indices:
        grown = run + (v,)
        if grown in table:
            run = grown
            continue
        bits.put(table[run], size)
        if nxt < 4096:
            table[grown] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        else:
            bits.put(clear, size)
            table = {(i,): i for i in range(clear)}
            nxt, size = end + 1, min_size + 1
        run = (v,)
    if run:
        bits.put(table[run], size)
    bits.put(end, size)
    data = bits.flush()
    out = bytes([min_size])
    for i in range(0, len(data), 255):
        part = data[i: i + 255]
        out += bytes([len(part)]) + part
    return out + b"\x00"


def palette(n):
    return b"".join(bytes([(i * 67) & 0xFF, (i * 149) & 0xFF, (i * 31 + 90) & 0xFF]) for i in range(n))


def gif_image(w, h, depth, interlaced=False, local=False, left=0, top=0, shift=0):
    colours = 1 << depth
    rows = [[(sample(x, y, 0) + shift) % colours for x in range(w)] for y in range(h)]
    if interlaced:
        order = list(range(0, h, 8)) + list(range(4, h, 8)) + list(range(2, h, 4)) + list(range(1, h, 2))
        rows = [rows[y] for y in order]
    flags = (0x40 if interlaced else 0) | ((0x80 | (depth - 1)) if local else 0)
    out = b"," + struct.pack("<HHHHB", left, top, w, h, flags)
    if local:
        out += palette(colours)[::-1]
    return out + lzw_gif([v for row in rows for v in row], max(2, depth))


def gce(delay=0, transparent=None, disposal=0):
    flags = (disposal << 2) | (1 if transparent is not None else 0)
    return b"!\xF9\x04" + struct.pack("<BHB", flags, delay, transparent or 0) + b"\x00"


def gif(w, h, depth=8, frames=None, global_table=True, extensions=b"", version=b"89a"):
    flags = (0x80 | ((depth - 1) << 4) | (depth - 1)) if global_table else 0
    out = b"GIF" + version + struct.pack("<HHBBB", w, h, flags, 0, 0)
    if global_table:
        out += palette(1 << depth)
    out += extensions
    for f in frames or [gif_image(w, h, depth)]:
        out += f
    return out + b";"


def gif_seeds():
    loop = b"!\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    text = b"a gif comment"
    comment = b"!\xFE" + bytes([len(text)]) + text + b"\x00"
    seeds = {
        "depth1-9x7.gif": gif(9, 7, depth=1),
        "depth2-12x5.gif": gif(12, 5, depth=2),
        "depth4-16x16.gif": gif(16, 16, depth=4),
        "depth8-40x30.gif": gif(40, 30),
        "gif87a-8x8.gif": gif(8, 8, depth=3, version=b"87a"),
        "interlaced-10x19.gif": gif(10, 19, frames=[gif_image(10, 19, 8, interlaced=True)]),
        "local-table-only.gif": gif(11, 6, depth=4, global_table=False,
                                    frames=[gif_image(11, 6, 4, local=True)]),
        "transparent.gif": gif(8, 8, depth=4, frames=[gce(transparent=3) + gif_image(8, 8, 4)]),
        "offset-frame.gif": gif(20, 20, depth=4, frames=[gif_image(6, 5, 4, left=9, top=12)]),
        "frame-beyond-screen.gif": gif(8, 8, depth=4, frames=[gif_image(10, 10, 4, left=4, top=4)]),
        "animated-3.gif": gif(12, 12, depth=4, extensions=loop,
                              frames=[gce(10, None, d) + gif_image(12, 12, 4, shift=d) for d in range(3)]),
        "extensions.gif": gif(8, 8, depth=2, extensions=comment + loop),
        # A code stream that keeps going past 4096 entries, so the table is cleared.
        "table-full-96x96.gif": gif(96, 96),
    }
    base = seeds["depth8-40x30.gif"]
    seeds["truncated-in-data.gif"] = base[: len(base) // 2]
    seeds["no-trailer.gif"] = base[:-1]
    seeds["no-image.gif"] = gif(8, 8, depth=2, frames=[b""])
    return seeds


# BMP -----------------------------------------------------------------------------------------

def bmp(w, h, bpp, top_down=False, header=40, compression=0, masks=None, colours=0, cut=0):
    rows = pixels(w, h, 4)
    stride = (w * bpp + 31) // 32 * 4
    table = b""
    if bpp <= 8:
        n = colours or (1 << bpp)
        entry = 3 if header == 12 else 4
        table = b"".join(bytes([(i * 40) & 0xFF, (i * 90) & 0xFF, (i * 17) & 0xFF, 0][:entry])
                         for i in range(n))
    data = bytearray()
    order = range(h) if top_down else range(h - 1, -1, -1)
    for y in order:
        row = bytearray()
        if bpp <= 8:
            row += pack_bits([rows[y][x][0] % (1 << bpp) for x in range(w)], bpp)
        elif bpp == 16:
            for x in range(w):
                r, g, b, _ = rows[y][x]
                if masks and masks[1] == 0x07E0:
                    v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                else:
                    v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)
                row += struct.pack("<H", v)
        elif bpp == 24:
            for x in range(w):
                r, g, b, _ = rows[y][x]
                row += bytes([b, g, r])
        else:
            for x in range(w):
                r, g, b, a = rows[y][x]
                row += bytes([b, g, r, a])
        data += row + bytes(stride - len(row))
    extra = b""
    if masks and header == 40:
        extra = b"".join(struct.pack("<I", m) for m in masks[:3])
    if header == 12:
        info = struct.pack("<IHHHH", 12, w, h if not top_down else (-h) & 0xFFFF, 1, bpp)
    else:
        info = struct.pack("<IiiHHIIiiII", header, w, -h if top_down else h, 1, bpp, compression,
                           len(data), 2835, 2835, colours, 0)
        if header > 40:
            info += b"".join(struct.pack("<I", m) for m in (masks or (0, 0, 0, 0)))
            info += bytes(header - len(info))
    offset = 14 + len(info) + len(extra) + len(table)
    head = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    out = head + info + extra + table + bytes(data)
    return out[: len(out) - cut] if cut else out


def bmp_seeds():
    return {
        "bpp1-13x5.bmp": bmp(13, 5, 1),
        "bpp4-9x9.bmp": bmp(9, 9, 4),
        "bpp8-16x10.bmp": bmp(16, 10, 8),
        "bpp8-short-palette.bmp": bmp(7, 7, 8, colours=12),
        "bpp16-555-10x6.bmp": bmp(10, 6, 16),
        "bpp16-565-bitfields.bmp": bmp(10, 6, 16, compression=3, masks=(0xF800, 0x07E0, 0x001F)),
        "bpp24-11x7.bmp": bmp(11, 7, 24),
        "bpp24-top-down.bmp": bmp(11, 7, 24, top_down=True),
        "bpp32-9x4.bmp": bmp(9, 4, 32),
        "bpp32-v5-alpha.bmp": bmp(9, 4, 32, header=124, compression=3,
                                  masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)),
        "bpp32-v4-bitfields.bmp": bmp(6, 6, 32, header=108, compression=3,
                                      masks=(0xFF00, 0xFF0000, 0xFF000000, 0)),
        "os2-core-bpp8.bmp": bmp(8, 3, 8, header=12),
        "os2-core-bpp24.bmp": bmp(8, 3, 24, header=12),
        "rle8-refused.bmp": bmp(8, 8, 8, compression=1),
        "truncated-pixels.bmp": bmp(16, 16, 24, cut=40),
        "truncated-header.bmp": bmp(4, 4, 24)[:30],
    }


# TIFF ----------------------------------------------------------------------------------------

SHORT, LONG, RATIONAL = 3, 4, 5


def packbits(data):
    out, i = bytearray(), 0
    while i < len(data):
        j = i
        while j + 1 < len(data) and data[j + 1] == data[i] and j - i < 127:
            j += 1
        if j > i:
            out += bytes([257 - (j - i + 1)]) + data[i: i + 1]
            i = j + 1
            continue
        j = i
        while j < len(data) and j - i < 128 and not (j + 1 < len(data) and data[j + 1] == data[j]):
            j += 1
        j = max(j, i + 1)
        out += bytes([j - i - 1]) + data[i:j]
        i = j
    return bytes(out)


def lzw_tiff(data):
    bits = Bits(stuff=False)
    table = {bytes([i]): i for i in range(256)}
    nxt, size = 258, 9
    bits.put(256, size)
    run = b""
    for v in data:
        grown = run + bytes([v])
        if grown in table:
            run = grown
            continue
        bits.put(table[run], size)
        table[grown] = nxt
        nxt += 1
        # The early change: widths grow one code before the table needs it.
        if nxt + 1 > (1 << size) and size < 12:
            size += 1
        if nxt >= 4094:
            bits.put(256, size)
            table = {bytes([i]): i for i in range(256)}
            nxt, size = 258, 9
        run = bytes([v])
    if run:
        bits.put(table[run], size)
        nxt += 1
        if nxt + 1 > (1 << size) and size < 12:
            size += 1
    bits.put(257, size)
    return bytes(bits.flush(0))


def predict(raw, w, spp, bps):
    step = spp * bps // 8
    row = w * step
    out = bytearray(raw)
    for r in range(0, len(raw), row):
        for i in range(row - 1, step - 1, -1):
            out[r + i] = (raw[r + i] - raw[r + i - step]) & 0xFF
    return bytes(out)


def compress(data, kind):
    if kind == 1:
        return data
    if kind == 5:
        return lzw_tiff(data)
    if kind == 8:
        return zlib.compress(data)
    if kind == 32773:
        return packbits(data)
    raise ValueError(kind)


def tiff(w, h, spp=3, bps=8, photometric=2, compression=1, big_endian=False, rows_per_strip=0,
         tile=0, planar=1, predictor=1, extra_samples=None, colormap=False, orientation=0,
         cut=0):
    e = ">" if big_endian else "<"
    img = pixels(w, h, spp)

    def raw_rows(y0, y1, x0, x1, plane=None):
        out = bytearray()
        for y in range(y0, y1):
            values = [img[min(y, h - 1)][min(x, w - 1)][c] for x in range(x0, x1)
                      for c in (range(spp) if plane is None else [plane])]
            if bps == 16:
                out += b"".join(struct.pack(e + "H", v * 257) for v in values)
            elif bps == 8:
                out += bytes(values)
            else:
                out += pack_bits([v >> (8 - bps) for v in values], bps)
        return bytes(out)

    chunks = []
    if tile:
        for ty in range(0, h, tile):
            for tx in range(0, w, tile):
                chunks.append(raw_rows(ty, ty + tile, tx, tx + tile))
        row_width = tile
    else:
        rps = rows_per_strip or h
        planes = [None] if planar == 1 else list(range(spp))
        for p in planes:
            for y in range(0, h, rps):
                chunks.append(raw_rows(y, min(h, y + rps), 0, w, p))
        row_width = w
    if predictor == 2:
        chunks = [predict(c, row_width, spp, bps) for c in chunks]
    chunks = [compress(c, compression) for c in chunks]

    entries = [(256, LONG, [w]), (257, LONG, [h]), (258, SHORT, [bps] * spp),
               (259, SHORT, [compression]), (262, SHORT, [photometric])]
    if orientation:
        entries.append((274, SHORT, [orientation]))
    entries.append((277, SHORT, [spp]))
    if tile:
        entries += [(322, LONG, [tile]), (323, LONG, [tile])]
    else:
        entries.append((278, LONG, [rows_per_strip or h]))
    entries += [(282, RATIONAL, [(72, 1)]), (283, RATIONAL, [(72, 1)]), (284, SHORT, [planar]),
                (296, SHORT, [2])]
    if predictor != 1:
        entries.append((317, SHORT, [predictor]))
    if colormap:
        n = 1 << bps
        entries.append((320, SHORT, [(i * 4099) & 0xFFFF for i in range(n)] +
                        [(i * 7919) & 0xFFFF for i in range(n)] + [(i * 257) & 0xFFFF for i in range(n)]))
    if extra_samples is not None:
        entries.append((338, SHORT, [extra_samples]))

    # Layout: header, pixel data, then the IFD and the values that do not fit in it.
    data = b"".join(chunks)
    offsets, at = [], 8
    for c in chunks:
        offsets.append(at)
        at += len(c)
    if at % 2:
        at += 1
        data += b"\x00"
    if tile:
        entries += [(324, LONG, offsets), (325, LONG, [len(c) for c in chunks])]
    else:
        entries += [(273, LONG, offsets), (279, LONG, [len(c) for c in chunks])]
    entries.sort()
    ifd_at = at
    ifd_size = 2 + 12 * len(entries) + 4
    value_at = ifd_at + ifd_size
    ifd, values = struct.pack(e + "H", len(entries)), b""
    for tag, kind, vals in entries:
        if kind == RATIONAL:
            body = b"".join(struct.pack(e + "II", *v) for v in vals)
        else:
            body = b"".join(struct.pack(e + ("H" if kind == SHORT else "I"), v) for v in vals)
        if len(body) <= 4:
            ifd += struct.pack(e + "HHI", tag, kind, len(vals))[:8] + body + bytes(4 - len(body))
        else:
            ifd += struct.pack(e + "HHII", tag, kind, len(vals), value_at + len(values))
            values += body
            if len(values) % 2:
                values += b"\x00"
    ifd += struct.pack(e + "I", 0)
    head = (b"MM\x00\x2A" if big_endian else b"II\x2A\x00") + struct.pack(e + "I", ifd_at)
    out = head + data + ifd + values
    return out[: len(out) - cut] if cut else out


def damaged(data, start, end):
    """The bytes from start to end turned into others, the rest as it was."""
    return data[:start] + bytes((v * 7 + 13) & 0xFF for v in data[start:end]) + data[end:]


def tiff_seeds():
    return {
        "rgb8-none-9x7.tif": tiff(9, 7),
        "rgb8-big-endian.tif": tiff(9, 7, big_endian=True),
        "gray8-packbits-13x5.tif": tiff(13, 5, spp=1, photometric=1, compression=32773),
        "gray-min-is-white.tif": tiff(8, 4, spp=1, photometric=0),
        "bilevel-17x3.tif": tiff(17, 3, spp=1, bps=1, photometric=1),
        "gray4-9x4.tif": tiff(9, 4, spp=1, bps=4, photometric=1),
        "palette8-lzw.tif": tiff(12, 6, spp=1, photometric=3, compression=5, colormap=True),
        "palette4.tif": tiff(7, 5, spp=1, bps=4, photometric=3, colormap=True),
        "rgb8-lzw-strips-20x20.tif": tiff(20, 20, compression=5, rows_per_strip=3),
        "rgb8-lzw-long-40x40.tif": tiff(40, 40, compression=5),
        "rgb8-deflate-predictor.tif": tiff(16, 8, compression=8, predictor=2),
        "rgba8-unassociated.tif": tiff(8, 8, spp=4, extra_samples=2),
        "rgba8-associated-deflate.tif": tiff(8, 8, spp=4, extra_samples=1, compression=8),
        "rgb16-6x4.tif": tiff(6, 4, bps=16),
        "rgb16-big-endian.tif": tiff(6, 4, bps=16, big_endian=True),
        "rgb8-tiled-48x40.tif": tiff(48, 40, tile=32),
        "rgb8-tiled-deflate-40x24.tif": tiff(40, 24, tile=16, compression=8),
        "rgb8-planar.tif": tiff(10, 6, planar=2, rows_per_strip=4),
        "orientation-6.tif": tiff(10, 6, orientation=6),
        "damaged-deflate-strip.tif": damaged(tiff(16, 16, compression=8, rows_per_strip=4), 20, 40),
        "cut-ifd.tif": tiff(9, 7, cut=30),
    }


# WebP ----------------------------------------------------------------------------------------

CODE_LENGTH_ORDER = [17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]


def reverse8(v):
    return int("{:08b}".format(v)[::-1], 2)


def vp8l_literal_code(bits, alphabet):
    """A normal prefix code giving every 8-bit literal a code of length 8, and the rest none."""
    bits.put(0, 1)  # normal, not simple
    used = CODE_LENGTH_ORDER.index(8) + 1
    bits.put(used - 4, 4)
    for sym in CODE_LENGTH_ORDER[:used]:
        bits.put(1 if sym in (0, 8) else 0, 3)
    bits.put(0, 1)  # every symbol's length follows
    for s in range(alphabet):
        bits.put(1 if s < 256 else 0, 1)  # code-length code: 0 -> 0, 1 -> 8


def vp8l_single(bits, symbol):
    bits.put(1, 1)  # simple
    bits.put(0, 1)  # one symbol: no bits per use
    bits.put(1, 1)  # eight bits
    bits.put(symbol, 8)


def vp8l(w, h, alpha=False, subtract_green=False, flat_alpha=True):
    img = pixels(w, h, 4)
    bits = Bits(stuff=False, lsb=True)
    bits.put(0x2F, 8)
    bits.put(w - 1, 14)
    bits.put(h - 1, 14)
    bits.put(1 if alpha else 0, 1)
    bits.put(0, 3)
    if subtract_green:
        bits.put(1, 1)
        bits.put(2, 2)
    bits.put(0, 1)  # no more transforms
    bits.put(0, 1)  # no colour cache
    bits.put(0, 1)  # no meta prefix codes
    vp8l_literal_code(bits, 256 + 24)
    vp8l_literal_code(bits, 256)
    vp8l_literal_code(bits, 256)
    solid = flat_alpha or not alpha
    if solid:
        vp8l_single(bits, 255)
    else:
        vp8l_literal_code(bits, 256)
    vp8l_single(bits, 0)  # distances, never used
    for row in img:
        for r, g, b, a in row:
            if subtract_green:
                r, b = (r - g) & 0xFF, (b - g) & 0xFF
            bits.put(reverse8(g), 8)
            bits.put(reverse8(r), 8)
            bits.put(reverse8(b), 8)
            if not solid:
                bits.put(reverse8(a), 8)
    return bytes(bits.flush())


def riff_chunk(kind, data):
    return kind + struct.pack("<I", len(data)) + data + (b"\x00" if len(data) % 2 else b"")


def webp(chunks):
    body = b"WEBP" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def vp8x(w, h, flags):
    return riff_chunk(b"VP8X", struct.pack("<I", flags) + (w - 1).to_bytes(3, "little") +
                      (h - 1).to_bytes(3, "little"))


def webp_seeds():
    plain = vp8l(9, 7)
    exif = b"II*\x00\x08\x00\x00\x00\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00"
    anmf = (struct.pack("<I", 0)[:3] * 2 + (9 - 1).to_bytes(3, "little") + (7 - 1).to_bytes(3, "little") +
            (100).to_bytes(3, "little") + b"\x00")
    seeds = {
        "lossless-9x7.webp": webp([riff_chunk(b"VP8L", plain)]),
        "lossless-1x1.webp": webp([riff_chunk(b"VP8L", vp8l(1, 1))]),
        "lossless-alpha-8x8.webp": webp([riff_chunk(b"VP8L", vp8l(8, 8, alpha=True, flat_alpha=False))]),
        "lossless-subtract-green-12x5.webp": webp([riff_chunk(b"VP8L", vp8l(12, 5, subtract_green=True))]),
        "lossless-wide-64x3.webp": webp([riff_chunk(b"VP8L", vp8l(64, 3))]),
        "extended-exif.webp": webp([vp8x(9, 7, 0x08), riff_chunk(b"VP8L", plain), riff_chunk(b"EXIF", exif)]),
        "extended-alpha.webp": webp([vp8x(8, 8, 0x10),
                                     riff_chunk(b"VP8L", vp8l(8, 8, alpha=True, flat_alpha=False))]),
        "animated-2.webp": webp([vp8x(9, 7, 0x02), riff_chunk(b"ANIM", b"\x00\x00\x00\x00\x00\x00"),
                                 riff_chunk(b"ANMF", anmf + riff_chunk(b"VP8L", plain)),
                                 riff_chunk(b"ANMF", anmf + riff_chunk(b"VP8L", vp8l(9, 7, subtract_green=True)))]),
    }
    whole = seeds["lossless-9x7.webp"]
    seeds["truncated-in-pixels.webp"] = whole[: len(whole) - 40]
    seeds["truncated-in-header.webp"] = whole[:24]
    # The container's size says more than the file has.
    seeds["riff-size-too-large.webp"] = whole[:4] + struct.pack("<I", 1 << 20) + whole[8:]
    seeds["vp8x-size-mismatch.webp"] = webp([vp8x(90, 70, 0), riff_chunk(b"VP8L", plain)])
    return seeds


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "fuzz", "seeds")
    for fmt, make in (("jpeg", jpeg_seeds), ("gif", gif_seeds), ("bmp", bmp_seeds), ("tiff", tiff_seeds),
                      ("webp", webp_seeds)):
        folder = os.path.join(root, fmt)
        os.makedirs(folder, exist_ok=True)
        for name, data in sorted(make().items()):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
