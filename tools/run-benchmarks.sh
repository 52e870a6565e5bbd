#!/usr/bin/env bash
# Runs every benchmark binary of a bench build.
set -euo pipefail
build=${1:-build/bench}
shopt -s nullglob
for bin in "$build"/bench/*_bench; do
  echo "== $(basename "$bin")"
  "$bin" --benchmark_counters_tabular=true
done
