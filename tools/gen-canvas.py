#!/usr/bin/python3
"""Writes a canvas file of about the given size for the reading benchmark (bench/doc_bench.cpp):
many records of the shapes users make (text, sticky, Markdown and code cards, ink, PDF and
picture cards, notebooks, marks on PDF pages, connections) and embedded assets of 8 to 400 KB,
about half the bytes each. The same size and seed give the same bytes.

usage: gen-canvas.py MEGABYTES OUT [SEED]
"""
import base64
import json
import random
import sys

WORDS = ("the quick brown fox jumps over a lazy dog while notes about plans, meetings, "
         "numbers 3.25 and 1e-7, dates, names like Zoë, Łódź and 東京, and \"quoted\" "
         "text keep growing").split()


def ident(prefix, n):
    return f"{prefix}:{n:016x}"


def text(rng, lo, hi):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(lo, hi)))


def points(rng, n):
    x, y, out = rng.uniform(-5000, 5000), rng.uniform(-5000, 5000), []
    for _ in range(n):
        x += rng.uniform(-4, 4)
        y += rng.uniform(-4, 4)
        out += [round(x, 2), round(y, 2)]
    return out


def asset(rng, n, pdf):
    raw = rng.randbytes(rng.randint(6 << 10, 300 << 10))
    mime = "application/pdf" if pdf else rng.choice(["image/png", "image/jpeg"])
    a = {"id": ident("a", n), "mime": mime, "w": rng.randint(200, 2000), "h": rng.randint(200, 2000),
         "src": f"data:{mime};base64," + base64.b64encode(raw).decode()}
    if pdf:
        a["name"] = f"paper {n}.pdf"
        a["pages"] = [{"w": 612, "h": 792} for _ in range(rng.randint(1, 12))]
    return a


def node(rng, n, pdfs, pictures):
    kind = rng.choice(["text", "sticky", "markdown", "code", "ink", "ink", "pdf", "picture", "notebook"])
    d = {"id": ident("n", n), "kind": kind, "x": round(rng.uniform(-50000, 50000), 2),
         "y": round(rng.uniform(-50000, 50000), 2), "w": rng.choice([200, 240, 360, 420])}
    if kind in ("sticky", "markdown", "code"):
        d["h"] = rng.choice([200, 240, 300])
    if kind == "text":
        d["text"] = text(rng, 1, 30)
    elif kind == "sticky":
        d["text"], d["color"] = text(rng, 3, 40), rng.choice(["yellow", "pink", "blue"])
    elif kind == "markdown":
        d["text"] = "# " + text(rng, 1, 5) + "\n\n- " + text(rng, 5, 60) + "\n- " + text(rng, 5, 60)
    elif kind == "code":
        d["text"], d["lang"] = "\n".join(f"let v{i} = {i} * 2; // {text(rng, 1, 6)}" for i in range(rng.randint(2, 40))), "js"
    elif kind == "ink":
        d["points"], d["pen"], d["width"] = points(rng, rng.randint(10, 120)), "pencil", 2.5
    elif kind == "pdf" and pdfs:
        d["asset"], d["page"] = rng.choice(pdfs), rng.randint(0, 3)
    elif kind == "picture" and pictures:
        d["asset"] = rng.choice(pictures)
    elif kind == "notebook":
        d["sheets"] = [{"ruling": "lined", "ink": [{"id": ident("s", n * 64 + s * 8 + k), "width": 2,
                                                   "points": points(rng, rng.randint(5, 40))}
                                                  for k in range(rng.randint(0, 6))]}
                       for s in range(rng.randint(1, 4))]
    return d


def canvas(megabytes, seed):
    rng = random.Random(seed)
    target = int(megabytes * (1 << 20))
    assets, pdfs, pictures, asset_bytes = {}, [], [], 0
    while asset_bytes < target // 2 or not pdfs:
        a = asset(rng, len(assets) + 1, len(assets) % 2 == 0)
        assets[a["id"]] = a
        (pdfs if "pages" in a else pictures).append(a["id"])
        asset_bytes += len(a["src"])
    nodes, cards, marks, connections, record_bytes = [], [], [], [], 0
    while record_bytes < target - asset_bytes:
        d = node(rng, len(nodes) + 1, pdfs, pictures)
        nodes.append(d)
        record_bytes += len(json.dumps(d, indent=2)) + 4
        if len(nodes) % 5 == 0:
            m = {"id": ident("m", len(marks) + 1), "asset": rng.choice(pdfs), "page": 0}
            if len(marks) % 2:
                m.update(kind="ink", color="red", points=points(rng, rng.randint(5, 40)), width=2)
            else:
                m.update(kind="highlight", color="yellow", text=text(rng, 2, 12),
                         rects=[{"x": 72, "y": 100 + 14 * i, "w": 400, "h": 12} for i in range(rng.randint(1, 4))])
            marks.append(m)
            record_bytes += len(json.dumps(m, indent=2))
        if d["kind"] != "ink":  # ink takes no connections
            cards.append(d["id"])
        if len(nodes) % 3 == 0 and len(cards) > 10 and cards[-1] == d["id"]:
            e = {"id": ident("e", len(connections) + 1), "from": {"node": d["id"]},
                 "to": {"node": cards[rng.randrange(len(cards) - 1)]}, "arrows": "end"}
            connections.append(e)
            record_bytes += len(json.dumps(e, indent=2))
    return {"version": 8, "name": f"generated {megabytes} MB", "camera": {"X": 0, "Y": 0, "Z": 1},
            "nodes": nodes, "assets": assets, "marks": marks, "connections": connections}


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.strip().splitlines()[-1])
    c = canvas(float(sys.argv[1]), int(sys.argv[3]) if len(sys.argv) == 4 else 1)
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        json.dump(c, f, indent=2, ensure_ascii=False)


if __name__ == "__main__":
    main()
