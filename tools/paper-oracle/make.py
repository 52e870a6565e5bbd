#!/usr/bin/python3
"""Draws the references of the notebook paper goldens with cairo, from the same numbers.

One A4 sheet (794 x 1123 units) at zoom 1 for each ruling ("lined", "grid", "dots" and blank),
at device scales 1 and 2, into internal/cards/testdata/paper/<ruling>-<scale>x.png. The rules
follow the paper's own rules: the spacing on screen g, the snapped line width and dot size,
the first line 96 units down, the margin 80 units in, the grid's and dots' inset; the colours
are the fixed paper colours with their alpha factors. On each sheet a straight marker stroke
(width 6, the paper ink at 0.38 alpha) lies beneath a straight pen stroke (width 3, the paper
ink), both with round caps; straight, so that the pens' smoothing leaves them as they are.

The test (paper_golden_posix_test.cpp) draws the same sheets on the software renderer and
compares with the goldens' tolerance. Usage: tools/paper-oracle/make.py (needs python3-cairo).
"""
import math
import os

import cairo

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "internal", "cards", "testdata", "paper")

PW, PH = 794, 1123
RULE = (120, 165, 215)
MARGIN = (225, 95, 95)
DOT = (120, 130, 150)
INK = (32, 34, 40)
MARKER = [(120, 400), (670, 410)]
PEN = [(100, 380), (700, 440)]


def round_away(v):
    return math.floor(v + 0.5) if v >= 0 else -math.floor(-v + 0.5)


def alpha_byte(f):
    if f <= 0:
        return 0
    if f >= 1:
        return 255
    return int(255 * f + 0.5)


def over_white(c, a):
    t = 1 - a / 255
    return tuple(int(v * (1 - t) + 255 * t + 0.5) for v in c)


def fill(cr, s, x, y, w, h, rgb, a=255, radius=0):
    cr.set_source_rgba(rgb[0] / 255, rgb[1] / 255, rgb[2] / 255, a / 255)
    if radius > 0:
        cr.new_sub_path()
        cr.arc((x + w / 2) * s, (y + h / 2) * s, radius * s, 0, 2 * math.pi)
    else:
        cr.rectangle(x * s, y * s, w * s, h * s)
    cr.fill()


def polyline(cr, s, pts, width, rgb, a):
    cr.set_source_rgba(rgb[0] / 255, rgb[1] / 255, rgb[2] / 255, a / 255)
    cr.set_line_width(width * s)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.move_to(pts[0][0] * s, pts[0][1] * s)
    for x, y in pts[1:]:
        cr.line_to(x * s, y * s)
    cr.stroke()


def sheet(ruling, s, zoom=1.0):
    img = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(PW * s), int(PH * s))
    cr = cairo.Context(img)
    cr.set_antialias(cairo.ANTIALIAS_GRAY)
    fill(cr, s, 0, 0, PW, PH, (255, 255, 255))
    spacing = 32 if ruling == "lined" else 24
    g = spacing * zoom
    fade = min(1.0, (g - 3) / 5)
    lw = max(1, round_away(min(max(zoom, 1), 1.5) * s)) / s

    def snap(c, width):
        return round_away((c - width / 2) * s) / s

    if ruling == "lined":
        a = alpha_byte(0.55 * fade)
        o = 96 * zoom
        last = math.floor((PH - o - lw / 2) / g)
        for i in range(0, last + 1):
            fill(cr, s, 0, snap(o + i * g, lw), PW, lw, RULE, a)
        fill(cr, s, snap(80 * zoom, lw), 0, lw, PH, MARGIN, a)
    elif ruling in ("grid", "dots"):
        d = max(1, round_away(min(max(2 * zoom, 1.5), 3) * s)) / s
        b = d if ruling == "dots" else lw
        u = max(g / 2, b / 2 + 1 / s)
        n, m = math.floor((PW - u) / g), math.floor((PH - u) / g)
        if ruling == "dots":
            a = alpha_byte(0.6 * fade)
            for r in range(1, m + 1):
                for c in range(1, n + 1):
                    fill(cr, s, snap(c * g, d), snap(r * g, d), d, d, DOT, a, d / 2)
        else:
            rgb = over_white(RULE, alpha_byte(0.4 * fade))
            left, top = snap(g, lw), snap(g, lw)
            right, bottom = snap(n * g, lw) + lw, snap(m * g, lw) + lw
            for c in range(1, n + 1):
                fill(cr, s, snap(c * g, lw), top, lw, bottom - top, rgb)
            for r in range(1, m + 1):
                fill(cr, s, left, snap(r * g, lw), right - left, lw, rgb)
    polyline(cr, s, MARKER, 6, INK, alpha_byte(0.38))
    polyline(cr, s, PEN, 3, INK, 255)
    img.flush()
    return img


def main():
    os.makedirs(OUT, exist_ok=True)
    for ruling in ("lined", "grid", "dots", ""):
        for s in (1, 2):
            name = f"{ruling or 'blank'}-{s}x.png"
            sheet(ruling, s).write_to_png(os.path.join(OUT, name))
            print(name)


if __name__ == "__main__":
    main()
