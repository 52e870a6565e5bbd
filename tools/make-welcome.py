#!/usr/bin/python3
"""Writes the welcome canvas (internal/welcome/canvas/welcome.vellumor, in Simplified Chinese)
and its translations (internal/welcome/translations/*.json) from tools/welcome/texts.py, with the
two-page quick-reference PDF and the 256 x 256 logo it embeds, drawn with cairo (python3-cairo)
and the PDF checked with pdfinfo (poppler-utils). The build needs neither: the output is
committed. Then run tools/welcome-signature.sh for the expectation in welcome_test.cpp."""

import base64
import io
import json
import math
import pathlib
import subprocess
import sys
import tempfile

import cairo

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE / "welcome"))
from texts import CARDS, CHAPTERS, LANGS, LINKS  # noqa: E402

OUT = HERE.parent / "internal" / "welcome"
PAGE = (420, 595)  # A5 in points
PDF_ID, LOGO_ID = "a:welcomepdf00001", "a:welcomelogo0001"


def quick_reference():
    buf = io.BytesIO()
    s = cairo.PDFSurface(buf, *PAGE)
    s.set_metadata(cairo.PDFMetadata.TITLE, "Vellumor quick reference")
    s.set_metadata(cairo.PDFMetadata.CREATE_DATE, "2026-01-01T00:00:00Z")
    pages = [
        ("Vellumor", ["Double-click: edit a card or make one", "Drag empty space: move",
                      "Scroll or pinch: zoom", "Ctrl+0: the whole canvas",
                      "Ctrl+Z / Ctrl+Shift+Z: undo / redo"]),
        ("PDF and ink", ["Select text: highlight", "Pen: write on the page",
                         "Eraser: whole strokes or parts", "Hold a stroke: a clean shape",
                         "Drag an excerpt onto the canvas"]),
    ]
    c = cairo.Context(s)
    for title, lines in pages:
        c.set_source_rgb(1, 1, 1)
        c.paint()
        c.set_source_rgb(0.15, 0.2, 0.35)
        c.select_font_face("sans-serif", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        c.set_font_size(26)
        c.move_to(40, 70)
        c.show_text(title)
        c.select_font_face("sans-serif")
        c.set_font_size(14)
        c.set_source_rgb(0.1, 0.1, 0.1)
        for i, line in enumerate(lines):
            c.move_to(40, 130 + 40 * i)
            c.show_text(line)
        c.show_page()
    s.finish()
    data = buf.getvalue()
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(data)
        f.flush()
        info = subprocess.run(["pdfinfo", f.name], check=True, capture_output=True, text=True)
    if not any(l.split() == ["Pages:", "2"] for l in info.stdout.splitlines()):
        sys.exit(f"pdfinfo: {info.stdout}")
    return data


def logo():
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, 256, 256)
    c = cairo.Context(s)
    r = 48
    c.new_sub_path()
    for x, y, a in ((256 - r, r, -90), (256 - r, 256 - r, 0), (r, 256 - r, 90), (r, r, 180)):
        c.arc(x, y, r, math.radians(a), math.radians(a + 90))
    c.close_path()
    g = cairo.LinearGradient(0, 0, 256, 256)
    g.add_color_stop_rgb(0, 0.33, 0.42, 0.93)
    g.add_color_stop_rgb(1, 0.55, 0.28, 0.86)
    c.set_source(g)
    c.fill()
    c.set_source_rgb(1, 1, 1)
    c.set_line_width(26)
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    c.set_line_join(cairo.LINE_JOIN_ROUND)
    c.move_to(74, 76)
    c.line_to(128, 186)
    c.line_to(182, 76)
    c.stroke()
    buf = io.BytesIO()
    s.write_to_png(buf)
    return buf.getvalue()


def data_url(mime, data):
    return f"data:{mime};base64,{base64.b64encode(data).decode()}"


# Each frame: its three cards as (key, kind, extra fields).
LAYOUT = [
    [("first-steps", "sticky", {"color": "yellow"}), ("welcome-note", "markdown", {}),
     ("open-cards", "text", {})],
    [("canvas-tools", "text", {}), ("zoom-pan", "sticky", {"color": "blue"}),
     ("frames-groups", "markdown", {})],
    [("markdown-basics", "markdown", {}), ("markdown-tips", "sticky", {"color": "green"}),
     ("writing-focus", "text", {})],
    [("pdf-tools", "markdown", {}), ("pdf-marks", "sticky", {"color": "yellow"}),
     ("reading-note", "text", {})],
    [("ink-pens", "markdown", {}),
     ("notebooks", "notebook", {"paper": "a5", "sheets": [{"ruling": "lined", "spacing": 24}]}),
     ("handwriting-tip", "sticky", {"color": "pink"})],
    [("mindmap", "mindmap", {}), ("mindmap-tip", "sticky", {"color": "purple"}),
     ("idea-card", "text", {})],
    [("library", "markdown", {}), ("import-export", "sticky", {"color": "orange"}),
     ("files-safe", "text", {})],
    [("settings", "markdown", {}), ("shortcuts", "markdown", {}),
     ("theme-tip", "sticky", {"color": "green"})],
    [("feature-map", "markdown", {}), ("logo", "picture", {"asset": LOGO_ID}),
     ("thanks", "text", {})],
]
FIXED = {"markdown", "sticky"}  # cards with a height of their own


