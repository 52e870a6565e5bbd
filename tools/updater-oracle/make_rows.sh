#!/bin/sh
# Writes ICU's answers for the updater's language-matching table (tags.txt), for its tests:
#   tools/updater-oracle/make_rows.sh > vexo/plugins/updater/testdata/language_matches.txt
# Needs libicu-dev (72); the build never links ICU.
set -e
here=$(dirname "$0")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++17 -O1 "$here/language_matches.cpp" -o "$tmp/matches" $(pkg-config --cflags --libs icu-uc)
echo "# ICU $(pkg-config --modversion icu-uc) LocaleMatcher, default en; made by tools/updater-oracle/make_rows.sh"
grep -v '^#' "$here/tags.txt" | "$tmp/matches"
