#!/bin/sh
# Prints the welcome signature ("<bytes>:<sha256>") of the built-in welcome canvas, as the
# seeding computes it, for the expectation in welcome_test.cpp. sha256sum is the oracle.
set -eu
f="$(dirname "$0")/../internal/welcome/canvas/welcome.vellumor"
printf '%s:%s\n' "$(wc -c <"$f" | tr -d ' ')" "$(sha256sum "$f" | cut -d' ' -f1)"
