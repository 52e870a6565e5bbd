#!/usr/bin/env bash
# Prints the time of each phase of the last test command (install, each build, fuzzing, the
# tests), as recorded by tools/timed.sh, then what each build's compiler spent and the ten
# translation units that took longest, from each build's .ninja_log (the last build of each
# object; with a warm compiler cache these are cache look-ups).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
file="$root/build/test-times.tsv"
if [ -f "$file" ]; then
  echo "phase times of the last make test:"
  awk -F'\t' '{ total += $2; st = ($3 == 0) ? "" : "  (failed)"; printf "  %-16s %7.1f s%s\n", $1, $2, st }
    END { printf "  %-16s %7.1f s\n", "total", total }' "$file"
else
  echo "test-times: no phases recorded yet (run make test)"
fi

shopt -s nullglob
logs=("$root"/build/*/.ninja_log)
[ ${#logs[@]} -eq 0 ] && exit 0
# .ninja_log: start and end in ms, mtime, output, hash; a rebuilt output appears again later.
for log in "${logs[@]}"; do
  build=$(basename "$(dirname "$log")")
  awk -v build="$build" -F'\t' '!/^#/ && $4 ~ /\.(o|obj)$/ { t[$4] = ($2 - $1) / 1000 }
    END { for (o in t) printf "%s\t%s\t%.1f\n", build, o, t[o] }' "$log"
done >"$root/build/tu-times.tsv"
echo "compile seconds per build (summed over translation units, not wall time):"
awk -F'\t' '{ s[$1] += $3; n[$1]++ } END { for (b in s) printf "  %-16s %7.0f s in %d units\n", b, s[b], n[b] }' \
  "$root/build/tu-times.tsv" | sort
echo "the ten slowest translation units:"
sort -t$'\t' -k3,3 -rn "$root/build/tu-times.tsv" | head -n 10 |
  awk -F'\t' '{ o = $2; sub(/CMakeFiles\/[^\/]*\.dir\//, "", o); sub(/\.(o|obj)$/, "", o)
    printf "  %7.1f s  %-8s %s\n", $3, $1, o }'
