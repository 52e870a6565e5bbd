#!/usr/bin/env python3
"""Writes the line diff's expected hunks from git's histogram diff.

Pairs of two kinds: this repository's own source files at two commits, and small files of the
npm package typescript at 5.4.5 and 5.5.4 (Apache-2.0; its licence is committed beside them).
The old and new texts go to vexo/internal/diff/testdata/NAME.old and NAME.new, and the hunks of
`git diff --no-index --histogram -U0` to NAME.hunks, one "A0 A1 B0 B1" line per hunk, zero-based
and half open as the package answers them.

With --fetch DIR it only unpacks both typescript packages into DIR/5.4.5 and DIR/5.5.4 (npm
pack), for the benchmark's big pairs (lib.dom.d.ts, tsc.js, typescript.js).
Usage: tools/diff-oracle/make-expectations.py [--fetch DIR] (from the repository root; needs
git, and npm for the typescript pairs)
"""
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

TS_VERSIONS = ("5.4.5", "5.5.4")
TS_PAIRS = ["lib.dom.iterable.d.ts", "lib.es2020.intl.d.ts", "lib.es5.d.ts"]


def fetch_typescript(dest):
    """Unpacks both typescript versions into dest/VERSION (the package folder's contents)."""
    os.makedirs(dest, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for v in TS_VERSIONS:
            if os.path.isdir(os.path.join(dest, v, "lib")):
                continue
            subprocess.run(["npm", "pack", "--silent", f"typescript@{v}"], cwd=tmp, check=True,
                           stdout=subprocess.DEVNULL)
            with tarfile.open(os.path.join(tmp, f"typescript-{v}.tgz")) as t:
                t.extractall(os.path.join(tmp, v))
            shutil.move(os.path.join(tmp, v, "package"), os.path.join(dest, v))


if len(sys.argv) == 3 and sys.argv[1] == "--fetch":
    fetch_typescript(sys.argv[2])
    sys.exit(0)

PAIRS = [
    ("rope-a", "vexo/internal/rope/rope.cpp", "783d023", "164e165"),
    ("rope-b", "vexo/internal/rope/rope.cpp", "163954c", "783d023"),
    ("field-editor", "vexo/ui/editor.cpp", "0334517", "a9153b5"),
    ("json", "vexo/base/json.cpp", "6dd6573", "87ca9fc"),
]

out = os.path.join("vexo", "internal", "diff", "testdata")
os.makedirs(out, exist_ok=True)
header = re.compile(rb"^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@", re.M)


def span(start, count):
    start, count = int(start), 1 if count is None else int(count)
    first = start if count == 0 else start - 1
    return first, first + count


def write_hunks(name, source, files):
    diff = subprocess.run(["git", "diff", "--no-index", "--histogram", "-U0", "--no-color",
                           files["old"], files["new"]], capture_output=True).stdout
    with open(os.path.join(out, f"{name}.hunks"), "w") as f:
        f.write(f"# git diff --no-index --histogram -U0: {source}\n")
        for m in header.finditer(diff):
            a0, a1 = span(m.group(1), m.group(2))
            b0, b1 = span(m.group(3), m.group(4))
            f.write(f"{a0} {a1} {b0} {b1}\n")
    print(name, file=sys.stderr)


for name, path, old, new in PAIRS:
    files = {}
    for side, rev in (("old", old), ("new", new)):
        text = subprocess.run(["git", "show", f"{rev}:{path}"], check=True,
                              capture_output=True).stdout
        files[side] = os.path.join(out, f"{name}.{side}")
        with open(files[side], "wb") as f:
            f.write(text)
    write_hunks(name, f"{path} {old}..{new}", files)

with tempfile.TemporaryDirectory() as tmp:
    fetch_typescript(tmp)
    shutil.copy(os.path.join(tmp, TS_VERSIONS[1], "LICENSE.txt"),
                os.path.join(out, "typescript-LICENSE.txt"))
    for lib in TS_PAIRS:
        name = "ts-" + lib.removesuffix(".d.ts")
        files = {}
        for side, v in zip(("old", "new"), TS_VERSIONS):
            files[side] = os.path.join(out, f"{name}.{side}")
            shutil.copy(os.path.join(tmp, v, "lib", lib), files[side])
        write_hunks(name, f"typescript {TS_VERSIONS[0]}..{TS_VERSIONS[1]} lib/{lib}", files)
