#!/usr/bin/env bash
# Cross-builds the PDF engine's development stand-in for the Windows build: Debian's sources of
# FreeType and of Poppler's core with its Splash rasteriser, static, with the mingw-w64 g++ (posix
# threads). Debian has no mingw build of either. Only for development builds (`make run`, `make
# test`): Poppler is GPL, and a release ships without it.
#
# The result is cached outside the tree, once per machine and source versions:
#   ${VEXO_POPPLER_CACHE:-~/.cache/vellumor-poppler-mingw}/poppler-<version>+freetype-<version>/
# with include/ and lib/ (libpoppler.a, libfreetype.a). The sources come through apt-get source
# with a private apt state (bookworm and bookworm-security deb-src), so the machine's own apt
# configuration is left as it is.
# FreeType without HarfBuzz, PNG, BZip2 and Brotli, on libz-mingw-w64-dev; Poppler's core with
# Splash and its own DCT and JPX decoders, everything else off.
# Usage: tools/build-poppler-mingw.sh [jobs]   Prints the prefix on its last line.
set -euo pipefail

jobs=${1:-4}
root=${VEXO_POPPLER_CACHE:-$HOME/.cache/vellumor-poppler-mingw}
mkdir -p "$root"
state="$root/apt"
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/etc/preferences.d"
cat > "$state/etc/sources.list" <<'EOF'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
apt_opts=(-o "Dir::State=$state" -o "Dir::State::Lists=$state/lists"
  -o "Dir::Cache=$state/cache" -o "Dir::Etc::SourceList=$state/etc/sources.list"
  -o "Dir::Etc::SourceParts=-" -o "Dir::Etc::Preferences=-"
  -o "Dir::Etc::PreferencesParts=$state/etc/preferences.d" -o "APT::Get::List-Cleanup=0"
  -o "Debug::NoLocking=1")
# The versions the packages' sources have now, which name the cache.
# Looked up again once a day; without a network the build cached last serves.
if [ ! -e "$state/lists/updated" ] || [ -n "$(find "$state/lists/updated" -mmin +1440)" ]; then
  apt-get "${apt_opts[@]}" update -qq >/dev/null 2>&1 && touch "$state/lists/updated" || true
fi
version() { apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -V | tail -1; }
pv=$(version poppler)
fv=$(version freetype)
if [ -z "$pv" ] || [ -z "$fv" ]; then
  last=$(ls -d "$root"/poppler-*+freetype-* 2>/dev/null | sort -V | tail -1)
  [ -n "$last" ] && [ -f "$last/lib/libpoppler.a" ] && { echo "$last"; exit 0; }
  echo "no sources of poppler or freetype known (no network?)" >&2
  exit 1
fi
prefix="$root/poppler-$pv+freetype-$fv"
if [ -f "$prefix/lib/libpoppler.a" ] && [ -f "$prefix/lib/libfreetype.a" ]; then
  echo "$prefix"
  exit 0
fi

work="$root/work-$pv+$fv"
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && apt-get "${apt_opts[@]}" source -qq "poppler=$pv" "freetype=$fv" >/dev/null 2>&1)
psrc=$(find "$work" -maxdepth 1 -type d -name 'poppler-*' | head -1)
fsrc=$(find "$work" -maxdepth 1 -type d -name 'freetype-*' | head -1)
[ -d "$psrc" ] && [ -d "$fsrc" ] || { echo "no sources of poppler $pv or freetype $fv" >&2; exit 1; }

toolchain="$work/mingw.cmake"
cat > "$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

cmake -S "$fsrc" -B "$work/freetype-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
  -DFT_REQUIRE_ZLIB=ON >/dev/null
cmake --build "$work/freetype-build" -j "$jobs" >/dev/null
cmake --install "$work/freetype-build" >/dev/null

cmake -S "$psrc" -B "$work/poppler-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
  -DENABLE_SPLASH=ON -DENABLE_DCTDECODER=unmaintained -DENABLE_LIBOPENJPEG=unmaintained \
  -DENABLE_UTILS=OFF -DENABLE_CPP=OFF -DENABLE_GLIB=OFF -DENABLE_GOBJECT_INTROSPECTION=OFF \
  -DENABLE_QT5=OFF -DENABLE_QT6=OFF -DENABLE_LIBCURL=OFF -DENABLE_LIBTIFF=OFF \
  -DENABLE_LIBPNG=OFF -DENABLE_NSS3=OFF -DENABLE_GPGME=OFF -DENABLE_LCMS=OFF \
  -DENABLE_BOOST=OFF -DENABLE_ZLIB=ON -DENABLE_ZLIB_UNCOMPRESS=OFF -DWITH_Cairo=OFF \
  -DWITH_NSS3=OFF -DWITH_GObjectIntrospection=OFF -DRUN_GPERF_IF_PRESENT=OFF \
  -DBUILD_GTK_TESTS=OFF -DBUILD_QT5_TESTS=OFF -DBUILD_QT6_TESTS=OFF -DBUILD_CPP_TESTS=OFF \
  -DBUILD_MANUAL_TESTS=OFF -DINSTALL_GLIB_DEMO=OFF -DENABLE_UNSTABLE_API_ABI_HEADERS=ON \
  -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2" \
  -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a" >/dev/null
cmake --build "$work/poppler-build" -j "$jobs" --target poppler >/dev/null
cmake --install "$work/poppler-build" >/dev/null 2>&1 || true
# The core's headers as Debian's private package lays them out, and its library.
mkdir -p "$prefix/include/poppler" "$prefix/lib"
cp "$work/poppler-build/libpoppler.a" "$prefix/lib/"
(cd "$psrc/poppler" && find . -name '*.h' -exec cp --parents {} "$prefix/include/poppler/" \;)
for d in goo fofi splash; do
  mkdir -p "$prefix/include/poppler/$d"
  cp "$psrc/$d"/*.h "$prefix/include/poppler/$d/"
done
cp "$work/poppler-build/poppler/"*.h "$prefix/include/poppler/" 2>/dev/null || true
cp "$work/poppler-build/poppler_private_export.h" "$prefix/include/poppler/"
rm -rf "$work"
echo "$prefix"
