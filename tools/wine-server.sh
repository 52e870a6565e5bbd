#!/usr/bin/env bash
# Starts or stops the Wine server that the Windows tests of one prefix share. Tests started in
# parallel on a fresh prefix each started a server of their own, and a client could reach one
# that was going away ("recvmsg: Connection reset by peer"). `start` readies the prefix (fonts
# included), waits until its set-up server is gone and starts one that stays until `stop`.
# Usage: WINEPREFIX=<prefix> wine-server.sh start|stop
set -euo pipefail
: "${WINEPREFIX:?}"
case "${1:-}" in
  start)
    # Wine processes started here (the server, the prefix's services) outlive this script: they
    # must not hold the output of whoever started it, which CTest waits to see closed.
    log="$WINEPREFIX.start.log"
    mkdir -p "$(dirname "$WINEPREFIX")"
    # A server left by an interrupted run would end on its own in the middle of this one. The
    # last step returns once the server accepts clients. (Chained: -e does not reach in here.)
    if ! (
      wineserver -k
      wineserver -w && "$(dirname "$0")/wine-fonts.sh" && wineserver -w && wineserver -p
    ) </dev/null >"$log" 2>&1; then
      cat "$log" >&2
      exit 1
    fi
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: wine-server.sh start|stop" >&2
    exit 2
    ;;
esac
