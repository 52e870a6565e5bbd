#!/usr/bin/env bash
# Starts the Windows build of the program: as it is on Windows, under Wine elsewhere; without a
# display, for a limited time on a virtual one.
set -euo pipefail
build=${1:-build/windows}
exe="$build/vellumor.exe"
if [ ! -f "$exe" ]; then
  echo "make run: there is nothing to run yet: the program ($exe) is not part of the build so far." >&2
  exit 1
fi
case "$(uname -s)" in
  MINGW*|MSYS*|CYGWIN*) exec "$exe" ;;
esac
# Text needs the UI font that a bare Wine prefix leaves out of DirectWrite's fonts.
WINEPREFIX=${WINEPREFIX:-$HOME/.wine} "$(dirname "$0")/wine-fonts.sh"
if [ -n "${DISPLAY:-}" ]; then
  exec wine "$exe" "${@:2}"
fi
# Without a display nobody would see the window: the program runs for a while on a virtual one,
# which shows that it starts, and stops.
seconds=${VEXO_RUN_SECONDS:-30}
echo "make run: no display found (DISPLAY is unset), so the program runs ${seconds} s on an unseen virtual display and stops; to see it, run make run where DISPLAY is set, or under xvfb-run with VEXO_GPU=0 (a virtual display does not show the GPU's frames) and take a screenshot with import -window root (xwd -root shows pop-up menus black)." >&2
status=0
VEXO_WINE_STOP=1 "$(dirname "$0")/with-display.sh" timeout "$seconds" wine "$exe" "${@:2}" || status=$?
if [ "$status" -eq 124 ]; then
  echo "make run: the program ran ${seconds} s and was stopped" >&2
  exit 0
fi
exit "$status"
