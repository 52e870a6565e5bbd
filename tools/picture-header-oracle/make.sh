#!/usr/bin/env bash
# Makes the picture fixtures of the header readers with ImageMagick's convert and records
# identify's answer for each: "name width height orientation" (orientation 0 when the file
# states none), or "name error" when identify refuses the file. Cut-off copies of every
# fixture are checked too: one cut inside the header, one halfway through the file.
# ImageMagick is test-only (tools/deps.sh); the build reads only the committed files.
#
#   tools/picture-header-oracle/make.sh [folder]   (default internal/cards/testdata/pictures)
set -euo pipefail
out=${1:-"$(dirname "$0")/../../internal/cards/testdata/pictures"}
mkdir -p "$out"
cd "$out"
rm -f ./*.png ./*.jpg ./*.gif ./*.bmp ./*.tif ./*.webp ./*.cut* identify.txt
# The real convert, never a wrapper that may stand in front of it on PATH.
IM=/usr/bin/convert
src=(-size 37x23 gradient:'#2060c0-#f0a020')

"$IM" "${src[@]}" -depth 16 png48.png                       # 16 bits a channel
"$IM" "${src[@]}" -interlace PNG interlaced.png             # Adam7
"$IM" "${src[@]}" -alpha set -channel A -evaluate set 50% +channel PNG32:rgba.png
"$IM" "${src[@]}" -quality 80 baseline.jpg
"$IM" "${src[@]}" -interlace JPEG progressive.jpg
"$IM" "${src[@]}" -colorspace CMYK cmyk.jpg
# EXIF orientations 3, 6 (big-endian EXIF) and 8 (little-endian): convert writes no EXIF
# block of its own, so one with the orientation tag alone goes in after the start marker.
withExif() {
  python3 - "$@" <<'PY'
import struct, sys
src, dst, o, order = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
e = '>' if order == 'MM' else '<'
tiff = order.encode() + struct.pack(e + 'HI', 42, 8) + struct.pack(e + 'H', 1)
tiff += struct.pack(e + 'HHIHH', 274, 3, 1, o, 0) + struct.pack(e + 'I', 0)
app1 = b'Exif\0\0' + tiff
b = open(src, 'rb').read()
open(dst, 'wb').write(b[:2] + b'\xff\xe1' + struct.pack('>H', len(app1) + 2) + app1 + b[2:])
PY
}
"$IM" "${src[@]}" plain.tmp.jpg
withExif plain.tmp.jpg rotated3.jpg 3 MM
withExif plain.tmp.jpg rotated6.jpg 6 MM
withExif plain.tmp.jpg rotated8.jpg 8 II
rm plain.tmp.jpg
"$IM" "${src[@]}" -colors 16 still.gif
"$IM" "${src[@]}" \( +clone -negate \) -set delay 10 -loop 0 animated.gif
"$IM" "${src[@]}" BMP3:v3.bmp
"$IM" "${src[@]}" -alpha set BMP:v5.bmp
"$IM" "${src[@]}" -type palette BMP3:v3palette.bmp
"$IM" "${src[@]}" -endian LSB intel.tif
"$IM" "${src[@]}" -endian MSB -compress zip motorola.tif
"$IM" "${src[@]}" -quality 80 lossy.webp
"$IM" "${src[@]}" -define webp:lossless=true lossless.webp
"$IM" "${src[@]}" -alpha set -channel A -evaluate set 50% +channel -quality 80 alpha.webp

answer() {
  local f=$1 got
  if got=$(identify -ping -format '%w %h %[orientation]\n' "$f" 2>/dev/null | head -n1) &&
    [ -n "$got" ]; then
    read -r w h o <<<"$got"
    case $o in
      TopLeft) o=1 ;; TopRight) o=2 ;; BottomRight) o=3 ;; BottomLeft) o=4 ;;
      LeftTop) o=5 ;; RightTop) o=6 ;; RightBottom) o=7 ;; LeftBottom) o=8 ;; *) o=0 ;;
    esac
    echo "$f $w $h $o"
  else
    echo "$f error"
  fi
}

{
  echo "# identify $(identify -version | head -n1 | cut -d' ' -f3); made by tools/picture-header-oracle/make.sh"
  for f in *.png *.jpg *.gif *.bmp *.tif *.webp; do
    n=$(stat -c %s "$f")
    head -c 9 "$f" >"$f.cut9"
    head -c $((n / 2)) "$f" >"$f.cuthalf"
    answer "$f"
    answer "$f.cut9"
    answer "$f.cuthalf"
  done
} >identify.txt
