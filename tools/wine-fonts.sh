#!/usr/bin/env bash
# Registers Wine's own TrueType UI fonts (Tahoma) in the Wine prefix. Wine loads them for GDI
# but leaves them out of the registry, so DirectWrite's system collection would lack the UI
# family that every Windows installation has, and generic families would resolve to nothing.
set -euo pipefail
: "${WINEPREFIX:?}"
dir=/usr/share/wine/fonts
[ -f "$dir/tahoma.ttf" ] || { echo "wine-fonts: $dir/tahoma.ttf missing (package fonts-wine)" >&2; exit 1; }
# Already registered: nothing to start.
grep -qs '"Tahoma (TrueType)"' "$WINEPREFIX/system.reg" && exit 0
reg=$(mktemp --suffix=.reg)
log=$(mktemp)
trap 'rm -f "$reg" "$log"' EXIT
{
  printf 'REGEDIT4\r\n\r\n'
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\r\n'
  printf '"Tahoma (TrueType)"="Z:\\\\usr\\\\share\\\\wine\\\\fonts\\\\tahoma.ttf"\r\n'
  printf '"Tahoma Bold (TrueType)"="Z:\\\\usr\\\\share\\\\wine\\\\fonts\\\\tahomabd.ttf"\r\n'
} >"$reg"
# The server and services this starts inherit its output: not the caller's, which a test's
# runner waits to see closed.
if ! wine regedit /S "Z:${reg//\//\\}" </dev/null >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
timeout 120 wineserver -w || { echo "wine-fonts: the prefix's server did not end" >&2; exit 1; }
