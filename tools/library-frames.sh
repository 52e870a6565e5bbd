#!/usr/bin/env bash
# The library window under Wine over 10,000 canvases (100 folders of 100 and 100 more at the
# root), with VEXO_FRAME_STATS logging every frame while the covers render and the grid is
# scrolled; prints the frame-time percentiles. Not part of `make test`: a measurement beside the
# benchmarks. Usage: tools/library-frames.sh [build/windows] [seconds]
set -euo pipefail
build=${1:-build/windows}
seconds=${2:-60}
exe="$(cd "$build" && pwd)/vellumor.exe"
[ -f "$exe" ] || { echo "library-frames: no $exe; build the windows preset first" >&2; exit 1; }
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
lib="$work/appdata/Plenith/Canvases"
mkdir -p "$lib"
python3 - "$lib" <<'PY'
import json, os, sys
lib = sys.argv[1]
def canvas(i):
    return json.dumps({"version": 8, "nodes": [
        {"id": f"n:sticky{i:011d}", "kind": "sticky", "x": 0, "y": 0, "w": 200, "h": 200,
         "text": f"Note {i}", "color": "yellow"},
        {"id": f"n:text{i:013d}", "kind": "text", "x": 240, "y": 40, "w": 240,
         "text": f"Label {i}"}]})
for i in range(10000):
    folder = lib if i < 100 else os.path.join(lib, f"Folder {i // 100:02d}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"Canvas {i:05d}.vellumor"), "w") as f:
        f.write(canvas(i))
PY
winpath() { winepath -w "$1" 2>/dev/null; }
export WINEPREFIX=${WINEPREFIX:-$work/prefix}
"$(dirname "$0")/wine-fonts.sh" >/dev/null 2>&1 || true
printf '@set APPDATA=%s\r\n@"%s"\r\n' "$(winpath "$work/appdata")" "$(winpath "$exe")" > "$work/start.bat"
log="$work/output.txt"
run() {
  VEXO_FRAME_STATS=all wine cmd /c "$(winpath "$work/start.bat")" >"$log" 2>&1 &
  local pid=$!
  # The library window comes up on its own; scroll it down and up while covers render.
  for _ in $(seq 1 60); do
    win=$(xdotool search --name '^Vellumor$' 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    sleep 1
  done
  end=$((SECONDS + seconds))
  while [ -n "${win:-}" ] && [ $SECONDS -lt $end ]; do
    xdotool mousemove --window "$win" 500 400 click --repeat 20 --delay 30 5 || true
    xdotool mousemove --window "$win" 500 400 click --repeat 20 --delay 30 4 || true
  done
  kill "$pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
}
export -f run winpath
export work seconds log
VEXO_WINE_STOP=1 "$(dirname "$0")/with-display.sh" bash -c run
python3 - "$log" <<'PY'
import os, re, sys
times = sorted(float(m.group(1)) for m in re.finditer(r"frame \d+ took ([0-9.]+) ms", open(sys.argv[1], errors="replace").read()))
if not times:
    sys.exit("library-frames: no frame was logged")
pick = lambda q: times[min(len(times) - 1, int(q * len(times)))]
slow = [l for l in open(sys.argv[1], errors="replace") if "took" in l]
slow.sort(key=lambda l: -float(re.search(r"took ([0-9.]+) ms", l).group(1)))
for l in slow[:int(os.environ.get("SHOW", "0"))]:
    print(l.rstrip())
print(f"{len(times)} frames: median {pick(0.5):.1f} ms, 95th {pick(0.95):.1f} ms, "
      f"99th {pick(0.99):.1f} ms, worst {times[-1]:.1f} ms")
# The window's own work, without presenting (software drawing under Wine).
own = sorted(float(m.group(1)) + float(m.group(2)) for m in re.finditer(
    r"build ([0-9.]+)(?: \([^)]*\))?, layout ([0-9.]+)", open(sys.argv[1], errors="replace").read()))
times = own
print(f"build and layout: median {pick(0.5):.1f} ms, 95th {pick(0.95):.1f} ms, "
      f"99th {pick(0.99):.1f} ms, worst {times[-1]:.1f} ms")
PY
