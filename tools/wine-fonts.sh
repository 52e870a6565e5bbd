#!/usr/bin/env bash
# Registers Wine's own TrueType UI font (Tahoma) in the Wine prefix. Wine loads it for GDI but
# leaves it out of the registry, so DirectWrite's system collection would lack the UI family
# that every Windows installation has, and generic families would resolve to nothing. Wine's
# tahomabd.ttf is left out (and taken out of prefixes that had it): a bold in name only, its
# stems as thin as the regular's (1.33 px at 14 px, 3.8 at 40), so bold text looked regular;
# without it DirectWrite makes Tahoma's bold by its bold simulation (1.89 px, 5.45). The host's
# fonts (DejaVu, Noto) reach DirectWrite through Wine's fontconfig and keep their real bolds.
set -euo pipefail
: "${WINEPREFIX:?}"
dir=/usr/share/wine/fonts
[ -f "$dir/tahoma.ttf" ] || { echo "wine-fonts: $dir/tahoma.ttf missing (package fonts-wine)" >&2; exit 1; }
# Already registered: nothing to start.
if grep -qs '"Tahoma (TrueType)"' "$WINEPREFIX/system.reg" &&
  ! grep -qs '"Tahoma Bold (TrueType)"' "$WINEPREFIX/system.reg"; then
  exit 0
fi
reg=$(mktemp --suffix=.reg)
log=$(mktemp)
trap 'rm -f "$reg" "$log"' EXIT
{
  printf 'REGEDIT4\r\n\r\n'
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\r\n'
  printf '"Tahoma (TrueType)"="Z:\\\\usr\\\\share\\\\wine\\\\fonts\\\\tahoma.ttf"\r\n'
  printf '"Tahoma Bold (TrueType)"=-\r\n'
} >"$reg"
# The server and services this starts inherit its output: not the caller's, which a test's
# runner waits to see closed.
if ! wine regedit /S "Z:${reg//\//\\}" </dev/null >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
timeout 120 wineserver -w || { echo "wine-fonts: the prefix's server did not end" >&2; exit 1; }
