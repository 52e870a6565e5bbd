#!/usr/bin/env bash
# Starts the Windows build of the program: as it is on Windows, under Wine elsewhere.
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
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" wine "$exe" "${@:2}"
fi
exec wine "$exe" "${@:2}"
