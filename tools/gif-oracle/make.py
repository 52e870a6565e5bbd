#!/usr/bin/env python3
"""Writes the animated-picture fixtures and what two outside programs read from them.

For each fixture below, internal/cards/testdata/gif/NAME.gif is written (plain LZW, no
compression tricks) and NAME.json records:
  - "frames": each frame as ImageMagick composes it (`convert NAME.gif -coalesce`), as RGBA hex
    rows, transparent pixels as 00000000;
  - "loop" and "delays": the loop count and each frame's delay in hundredths as
    `gifsicle --info` prints them ("loop": null when the GIF has no loop extension, 0 for ever);
  - "differs": the frames where this program's background rule differs from ImageMagick's, with
    the reason. Both start from the global background colour; ImageMagick disposes to transparent,
    this program to the frame's background, which is the global background colour unless the
    frame's palette has a transparent entry.
The build and the tests need neither program: the results are committed.
Usage: tools/gif-oracle/make.py   (needs ImageMagick's convert and gifsicle)
"""
import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "internal", "cards", "testdata", "gif")
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"

RED, GREEN, BLUE, GREY = (255, 0, 0), (0, 255, 0), (0, 0, 255), (128, 128, 128)


def palette_bits(n):
    bits = 0
    while (2 << bits) < n:
        bits += 1
    return bits


def lzw(index, min_size):
    clear, size = 1 << min_size, min_size + 1
    out, acc, n = bytearray(), 0, 0

    def code(c):
        nonlocal acc, n
        acc |= c << n
        n += size
        while n >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            n -= 8

    code(clear)
    run = 0
    for v in index:
        if run == clear - 2:
            code(clear)
            run = 0
        code(v)
        run += 1
    code(clear + 1)
    if n > 0:
        out.append(acc & 0xFF)
    data = bytearray([min_size])
    for at in range(0, len(out), 255):
        part = out[at:at + 255]
        data.append(len(part))
        data += part
    data.append(0)
    return bytes(data)


def u16(v):
    return bytes([v & 0xFF, (v >> 8) & 0xFF])


def gif(w, h, pal, frames, loop=None, background=0):
    b = bytearray(b"GIF89a") + u16(w) + u16(h)
    bits = palette_bits(len(pal))
    b += bytes([0x80 | bits, background, 0])
    for i in range(2 << bits):
        b += bytes(pal[i] if i < len(pal) else (0, 0, 0))
    if loop is not None:
        b += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01" + u16(loop) + b"\x00"
    for f in frames:
        t = f.get("transparent", -1)
        b += b"\x21\xF9\x04" + bytes([(f.get("disposal", 0) << 2) | (1 if t >= 0 else 0)])
        b += u16(f.get("delay", 0)) + bytes([max(t, 0), 0])
        b += b"\x2C" + u16(f["x"]) + u16(f["y"]) + u16(f["w"]) + u16(f["h"]) + b"\x00"
        b += lzw(f["index"], max(bits + 1, 2))
    b += b"\x3B"
    return bytes(b)


def fill(w, h, v):
    return [v] * (w * h)


PAL = [GREY, RED, GREEN, BLUE]

