#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a short time each, on its seed corpus.
set -euo pipefail
build=${1:-build/fuzz}
seconds=${2:-15}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
# The first line of any sanitizer's report.
report='runtime error:|^SUMMARY: [A-Za-z]+Sanitizer|^==[0-9]+==ERROR: |^WARNING: ThreadSanitizer'
found=0
for bin in "$build"/fuzz/*_fuzz; do
  name=$(basename "$bin")
  found=1
  corpus="$build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$root/fuzz/seeds/${name%_fuzz}" ] && seeds+=("$root/fuzz/seeds/${name%_fuzz}")
  echo "fuzzing $name for ${seconds}s"
  "$bin" -max_total_time="$seconds" -print_final_stats=0 -close_fd_mask=3 "$corpus" "${seeds[@]}" 2>"$build/fuzz/$name.log" || {
    tail -n 60 "$build/fuzz/$name.log" >&2
    echo "fuzz target $name failed" >&2
    exit 1
  }
  # A sanitizer report fails the target even when the run went on after it.
  if grep -qE "$report" "$build/fuzz/$name.log"; then
    grep -m 1 -B 2 -A 30 -E "$report" "$build/fuzz/$name.log" >&2
    echo "fuzz target $name: sanitizer report" >&2
    exit 1
  fi
done
if [ $found -eq 1 ]; then
  echo "fuzz targets ran clean"
else
  echo "no fuzz targets built"
fi
exit 0
