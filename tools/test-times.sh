#!/usr/bin/env bash
# Prints the time of each phase of the last test command (install, each build, fuzzing, the
# tests), as recorded by tools/timed.sh, then what each build's compiler spent and the ten
# translation units that took longest, from each build's .ninja_log (the last build of each
# object; with a warm compiler cache these are cache look-ups).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
file="$root/build/test-times.tsv"

# The budget of each phase in minutes, cold: a fresh clone, an empty CCACHE_DIR, two cores
# (taskset -c 0,1, JOBS=2). Today's tree must fit in 40 minutes and a tree of twice its sources
# (the application layer) in 75, so the builds, which grow with the sources, get today at most
# half of what they may take then; the Windows build gets more than the native one, as it
# compiles every library at -O2 for the program (three quarters of its compile time), where the
# native build compiles them at -O1. The same build's compile seconds differ by 10-15 % with
# the load of the machine's other cores: say how busy it was. A warm run on eight cores takes a
# fraction of this; a phase past its budget in a cold two-core run is a fault to find, as a
# failing test is.
#        phase            today  twice the sources
budget='install           1.5    1.5
package-cycles    0.1    0.2
build-native     10.5   20
build-windows    11     21
build-sanitized   7.5   14
fetch-icons       0.5    0.5
fuzz              2      3
tests             5      9'

if [ -f "$file" ]; then
  echo "phase times of the last make test (budget: cold, two cores; today / twice the sources):"
  awk -F'\t' -v budget="$budget" '
    BEGIN { n = split(budget, rows, "\n")
            for (i = 1; i <= n; i++) { split(rows[i], f, " "); today[f[1]] = f[2]; twice[f[1]] = f[3]
                                       bt += f[2]; bw += f[3] } }
    { total += $2; st = ($3 == 0) ? "" : "  (failed)"
      b = ($1 in today) ? sprintf("%5.1f / %4.1f min", today[$1], twice[$1]) : ""
      over = ($1 in today && $2 > 60 * today[$1]) ? "  over today'"'"'s budget" : ""
      printf "  %-16s %7.1f s  %s%s%s\n", $1, $2, b, st, over }
    END { printf "  %-16s %7.1f s  %5.1f / %4.1f min\n", "total", total, bt, bw }' "$file"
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
