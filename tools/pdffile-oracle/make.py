#!/usr/bin/env python3
"""Writes the PDF file reader's fixtures and what outside programs read from them.

internal/pdffile/testdata/ gets:
  - tree.pdf, written here by hand: a page tree of two levels whose pages inherit Resources,
    MediaBox, CropBox and Rotate (-90, 450, 45), a content array, an indirect /Length, an image;
  - variants that qpdf makes of it: object streams, linearised, --qdf, encrypted with an empty
    user password (RC4 40 and 128 bits, AES-128, AES-256, and AES-256 with object streams), and
    one that needs a user password;
  - variants damaged here: the cross-reference table's offsets wrong, no table and no trailer,
    a stream /Length that is wrong; and a hybrid file (an update whose table names an
    object stream through /XRefStm);
  - expect.json: for each fixture and for real PDFs of Debian packages (read from /usr/share/doc
    when the tests run, never copied), what `qpdf --json` reads (a digest of every object,
    the pages' objects) and what `pdfinfo -box` reads (each page's MediaBox, CropBox and
    rotation). Digests hash a canonical text of each object, built in the test the same way:
    strings count only as printable ASCII (qpdf shows the others converted);
  - rewrites.json: for each, the SHA-256 of this package's unchanged rewrite, whether
    `qpdf --check` accepts it, and whether pdftoppm renders it as the input at 40 dpi.
    The rewrites come from the test binary (PDFFILE_REWRITE_OUT=<folder> makes it write them),
    so build plenith_pdffile_test first.
The build and the tests need neither qpdf nor poppler: the results are committed. A new run
writes the same files but for the AES-256 ones, whose salts qpdf draws at random.
Usage: tools/pdffile-oracle/make.py [build folder]   (needs qpdf and poppler-utils)
"""
import base64
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "internal", "pdffile", "testdata")
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "native")
REAL = {
    "shared-mime-info-spec": "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
    "libtasn1": "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
    "GS9_Color_Management": "/usr/share/doc/ghostscript/GS9_Color_Management.pdf",
}


def write_pdf(objects, trailer, version="1.4"):
    """objects: {num: bytes of the object's body}; a classic table."""
    out = bytearray(b"%PDF-" + version.encode() + b"\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += (b"%010d 00000 n \n" % offsets[num]) if num in offsets else b"0000000000 00000 f \n"
    out += b"trailer\n" + trailer % size + b"\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def stream(head, data):
    return b"<<" + head + b"/Length %d>>\nstream\n" % len(data) + data + b"\nendstream"


def tree():
    page = lambda text, colour: (b"%s rg 20 20 120 80 re f BT /F1 18 Tf 30 120 Td (%s) Tj ET" % (colour, text))
    img = zlib.compress(bytes([(x * 30) % 256 for x in range(8 * 8 * 3)]))
    o = {
        1: b"<</Type/Catalog/Pages 2 0 R>>",
        2: b"<</Type/Pages/Kids[4 0 R 5 0 R 9 0 R]/Count 5/MediaBox[0 0 300 400]/Resources 3 0 R>>",
        3: b"<</Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>>>/XObject<</Im1 14 0 R>>>>",
        4: b"<</Type/Page/Parent 2 0 R/Contents 10 0 R>>",
        5: b"<</Type/Pages/Parent 2 0 R/Kids[6 0 R 7 0 R]/Count 2/Rotate 90/CropBox[10 10 290 390]>>",
        6: b"<</Type/Page/Parent 5 0 R/Contents[11 0 R 12 0 R]>>",
        7: b"<</Type/Page/Parent 5 0 R/Rotate -90/MediaBox[0 0 400 200]/Contents 13 0 R"
           b"/Resources<</Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Courier>>>>>>>>",
        8: b"%d" % len(page(b"one", b"1 0 0")),
        9: b"<</Type/Pages/Parent 2 0 R/Kids[15 0 R 16 0 R]/Count 2/Rotate 450>>",
        10: b"<</Length 8 0 R>>\nstream\n" + page(b"one", b"1 0 0") + b"\nendstream",
        11: stream(b"", b"q 0 0 1 rg 40 200 60 60 re f Q"),
        12: stream(b"", page(b"two (array)", b"0 0.5 0") + b" q 32 0 0 32 150 250 cm /Im1 Do Q"),
        13: stream(b"", page(b"three", b"0 0 1")),
        14: stream(b"/Type/XObject/Subtype/Image/Width 8/Height 8/ColorSpace/DeviceRGB/BitsPerComponent 8/Filter/FlateDecode", img),
        15: b"<</Type/Page/Parent 9 0 R/MediaBox[50 50 250 350]/CropBox[0 0 200 300]/Contents 17 0 R>>",
        16: b"<</Type/Page/Parent 9 0 R/Rotate 45/Contents 18 0 R>>",
        17: stream(b"/Filter/FlateDecode", zlib.compress(page(b"four", b"0.5 0 0.5"))),
        18: stream(b"", page(b"five", b"0 0 0")),
        19: b"<</Title(Fixture tree)/Producer(pdffile-oracle)>>",
    }
    return write_pdf(o, b"<</Size %d/Root 1 0 R/Info 19 0 R/ID[<0123456789abcdef0123456789abcdef><0123456789abcdef0123456789abcdef>]>>")


def broken_offsets(data):
    # Every in-use offset of the table 7 bytes early.
    def shift(m):
        return b"%010d 00000 n" % max(0, int(m.group(1)) - 7)
    head, sep, tail = data.rpartition(b"\nxref\n")
    return head + sep + re.sub(rb"(\d{10}) 00000 n", shift, tail)


def no_xref(data):
    # The trailer stays (qpdf finds nothing without one); the table and startxref go.
    trailer = data[data.rindex(b"trailer\n"):data.rindex(b"startxref")]
    return data[: data.rindex(b"\nxref\n") + 1] + trailer + b"%%EOF\n"


def bad_length(data):
    old = stream(b"", b"q 0 0 1 rg 40 200 60 60 re f Q")
    new = old.replace(b"/Length %d" % len(b"q 0 0 1 rg 40 200 60 60 re f Q"), b"/Length 9")
    assert old in data
    return data.replace(old, new)


def hybrid(data):
    """An update: object 20 (a new Info) inside object stream 21, named by an xref stream 22
    that the update's table points to through /XRefStm."""
    prev = int(data.rsplit(b"startxref\n", 1)[1].split()[0])
    out = bytearray(data)
    info = b"<</Title(Updated through an object stream)/Producer(pdffile-oracle)>>"
    objstm_body = b"20 0 " + info
    off21 = len(out)
    out += b"21 0 obj\n" + stream(b"/Type/ObjStm/N 1/First 5", objstm_body) + b"\nendobj\n"
    rows = bytes([2, 0, 21, 0]) + bytes([1]) + off21.to_bytes(2, "big") + bytes([0])
    off22 = len(out)
    xs = stream(b"/Type/XRef/Size 23/Index[20 2]/W[1 2 1]", rows)
    out += b"22 0 obj\n" + xs + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 1\n0000000000 65535 f \n21 2\n%010d 00000 n \n%010d 00000 n \n" % (off21, off22)
    out += (b"trailer\n<</Size 23/Root 1 0 R/Info 20 0 R/Prev %d/XRefStm %d"
            b"/ID[<0123456789abcdef0123456789abcdef><0123456789abcdef0123456789abcdef>]>>\n" % (prev, off22))
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


QPDF_VARIANTS = {
    "objstm": ["--object-streams=generate"],
    "linear": ["--linearize"],
    "qdf": ["--qdf"],
    "rc4-40": ["--allow-weak-crypto", "--encrypt", "", "owner", "40", "--"],
    "rc4-128": ["--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--"],
    "aes128": ["--encrypt", "", "owner", "128", "--use-aes=y", "--"],
    "aes256": ["--encrypt", "", "owner", "256", "--"],
    "aes256-objstm": ["--object-streams=generate", "--encrypt", "", "owner", "256", "--"],
    "password": ["--encrypt", "user", "owner", "256", "--"],
}


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, **kw)


