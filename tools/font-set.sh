#!/usr/bin/env bash
# Makes the native tests' own font set: links to the font files of the packages the project
# installs and a fontconfig file (FONTCONFIG_FILE in the tests' environment) that lists only
# them. Other packages put fonts into the same system folders (fonts-dejavu-extra beside
# fonts-dejavu-core), so a folder is not a font set: a golden drawn where such a package was
# installed failed on a machine without it. Leaves an unchanged set alone, so that fontconfig's
# cache of it stays valid. Usage: font-set.sh <out-dir>
set -euo pipefail
out=$1
packages=(fonts-dejavu-core fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji)

list=$(for p in "${packages[@]}"; do
  dpkg-query -L "$p" 2>/dev/null || { echo "font-set: package $p is not installed" >&2; exit 1; }
done | grep -E '\.(ttf|otf|ttc)$' | sort -u)
[ -n "$list" ] || { echo "font-set: no font files in ${packages[*]}" >&2; exit 1; }

mkdir -p "$out"
[ -f "$out/files.txt" ] && [ "$(cat "$out/files.txt")" == "$list" ] && [ -f "$out/fonts.conf" ] && exit 0

rm -rf "$out/files" "$out/cache"
mkdir -p "$out/files" "$out/cache"
while IFS= read -r f; do ln -s "$f" "$out/files/$(basename "$f")"; done <<<"$list"
cat >"$out/fonts.conf" <<EOF
<?xml version="1.0"?>
<!-- Written by tools/font-set.sh from ${packages[*]}. -->
<fontconfig>
  <dir>$out/files</dir>
  <cachedir>$out/cache</cachedir>
</fontconfig>
EOF
printf '%s\n' "$list" >"$out/files.txt"
