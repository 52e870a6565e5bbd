#!/usr/bin/env bash
# Rewrites internal/prefs/testdata/jq: each written settings file of the preferences tests
# (testdata/saved) as jq prints it compactly, members in their order. jq is an independent
# reader of what the writer made; the tests compare its reading with ours, and need no jq.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
data="$here/../../internal/prefs/testdata"
rm -rf "$data/jq"
mkdir -p "$data/jq"
for f in "$data"/saved/*.json; do
  jq -c . "$f" >"$data/jq/$(basename "$f")"
done
echo "prefs-jq: $(ls "$data/jq" | wc -l) files, $(jq --version)"
