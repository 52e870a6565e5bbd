#!/usr/bin/env bash
# Prints the time of each phase of the last test command (install, each build, fuzzing, the
# tests), as recorded by tools/timed.sh, then what each build's compiler spent and the ten
# translation units that took longest, from each build's .ninja_log (the last build of each
# object; with a warm compiler cache these are cache look-ups).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
file="$root/build/test-times.tsv"

# The budget of each phase in minutes, cold on two cores: the table between the budget markers
# of docs/build-time.md (phase, today, with the last subsystems), which says how it is measured.
budget=$(awk -F'|' '
  /<!-- budget -->/ { on = 1; next }
  /<!-- \/budget -->/ { on = 0 }
  on && NF >= 4 {
    for (i = 2; i <= 4; i++) gsub(/^[ \t]+|[ \t]+$/, "", $i)
    # The header and the rule have no number in the second column.
    if ($3 ~ /^[0-9]+(\.[0-9]+)?$/) { printf "%s%s %s %s", sep, $2, $3, $4; sep = "\n" } }' \
  "$root/docs/build-time.md") || true
[ -n "$budget" ] || echo "test-times: no budget table in docs/build-time.md" >&2

if [ -f "$file" ]; then
  echo "phase times of the last make test (budget: cold, two cores; today / with the last subsystems):"
  awk -F'\t' -v budget="$budget" '
    BEGIN { n = split(budget, rows, "\n")
            for (i = 1; i <= n; i++) { split(rows[i], f, " "); today[f[1]] = f[2]; later[f[1]] = f[3]
                                       bt += f[2]; bl += f[3] } }
    { total += $2; st = ($3 == 0) ? "" : "  (failed)"
      b = ($1 in today) ? sprintf("%5.1f / %4.1f min", today[$1], later[$1]) : ""
      over = ($1 in today && $2 > 60 * today[$1]) ? "  over today'"'"'s budget" : ""
      printf "  %-16s %7.1f s  %s%s%s\n", $1, $2, b, st, over }
    END { printf "  %-16s %7.1f s  %5.1f / %4.1f min\n", "total", total, bt, bl }' "$file"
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
