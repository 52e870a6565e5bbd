#!/usr/bin/env bash
# Installs the pinned npm icon set that the SVG renderer is compared with into build/icons.
# Optional: without node and npm it says so and does nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest="$root/build/icons"
if ! command -v npm >/dev/null 2>&1; then
  echo "fetch-icons: npm is not installed; the icon comparison will skip lucide-static"
  exit 0
fi
mkdir -p "$dest"
cp "$root/tools/icons/package.json" "$root/tools/icons/package-lock.json" "$dest/"
pinned=$(sed -n 's/.*"lucide-static": *"\([^"]*\)".*/\1/p' "$root/tools/icons/package.json")
installed=""
if [ -f "$dest/node_modules/lucide-static/package.json" ]; then
  installed=$(sed -n 's/^ *"version": *"\([^"]*\)".*/\1/p' "$dest/node_modules/lucide-static/package.json" | head -n 1)
fi
[ -n "$pinned" ] && [ "$pinned" = "$installed" ] && exit 0
(cd "$dest" && npm ci --ignore-scripts --no-audit --no-fund --silent) || {
  echo "fetch-icons: npm ci failed; the icon comparison will skip lucide-static"
  exit 0
}
