#!/usr/bin/env python3
"""Instructions per frame of a ui benchmark's timed loop, by phase, with the costliest functions.

Callgrind counts only inside Tester::Frame, which the benchmarks call once per iteration; their
set-up settles through other calls, so its frames are left out. A benchmark of the list's peer
(its name holds ImGui) is counted inside the peer's frame instead, for the ratio of the two.
Wall-clock ratios are noisy on a shared machine; these counts are not.

With --misses it counts instead the lines a frame misses in the first-level data cache (reads
and writes), under a model of a 32 KiB 8-way cache before a 1 MiB one: a frame that touches more
memory than it computes shows there, where instruction counts hide it.

A benchmark whose set-up draws its first frame through Tester::Frame (the canvas frames do)
has that frame counted too; --min-time=S runs the loop longer, so that it weighs less.

Usage: frame-callgrind.py [--misses] [--min-time=S] BENCH_BINARY BENCHMARK_REGEX [TOP]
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


def rows(text, events=1):
    """(the sum of the events shown, the rest of the line); an event callgrind leaves at 0 is '.'."""
    count = r"(?:([\d,]+)\s+\(\s*[\d.]+%\)|\.)"
    pattern = re.compile(r"\s*" + r"\s+".join([count] * events) + r"\s+(\S.*)")
    for line in text.splitlines():
        m = pattern.match(line)
        if m and any(m.group(i + 1) for i in range(events)):
            yield sum(int((m.group(i + 1) or "0").replace(",", "")) for i in range(events)), \
                m.group(events + 1)


def main():
    args = sys.argv[1:]
    misses = "--misses" in args
    min_time = next((a.split("=", 1)[1] for a in args if a.startswith("--min-time=")), "0.3")
    args = [a for a in args if a != "--misses" and not a.startswith("--min-time=")]
    if len(args) < 2:
        sys.exit(__doc__)
    if shutil.which("valgrind") is None or shutil.which("callgrind_annotate") is None:
        sys.exit("frame-callgrind: needs valgrind (apt-get install valgrind)")
    binary, bench = os.path.abspath(args[0]), args[1]
    if not os.access(binary, os.X_OK):
        sys.exit(f"frame-callgrind: no benchmark at {binary} (make bench builds it)")
    top = int(args[2]) if len(args) > 2 else 20
    cache = ["--cache-sim=yes", "--D1=32768,8,64", "--LL=1048576,16,64"] if misses else []
    show = ["--show=D1mr,D1mw", "--sort=D1mr,D1mw"] if misses else []
    events, unit = (2, "lines missed") if misses else (1, "instructions")
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "frames.cg")
        frame = "(anonymous namespace)::imguiList::frame()" if "ImGui" in bench \
            else "vexo::ui::Tester::Frame()"
        subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no", *cache,
                        f"--toggle-collect={frame}", f"--callgrind-out-file={out}",
                        binary, f"--benchmark_filter={bench}", f"--benchmark_min_time={min_time}"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        # Each loop frame settles once (the peer's starts one frame): the count of that call
        # from the frame is the count of frames.
        once = r"ImGui::NewFrame\(\)" if "ImGui" in bench else r"Tester::settle\(\)"
        frames = None
        calls = None
        for line in annotate(out, "--tree=caller", "--inclusive=yes").splitlines():
            if calls is not None and re.search(r"\*\s+\S*" + once, line):
                frames = calls
                break
            # The callers listed right above a function: the frame's count, if it is one.
            m = re.search(r"<\s+.*?(?:Tester::Frame|imguiList::frame)\(\)\s+\(([\d,]+)x\)", line)
            if m:
                calls = int(m.group(1).replace(",", ""))
            elif "<" not in line:
                calls = None
        if not frames:
            sys.exit("no frames counted: is the benchmark built with symbols and does it match?")
        inclusive = list(rows(annotate(out, "--inclusive=yes", *show), events))
        exclusive = sorted(rows(annotate(out, *show), events), key=lambda r: -r[0])
    total = next(c for c, name in inclusive if "PROGRAM TOTALS" in name)
    print(f"{frames} frames: {total / frames / 1000:.1f} K {unit} a frame")
    for phase, pattern in PHASES.items() if "ImGui" not in bench else ():
        cost = max([c for c, name in inclusive if re.search(pattern, name)] or [0])
        print(f"  {phase:8s} {cost / frames / 1000:6.1f} K")
    print(f"most costly functions, exclusive ({unit}):")
    shown = [(c, name) for c, name in exclusive if "PROGRAM TOTALS" not in name][:top]
    for cost, name in shown:
        name = re.sub(r"\s*\[.*\]$", "", name).replace("vexo::ui::", "").replace("detail::", "")
        print(f"  {cost / frames / 1000:6.2f} K  {name[:110]}")


if __name__ == "__main__":
    main()
