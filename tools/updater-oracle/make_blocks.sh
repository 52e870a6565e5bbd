#!/bin/sh
# Writes cmark's block structure of the release-notes corpus, for the notes parser's tests:
#   tools/updater-oracle/make_blocks.sh > vexo/plugins/updater/markdown/testdata/cmark_blocks.txt
# Needs libcmark-dev (0.30.2); the build never links cmark.
set -e
here=$(dirname "$0")
corpus="$here/../../vexo/plugins/updater/markdown/testdata/corpus"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
gcc -O1 "$here/cmark_blocks.c" -o "$tmp/blocks" $(pkg-config --cflags --libs libcmark)
echo "# cmark $(pkg-config --modversion libcmark) block structure; made by tools/updater-oracle/make_blocks.sh"
"$tmp/blocks" "$corpus"/*.md
