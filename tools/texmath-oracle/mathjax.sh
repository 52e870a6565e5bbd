#!/bin/sh
# Writes vexo/internal/texmath/testdata/mathjax.tsv: MathJax's box (width, ascent, descent in
# ems, display mode) for every corpus formula, which the layout's tests compare with. Needs Node
# and the pinned packages of tools/texmath-oracle/mathjax (installed here with npm ci).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$root/tools/texmath-oracle/mathjax
out=$root/vexo/internal/texmath/testdata/mathjax.tsv
(cd "$dir" && [ -d node_modules ] || npm ci --no-audit --no-fund >/dev/null)
tmp=$(mktemp)
trap 'rm -f "$tmp" "$tmp.out"' EXIT
grep -v '^# ' "$root/vexo/internal/texmath/testdata/corpus.tsv" | awk -F'\t' '{print $4}' >"$tmp"
(cd "$dir" && node metrics.mjs "$tmp") >"$tmp.out"
{
  echo "# made by tools/texmath-oracle/mathjax.sh with MathJax 4.1.3 (SVG output, New Computer Modern 4.1.3), display mode"
  echo "# source<TAB>width<TAB>ascent<TAB>descent in ems, or error<TAB>message"
  paste "$tmp" "$tmp.out"
} >"$out"
