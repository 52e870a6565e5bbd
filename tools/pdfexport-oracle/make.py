#!/usr/bin/python3
"""Checks the annotated PDF export with outside programs and commits what they found.

internal/cards/testdata/ gets:
  - crop.pdf, made here with pikepdf: pages whose CropBox is smaller than their MediaBox, turned
    0, 90, 180 and 270 degrees, one whose boxes lie off the origin, and an unmarked one;
  - pdfexport.json: for each export that the test binary writes (PDFEXPORT_OUT=<folder>, from
    the PDF file reader's fixtures, the crop fixture and real PDFs of Debian packages), its
    SHA-256 and the SHA-256 of its input, and one true or false per check:
      qpdf_check          `qpdf --check` accepts it
      xobjects            `qpdf --json`: each marked page's XObjects hold the overlay's name
                          ("VellumorMarks", and "VellumorMarks1" after a second export)
      contents            `qpdf --json`: each marked page's /Contents is the stream "q", the
                          input's content streams in order, "Q", then the overlay "q … cm /… Do Q"
      images              `pdfimages -list`: one image with a soft mask per marked page at the
                          overlay's pixel size
      boxes               `pdfinfo -box`: every page's boxes and rotation as in the input
      <r>_unmarked        MuPDF (mutool draw) and Ghostscript (png16m) draw every page without
                          marks with the input's pixels
      <r>_inside          ... and a marked page differs from the input only inside the overlay
                          rectangle (one pixel of slack for the image's edge), and somewhere
      <r>_probe           ... and where the yellow highlight lies over white paper, its colour
                          is the canvas's (yellow at its alpha over white) within 2 a channel
The test checks that each export is still byte for byte the checked one and every check true.
Usage: tools/pdfexport-oracle/make.py [build folder]
  (needs qpdf, poppler-utils, mupdf-tools, ghostscript and python3-pikepdf; build
  plenith_cards_test first)
"""
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "internal", "cards", "testdata")
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "native")
DPI = 50


def run(cmd, check=True):
    r = subprocess.run(cmd, capture_output=True)
    if check and r.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(cmd), r.stderr.decode(errors="replace")))
    return r


def crop_fixture(path):
    import pikepdf

    pdf = pikepdf.new()
    font = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                BaseFont=pikepdf.Name.Helvetica))
    pages = [
        # MediaBox, CropBox, Rotate
        ([0, 0, 612, 792], [50, 60, 500, 700], 0),
        ([0, 0, 612, 792], [50, 60, 500, 700], 90),
        ([0, 0, 612, 792], [50, 60, 500, 700], 180),
        ([0, 0, 612, 792], [50, 60, 500, 700], 270),
        ([0, 0, 612, 792], [50, 60, 500, 700], 0),
        ([-100, -50, 400, 600], [-50, 0, 350, 550], -90),
    ]
    for i, (media, crop, rot) in enumerate(pages):
        llx, lly, urx, ury = crop
        text = ("0.2 0.4 0.8 rg %d %d 120 60 re f 0 0 0 rg BT /F1 16 Tf %d %d Td (crop page %d) Tj ET"
                % (llx + 40, lly + 200, llx + 40, lly + 300, i + 1))
        page = pikepdf.Dictionary(
            Type=pikepdf.Name.Page,
            MediaBox=media,
            CropBox=crop,
            Rotate=rot,
            Resources=pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font)),
            Contents=pdf.make_stream(text.encode()),
        )
        pdf.pages.append(pikepdf.Page(page))
    pdf.save(path, static_id=True, compress_streams=False)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def qpdf_json(path):
    r = run(["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=none", path], check=False)
    if r.returncode not in (0, 3):
        sys.exit("qpdf cannot read %s" % path)
    return json.loads(r.stdout)


def resolve(objs, v):
    if isinstance(v, str) and re.fullmatch(r"\d+ \d+ R", v):
        o = objs.get("obj:" + v)
        if o is None:
            return None
        return o.get("value", o)
    return v


def stream_data(objs, ref):
    import base64

    o = objs.get("obj:" + ref, {})
    return base64.b64decode(o.get("stream", {}).get("data", ""))


def page_objects(j):
    objs = j["qpdf"][1]
    return objs, [p["object"] for p in j["pages"]]


def page_contents(objs, page_ref):
    page = resolve(objs, page_ref)
    c = resolve(objs, page.get("/Contents"))
    if c is None:
        return []
    if isinstance(c, list):
        return c
    return [page["/Contents"]]


def xobject_names(objs, page_ref):
    page = resolve(objs, page_ref)
    res = resolve(objs, page.get("/Resources"))
    xo = resolve(objs, (res or {}).get("/XObject")) or {}
    return sorted(xo.keys())


def boxes(path):
    text = run(["pdfinfo", "-box", "-f", "1", "-l", "100000", path]).stdout.decode()
    return re.findall(r"Page\s+\d+ (?:MediaBox|CropBox|rot):.*", text)


def images(path):
    rows = run(["pdfimages", "-list", path]).stdout.decode().splitlines()[2:]
    out = []
    for row in rows:
        f = row.split()
        out.append((int(f[0]), f[2], int(f[3]), int(f[4])))
    return out


def read_pnm(path):
    with open(path, "rb") as f:
        data = f.read()
    m = re.match(rb"P6\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+(\d+)\s", data)
    w, h = int(m.group(1)), int(m.group(2))
    return w, h, data[m.end():m.end() + w * h * 3]


