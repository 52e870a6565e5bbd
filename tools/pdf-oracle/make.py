#!/usr/bin/python3
"""Writes the PDF engine's contract fixtures and what qpdf reads from them.

Into vexo/pdf/testdata/:
  - variants of shared-mime-info-spec.pdf (shared-mime-info) made by qpdf: its first three pages
    turned (`--rotate=+90:1,180:2,270:3`), rewritten with object streams, linearised, and
    encrypted (AES-256) with an empty user password;
  - cairo.pdf, drawn with python3-cairo: a page with letters outside the Basic Multilingual
    Plane (DejaVu Serif) and a web link, and a second page that qpdf turns by /Rotate;
  - oracle.json: for every fixture (its path relative to the tree's root) and for the real PDFs the set-up installs, its size in bytes,
    its SHA-256 and each page's displayed size in points, from `qpdf --json`: the crop box (the
    media box when none), inherited from the page tree, clipped to the media box, with /Rotate
    applied; plus the texts and links that cairo.pdf was drawn with.
The build and the tests need neither program: the results are committed. When a package update
changes an installed PDF, its digest no longer matches and the contract suite says so.
  - "quads": for a few pages, every character MuPDF's `mutool draw -F stext` finds, with the
    bounding box of its quad on the displayed page;
  - "images": for a few pages without JPEG or JPX pictures, `mutool draw -r 36 -c gray` (scale
    0.5) as the mean grey of each whole 8 by 8 block.
The fixtures are written only when missing (or with --refresh): their bytes, which qpdf's
encryption and cairo's dates make differ at every run, stay as committed.
Usage: tools/pdf-oracle/make.py [--refresh]   (needs qpdf, python3-cairo and mupdf-tools; mutool is an oracle
only: the set-up does not install it)
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile

import xml.etree.ElementTree as ET

import cairo

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "vexo", "pdf", "testdata")

INSTALLED = {
    "shared-mime-info-spec.pdf": "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
    "libtasn1.pdf": "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
    "source2e.pdf": "/usr/share/doc/texlive-doc/latex/base/source2e.pdf",
    "GS9_Color_Management.pdf": "/usr/share/doc/ghostscript/GS9_Color_Management.pdf",
}
VARIANTS = {
    "smi-rotated.pdf": ["--rotate=+90:1", "--rotate=+180:2", "--rotate=+270:3"],
    "smi-objstreams.pdf": ["--object-streams=generate"],
    "smi-linearized.pdf": ["--linearize"],
    "smi-encrypted.pdf": ["--encrypt", "", "owner", "256", "--"],
}
# Drawn into cairo.pdf: (page size, text lines at (x, baseline y) in points, link).
NON_BMP = "Math \U0001D400\U0001D401\U0001D7D8 and \U0001D4B3"
CAIRO_TEXT = [(72, 100, "Hello, links"), (72, 140, NON_BMP)]
CAIRO_LINK = ("https://example.org/vexo?q=1", (72, 80, 120, 30))


def run(*args):
    # qpdf's status 3 means warnings only (cairo's files draw some).
    r = subprocess.run(args, capture_output=True)
    if r.returncode not in (0, 3):
        raise SystemExit(f"{args[0]} failed: {r.stderr.decode()}")
    return r.stdout


def make_cairo(path):
    s = cairo.PDFSurface(path, 400, 300)
    c = cairo.Context(s)
    c.select_font_face("DejaVu Serif")
    c.set_font_size(18)
    for x, y, t in CAIRO_TEXT:
        c.move_to(x, y)
        c.show_text(t)
    uri, (x, y, w, h) = CAIRO_LINK
    c.tag_begin(cairo.TAG_LINK, f"uri='{uri}' rect=[{x} {y} {w} {h}]")
    c.tag_end(cairo.TAG_LINK)
    c.show_page()
    s.set_size(300, 400)
    c.move_to(50, 50)
    c.show_text("second page")
    c.show_page()
    s.finish()


QUAD_PAGES = [("cairo.pdf", 0), ("cairo.pdf", 1), ("shared-mime-info-spec.pdf", 0),
              ("smi-rotated.pdf", 0), ("libtasn1.pdf", 2)]
IMAGE_PAGES = [("cairo.pdf", 0), ("shared-mime-info-spec.pdf", 0), ("libtasn1.pdf", 2)]


def quads(path, page):
    xml = run("mutool", "draw", "-F", "stext", "-o", "-", path, str(page + 1))
    chars = []
    for c in ET.fromstring(xml).iter("char"):
        q = [float(v) for v in c.get("quad").split()]
        xs, ys = q[0::2], q[1::2]
        chars.append([c.get("c"), round(min(xs), 3), round(min(ys), 3), round(max(xs), 3),
                      round(max(ys), 3)])
    return chars


def blocks(path, page):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "p.pgm")
        run("mutool", "draw", "-r", "36", "-c", "gray", "-o", out, path, str(page + 1))
        data = open(out, "rb").read()
    head = data.split(maxsplit=4)
    w, h = int(head[1]), int(head[2])
    pix = data[len(data) - w * h:]
    bw, bh = w // 8, h // 8
    means = []
    for by in range(bh):
        for bx in range(bw):
            total = sum(pix[(by * 8 + y) * w + bx * 8 + x] for y in range(8) for x in range(8))
            means.append(round(total / 64))
    return {"width": bw, "height": bh, "blocks": means}


def num(v):
    return float(v)


def page_sizes(path):
    doc = json.loads(run("qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf", path))
    objs = doc["qpdf"][1]

    def obj(ref):
        o = objs["obj:" + ref]
        return o.get("value", o)

    def inherited(d, key):
        while d is not None:
            if key in d:
                v = d[key]
                return obj(v) if isinstance(v, str) and v.endswith(" R") else v
            parent = d.get("/Parent")
            d = obj(parent) if parent else None
        return None

    sizes = []
    for p in doc["pages"]:
        d = obj(p["object"])
        media = [num(obj(v) if isinstance(v, str) else v) for v in inherited(d, "/MediaBox")]
        crop = inherited(d, "/CropBox")
        crop = [num(obj(v) if isinstance(v, str) else v) for v in crop] if crop else media

        def box(b):
            return min(b[0], b[2]), min(b[1], b[3]), max(b[0], b[2]), max(b[1], b[3])

        mx0, my0, mx1, my1 = box(media)
        cx0, cy0, cx1, cy1 = box(crop)
        x0, y0, x1, y1 = max(cx0, mx0), max(cy0, my0), min(cx1, mx1), min(cy1, my1)
        rot = int(inherited(d, "/Rotate") or 0) % 360
        w, h = x1 - x0, y1 - y0
        if rot in (90, 270):
            w, h = h, w
        sizes.append([round(w, 4), round(h, 4)])
    return sizes


def entry(name, path):
    data = open(path, "rb").read()
    return {"name": name, "path": path, "bytes": len(data),
            "sha256": hashlib.sha256(data).hexdigest(), "pages": page_sizes(path)}


def main():
    os.makedirs(OUT, exist_ok=True)
    files = []
    for name, path in INSTALLED.items():
        files.append(entry(name, path))
    refresh = "--refresh" in sys.argv
    for name, args in VARIANTS.items():
        out = os.path.join(OUT, name)
        if refresh or not os.path.exists(out):
            run("qpdf", "--deterministic-id", *args, INSTALLED["shared-mime-info-spec.pdf"], out)
        files.append(entry(name, "vexo/pdf/testdata/" + name))
    if refresh or not os.path.exists(os.path.join(OUT, "cairo.pdf")):
        with tempfile.TemporaryDirectory() as tmp:
            drawn = os.path.join(tmp, "cairo.pdf")
            make_cairo(drawn)
            run("qpdf", "--rotate=+90:2", drawn, os.path.join(OUT, "cairo.pdf"))
    files.append(entry("cairo.pdf", "vexo/pdf/testdata/cairo.pdf"))
    where = {f["name"]: f["path"] for f in files}
    oracle = {
        "generator": "tools/pdf-oracle/make.py with qpdf " + run("qpdf", "--version").decode().split("\n")[0].split()[-1]
        + ", pycairo " + cairo.version + ", cairo " + cairo.cairo_version_string(),
        "files": files,
        "cairo": {"texts": [t for _, _, t in CAIRO_TEXT], "link": CAIRO_LINK[0],
                  "linkRect": list(CAIRO_LINK[1])},
        "mutool": subprocess.run(["mutool", "-v"], capture_output=True).stderr.decode().strip(),
        "quads": [{"file": f, "page": p, "chars": quads(where[f], p)} for f, p in QUAD_PAGES],
        "images": [dict(file=f, page=p, **blocks(where[f], p)) for f, p in IMAGE_PAGES],
    }
    with open(os.path.join(OUT, "oracle.json"), "w") as f:
        json.dump(oracle, f, ensure_ascii=False, separators=(",", ":"))
        f.write("\n")


if __name__ == "__main__":
    os.chdir(ROOT)
    main()
