#!/bin/sh
# Redraws the committed cairo pictures that the ui package's box-decoration, path and ink tests
# compare with. Needs libcairo2-dev (tools/deps.sh); run after changing
# vexo/ui/paint/paint_cases_test.h, vexo/ui/paint/path_cases_test.h,
# vexo/ui/paint/ink_cases_test.h or main.cpp here, look at the pictures, and commit them.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/vexo/ui/testdata/oracle"
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
g++ -std=c++20 -O2 -I"$root" "$root/tools/paint-oracle/main.cpp" -o "$bin/paint-oracle" \
  $(pkg-config --cflags --libs cairo)
mkdir -p "$out"
"$bin/paint-oracle" "$out" > "$out/VERSION"
echo "wrote $(ls "$out"/*.png | wc -l) pictures to $out ($(cat "$out/VERSION"))"
