#!/usr/bin/env bash
# The sync store's S3 service for CTest: `start <state folder>` launches s3rver and its
# conditional front (front.mjs) on 127.0.0.1 at ports the system chooses and writes them to
# <state folder>/ports ("s3rver N", "front N"); `stop <state folder>` ends it and removes the
# folder. The service also ends by itself when the test runner that started it has gone.
# The packages come from tools/deps.sh (npm ci of the committed lockfile).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
what=${1:?usage: fixture.sh start|stop <state folder>}
state=${2:?usage: fixture.sh start|stop <state folder>}
bucket=vellumor-test

stop() {
  if [[ -f $state/pid ]]; then
    pid=$(cat "$state/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$state"
}

case $what in
  stop) stop; exit 0 ;;
  start) ;;
  *) echo "usage: fixture.sh start|stop <state folder>" >&2; exit 2 ;;
esac

# Without the service no ports file is written and the live tests skip, saying why.
if [[ ! -d $here/node_modules/s3rver ]] || ! command -v node >/dev/null; then
  echo "s3 fixture: s3rver or node is not installed (tools/deps.sh could not fetch it): the live S3 tests skip"
  stop
  exit 0
fi
stop
mkdir -p "$state/store"
# The test runner ($PPID, or S3_FIXTURE_WATCH) is watched: a run that is killed takes the
# service with it.
watch=${S3_FIXTURE_WATCH:-$PPID}
(cd "$here" && exec setsid node front.mjs "$state/store" "$bucket" "$watch" >"$state/out" 2>&1 </dev/null) &
echo $! >"$state/pid"
for _ in $(seq 1 400); do
  if grep -q '^front [0-9]\+$' "$state/out" 2>/dev/null; then
    cp "$state/out" "$state/ports.tmp" && mv "$state/ports.tmp" "$state/ports"
    echo "s3 fixture: $(paste -sd' ' "$state/ports") (pid $(cat "$state/pid"))"
    exit 0
  fi
  kill -0 "$(cat "$state/pid")" 2>/dev/null || break
  sleep 0.05
done
cat "$state/out" >&2 || true
echo "s3 fixture: the service did not start" >&2
stop
exit 1
