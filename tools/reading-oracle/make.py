#!/usr/bin/python3
"""Writes what MuPDF reads on the pages that the reading tests select text on.

Into internal/pdftext/testdata/words.json, for each page below: the file's size and SHA-256
and, for every line that `mutool draw -F stext` finds (cut where the font's size jumps, see
runs), its text and the boxes of its first and last characters, and its words with the centre
of each word's middle character. A word is a run of letters (Unicode L*), decimal digits (Nd)
and "_" inside one line, as a double click selects it. Boxes are the bounds of a character's
quad in points of the displayed page, y downwards.

The pages: one of source2e.pdf (texlive-latex-base-doc, installed by the set-up) with prose,
ligatures, curly quotes, raised letters and a numbered code listing, and letters.pdf, drawn
here with python3-cairo: letters and a digit outside the Basic Multilingual Plane at the start,
inside and at the end of words, in several fonts. (MuPDF 1.21 misreads some ToUnicode ranges
past that plane, as in vexo/pdf/testdata/cairo.pdf; so the drawn text is checked against what
MuPDF reads, and the script stops when they differ.) letters.pdf is written only when missing
(or with --refresh): cairo's dates make its bytes differ at every run.

Into internal/app/testdata/passages.json, for each rectangle of PASSAGES on the source2e.pdf
page: the words MuPDF reads there (the characters whose box centre lies inside, cut into words
as above, line after line) and the boxes of the first and the last of those characters, which
the excerpt test drags between. A rectangle must hold whole lines, as such a drag selects them:
the script stops when one cuts a line.

The build and the tests need no MuPDF: the result is committed. When a package update changes
an installed PDF, its size no longer matches and the tests say so.
Usage: tools/reading-oracle/make.py [--refresh]   (needs python3-cairo to draw letters.pdf;
installs mupdf-tools when mutool is missing, an oracle only that the set-up does not install)
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import unicodedata
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "internal", "pdftext", "testdata", "words.json")
PASSAGE_OUT = os.path.join(ROOT, "internal", "app", "testdata", "passages.json")
LETTERS = "internal/pdftext/testdata/letters.pdf"

PAGES = [
    ("source2e.pdf", "/usr/share/doc/texlive-doc/latex/base/source2e.pdf", 30),
    ("letters.pdf", LETTERS, 0),
]
# Rectangles (x0, y0, x1, y1 in points) of whole lines on the source2e.pdf page: a paragraph with
# raised and lowered letters and curly quotes, and one whose quotation escapes backslashes,
# braces and parentheses.
PASSAGES = [[140, 175, 535, 242], [140, 516, 535, 555]]
# Drawn into letters.pdf, a line of (font, text) runs each.
LETTER_LINES = [
    [("DejaVu Serif", "Letters \U0001D400lpha and b"), ("DejaVu Sans", "\U0001D401"),
     ("DejaVu Serif", "eta_2, end.")],
    [("Latin Modern Math", "\U0001D4B3"), ("DejaVu Serif", " rows of \U0001D7D89 digits")],
    [("DejaVu Serif", "one\U0001D538"), ("DejaVu Math TeX Gyre", "\U0001D53B"),
     ("DejaVu Serif", "word (here)")],
]


def make_letters(path):
    import cairo  # only to draw letters.pdf

    s = cairo.PDFSurface(path, 400, 200)
    c = cairo.Context(s)
    c.set_font_size(18)
    for i, runs in enumerate(LETTER_LINES):
        c.move_to(30, 50 + 40 * i)
        for font, text in runs:
            c.select_font_face(font)
            c.show_text(text)
    s.finish()


def word_char(c):
    return c == "_" or unicodedata.category(c).startswith("L") or unicodedata.category(c) == "Nd"


def box(char):
    q = [float(v) for v in char.get("quad").split()]
    xs, ys = q[0::2], q[1::2]
    return [round(min(xs), 3), round(min(ys), 3), round(max(xs), 3), round(max(ys), 3)]


def centre(b):
    return [round((b[0] + b[2]) / 2, 3), round((b[1] + b[3]) / 2, 3)]


def lines(path, page):
    r = subprocess.run(["mutool", "draw", "-F", "stext", "-o", "-", path, str(page + 1)],
                       capture_output=True, check=True)
    out = []
    for line in ET.fromstring(r.stdout).iter("line"):
        for chars in runs(line):
            out.extend(entry(chars))
    return out


def runs(line):
    """The line's characters, cut where the font's size changes more than 1.5 times: a
    listing's small margin numbers stand apart from the code beside them, and an engine may
    read them as a column of their own."""
    out, size = [], None
    for font in line.iter("font"):
        s = float(font.get("size"))
        chars = [(c.get("c"), box(c)) for c in font.iter("char")]
        if out and size and max(s, size) <= 1.5 * min(s, size):
            out[-1].extend(chars)
        else:
            out.append(chars)
        size = s
    return out


def entry(chars):
    while chars and chars[0][0].isspace():
        chars = chars[1:]
    while chars and chars[-1][0].isspace():
        chars = chars[:-1]
    if chars:
        text = "".join(c for c, _ in chars)
        words = []
        i = 0
        while i < len(chars):
            if not word_char(chars[i][0]):
                i += 1
                continue
            j = i
            while j < len(chars) and word_char(chars[j][0]):
                j += 1
            mid = chars[(i + j - 1) // 2][1]
            words.append(["".join(c for c, _ in chars[i:j])] + centre(mid))
            i = j
        return [{"text": text, "first": chars[0][1], "last": chars[-1][1], "words": words}]
    return []


def passage(path, page, rect):
    r = subprocess.run(["mutool", "draw", "-F", "stext", "-o", "-", path, str(page + 1)],
                       capture_output=True, check=True)
    first = last = None
    words = []
    for line in ET.fromstring(r.stdout).iter("line"):
        chars = [(c.get("c"), box(c)) for c in line.iter("char")]
        kept = [(c, b) for c, b in chars
                if rect[0] <= centre(b)[0] <= rect[2] and rect[1] <= centre(b)[1] <= rect[3]]
        if not kept:
            continue
        if [c for c, _ in kept if not c.isspace()] != [c for c, _ in chars if not c.isspace()]:
            raise SystemExit(f"{rect} cuts the line {''.join(c for c, _ in chars)!r}")
        for e in entry(kept):
            first = first or e["first"]
            last = e["last"]
            words.extend(w[0] for w in e["words"])
    if not words:
        raise SystemExit(f"no words in {rect}")
    return {"rect": rect, "first": first, "last": last, "words": words}


def install_mutool():
    if shutil.which("mutool"):
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True, env=env)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends",
                           "mupdf-tools"], check=True, env=env)


def main():
    install_mutool()
    letters = os.path.join(ROOT, LETTERS)
    if "--refresh" in sys.argv or not os.path.exists(letters):
        make_letters(letters)
    read = [l["text"] for l in lines(LETTERS, 0)]
    drawn = ["".join(t for _, t in runs) for runs in LETTER_LINES]
    if read != drawn:
        raise SystemExit(f"mutool reads {read}, not the drawn {drawn}")
    pages = []
    for name, path, page in PAGES:
        data = open(path, "rb").read()
        pages.append({"name": name, "path": path, "bytes": len(data),
                      "sha256": hashlib.sha256(data).hexdigest(),
                      "page": page, "lines": lines(path, page)})
    version = subprocess.run(["mutool", "-v"], capture_output=True).stderr.decode().strip()
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    # One line of the file per line of a page, so that a change reads as a diff of lines.
    def dumps(v):
        return json.dumps(v, ensure_ascii=False, separators=(",", ":"))

    with open(OUT, "w") as f:
        f.write('{"generator":' + dumps("tools/reading-oracle/make.py with " + version) +
                ',"pages":[\n')
        for i, p in enumerate(pages):
            head = {k: v for k, v in p.items() if k != "lines"}
            f.write(dumps(head)[:-1] + ',"lines":[\n')
            f.write(",\n".join(dumps(l) for l in p["lines"]))
            f.write("]}" + ("," if i + 1 < len(pages) else "") + "\n")
        f.write("]}\n")

    name, path, page = PAGES[0]
    os.makedirs(os.path.dirname(PASSAGE_OUT), exist_ok=True)
    with open(PASSAGE_OUT, "w") as f:
        f.write('{"generator":' + dumps("tools/reading-oracle/make.py with " + version) +
                ',"name":' + dumps(name) + ',"page":' + str(page) + ',"passages":[\n')
        f.write(",\n".join(dumps(passage(path, page, r)) for r in PASSAGES))
        f.write("]}\n")


if __name__ == "__main__":
    os.chdir(ROOT)
    main()
