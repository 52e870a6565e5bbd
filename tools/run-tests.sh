#!/usr/bin/env bash
# Runs the test suites of the built presets side by side and ends with one line that sums them
# all. The Windows suite spends most of its time waiting on Wine and its displays, the native
# ones on the processor: one after another they took the sum of their times.
# Usage: run-tests.sh <jobs> <preset>[:<ctest -R regex>]...
set -uo pipefail
jobs=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/build"
out=$(mktemp -d "$root/build/run-tests.XXXXXX")
trap 'rm -rf "$out"' EXIT
pids=()
n=0
for spec in "$@"; do
  preset=${spec%%:*}
  args=(--preset "$preset" -j "$jobs" --output-on-failure)
  [[ "$spec" == *:* ]] && args+=(-R "${spec#*:}")
  start=$(date +%s)
  (
    ctest "${args[@]}" >"$out/$n.txt" 2>&1
    echo "$? $(($(date +%s) - start))" >"$out/$n.status"
  ) &
  pids+=($!)
  n=$((n + 1))
done
passed=0
failed=0
status=0
n=0
# Each run's report in the order given, as it ends.
for spec in "$@"; do
  wait "${pids[$n]}"
  read -r rc took <"$out/$n.status" || rc=1 took=?
  echo "== ctest ${spec%%:*} ($took s)"
  grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$out/$n.txt"
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$out/$n.txt" | tail -n 1)
  if [[ "$line" =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
  [ "$rc" -eq 0 ] || status=1
  n=$((n + 1))
done
echo
# The summing line is also kept for the test command, which repeats it last.
echo "total: $passed passed, $failed failed" | tee "$root/build/test-total.txt"
exit $status
