#!/usr/bin/env bash
# Runs one phase of the test command and records how long it took in build/test-times.tsv, so
# that tools/test-times.sh can show where the time goes. Usage: timed.sh <phase> <command>...
set -uo pipefail
phase=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/build"
start=$(date +%s%N)
"$@"
status=$?
ms=$((($(date +%s%N) - start) / 1000000))
printf '%s\t%d.%d\t%s\n' "$phase" $((ms / 1000)) $((ms % 1000 / 100)) "$status" >>"$root/build/test-times.tsv"
exit $status
