#!/usr/bin/env python3
"""The list benchmarks' times over ImGui's, for one or more builds, in alternating rounds.

A shared machine's speed drifts over minutes and its neighbours only ever add time, so a time
alone says little: each round runs every build once, each run interleaves its benchmarks with
ImGui's (random interleaving, eight short repetitions), and each list benchmark's fastest
repetition is divided by ImGui's fastest of the same run. The table gives, per build, the median
ratio over the rounds with its range. The fastest repetition moves less from run to run than the
median does; in a busy hour both move by several per cent, so compare builds in one session.

Usage: list-bench-ratios.py [--rounds N] [--filter REGEX] LIST_BENCH...
  e.g. tools/list-bench-ratios.py --rounds 6 --filter 'Jump' old/list_bench build/bench/bench/list_bench
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys


def run(binary, pattern):
    """{benchmark: ratio to ImGui's time of the same kind and row count} for one run."""
    out = subprocess.run(
        [binary, f"--benchmark_filter={pattern}", "--benchmark_min_time=0.1",
         "--benchmark_repetitions=8", "--benchmark_enable_random_interleaving=true",
         "--benchmark_format=json"],
        capture_output=True, text=True, check=True).stdout
    fastest = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            name = b["run_name"]
            fastest[name] = min(fastest.get(name, b["cpu_time"]), b["cpu_time"])
    ratios = {}
    for name, t in fastest.items():
        m = re.fullmatch(r"BM_List(Scroll|Jump)(\w*)/(\d+)", name)
        imgui = m and fastest.get(f"BM_ImGuiList{m.group(1)}/{m.group(3)}")
        if imgui:
            ratios[name] = t / imgui
    return ratios


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--filter", default="", help="which list benchmarks, e.g. Jump or Text/1000$")
    ap.add_argument("binaries", nargs="+")
    args = ap.parse_args()
    for b in args.binaries:
        if not os.access(b, os.X_OK):
            sys.exit(f"list-bench-ratios: no benchmark at {b} (make bench builds it)")
    kinds = "(Scroll|Jump)(Text)?"
    pattern = f"^BM_(List{kinds}|ImGuiList(Scroll|Jump))/"
    want = re.compile(args.filter)
    seen = {b: {} for b in args.binaries}
    for r in range(args.rounds):
        for b in args.binaries:
            for name, ratio in run(b, pattern).items():
                if want.search(name):
                    seen[b].setdefault(name, []).append(ratio)
        print(f"round {r + 1} of {args.rounds}", file=sys.stderr)
    names = sorted({n for ratios in seen.values() for n in ratios})
    width = max(len(n) for n in names) if names else 10
    print(f"{'':{width}}  " + "  ".join(f"{os.path.relpath(b)[-24:]:>24}" for b in args.binaries))
    for n in names:
        cells = []
        for b in args.binaries:
            v = seen[b].get(n, [])
            cells.append(f"{statistics.median(v):.2f} ({min(v):.2f}-{max(v):.2f})" if v else "-")
        print(f"{n:{width}}  " + "  ".join(f"{c:>24}" for c in cells))


if __name__ == "__main__":
    main()
