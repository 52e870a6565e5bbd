#!/usr/bin/env bash
# Compiles the Direct3D renderer's five programs (vexo/internal/gpu/d3d11/quad.hlsl) and the
# glass package's effect programs (their texts in the effect template) with Wine's compiler, and
# writes each program with the SourceSum of the text it came from into
# vexo/internal/gpu/d3d11/programs/ and vexo/plugins/glass/programs/, which the builds embed.
# The Windows tests fail with "precompiled programs are stale" once any of those texts changes:
# run this then, and commit the two folders. One command, from anywhere in the tree:
#   tools/precompile-shaders/generate.sh [the Windows build folder, build/windows by default]
# It builds the compiling program there (configuring the windows preset if the folder is
# missing) and runs it in a Wine prefix of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/windows}
# Absolute: Wine takes no relative prefix.
mkdir -p "$build"
build=$(cd "$build" && pwd)
if [ ! -f "$build/CMakeCache.txt" ]; then
  (cd "$root" && cmake --preset windows >/dev/null)
fi
cmake --build "$build" -j2 --target precompile_shaders
d3d11=$root/vexo/internal/gpu/d3d11/programs
glass=$root/vexo/plugins/glass/programs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/d3d11" "$work/glass"
chmod 755 "$work/d3d11" "$work/glass"
WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$build/wineprefix-shaders} \
  bash "$root/tools/wine-run.sh" "$build/vexo/internal/gpu/d3d11/precompile_shaders.exe" \
  "Z:$work/d3d11" "Z:$work/glass"
# Replaced whole only once every program compiled.
rm -rf "$d3d11" "$glass"
mv "$work/d3d11" "$d3d11"
mv "$work/glass" "$glass"
git -C "$root" status --short -- "$d3d11" "$glass"