def canvas(pdf, png):
    nodes, texts = [], {lang: {} for lang in LANGS}

    def add(key, kind, x, y, w, h, values, extra=None):
        n = {"id": f"n:welcome-{key}", "kind": kind, "x": x, "y": y, "w": w}
        if h:
            n["h"] = h
        n["text"] = values[0]
        n.update(extra or {})
        nodes.append(n)
        for lang, v in zip(LANGS, values):
            texts[lang][key] = v

    for i, cards in enumerate(LAYOUT):
        fx, fy = 1364 * (i % 3), 940 * (i // 3)
        add(f"frame.{i + 1:02d}", "frame", fx, fy, 1180, 770, CHAPTERS[i])
        add(f"heading.{i + 1:02d}", "markdown", fx + 40, fy + 50, 1100, 100,
            [f"# {t}" for t in CHAPTERS[i]])
        for j, (key, kind, extra) in enumerate(cards):
            h = 260 if kind in FIXED else 0
            add(key, kind, fx + 40 + 380 * j, fy + 190, 340, h, CARDS[key], extra)
    # The untranslated cards: the quick reference and two strokes of ink.
    fx, fy = 1364 * 0, 940 * 1
    nodes.append({"id": "n:welcomepdfcard01", "kind": "pdf", "x": 1364 + 40, "y": fy + 480,
                  "w": 200, "asset": PDF_ID, "page": 0})
    wave = [v for t in range(0, 41) for v in (t * 6.0, 20 + 18 * math.sin(t / 4))]
    loop = [v for t in range(0, 49) for v in (60 + 50 * math.cos(t * math.pi / 24),
                                               60 + 40 * math.sin(t * math.pi / 24))]
    nodes.append({"id": "n:welcomeink00001", "kind": "ink", "x": 1364 + 40, "y": 940 + 480,
                  "w": 240, "h": 40, "color": "blue", "points": wave, "width": 3,
                  "pen": "fountain"})
    nodes.append({"id": "n:welcomeink00002", "kind": "ink", "x": 1364 + 440, "y": 940 + 480,
                  "w": 120, "h": 120, "color": "red", "points": loop, "width": 4,
                  "pen": "marker"})
    conns = []
    for key, a, b in (("idea-link", "mindmap", "idea-card"),
                      ("reading-link", "pdf-marks", "reading-note")):
        conns.append({"id": f"n:welcome-{key}", "from": {"node": f"n:welcome-{a}"},
                      "to": {"node": f"n:welcome-{b}"}, "arrows": "end", "label": LINKS[key][0],
                      "labelPosition": 0.5})
        for lang, v in zip(LANGS, LINKS[key]):
            texts[lang][key] = v
    marks = [{"id": f"m:welcomemark000{i}", "asset": PDF_ID, "page": p, "kind": "highlight",
              "color": "yellow", "rects": [{"x": 36, "y": y, "w": 300, "h": 20}]}
             for i, (p, y) in enumerate(((0, 114), (0, 194), (1, 154)), 1)]
    marks.append({"id": "m:welcomemark0004", "asset": PDF_ID, "page": 1, "kind": "ink",
                  "color": "red", "points": [40, 360, 120, 372, 200, 360, 280, 372],
                  "width": 2, "pen": "ballpoint"})
    doc = {
        "version": 8,
        "name": "Welcome to Vellumor",
        "camera": {"X": 40, "Y": 40, "Z": 0.25},
        "nodes": nodes,
        "assets": {
            PDF_ID: {"id": PDF_ID, "mime": "application/pdf", "name": "Quick reference.pdf",
                     "w": PAGE[0], "h": PAGE[1], "src": data_url("application/pdf", pdf),
                     "pages": [{"w": PAGE[0], "h": PAGE[1]}] * 2},
            LOGO_ID: {"id": LOGO_ID, "mime": "image/png", "name": "Vellumor.png", "w": 256,
                      "h": 256, "src": data_url("image/png", png)},
        },
        "marks": marks,
        "connections": conns,
    }
    return doc, texts


def main():
    doc, texts = canvas(quick_reference(), logo())
    (OUT / "canvas" / "welcome.vellumor").write_text(
        json.dumps(doc, ensure_ascii=False, indent=2) + "\n")
    for lang in LANGS[1:]:
        (OUT / "translations" / f"{lang}.json").write_text(
            json.dumps(texts[lang], ensure_ascii=False, indent=2) + "\n")
    keys = len(texts["en"])
    print(f"{len(doc['nodes'])} cards, {keys} keys")


main()
