#!/usr/bin/env bash
# Installs the Debian packages that the builds and tests need, only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ make pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev librapidcheck-dev
  rapidjson-dev libfmt-dev zlib1g-dev libgcrypt20-dev unicode-data libicu-dev
  libre2-dev libpcre2-dev libsource-highlight-dev ripgrep
  clang-19 libclang-rt-19-dev lld
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  libz-mingw-w64-dev libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev
  wine wine64 xvfb xdotool x11-apps imagemagick xclip
  libfreetype-dev fonts-dejavu-core adwaita-icon-theme librsvg2-bin librsvg2-dev
  libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev libwebp-dev
  libcairo2-dev libimgui-dev inotify-tools liburiparser-dev gettext libboost-dev libgumbo-dev
  python3-cairo poppler-utils pngcheck
  jq libsimdjson-dev libgraphviz-dev
  libcmark-dev libcmark-gfm-dev libcmark-gfm-extensions-dev libmd4c-dev libmd4c-html0-dev
  fonts-wine locales
  libharfbuzz-dev libfontconfig-dev libfribidi-dev libpango1.0-dev
  fonts-lmodern fonts-texgyre-math fonts-stix
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
  libpoppler-private-dev fonts-urw-base35 qpdf ghostscript-doc texlive-latex-base-doc dpkg-dev
  # the code editor benchmarks' peer (bench/ only)
  libqscintilla2-qt5-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
