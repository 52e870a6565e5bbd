#!/usr/bin/env bash
# Runs a Windows test program under Wine on a virtual display of its own, in a prefix (WINEPREFIX)
# that the test has to itself, with the UI fonts registered. Usage: wine-display-test.sh
# <command> [args]...
set -euo pipefail
: "${WINEPREFIX:?}"
here=$(dirname "$0")
bash "$here/wine-fonts.sh"
exec bash "$here/with-display.sh" "$@"