FIXTURES = {
    # Restore-previous, then a frame elsewhere: the covered pixels come back.
    "dispose-previous": dict(w=4, h=3, pal=PAL, loop=2, frames=[
        dict(x=0, y=0, w=4, h=3, index=fill(4, 3, 1), delay=5),
        dict(x=1, y=1, w=2, h=2, index=fill(2, 2, 2), delay=0, disposal=3),
        dict(x=3, y=0, w=1, h=1, index=[3], delay=1),
    ], differs={}),
    # Every frame has a transparent entry: both rules start and dispose to transparent.
    "dispose-background-transparent": dict(w=4, h=4, pal=PAL, loop=0, frames=[
        dict(x=0, y=0, w=2, h=2, index=[1, 0, 0, 1], transparent=0, delay=4, disposal=2),
        dict(x=2, y=2, w=2, h=2, index=[2, 2, 0, 2], transparent=0, delay=4, disposal=2),
        dict(x=1, y=1, w=2, h=2, index=[3, 3, 3, 3], transparent=0, delay=4),
    ], differs={}),
    # Shown once, with delays below 2.
    "once": dict(w=2, h=2, pal=PAL, loop=None, frames=[
        dict(x=0, y=0, w=2, h=2, index=fill(2, 2, 1), delay=0),
        dict(x=0, y=0, w=2, h=2, index=fill(2, 2, 2), delay=1),
        dict(x=0, y=0, w=2, h=2, index=fill(2, 2, 3), delay=5),
    ], differs={}),
    # Disposal to the background of a frame without transparency: this program fills the
    # global background colour (grey), ImageMagick clears to transparent.
    "partial-opaque": dict(w=3, h=2, pal=PAL, loop=0, frames=[
        dict(x=0, y=0, w=2, h=2, index=fill(2, 2, 1), delay=10),
        dict(x=2, y=0, w=1, h=2, index=fill(1, 2, 2), delay=10, disposal=2),
        dict(x=0, y=0, w=1, h=1, index=[3], delay=10),
    ], differs={2: "frame 1 is disposed to the global background here, to transparent there"}),
    # Red and green a second each, for ever: the scenario driver's animated picture.
    "slow-forever": dict(w=8, h=8, pal=PAL, loop=0, frames=[
        dict(x=0, y=0, w=8, h=8, index=fill(8, 8, 1), delay=100),
        dict(x=0, y=0, w=8, h=8, index=fill(8, 8, 2), delay=100),
    ], differs={}),
}


def coalesced(path, w, h, n):
    raw = subprocess.run([CONVERT, path, "-coalesce", "-depth", "8", "RGBA:-"], check=True,
                         capture_output=True).stdout
    size = w * h * 4
    assert len(raw) == size * n, (path, len(raw), size * n)
    frames = []
    for k in range(n):
        px = raw[k * size:(k + 1) * size]
        rows = []
        for y in range(h):
            row = ""
            for x in range(w):
                p = px[(y * w + x) * 4:(y * w + x) * 4 + 4]
                row += "00000000" if p[3] == 0 else p.hex()
            rows.append(row)
        frames.append(rows)
    return frames


def info(path):
    text = subprocess.run(["gifsicle", "--info", path], check=True, capture_output=True,
                          text=True).stdout
    loop = None
    if "loop forever" in text:
        loop = 0
    elif m := re.search(r"loop count (\d+)", text):
        loop = int(m.group(1))
    # One section per image; gifsicle prints no delay of 0.
    delays = []
    for section in re.split(r"^\s*\+ image #", text, flags=re.M)[1:]:
        m = re.search(r"delay ([0-9.]+)s", section)
        delays.append(round(float(m.group(1)) * 100) if m else 0)
    return loop, delays


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, f in FIXTURES.items():
        path = os.path.join(OUT, name + ".gif")
        with open(path, "wb") as out:
            out.write(gif(f["w"], f["h"], f["pal"], f["frames"], f["loop"]))
        loop, delays = info(path)
        answer = {
            "frames": coalesced(path, f["w"], f["h"], len(f["frames"])),
            "loop": loop,
            "delays": delays,
            "differs": {str(k): v for k, v in f["differs"].items()},
        }
        with open(os.path.join(OUT, name + ".json"), "w") as out:
            json.dump(answer, out, indent=1)
            out.write("\n")
    versions = subprocess.run([CONVERT, "-version"], capture_output=True, text=True).stdout.split("\n")[0]
    gs = subprocess.run(["gifsicle", "--version"], capture_output=True, text=True).stdout.split("\n")[0]
    with open(os.path.join(OUT, "oracle.version"), "w") as out:
        out.write(f"{versions}; {gs}\n")


if __name__ == "__main__":
    sys.exit(main())
