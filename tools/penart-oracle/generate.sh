#!/bin/sh
# Writes internal/ink/testdata/penart/*.png: the six pen drawings at three sizes and four tray
# edges, written out as SVG from the drawings' command tables by the ink package's test and
# rendered by rsvg-convert (librsvg2-bin, tools/deps.sh). Run from the repository root after
# a native build of plenith_ink_test, and commit the result.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
svg=$(mktemp -d)
trap 'rm -rf "$svg"' EXIT
PLENITH_PENART_SVG="$svg" "$root/build/native/internal/ink/plenith_ink_test" \
  --gtest_filter=ArtOracle.MatchesLibrsvg >/dev/null
out="$root/internal/ink/testdata/penart"
mkdir -p "$out"
rm -f "$out"/*.png
for f in "$svg"/*.svg; do
  rsvg-convert --format=png -o "$out/$(basename "$f" .svg).png" "$f"
done
echo "$(ls "$out" | wc -l) PNGs from $(rsvg-convert --version)"
