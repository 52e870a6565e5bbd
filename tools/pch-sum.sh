#!/usr/bin/env bash
# Compiler launcher of the precompiled headers. Beside the header it writes <header>.sum, a
# checksum of what the header is made from (the command without this clone's folders and every
# file the header read), which the compiler cache hashes in place of the header
# (pch_external_checksum): hashing gcc's 100 MB header for every file that uses it cost more
# than the header saved, and clang's holds the absolute paths of the build folder, so its users
# missed the cache in every new clone.
# Usage: pch-sum.sh <source folder> <build folder> <launcher and compiler command>...
set -uo pipefail
src=$1
bin=$2
shift 2
out=
dep=
prev=
for a in "$@"; do
  case $prev in
    -o) out=$a ;;
    -MF) dep=$a ;;
  esac
  prev=$a
done
[[ $out == *.pch || $out == *.gch ]] || exec "$@"
# A header rebuilt under an old checksum would let the cache serve stale objects.
rm -f "$out.sum"
"$@" || exit
[ -n "$dep" ] && [ -f "$dep" ] || exit 0
# The depfile: "target: file file \" lines.
files=$(sed -e 's/\\$//' -e '1s/^[^:]*://' "$dep" | tr -s ' \t' '\n\n' | grep -v '^$')
{
  printf '%s\n' "$@" "$files" | sed -e "s|$bin|<build>|g" -e "s|$src|<source>|g"
  printf '%s\n' "$files" | xargs -d '\n' cat
} | sha256sum >"$out.sum.tmp" && mv "$out.sum.tmp" "$out.sum"
