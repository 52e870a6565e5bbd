#!/usr/bin/env python3
"""Writes the line diff's expected hunks from git's histogram diff.

Each pair is one of this repository's own source files at two commits (so no licence but the
project's own applies): the old and new texts go to vexo/internal/diff/testdata/NAME.old and
NAME.new, and the hunks of `git diff --no-index --histogram -U0` to NAME.hunks, one
"A0 A1 B0 B1" line per hunk, zero-based and half open as the package answers them.
Usage: tools/diff-oracle/make-expectations.py (from the repository root; needs git)
"""
import os
import re
import subprocess
import sys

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


for name, path, old, new in PAIRS:
    files = {}
    for side, rev in (("old", old), ("new", new)):
        text = subprocess.run(["git", "show", f"{rev}:{path}"], check=True,
                              capture_output=True).stdout
        files[side] = os.path.join(out, f"{name}.{side}")
        with open(files[side], "wb") as f:
            f.write(text)
    diff = subprocess.run(["git", "diff", "--no-index", "--histogram", "-U0", "--no-color",
                           files["old"], files["new"]], capture_output=True).stdout
    with open(os.path.join(out, f"{name}.hunks"), "w") as f:
        f.write(f"# git diff --no-index --histogram -U0: {path} {old}..{new}\n")
        for m in header.finditer(diff):
            a0, a1 = span(m.group(1), m.group(2))
            b0, b1 = span(m.group(3), m.group(4))
            f.write(f"{a0} {a1} {b0} {b1}\n")
    print(name, file=sys.stderr)