def hexname(n):
    raw = re.sub(r"#([0-9A-Fa-f]{2})", lambda m: chr(int(m.group(1), 16)), n[1:])
    return raw.encode("latin-1").hex()


def canon(v):
    if v is None:
        return "n"
    if isinstance(v, bool):
        return "t" if v else "f"
    if isinstance(v, int):
        return "i%d" % v
    if isinstance(v, float):
        return "r%.5f" % v
    if isinstance(v, str):
        if v.startswith("/"):
            return "N" + hexname(v)
        if v.startswith("u:"):
            t = v[2:]
            return "u:" + t if all(0x20 <= ord(c) <= 0x7E for c in t) else "S"
        if v.startswith("b:"):
            return "S"
        m = re.fullmatch(r"(\d+) (\d+) R", v)
        if m:
            return "R%s,%s" % m.groups()
        raise ValueError(v)
    if isinstance(v, list):
        return "[" + ",".join(canon(x) for x in v) + "]"
    if isinstance(v, dict):
        items = sorted((hexname(k), x) for k, x in v.items() if x is not None)
        return "{" + ",".join(k + ":" + canon(x) for k, x in items) + "}"
    raise ValueError(v)


def digest(text):
    return hashlib.sha256(text.encode()).hexdigest()[:12]


def qpdf_objects(path):
    # Exit status 3: read with warnings (the damaged fixtures).
    r = run(["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=none", path])
    if r.returncode not in (0, 3):
        sys.exit("qpdf cannot read %s: %s" % (path, r.stderr.decode()))
    j = json.loads(r.stdout)
    objs = {}
    trailer = None
    for key, val in j["qpdf"][1].items():
        if key == "trailer":
            trailer = val["value"]
            continue
        num, gen = re.fullmatch(r"obj:(\d+) (\d+) R", key).groups()
        if "stream" in val:
            d = dict(val["stream"]["dict"])
            if d.get("/Type") in ("/XRef", "/ObjStm"):
                continue
            d.pop("/Length", None)
            data = base64.b64decode(val["stream"].get("data", ""))
            text = "S" + canon(d) + hashlib.sha256(data).hexdigest()[:16]
        else:
            text = canon(val["value"])
        objs["%s %s" % (num, gen)] = digest(text)
    pages = [re.fullmatch(r"(\d+) (\d+) R", p["object"]).expand(r"\1 \2") for p in j["pages"]]
    ref = lambda k: (re.fullmatch(r"(\d+) (\d+) R", trailer[k]).expand(r"\1 \2") if k in trailer else None)
    return objs, pages, ref("/Root"), ref("/Info")


