#!/usr/bin/env bash
# Runs a command with a virtual X display of its own: Xvfb picks a free display number
# (-displayfd), the command gets it in DISPLAY, and the server ends with the command; it does
# not reset when its last client leaves (-noreset), which under load could end it. With
# VEXO_WINE_STOP=1 the Wine server of WINEPREFIX (a prefix the command has to itself) is
# stopped first, so that no Wine process outlives the display.
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
# Its output is not the caller's: a server left behind would hold CTest's pipe open.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  if [ "${VEXO_WINE_STOP:-}" = 1 ]; then wineserver -k 2>/dev/null || true; fi
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -f "$fifo"
}
trap cleanup EXIT
# The number arrives once the server accepts connections; a server that dies gives nothing.
if ! read -r -t 30 display <"$fifo" || [ -z "$display" ]; then
  echo "with-display: Xvfb did not start" >&2
  exit 1
fi
status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