def render(tool, path, page, folder):
    out = os.path.join(folder, "%s-%d-%s.pnm" % (tool, page, os.path.basename(path)))
    if tool == "mutool":
        run(["mutool", "draw", "-q", "-c", "rgb", "-r", str(DPI), "-F", "pnm", "-o", out, path, str(page)])
    else:
        run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dUseCropBox", "-sDEVICE=ppmraw", "-r%d" % DPI,
             "-dFirstPage=%d" % page, "-dLastPage=%d" % page, "-sOutputFile=" + out, path])
    return read_pnm(out)


def compare(tool, src, dst, plan, pages, folder):
    """(unmarked same, marked differ only inside and somewhere, probe colour) for one renderer."""
    unmarked = inside = probe = True
    probes = 0
    for page in pages:
        w, h, a = render(tool, src, page, folder)
        w2, h2, b = render(tool, dst, page, folder)
        if (w, h) != (w2, h2):
            return False, False, False
        p = plan["pages"].get(str(page))
        if p is None:
            unmarked &= a == b
            continue
        k = DPI / 72.0
        l, t, ow, oh = p["overlay"]
        x0, y0, x1, y1 = l * k - 1, t * k - 1, (l + ow) * k + 1, (t + oh) * k + 1
        differ = 0
        for y in range(h):
            row = y * w * 3
            if a[row:row + w * 3] == b[row:row + w * 3]:
                continue
            for x in range(w):
                i = row + x * 3
                if a[i:i + 3] != b[i:i + 3]:
                    differ += 1
                    if not (x0 <= x + 0.5 <= x1 and y0 <= y + 0.5 <= y1):
                        inside = False
        inside &= differ > 0
        px, py = int(p["probe"][0] * k), int(p["probe"][1] * k)
        i = (py * w + px) * 3
        # Two exports lay the highlight on twice.
        if all(v >= 253 for v in a[i:i + 3]) and not (plan["again"] and page == 1):
            probe &= all(abs(b[i + c] - p["probe_rgb"][c]) <= 2 for c in range(3))
            probes += 1
    # A file with marks whose every probe fell on print has checked no colour.
    return unmarked, inside, probe and (probes > 0 or not plan["pages"])


def check(name, dst, plan, folder):
    src = plan["source"]
    res = {"sha256": sha256(dst), "source_sha256": sha256(src)}
    res["qpdf_check"] = run(["qpdf", "--check", dst], check=False).returncode == 0
    js, jd = qpdf_json(src), qpdf_json(dst)
    so, spages = page_objects(js)
    do, dpages = page_objects(jd)
    marked = [int(p) for p in plan["pages"]]
    xobjects = contents = True
    for page in marked:
        names = xobject_names(do, dpages[page - 1])
        want = ["/VellumorMarks", "/VellumorMarks1"] if plan["again"] and page == 1 else ["/VellumorMarks"]
        xobjects &= all(n in names for n in want)
        c = page_contents(do, dpages[page - 1])
        own = page_contents(so, spages[page - 1])
        data = [stream_data(do, r) for r in c]
        if plan["again"] and page == 1:
            # The first export's array (q, the input's streams, Q, its overlay) wrapped again.
            first = data[1:-2]
            contents &= (len(first) == len(own) + 3 and first[0] == b"q\n" and first[-2] == b"\nQ\n"
                         and c[2:-4] == own and first[-1].endswith(b"/VellumorMarks Do Q\n"))
            own = c[1:-2]
        overlay = data[-1] if data else b""
        contents &= (len(c) == len(own) + 3 and data[0] == b"q\n" and data[-2] == b"\nQ\n"
                     and c[1:-2] == own and overlay.startswith(b"q ")
                     and overlay.endswith(("%s Do Q\n" % want[-1]).encode()))
    res["xobjects"] = xobjects
    res["contents"] = contents
    listed = images(dst)
    ok = True
    for page in marked:
        pw, ph = plan["pages"][str(page)]["pixels"]
        rows = [r for r in listed if r[0] == page and r[2] == pw and r[3] == ph]
        n = 2 if plan["again"] and page == 1 else 1
        ok &= [r[1] for r in rows].count("image") == n and [r[1] for r in rows].count("smask") == n
    res["images"] = ok
    res["boxes"] = boxes(src) == boxes(dst)
    count = len(spages)
    pages = sorted(set(marked) | set(range(1, min(count, 6) + 1)))
    for tool in ("mutool", "gs"):
        u, i, p = compare(tool, src, dst, plan, pages, folder)
        res[tool + "_unmarked"] = u
        res[tool + "_inside"] = i if marked else True
        res[tool + "_probe"] = p
    return res


def main():
    os.makedirs(OUT, exist_ok=True)
    crop_fixture(os.path.join(OUT, "crop.pdf"))
    test = os.path.join(BUILD, "internal", "cards", "plenith_cards_test")
    answers = {}
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, PDFEXPORT_OUT=folder)
        r = subprocess.run([test, "--gtest_filter=PDFExportOracle.WritesExportsForTheOracle"], env=env,
                           capture_output=True)
        if r.returncode != 0:
            sys.exit("the test binary failed:\n" + r.stdout.decode())
        for f in sorted(os.listdir(folder)):
            if not f.endswith(".json"):
                continue
            name = f[:-5]
            with open(os.path.join(folder, f)) as s:
                plan = json.load(s)
            answers[name] = check(name, os.path.join(folder, name + ".pdf"), plan, folder)
            bad = [k for k, v in answers[name].items() if v is False]
            print("%-32s %s" % (name, "ok" if not bad else "FAILS " + " ".join(bad)))
    with open(os.path.join(OUT, "pdfexport.json"), "w") as f:
        json.dump(answers, f, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
