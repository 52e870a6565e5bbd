#!/usr/bin/env python3
"""Takes docs/welcome.png: the Windows program under Wine, started by the scenario driver over an
empty library, shows the welcome canvas in English zoomed to fit (Shift+1); the window's content
is saved once two captures in a row agree.

Usage: tools/welcome-screenshot.py [build folder] [picture]   (default build/windows, docs/welcome.png)
"""

import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tools" / "scenarios"))
import driver  # noqa: E402

TITLE = r"^Welcome to Vellumor\.vellumor - Vellumor$"


def content(env, wid, w, h):
    raw = subprocess.run(["xwd", "-id", wid, "-silent"], env=env, capture_output=True).stdout
    # The content without the sizing frame that Wine draws on the left, right and bottom.
    x, y = driver.CONTENT
    crop = f"{w - 2 * x}x{h - x}+{x}+{y}"
    return subprocess.run(["convert", "xwd:-", "-crop", crop, "+repage", "-strip", "png:-"],
                          input=raw, capture_output=True).stdout


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "windows").resolve()
    out = Path(sys.argv[2] if len(sys.argv) > 2 else ROOT / "docs" / "welcome.png")
    # The welcome canvas is seeded in the interface language, which Wine takes from LANG.
    os.environ["LANG"] = "en_US.UTF-8"
    driver.steady_layout()
    d = driver.Driver(build, build / "scenarios" / "welcome-screenshot")
    if not d.exe.is_file():
        print(f"welcome-screenshot: {d.exe} is not built", file=sys.stderr)
        return 1
    d.start()
    proc = None
    try:
        dir = d.work / "welcome"
        shutil.rmtree(dir, ignore_errors=True)
        (dir / "appdata").mkdir(parents=True)
        # The first start seeds the welcome canvas into the library; the second opens it.
        proc = d.launch(dir, [], {"VELLUMOR_QUIT_AFTER_FIRST_FRAME": "1"})
        proc.wait(60)
        d.end(proc)
        proc = d.launch(dir, ["{appdata}\\Plenith\\Canvases\\Welcome to Vellumor.vellumor"], {})
        found = driver.poll(60, lambda: d.windows(TITLE), every=0.3)
        if not found:
            raise driver.Failure("no welcome canvas window" + driver.said_by(dir / "output.txt"))
        wid, (_, _, w, h) = found[0]
        # A click on the empty canvas right of the frames, so that the key reaches the canvas.
        subprocess.run(["xdotool", "mousemove", "--window", wid, str(w - 180), str(h - 120),
                        "click", "1", "key", "--window", wid, "shift+1"], env=d.env, check=True)
        last, shot = None, None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            time.sleep(1)
            shot = content(d.env, wid, w, h)
            if shot and shot == last:
                break
            last = shot
        else:
            raise driver.Failure("the welcome canvas did not settle within 30 s")
        out.parent.mkdir(parents=True, exist_ok=True)
        out.write_bytes(shot)
        print(f"{out}: {len(shot)} bytes")
    finally:
        if proc:
            d.end(proc)
        d.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
