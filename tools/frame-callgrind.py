#!/usr/bin/env python3
"""Instructions per frame of a ui benchmark's timed loop, by phase, with the costliest functions.

Callgrind counts only inside Tester::Frame, which the benchmarks call once per iteration; their
set-up settles through other calls, so its frames are left out. Wall-clock ratios are noisy on a
shared machine; these counts are not.

Usage: frame-callgrind.py BENCH_BINARY BENCHMARK_REGEX [TOP]
  e.g. tools/frame-callgrind.py build/bench/bench/list_bench '^BM_ListJump/1000000$'
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

PHASES = {
    "build": r"_Function_handler<void \(vexo::ui::Context&\)",  # the view function
    "layout": r"engine::layout\(",
    "commit": r"engine::commit\(",
    "paint": r"engine::paint\(\)",
    "prune": r"engine::prune\(\)",
}


def annotate(out, *flags):
    args = ["callgrind_annotate", "--threshold=100", *flags, out]
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


def rows(text):
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(.*)", line)
        if m:
            yield int(m.group(1).replace(",", "")), m.group(2)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    if shutil.which("valgrind") is None or shutil.which("callgrind_annotate") is None:
        sys.exit("frame-callgrind: needs valgrind (apt-get install valgrind)")
    binary, bench = os.path.abspath(sys.argv[1]), sys.argv[2]
    if not os.access(binary, os.X_OK):
        sys.exit(f"frame-callgrind: no benchmark at {binary} (make bench builds it)")
    top = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "frames.cg")
        subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no",
                        "--toggle-collect=vexo::ui::Tester::Frame()", f"--callgrind-out-file={out}",
                        binary, f"--benchmark_filter={bench}", "--benchmark_min_time=0.3"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        # Each loop frame settles once: the count of that call is the count of frames.
        frames = None
        for line in annotate(out, "--tree=caller", "--inclusive=yes").splitlines():
            m = re.search(r"<\s+\S*Tester::Frame\(\)\s+\(([\d,]+)x\)", line)
            if m:
                frames = int(m.group(1).replace(",", ""))
                break
        if not frames:
            sys.exit("no frames counted: is the benchmark built with symbols and does it match?")
        inclusive = list(rows(annotate(out, "--inclusive=yes")))
        exclusive = list(rows(annotate(out)))
    total = next(c for c, name in inclusive if "PROGRAM TOTALS" in name)
    print(f"{frames} frames: {total / frames / 1000:.1f} K instructions a frame")
    for phase, pattern in PHASES.items():
        cost = max([c for c, name in inclusive if re.search(pattern, name)] or [0])
        print(f"  {phase:8s} {cost / frames / 1000:6.1f} K")
    print("most costly functions, exclusive:")
    shown = [(c, name) for c, name in exclusive if "PROGRAM TOTALS" not in name][:top]
    for cost, name in shown:
        name = re.sub(r"\s*\[.*\]$", "", name).replace("vexo::ui::", "").replace("detail::", "")
        print(f"  {cost / frames / 1000:6.2f} K  {name[:110]}")


if __name__ == "__main__":
    main()
