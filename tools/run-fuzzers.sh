#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build, several at once. Two modes:
#
#   run-fuzzers.sh check <build> [runs] [jobs]
#     The test command's: each target replays its committed seeds (fuzz/seeds/<name minus
#     _fuzz>/), then mutates them for a fixed number of runs from a fixed random seed, into a
#     corpus folder emptied first. The same commit always gives the same verdict.
#   run-fuzzers.sh fuzz <build> [seconds] [jobs]
#     Open-ended (`make fuzz FUZZ_SECONDS=300`): each target fuzzes for that long from its
#     seeds and what earlier runs kept (build/asan/fuzz/corpus/<name>/). What fails is saved beside
#     the log; once fixed, the input belongs in the target's seed folder, so that the test
#     command replays it from then on.
set -euo pipefail
mode=${1:-}
build=${2:-build/asan}
case "$mode" in
  check) amount=${3:-2000} ;;
  fuzz) amount=${3:-15} ;;
  *) echo "usage: run-fuzzers.sh check|fuzz <build> [runs|seconds] [jobs]" >&2; exit 2 ;;
esac
jobs=${4:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
bins=("$build"/fuzz/*_fuzz)
if [ ${#bins[@]} -eq 0 ]; then
  echo "no fuzz targets built"
  exit 0
fi

# The picture targets whose formats the native build decodes with the system's libraries: they
# drive those decoders through our wrapper, and as the libraries carry no coverage counters, the
# fuzzer steers by the wrapper's branches only.
declare -A system_decoder=([png]=libpng [jpeg]=libjpeg-turbo [gif]=giflib [tiff]=libtiff [webp]=libwebp)
for bin in "${bins[@]}"; do
  name=$(basename "$bin" _fuzz)
  [ -n "${system_decoder[$name]:-}" ] &&
    echo "${name}_fuzz exercises the system's ${system_decoder[$name]} through vexo/internal/image"
done

fuzz_one() {
  local mode=$1 bin=$2 amount=$3 root=$4 build=$5
  local name here wd cmd done seeds=() flags=(-print_final_stats=0 -close_fd_mask=3 -timeout=30)
  # The first line of any sanitizer's report.
  local report='runtime error:|^SUMMARY: [A-Za-z]+Sanitizer|^==[0-9]+==ERROR: |^WARNING: ThreadSanitizer'
  name=$(basename "$bin")
  here="$build/fuzz/$mode"
  local log="$here/$name.log" seeddir="$root/fuzz/seeds/${name%_fuzz}"
  mkdir -p "$here"
  if [ "$mode" = check ]; then
    # New inputs go to the first folder: an empty one, never the seeds. Without reloading, no
    # input appears from outside during the run. The replayed seeds count as runs too.
    rm -rf "${here:?}/$name" "$here/$name"-* "$here/$name.seeds"
    mkdir "$here/$name"
    local count=0
    if [ -d "$seeddir" ]; then
      ln -s "$seeddir" "$here/$name.seeds"
      seeds=("$name.seeds")
      count=$(find "$seeddir" -type f | wc -l)
    fi
    flags+=(-seed=1 -runs=$((count + amount)) -reload=0)
    # The fuzzer also mutates with the operands of the comparisons it saw, addresses among them:
    # fixed addresses (no randomisation, and a stack laid out by the same environment and
    # arguments on every machine) keep the inputs it tries the same.
    wd=$here
    cmd=(env -i PATH=/usr/bin:/bin HOME=/nonexistent LANG=C.UTF-8 setarch -R
      "../$name" "${flags[@]}" -artifact_prefix="$name-" "$name" "${seeds[@]}")
    done="seeds and $amount runs"
  else
    mkdir -p "$build/fuzz/corpus/$name"
    [ -d "$seeddir" ] && seeds=("$seeddir")
    wd=.
    cmd=("$bin" "${flags[@]}" -max_total_time="$amount" -artifact_prefix="$here/$name-"
      "$build/fuzz/corpus/$name" "${seeds[@]}")
    done="${amount}s"
  fi
  if ! (cd "$wd" && "${cmd[@]}") >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz target $name failed on $here/$name-*; once fixed, add that input to fuzz/seeds/${name%_fuzz}/" >&2
    return 1
  fi
  echo "fuzzed $name: $done"
  # A sanitizer report fails the target even when the run went on after it.
  if grep -qE "$report" "$log"; then
    grep -m 1 -B 2 -A 30 -E "$report" "$log" >&2
    echo "fuzz target $name: sanitizer report" >&2
    return 1
  fi
}
export -f fuzz_one

if printf '%s\n' "${bins[@]}" |
    xargs -P "$jobs" -I{} bash -c 'fuzz_one "$@"' _ "$mode" {} "$amount" "$root" "$build"; then
  echo "fuzz targets ran clean"
else
  exit 1
fi
