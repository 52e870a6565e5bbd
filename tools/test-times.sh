#!/usr/bin/env bash
# Prints the time of each phase of the last test command (install, each build, each test run,
# fuzzing), as recorded by tools/timed.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
file="$root/build/test-times.tsv"
[ -f "$file" ] || { echo "test-times: no phases recorded yet (run make test)"; exit 0; }
echo "phase times of the last make test:"
awk -F'\t' '{ total += $2; st = ($3 == 0) ? "" : "  (failed)"; printf "  %-16s %7.1f s%s\n", $1, $2, st }
  END { printf "  %-16s %7.1f s\n", "total", total }' "$file"
