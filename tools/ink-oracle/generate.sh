#!/bin/sh
# Writes the areas that cairo fills for the brush outlines of internal/ink/brush_cases_test.h,
# which the ink package's brush test compares with. Needs libcairo2-dev (tools/deps.sh); run
# after changing the cases or main.cpp here, and commit the result.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
g++ -std=c++20 -O2 -I"$root" "$root/tools/ink-oracle/main.cpp" -o "$bin/ink-oracle" \
  $(pkg-config --cflags --libs cairo)
"$bin/ink-oracle" > "$root/internal/ink/testdata/brush_areas.inc"
cat "$root/internal/ink/testdata/brush_areas.inc"
