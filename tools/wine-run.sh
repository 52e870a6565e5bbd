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
wine "$@" >"$out" 2>&1 </dev/null &
program=$!
tail -n +1 -s 0.1 -f --pid="$program" "$out" &
follower=$!
wait "$program"
status=$?
wait "$follower"
exit $status
