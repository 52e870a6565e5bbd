#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a short time each, several at once: each first
# replays its committed seed corpus and what earlier runs kept, then fuzzes for the given seconds.
# Long fuzzing is `make fuzz FUZZ_SECONDS=300`. Usage: run-fuzzers.sh <build> <seconds> [jobs]
set -euo pipefail
build=${1:-build/fuzz}
seconds=${2:-15}
jobs=${3:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
bins=("$build"/fuzz/*_fuzz)
if [ ${#bins[@]} -eq 0 ]; then
  echo "no fuzz targets built"
  exit 0
fi

fuzz_one() {
  local bin=$1 seconds=$2 root=$3 build=$4
  local name
  name=$(basename "$bin")
  local corpus="$build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  local seeds=()
  [ -d "$root/fuzz/seeds/${name%_fuzz}" ] && seeds+=("$root/fuzz/seeds/${name%_fuzz}")
  if "$bin" -max_total_time="$seconds" -print_final_stats=0 -close_fd_mask=3 "$corpus" "${seeds[@]}" \
      >"$build/fuzz/$name.log" 2>&1; then
    echo "fuzzed $name for ${seconds}s"
  else
    tail -n 60 "$build/fuzz/$name.log" >&2
    echo "fuzz target $name failed" >&2
    return 1
  fi
}
export -f fuzz_one

if printf '%s\n' "${bins[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$@"' _ {} "$seconds" "$root" "$build"; then
  echo "fuzz targets ran clean"
else
  exit 1
fi
