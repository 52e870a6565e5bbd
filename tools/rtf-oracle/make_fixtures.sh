#!/usr/bin/env bash
# Writes the RTF reader's fixtures: tools/rtf-oracle/*.md converted to RTF by pandoc
# (vexo/ui/richtext/testdata/NAME.rtf) and, for the record, what `unrtf --text` reads from it
# (NAME.unrtf.txt). The build and the tests need neither program: the results are committed.
#
# unrtf's text mode is no exact oracle for the reader: it prints a field's instruction (the
# quoted target) where the reader keeps the field's result, the fallback "?" of \u escapes
# where the reader keeps the character, and list numbers the reader turns into list styles;
# the test compares the words that both keep.
# Usage: tools/rtf-oracle/make_fixtures.sh   (needs pandoc and unrtf)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$root/vexo/ui/richtext/testdata
for md in "$root"/tools/rtf-oracle/*.md; do
  name=$(basename "$md" .md)
  pandoc -s -t rtf "$md" -o "$out/$name.rtf"
  unrtf --text "$out/$name.rtf" | grep -v '^###' | sed '1,/^-----------------$/d' > "$out/$name.unrtf.txt"
done
echo "pandoc $(pandoc --version | head -1 | cut -d' ' -f2), $(unrtf --version 2>&1 | head -1)" > "$out/rtf-fixtures.version"
