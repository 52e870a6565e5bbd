#!/usr/bin/env bash
# Makes the clipboard bitmap corpus and its expectations with ImageMagick (test-only):
# vexo/internal/windows/testdata/dib/<name>.dib is a BMP that `convert` wrote, without its
# 14-byte file header, and <name>.rgba is the RGBA that `convert` reads from that BMP. Top-down
# files are bottom-up ones with their rows reversed and the height negated; `convert` must read
# them as the same picture, so it is the oracle for both row orders. ImageMagick 6 writes a
# V5 header when asked for BMP4, so the V4 form has no file of its own.
#   tools/dib-oracle/make.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/vexo/internal/windows/testdata/dib
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/*.dib "$out"/*.rgba

# Odd widths, so that 24-bit rows carry padding; one picture opaque, one with graded alpha.
convert -size 5x3 gradient:red-blue -fill '#20c040' -draw 'point 1,1' -alpha off "$work/opaque.png"
convert -size 7x4 gradient:yellow-navy -alpha set -channel A -fx '(i+1)/w*(j+1)/h' +channel \
  "$work/alpha.png"

# name, source, writer prefix, options
rows=(
  "v3-24 opaque BMP3 -type TrueColor"
  "v3-32 opaque BMP3 -type TrueColorAlpha -define bmp3:alpha=true"
  "v5-24 opaque BMP -type TrueColor"
  "v5-32-masks alpha BMP -type TrueColorAlpha"
)
for row in "${rows[@]}"; do
  read -r name src prefix opts <<<"$row"
  # shellcheck disable=SC2086
  convert "$work/$src.png" $opts "$prefix:$work/$name.bmp"
  tail -c +15 "$work/$name.bmp" >"$out/$name-bottom-up.dib"
  convert "$work/$name.bmp" -depth 8 rgba:"$out/$name-bottom-up.rgba"
  python3 - "$work/$name.bmp" "$work/$name-td.bmp" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], "rb").read())
start, = struct.unpack_from("<I", b, 10)
w, h = struct.unpack_from("<ii", b, 18)
bits, = struct.unpack_from("<H", b, 28)
stride = (w * bits + 31) // 32 * 4
rows = [b[start + i * stride:start + (i + 1) * stride] for i in range(h)]
b[start:start + h * stride] = b"".join(reversed(rows))
struct.pack_into("<i", b, 22, -h)
open(sys.argv[2], "wb").write(b)
PY
  tail -c +15 "$work/$name-td.bmp" >"$out/$name-top-down.dib"
  convert "$work/$name-td.bmp" -depth 8 rgba:"$out/$name-top-down.rgba"
  cmp -s "$out/$name-bottom-up.rgba" "$out/$name-top-down.rgba" ||
    { echo "convert reads the top-down $name differently" >&2; exit 1; }
done
{
  echo "Made by tools/dib-oracle/make.sh with $(convert -version | head -n 1)."
  echo "name: header size, bits, compression (BI_RGB 0, BI_BITFIELDS 3), width, height"
  for f in "$out"/*.dib; do
    python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(); s,w,h,p,b,c=struct.unpack_from("<IiiHHI",d); print(sys.argv[1].rsplit("/",1)[1]+":",s,b,c,w,h)' "$f"
  done
} >"$out/README"
