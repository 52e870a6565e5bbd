#!/usr/bin/env python3
"""Writes the seeds of the texmath fuzz targets.

fuzz/seeds/texmath_parse/: every formula of vexo/internal/texmath/testdata/dialect.tsv;
fuzz/seeds/texmath_typeset/: the same, each after a byte that chooses how it is set; both
also get a few hostile formulas at the reader's limits.
fuzz/seeds/otf_math/ (the first byte picks the target's mode): the MATH and cmap tables of the
shipped font, a few of its charstrings, a small CFF table and a small whole math font made here.
Usage: tools/make-texmath-seeds.py
"""
import os
import shutil
import struct

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
pkg = os.path.join(root, "vexo/internal/texmath")


def fresh(name):
    d = os.path.join(root, "fuzz/seeds", name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    return d


d = fresh("texmath_parse")
t = fresh("texmath_typeset")
n = 0
for line in open(os.path.join(pkg, "testdata/dialect.tsv"), encoding="utf-8"):
    if line.startswith("# ") or "\t" not in line:
        continue
    n += 1
    source = line.rstrip("\n").split("\t", 1)[1].encode("utf-8")
    open(os.path.join(d, "dialect-%03d" % n), "wb").write(source)
    # The first byte picks size, style and width limit: every choice turns up across the rows.
    open(os.path.join(t, "dialect-%03d" % n), "wb").write(bytes([n * 37 % 256]) + source)
# Hostile shapes at the reader's limits, which mutation alone reaches slowly.
hostile = {
    "colour-run": "\\color{red}" * 1800 + "x",
    "deep-delimiters": "\\left(" * 63 + "\\begin{matrix}" + "x\\\\" * 200 + "\\end{matrix}" + "\\right)" * 63,
    "many-lines": "x\\\\" * 6000,
    "wide-brace": "\\overbrace{" + "x+" * 4000 + "}",
}
for name, source in hostile.items():
    open(os.path.join(d, name), "w", encoding="utf-8").write(source)
    open(os.path.join(t, name), "wb").write(b"\x20" + source.encode("utf-8"))

font = open(os.path.join(pkg, "fonts/latinmodern-math.otf"), "rb").read()
tables = {}
for i in range(struct.unpack(">H", font[4:6])[0]):
    tag, _, off, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
    tables[tag.decode()] = font[off:off + length]


def index(items):
    if not items:
        return struct.pack(">H", 0)
    out = struct.pack(">HB", len(items), 4)
    off = 1
    out += struct.pack(">I", off)
    for it in items:
        off += len(it)
        out += struct.pack(">I", off)
    return out + b"".join(items)


def read_index(data, at):
    count = struct.unpack(">H", data[at:at + 2])[0]
    if count == 0:
        return [], at + 2
    size = data[at + 2]
    offs = [int.from_bytes(data[at + 3 + i * size:at + 3 + (i + 1) * size], "big") for i in range(count + 1)]
    base = at + 3 + (count + 1) * size - 1
    return [data[base + offs[i]:base + offs[i + 1]] for i in range(count)], base + offs[-1]


def charstrings(cff):
    _, at = read_index(cff, cff[2])
    tops, at = read_index(cff, at)
    top, ops, i = tops[0], [], 0
    while i < len(top):  # the CharStrings operand (operator 17) of the top dict
        b = top[i]
        if b == 17:
            return read_index(cff, ops[-1])[0]
        if b <= 21:
            ops, i = [], i + (2 if b == 12 else 1)
        elif b == 28:
            ops.append(struct.unpack(">h", top[i + 1:i + 3])[0]); i += 3
        elif b == 29:
            ops.append(struct.unpack(">i", top[i + 1:i + 5])[0]); i += 5
        elif b == 30:
            i += 1
            while top[i] & 0x0F != 0x0F and top[i] >> 4 != 0x0F:
                i += 1
            i += 1; ops.append(0)
        elif b <= 246:
            ops.append(b - 139); i += 1
        elif b <= 250:
            ops.append((b - 247) * 256 + top[i + 1] + 108); i += 2
        else:
            ops.append(-(b - 251) * 256 - top[i + 1] - 108); i += 2
    raise SystemExit("no CharStrings in the top dict")


def num(v):
    return bytes([v + 139])


def dict_int(v):
    return b"\x1d" + struct.pack(">i", v)


def small_cff(glyphs, local):
    head, names, strings, gsubrs = b"\x01\x00\x04\x04", index([b"A"]), index([]), index([])
    private = dict_int(6) + b"\x13"
    start = len(head) + len(names) + len(index([b"x" * 17])) + len(strings) + len(gsubrs)
    cs = index(glyphs)
    top = dict_int(start) + b"\x11" + dict_int(len(private)) + dict_int(start + len(cs)) + b"\x12"
    return head + names + index([top]) + strings + gsubrs + cs + private + index(local)


box = num(10) + num(0) + b"\x15" + num(-107) + b"\x0a" + num(50) + b"\x07" + num(-40) + b"\x06\x0e"
cff = small_cff([b"\x0e", box], [num(40) + b"\x06\x0b"])

d = fresh("otf_math")
open(os.path.join(d, "math-table"), "wb").write(b"\x01" + tables["MATH"])
open(os.path.join(d, "cmap-table"), "wb").write(b"\x02" + tables["cmap"])
open(os.path.join(d, "cff-small"), "wb").write(b"\x03" + cff)
css = charstrings(tables["CFF "])
for g in (1, 89, 700, 2874, len(css) - 1):
    open(os.path.join(d, "charstring-%d" % g), "wb").write(b"\x04" + css[g])


def math_table():
    consts = struct.pack(">hhHH", 70, 50, 1300, 1300) + b"".join(struct.pack(">hH", 10 * i, 0) for i in range(51))
    consts += struct.pack(">h", 60)
    # Glyph info: italics corrections of glyph 1 and its top-right kerning.
    cov = struct.pack(">HHH", 1, 1, 1)
    italics = struct.pack(">HHhH", 8, 1, 30, 0) + cov
    kern = struct.pack(">HhHhHhH", 1, 100, 0, -10, 0, 20, 0)
    kerninfo = struct.pack(">HHHHHH", 12, 1, 18, 0, 0, 0) + cov + kern
    info = struct.pack(">HHHH", 8, 0, 0, 8 + len(italics)) + italics + kerninfo
    # Variants: glyph 1 grows vertically into itself and an assembly of two parts.
    construction = struct.pack(">HHHH", 8, 1, 1, 500)
    assembly = struct.pack(">hHH", 0, 0, 2) + struct.pack(">HHHHH", 1, 0, 50, 500, 0) + struct.pack(">HHHHH", 1, 50, 50, 500, 1)
    variants = struct.pack(">HHHHHH", 20, 12, 0, 1, 0, 18) + cov + construction + assembly
    head = struct.pack(">HHHHH", 1, 0, 10, 10 + len(consts), 10 + len(consts) + len(info))
    return head + consts + info + variants


def cmap_table():
    seg = struct.pack(">HHHHHHH", 4, 0, 4, 4, 1, 0, 0)  # format, length, lang, 2 segments
    seg += struct.pack(">HH", ord("x"), 0xFFFF) + b"\0\0" + struct.pack(">HH", ord("x"), 0xFFFF)
    seg += struct.pack(">hh", 1 - ord("x"), 1) + struct.pack(">HH", 0, 0)
    seg = seg[:2] + struct.pack(">H", len(seg)) + seg[4:]
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + seg


small = {
    "head": struct.pack(">IIIIHH", 0x10000, 0x10000, 0, 0x5F0F3CF5, 0, 1000) + bytes(34),
    "hhea": struct.pack(">Ihhh", 0x10000, 800, -200, 0) + bytes(24) + struct.pack(">H", 2),
    "maxp": struct.pack(">IH", 0x5000, 2),
    "hmtx": struct.pack(">HhHh", 500, 0, 60, 10),
    "OS/2": struct.pack(">H", 0) + bytes(66) + struct.pack(">hhhHH", 800, -200, 0, 1000, 200),
    "cmap": cmap_table(),
    "MATH": math_table(),
    "CFF ": cff,
}
out = b"OTTO" + struct.pack(">HHHH", len(small), 0, 0, 0)
body, at = b"", 12 + 16 * len(small)
for tag, data in small.items():
    out += tag.encode() + struct.pack(">III", 0, at + len(body), len(data))
    body += data + bytes((4 - len(data) % 4) % 4)
open(os.path.join(d, "font-small"), "wb").write(b"\x00" + out + body)
