#!/usr/bin/env bash
# Renders the application icon for the About page into the PNG that the ink package embeds
# (152 × 152: the page's 76 points at twice the pixels). Needs rsvg-convert (librsvg2-bin) and
# is run by hand after the drawing changes; the build takes the committed PNG.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
rsvg-convert -w 152 -h 152 "$here/vellumor.svg" -o "$here/../../internal/ink/appicon/vellumor.png"
