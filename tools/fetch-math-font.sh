#!/bin/sh
# Puts the math font of formulas into vexo/internal/texmath/fonts/ with a SOURCE file that
# records where it came from. The wanted font is New Computer Modern Math, Book weight, version
# 4.0 (1,432,068 bytes). Debian has no package of its own for it; texlive-fonts-extra may carry
# a copy, so that package is downloaded (not installed) and the file taken out of it. When that
# copy is not version 4.0 of that size, Latin Modern Math from fonts-lmodern is shipped instead.
# Usage: tools/fetch-math-font.sh (needs network access to Debian's archive)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/vexo/internal/texmath/fonts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# head's fontRevision as text, for example "4.000".
revision() {
  python3 - "$1" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
n = struct.unpack(">H", d[4:6])[0]
for i in range(n):
    tag, _, off, _ = struct.unpack(">4sIII", d[12 + 16 * i:28 + 16 * i])
    if tag == b"head":
        print("%.3f" % (struct.unpack(">i", d[off + 4:off + 8])[0] / 65536))
PY
}

take() {  # package, path inside it
  apt-get download "$1" >/dev/null 2>&1
  deb=$(ls "$1"_*.deb)
  dpkg-deb -x "$deb" x
  echo "$deb"
}

ncm=usr/share/texlive/texmf-dist/fonts/opentype/public/newcomputermodern/NewCMMath-Book.otf
deb=$(take texlive-fonts-extra)
if [ -f "x/$ncm" ] && [ "$(stat -c %s "x/$ncm")" = 1432068 ] && [ "$(revision "x/$ncm")" = 4.000 ]; then
  rm -rf "$out" && mkdir -p "$out"
  cp "x/$ncm" "$out/NewCMMath-Book.otf"
  note="New Computer Modern Math Book 4.0, /$ncm of $deb"
else
  found="no NewCMMath-Book.otf"
  [ -f "x/$ncm" ] && found="NewCMMath-Book.otf version $(revision "x/$ncm"), $(stat -c %s "x/$ncm") bytes"
  lm=usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf
  deb=$(take fonts-lmodern)
  rm -rf "$out" && mkdir -p "$out"
  cp "x/$lm" "$out/latinmodern-math.otf"
  cp x/usr/share/texmf/doc/fonts/lm-math/GUST-FONT-LICENSE.txt "$out/"
  note="Latin Modern Math $(revision "x/$lm"), /$lm of $deb (texlive-fonts-extra holds $found, not version 4.0 of 1,432,068 bytes)"
fi
f=$(ls "$out"/*.otf)
{ echo "Made by tools/fetch-math-font.sh."
  echo "$(basename "$f"): $note"
  echo "size $(stat -c %s "$f") bytes, sha256 $(sha256sum "$f" | cut -d' ' -f1)"; } > "$out/SOURCE"
cat "$out/SOURCE"
