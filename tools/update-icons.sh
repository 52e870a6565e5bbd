#!/usr/bin/env bash
# Copies icons of the pinned lucide-static package (tools/icons/package.json) into
# internal/chrome/icons with the package's licence, so that the build needs no network.
# Developer-run; the copies are committed.
#   tools/update-icons.sh               refresh every committed icon the package has
#   tools/update-icons.sh NAME...       add or refresh these icons (names without ".svg")
# Icons the package lacks are drawn here in its style (24 × 24, stroke 2, round caps and
# joins) and left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest="$root/internal/chrome/icons"
bash "$root/tools/fetch-icons.sh"
pkg="$root/build/icons/node_modules/lucide-static"
if [ ! -d "$pkg/icons" ]; then
  echo "update-icons: lucide-static is not installed in build/icons" >&2
  exit 1
fi
mkdir -p "$dest"
if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for f in "$dest"/*.svg; do names+=("$(basename "$f" .svg)"); done
fi
cp "$pkg/LICENSE" "$dest/LICENSE"
for name in "${names[@]}"; do
  if [ -f "$pkg/icons/$name.svg" ]; then
    cp "$pkg/icons/$name.svg" "$dest/$name.svg"
  elif [ -f "$dest/$name.svg" ]; then
    echo "update-icons: $name is drawn here"
  else
    echo "update-icons: lucide-static has no $name; draw it in internal/chrome/icons" >&2
    exit 1
  fi
done
