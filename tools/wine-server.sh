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
    # A server left by an interrupted run would end on its own in the middle of this one.
    wineserver -k 2>/dev/null || true
    wineserver -w
    "$(dirname "$0")/wine-fonts.sh"
    # Returns once the server accepts clients.
    wineserver -p
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: wine-server.sh start|stop" >&2
    exit 2
    ;;
esac
