#!/usr/bin/env bash
# Runs the Sync pages' cases against a real S3 endpoint: a local s3rver (npm, test-only) on
# 127.0.0.1 with a port the system chooses, started and stopped here. Not part of make test.
# Usage: tools/s3-oracle/run.sh [build folder, default build/native]
# The cases are the SyncRealS3 tests of internal/settings: adding a folder with right and
# wrong keys, the endpoint with and without the bucket in its path, and editing, pausing,
# resuming and removing it. They drive the sync engine's manager and its S3 store.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/native}
tests=$build/internal/settings/plenith_settings_test
bucket=vellumor-test

# tools/deps.sh installs these for the sync store tests; here too, for a machine without them.
if ! command -v node >/dev/null || ! command -v npm >/dev/null || ! command -v curl >/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nodejs npm curl >/dev/null
fi
(cd "$here" && npm ci --ignore-scripts --no-audit --no-fund >/dev/null)
[[ -x $tests ]] || { echo "s3-oracle: build plenith_settings_test in $build first" >&2; exit 1; }

data=$(mktemp -d)
out=$data/server.out
# The server reads its standard input from a pipe this script holds: when the script ends,
# however it ends, the pipe closes and the server stops.
exec {keep}> >(cd "$here" && exec node serve.mjs "$data/store" "$bucket" >"$out" 2>&1)
server=$!
stop() {
  exec {keep}>&-
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$data"
}
trap stop EXIT

port=
for _ in $(seq 1 200); do
  port=$(sed -n 's/^port \([0-9]\+\)$/\1/p' "$out")
  [[ -n $port ]] && break
  kill -0 "$server" 2>/dev/null || { cat "$out" >&2; echo "s3-oracle: the server did not start" >&2; exit 1; }
  sleep 0.05
done
[[ -n $port ]] || { echo "s3-oracle: no port from the server within 10 s" >&2; exit 1; }
status=$(curl -s -o /dev/null -w '%{http_code}' -I "http://127.0.0.1:$port/$bucket")
[[ $status == 200 ]] || { echo "s3-oracle: the bucket answers $status" >&2; exit 1; }
echo "s3-oracle: s3rver on 127.0.0.1:$port, bucket $bucket"

VEXO_S3_ENDPOINT="http://127.0.0.1:$port/$bucket" VEXO_S3_ACCESS_KEY=S3RVER VEXO_S3_SECRET_KEY=S3RVER \
  VEXO_SOURCE_DIR=$root "$tests" --gtest_filter='SyncRealS3.*' --gtest_also_run_disabled_tests