def boxes(path, n):
    text = run(["pdfinfo", "-box", "-f", "1", "-l", str(n), path], check=True).stdout.decode()
    out = []
    for i in range(1, n + 1):
        def box(name):
            m = re.search(r"Page\s+%d %s:\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)" % (i, name), text)
            return [float(x) for x in m.groups()]
        rot = int(re.search(r"Page\s+%d rot:\s+(-?\d+)" % i, text).group(1))
        out.append({"media": box("MediaBox"), "crop": box("CropBox"), "rotate": rot})
    return out


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    os.makedirs(OUT, exist_ok=True)
    base = tree()
    fixtures = {
        "tree": base,
        "broken-offsets": broken_offsets(base),
        "no-xref": no_xref(base),
        "bad-length": bad_length(base),
        "hybrid": hybrid(base),
    }
    for name, data in fixtures.items():
        with open(os.path.join(OUT, name + ".pdf"), "wb") as f:
            f.write(data)
    tree_path = os.path.join(OUT, "tree.pdf")
    for name, args in QPDF_VARIANTS.items():
        out = os.path.join(OUT, name + ".pdf")
        # Fixed IDs and IVs: the same script writes the same files.
        cmd = ["qpdf", "--static-id"]
        if "--encrypt" in args:
            cmd.append("--static-aes-iv")
        cmd += [tree_path] + args + [out]
        r = run(cmd)
        if r.returncode not in (0, 3):
            sys.exit("qpdf failed on %s: %s" % (name, r.stderr.decode()))
        fixtures[name] = open(out, "rb").read()

    expect = {}
    for name in sorted(fixtures):
        path = os.path.join(OUT, name + ".pdf")
        if name == "password":
            expect[name] = {"needs_password": True}
            continue
        objs, pages, root, info = qpdf_objects(path)
        expect[name] = {"objects": objs, "pages": pages, "root": root, "info": info,
                        "boxes": boxes(path, len(pages))}
        if name == "bad-length":
            # Finding the end by its keyword, qpdf keeps the line end before it as data; the
            # line end belongs to the keyword, as it does after a right /Length.
            expect[name]["differs"] = {"11 0": "the line end before endstream"}
    for name, path in REAL.items():
        if not os.path.exists(path):
            print("missing", path, file=sys.stderr)
            continue
        objs, pages, root, info = qpdf_objects(path)
        expect[name] = {"path": path, "sha256": sha256(path), "objects": objs, "pages": pages,
                        "root": root, "info": info, "boxes": boxes(path, len(pages))}
    with open(os.path.join(OUT, "expect.json"), "w") as f:
        json.dump(expect, f, indent=1, sort_keys=True)
        f.write("\n")

    if os.environ.get("PDFFILE_ORACLE_SKIP_REWRITES"):
        return
    # Our rewrites, checked from outside.
    test = os.path.join(BUILD, "internal", "pdffile", "plenith_pdffile_test")
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, PDFFILE_REWRITE_OUT=tmp, VEXO_SOURCE_DIR=ROOT)
        r = run([test, "--gtest_filter=*WritesRewritesForTheOracle*"], env=env)
        if r.returncode != 0:
            sys.exit("the test binary failed:\n" + r.stdout.decode()[-3000:])
        rewrites = {}
        for name in sorted(expect):
            if name == "password":
                continue
            mine = os.path.join(tmp, name + ".pdf")
            if not os.path.exists(mine):
                sys.exit("no rewrite of " + name)
            src = expect[name].get("path", os.path.join(OUT, name + ".pdf"))
            check = run(["qpdf", "--check", mine])
            status = "ok" if check.returncode == 0 else check.stdout.decode() + check.stderr.decode()
            same = render_same(src, mine, tmp, name)
            rewrites[name] = {"sha256": sha256(mine), "qpdf_check": status, "pixels_same": same}
            print(name, status if status == "ok" else "FAILS", "same" if same else "DIFFERS", file=sys.stderr)
    with open(os.path.join(OUT, "rewrites.json"), "w") as f:
        json.dump(rewrites, f, indent=1, sort_keys=True)
        f.write("\n")


def render_same(a, b, tmp, name):
    outs = []
    for i, src in enumerate((a, b)):
        prefix = os.path.join(tmp, "%s-%d" % (name, i))
        run(["pdftoppm", "-r", "40", src, prefix], check=True)
        pages = sorted(p for p in os.listdir(tmp) if p.startswith(os.path.basename(prefix) + "-"))
        outs.append([open(os.path.join(tmp, p), "rb").read() for p in pages])
    return outs[0] == outs[1] and len(outs[0]) > 0


if __name__ == "__main__":
    main()
