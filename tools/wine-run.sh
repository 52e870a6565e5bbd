#!/usr/bin/env bash
# Runs a Windows program under Wine for the tests, its output passed on through a file. The
# first program of a server starts the prefix's services, which inherit its output and live as
# long as the server: with the server kept for a whole test run, a caller waiting for that output
# to close (CTest does) would wait for the server. The file is followed while the program runs,
# so that a test cut off by its time limit has shown how far it got.
# Usage: wine-run.sh <program.exe> [args]...
set -uo pipefail
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# With the address layout randomised (Wine's processes take fixed ranges of it), about one Wine
# process start in a thousand failed under load before the program ran; none of about 7,900 did
# without. Where the system refuses the setting, the layout stays as it is.
steady=()
setarch "$(uname -m)" -R true 2>/dev/null && steady=(setarch "$(uname -m)" -R)
"${steady[@]}" wine "$@" >"$out" 2>&1 </dev/null &
program=$!
tail -n +1 -s 0.1 -f --pid="$program" "$out" &
follower=$!
wait "$program"
status=$?
wait "$follower"
exit $status
