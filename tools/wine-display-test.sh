#!/usr/bin/env bash
# Runs a Windows test program under Wine on a virtual display of its own, in a prefix (WINEPREFIX)
# that the test has to itself: the UI fonts registered, and windows left unmanaged. The display
# has no window manager, and for a managed window Wine waited two seconds for one at each window
# it hid or destroyed (four fifths of the caption tests' time). Usage: wine-display-test.sh
# <command> [args]...
set -euo pipefail
: "${WINEPREFIX:?}"
here=$(dirname "$0")
bash "$here/wine-fonts.sh"
if ! grep -qs '"Managed"="N"' "$WINEPREFIX/user.reg"; then
  reg=$(mktemp --suffix=.reg)
  trap 'rm -f "$reg"' EXIT
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n' >"$reg"
  wine regedit /S "Z:${reg//\//\\}"
  wineserver -w
fi
exec bash "$here/with-display.sh" "$@"
