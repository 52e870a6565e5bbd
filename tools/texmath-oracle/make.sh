#!/bin/sh
# Writes the expectations of the texmath font tests: what HarfBuzz and FreeType read from each
# math font that Debian ships (fonts-lmodern, fonts-texgyre-math, fonts-stix) and from the font
# in the program's resources. Needs libharfbuzz-dev and libfreetype-dev; the build needs neither.
# Usage: tools/texmath-oracle/make.sh
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/vexo/internal/texmath/testdata/otf
mkdir -p "$out"
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
g++ -O2 -o "$bin/oracle" "$root/tools/texmath-oracle/otf_oracle.cpp" \
  $(pkg-config --cflags --libs harfbuzz freetype2)
tex=/usr/share/texmf/fonts/opentype/public
for f in $tex/lm-math/latinmodern-math.otf $tex/tex-gyre-math/texgyre*-math.otf \
         /usr/share/fonts/opentype/stix-word/STIXMath-Regular.otf; do
  name=$(basename "$f" .otf)
  { echo "# made by tools/texmath-oracle/make.sh with HarfBuzz $(pkg-config --modversion harfbuzz)" \
      "and FreeType $(pkg-config --modversion freetype2) from $f ($(stat -c %s "$f") bytes)"
    "$bin/oracle" "$f"; } | gzip -9n > "$out/$name.txt.gz"
done
