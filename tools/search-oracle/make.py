#!/usr/bin/python3
"""Writes the pages on which MuPDF finds each word of a table in source2e.pdf.

Into internal/pdftext/testdata/search.json: the file's size and SHA-256, the number of pages
read (the first PAGES of the file), and for each word the indices of the pages whose text, as
`mutool draw -F txt` extracts it and lower-cased code point by code point (Python's
str.lower() of each character taken alone when that gives one character), contains the word.
Words are chosen without the letter pairs that fonts set as ligatures (fi, fl, ff), which
engines may or may not split back into letters, and to spread from rare to frequent.

The build and the tests need no MuPDF: the result is committed. When a package update changes
the installed PDF, its size no longer matches and the tests say so.
Usage: tools/search-oracle/make.py   (installs mupdf-tools when mutool is missing, an oracle
only that the set-up does not install)
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "internal", "pdftext", "testdata", "search.json")
PDF = "/usr/share/doc/texlive-doc/latex/base/source2e.pdf"
PAGES = 240
WORDS = ["memory", "package", "counter", "babel", "hyphenation", "encoding", "output routine",
         "\\def", "tabular", "error", "knuth", "unicode", "\\newcommand",
         "zzzzz", "paragraph", "\\relax"]


def simple_lower(s):
    out = []
    for ch in s:
        low = ch.lower()
        out.append(low if len(low) == 1 else ch)
    return "".join(out)


def main():
    if shutil.which("mutool") is None:
        subprocess.run(["sudo", "-n", "apt-get", "install", "-y", "mupdf-tools"], check=True,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    data = open(PDF, "rb").read()
    text = subprocess.run(["mutool", "draw", "-q", "-F", "txt", "-o", "-", PDF,
                           f"1-{PAGES}"], check=True, capture_output=True).stdout
    pages = [simple_lower(p) for p in text.decode("utf-8", "replace").split("\f")][:PAGES]
    if len(pages) != PAGES:
        sys.exit(f"mutool gave {len(pages)} pages, not {PAGES}")
    words = {w: [i for i, p in enumerate(pages) if w in p] for w in WORDS}
    out = {"file": "source2e.pdf", "size": len(data),
           "sha256": hashlib.sha256(data).hexdigest(), "pages": PAGES, "words": words}
    with open(OUT, "w", encoding="utf-8") as f:
        json.dump(out, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
