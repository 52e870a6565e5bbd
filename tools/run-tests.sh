#!/usr/bin/env bash
# Runs the test suites of the built presets and ends with one line that sums them all. One after
# another: side by side, each with the jobs given, the native suite took almost three times as
# long and Wine tests with time limits failed; the Windows suite runs its own waits side by side.
# CTest's lines are shown as they come, but for the passed ones, so that a run cut short still
# tells which tests had started and not ended.
# Usage: run-tests.sh <jobs> <preset>[:<ctest -R regex>]...
set -uo pipefail
jobs=$1
shift
passed=0
failed=0
status=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for spec in "$@"; do
  preset=${spec%%:*}
  args=(--preset "$preset" -j "$jobs" --output-on-failure)
  [[ "$spec" == *:* ]] && args+=(-R "${spec#*:}")
  echo "== ctest $preset"
  start=$(date +%s)
  ctest "${args[@]}" 2>&1 | tee "$log" | grep --line-buffered -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed'
  rc=${PIPESTATUS[0]}
  echo "(ctest $preset took $(($(date +%s) - start)) s)"
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [[ "$line" =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
  [ "$rc" -eq 0 ] || status=1
done
echo
# The summing line is also kept for the test command, which repeats it last.
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/build"
echo "total: $passed passed, $failed failed" | tee "$root/build/test-total.txt"
exit $status
