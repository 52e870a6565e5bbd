#!/usr/bin/env python3
"""The scenario driver: runs the Windows program under Wine through the rows of rows.py.

One virtual display (Xvfb) and one Wine prefix, made at the first run and kept in the build
folder, serve every row. A row starts the program with its arguments over a library of its own
(a temporary APPDATA), then takes its steps in order: wait for a window, drive it with xdotool,
probe its pixels (the window's own image by xwd, or the screen as the server holds it, read
from its frame buffer file, both cut by convert), probe files, wait for the program to
end; for the clipboard and drag and drop, fill and read the X clipboard (xclip) and run the
clipboard helper, another Windows program. Every wait polls against a time limit. A probe
marked `later` names the work it waits for: while it fails the row still passes and the probe is
listed as waiting; once it passes, the driver says that its mark can go. A row that leaves a key
held down in the X server fails, since the server would repeat it into the next row.

Probe coordinates are pixels of the window's content, from its top-left corner; the window's
size is its outer size, as the program asks for it.

Usage: driver.py <build folder> [--shard i/n] [row name]...   (WINEPREFIX names the prefix)

With --shard, the driver runs the i-th of n shares of the rows (counted from 1), so that n
drivers, each with a display, a prefix and a clipboard of its own, run all rows side by side.
"""

import base64
import contextlib
import ctypes
import hashlib
import io
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tarfile
import time
from dataclasses import dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent
TOOLS = HERE.parent
SCREEN = (1280, 1024)
# Where a window's content starts in its X window: Wine draws the sizing frame of a window whose
# title bar the program hides, 4 pixels on the left, right and bottom sides.
CONTENT = (4, 0)


# ===== Steps and probes (the vocabulary of rows.py) =====


@dataclass
class Window:
    """Waits for a visible top-level window whose title matches; later steps act on it."""

    title: str
    limit: float = 30
    # Another window than the current one: a box the current window opened, or the window
    # that one goes back to, when both have the same title.
    other: bool = False


@dataclass
class Xdo:
    """An xdotool command; "{win}" stands for the current window's id, "{appdata}" for the row's
    APPDATA folder as Windows sees it. Positions relative to a
    window (mousemove --window) are the X window's: the content's plus CONTENT."""

    args: list


@dataclass
class Exit:
    """Waits for the program to end with this status."""

    status: int = 0
    limit: float = 30


@dataclass
class Said:
    """Waits until a line of the program's output matches the pattern."""

    pattern: str
    limit: float = 30


@dataclass
class Size:
    """The current window's size."""

    w: int
    h: int
    later: str = ""

    def check(self, shot):
        got = (shot.w, shot.h)
        return got == (self.w, self.h), f"size {got[0]}x{got[1]}, want {self.w}x{self.h}"


@dataclass
class Pixel:
    """The colour at (x, y) of the current window, each channel within tol."""

    x: int
    y: int
    rgb: tuple
    tol: int = 4
    what: str = ""
    later: str = ""

    def check(self, shot):
        got = shot.at(self.x, self.y)
        ok = got is not None and all(abs(a - b) <= self.tol for a, b in zip(got, self.rgb))
        return ok, f"{self.what} at ({self.x}, {self.y}): {got}, want {self.rgb} ±{self.tol}"


@dataclass
class Dot:
    """Some pixel of the box around (x, y) darker than the colour around it by at least `by` in
    every channel, and the box's corners in that colour (within tol): a small mark such as a
    grid dot, found within `reach` pixels."""

    x: int
    y: int
    around: tuple
    by: int = 6
    reach: int = 2
    tol: int = 4
    what: str = ""
    later: str = ""

    def check(self, shot):
        r = self.reach
        for cx, cy in ((-r - 2, -r - 2), (r + 2, -r - 2), (-r - 2, r + 2), (r + 2, r + 2)):
            p = shot.at(self.x + cx, self.y + cy)
            if p is None or any(abs(a - b) > self.tol for a, b in zip(p, self.around)):
                return False, (f"{self.what} near ({self.x}, {self.y}): {p} beside it, want "
                               f"{self.around}")
        best = None
        for y in range(self.y - r, self.y + r + 1):
            for x in range(self.x - r, self.x + r + 1):
                p = shot.at(x, y)
                if p is None:
                    continue
                if best is None or sum(p) < sum(best):
                    best = p
        ok = best is not None and all(a - b >= self.by for a, b in zip(self.around, best))
        return ok, (f"{self.what} near ({self.x}, {self.y}): darkest {best}, want {self.by} "
                    f"below {self.around}")


def count_pixels(shot, box, test):
    """How many pixels of the box (x0, y0, x1, y1) pass test."""
    x0, y0, x1, y1 = box
    n = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            p = shot.at(x, y)
            if p and test(p):
                n += 1
    return n


@dataclass
class Ink:
    """At least `count` dark pixels (luma at most `luma`) in the box (x0, y0, x1, y1), and no
    more than a third of it: text on a light ground. With `light`, pixels of luma at least
    `luma`: text on a dark ground."""

    box: tuple
    count: int = 20
    luma: int = 110
    what: str = ""
    later: str = ""
    light: bool = False
    # Seconds to wait for it beyond the usual 15, for work that runs at low priority.
    patience: float = 0

    def check(self, shot):
        x0, y0, x1, y1 = self.box

        def inked(p):
            luma = (299 * p[0] + 587 * p[1] + 114 * p[2]) // 1000
            return luma >= self.luma if self.light else luma <= self.luma

        n = count_pixels(shot, self.box, inked)
        most = (x1 - x0) * (y1 - y0) // 3
        tone = "light" if self.light else "dark"
        return self.count <= n <= most, (f"{self.what} in {self.box}: {n} {tone} pixels, want "
                                         f"{self.count} to {most}")


def stem_width(shot, box, luma):
    """The mean length of the runs of dark pixels (luma at most `luma`) along the box's rows:
    how wide the strokes of the text in it are."""
    x0, y0, x1, y1 = box
    runs = []
    for y in range(y0, y1):
        n = 0
        for x in range(x0, x1 + 1):
            p = shot.at(x, y) if x < x1 else None
            if p and (299 * p[0] + 587 * p[1] + 114 * p[2]) // 1000 <= luma:
                n += 1
            elif n:
                runs.append(n)
                n = 0
    return sum(runs) / len(runs) if runs else 0


@dataclass
class Stems:
    """The strokes of the dark text in the box at least `ratio` times as wide as those of the
    text in `than`: a bold word beside regular ones."""

    box: tuple
    than: tuple
    ratio: float
    luma: int = 110
    what: str = ""
    later: str = ""

    def check(self, shot):
        got, base = stem_width(shot, self.box, self.luma), stem_width(shot, self.than, self.luma)
        ok = base > 0 and got >= self.ratio * base
        return ok, (f"{self.what}: strokes {got:.2f} px wide in {self.box}, {base:.2f} in "
                    f"{self.than}, want at least {self.ratio}x")


@dataclass
class Tint:
    """At least `count` pixels of the box (x0, y0, x1, y1) in the colour rgb, each channel
    within tol: a coloured part of a drawing whose exact place is not pinned down."""

    box: tuple
    rgb: tuple
    count: int = 10
    tol: int = 40
    what: str = ""
    later: str = ""

    def check(self, shot):
        n = count_pixels(shot, self.box,
                         lambda p: all(abs(a - b) <= self.tol for a, b in zip(p, self.rgb)))
        return n >= self.count, (f"{self.what} in {self.box}: {n} pixels near {self.rgb}, "
                                 f"want {self.count}")


@dataclass
class Like:
    """The box (x0, y0, x1, y1) looks like the picture (a PNG of the box's size, such as a
    golden of the native build): at least `share` of its pixels within tol in every channel."""

    box: tuple
    png: str
    tol: int = 24
    share: float = 0.998
    what: str = ""
    later: str = ""

    def check(self, shot):
        x0, y0, x1, y1 = self.box
        w, h = x1 - x0, y1 - y0
        want = subprocess.run(["convert", self.png, "-depth", "8", "rgb:-"],
                              capture_output=True).stdout
        if len(want) != 3 * w * h:
            return False, f"{self.what}: {self.png} is not {w} x {h}"
        near = 0
        for i, got in enumerate(shot.pixels(self.box)):
            if got and all(abs(a - b) <= self.tol for a, b in zip(got, want[3 * i:3 * i + 3])):
                near += 1
        return near >= self.share * w * h, (f"{self.what} in {self.box}: {near} of {w * h} "
                                            f"pixels as in {Path(self.png).name}, want "
                                            f"{self.share:.0%}")


@dataclass
class OnScreen:
    """Probes of the current window's place on the screen rather than of its own image: what
    shows over it, such as a pop-up menu or a box it opened. The server draws the pointer into
    the screen's pixels: probe away from it."""

    probes: list


# The pixels that Kept probes took, by name, for the Changed probes of later steps.
KEPT = {}


@dataclass
class Kept(Ink):
    """An Ink probe that, passing, keeps the box's pixels under `name`."""

    name: str = ""

    def check(self, shot):
        ok, text = super().check(shot)
        if ok:
            KEPT[self.name] = shot.pixels(self.box)
        return ok, text


@dataclass
class Changed:
    """The box's pixels differ from those a Kept probe of an earlier step took under `name`."""

    box: tuple
    name: str
    what: str = ""
    later: str = ""

    def check(self, shot):
        before = KEPT.get(self.name)
        ok = before is not None and shot.pixels(self.box) != before
        return ok, f"{self.what} in {self.box}: " + (
            "nothing kept before" if before is None else "changed" if ok else "unchanged")


@dataclass
class File:
    """A file of the row's APPDATA folder: present (with text matching `text` when given) or,
    with present False, absent."""

    path: str
    text: str = ""
    present: bool = True
    later: str = ""

    def check(self, appdata):
        p = appdata / self.path
        if not self.present:
            return not p.exists(), f"{self.path} exists, want none"
        # Read once: the program's safe write may replace the file between two looks, and a
        # file missing for a moment is a probe that has not passed yet.
        try:
            text = p.read_text(errors="replace") if p.is_file() else None
        except OSError:
            text = None
        if text is None:
            return False, f"{self.path} missing"
        if self.text and not re.fullmatch(self.text, text, re.S):
            return False, f"{self.path} holds {text!r}, want {self.text!r}"
        return True, self.path


@dataclass
class Outside:
    """A file of the row's APPDATA folder as programs of the host read it: passes when
    test(path) gives (True, what it found); until then what it found says why not."""

    path: str
    test: object
    what: str = ""
    later: str = ""

    def check(self, appdata):
        p = appdata / self.path
        if not p.is_file():
            return False, f"{self.path} missing"
        ok, said = self.test(p)
        return ok, f"{self.what or self.path}: {said}"


@dataclass
class Clipboard:
    """What the X server's clipboard gives as `target` (read with xclip, through Wine's bridge
    while a Windows program owns it): text matching `text`."""

    target: str
    text: str
    later: str = ""

    def check(self, env):
        try:
            r = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", self.target],
                               env=env, capture_output=True, timeout=5)
        except subprocess.TimeoutExpired:
            return False, f"the clipboard's {self.target}: no answer"
        got = r.stdout.decode(errors="replace") if r.returncode == 0 else None
        ok = got is not None and re.fullmatch(self.text, got, re.S) is not None
        return ok, f"the clipboard's {self.target}: {got!r}, want {self.text!r}"


@dataclass
class PutClip:
    """Puts the bytes on the X server's clipboard as `target`: xclip holds them until another
    program takes the clipboard or the row ends. The step ends once Windows programs see them:
    once the helper reads a clipboard format (a number or a registered name) holding the bytes
    `seen`, as in ("13", text in UTF-16); Wine's bridge takes them up on its own time."""

    target: str
    data: bytes
    seen: tuple


@dataclass
class Helper:
    """Starts the clipboard and drag test helper (cliphelper.exe of the build, another Windows
    program on the same desktop) with these arguments; it ends with the row. "{row}" stands for
    the row's folder as Windows sees it; an argument may also be a function of that folder.
    With `window`, waits for a visible window of that title; with `wait`, for the helper to end
    with status 0."""

    args: list
    window: str = ""
    wait: bool = False
    limit: float = 30


@dataclass
class Feed:
    """A signed release on a loopback update server (the updater tests' server and release key),
    over plain HTTP, which the updater takes from the local machine only. The program runs from
    a copy of its folder, row/program (File probes reach it as "../program/..."), which an
    install changes, with the test build's environment pointing the feed and key at the server
    and a relaunch ending the process with the development status (75). Needs a build with
    VEXO_UPDATE_TEST_FEED: other builds skip the row."""

    version: str
    notes: str
    # The archive's files besides ".vexo-version": name → text.
    files: dict = field(default_factory=dict)


@dataclass
class Row:
    name: str
    # Files of the APPDATA folder before the start: relative path → bytes or text.
    appdata: dict = field(default_factory=dict)
    # Program arguments; "{appdata}" stands for the APPDATA folder as Windows sees it.
    args: list = field(default_factory=list)
    # The program's environment over the driver's; None removes a variable.
    env: dict = field(default_factory=dict)
    steps: list = field(default_factory=list)
    feed: Feed = None
    # Keeps the screen of every probed step (step<i>.png), as SCENARIO_SHOTS=1 does for all rows.
    shots: bool = False
    # Prints how long after the start each step passed: the row's timing (as the opening of a
    # large canvas is measured), not a test of it.
    timed: bool = False


# ===== The display, the prefix and the program =====


class Failure(Exception):
    pass


def poll(limit, fn, every=0.1):
    """fn() until it returns something true, for at most limit seconds; its last value."""
    end = time.monotonic() + limit
    while True:
        v = fn()
        if v or time.monotonic() >= end:
            return v
        time.sleep(every)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def said_by(path, lines=5):
    """The last lines the program wrote, for a failure's message."""
    try:
        text = path.read_text(errors="replace").strip().splitlines()[-lines:]
    except OSError:
        return ""
    return "; it said: " + " | ".join(text) if text else ""


def winpath(p):
    return "Z:" + str(p).replace("/", "\\")


def system(name):
    """A system program by its path: Wine starts a bare name through start.exe, whose
    ShellExecuteEx now and then failed under load ("Internal error") before the program ran."""
    return f"C:\\windows\\system32\\{name}.exe"


def steady_layout():
    """Starts the programs of the rows with the address layout fixed: randomised, about one Wine
    process start in a thousand failed under load before the program ran (the shell's "Can't
    recognize" or a silent status 1), none of about 7,900 without. Where the system refuses it,
    the layout stays randomised."""
    libc = ctypes.CDLL(None, use_errno=True)
    current = libc.personality(0xFFFFFFFF)
    if current != -1:
        libc.personality(current | 0x0040000)  # ADDR_NO_RANDOMIZE


@contextlib.contextmanager
def x_display(display):
    """libX11 and a connection to the display, closed afterwards."""
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(display.encode())
    if not d:
        raise Failure(f"cannot open the display {display}")
    try:
        yield x, d
    finally:
        x.XCloseDisplay(d)


def clipboard_owner(display):
    """The window that owns the X clipboard (0 for none), as the X server says: asking the owner
    itself (xclip -o) while the clipboard passes to another may reach the one that is losing it."""
    with x_display(display) as (x, d):
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetSelectionOwner.restype = ctypes.c_ulong
        x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        return x.XGetSelectionOwner(d, x.XInternAtom(d, b"CLIPBOARD", 0))


def held_keys(display):
    """The keys the X server holds down, by their keysyms' names. A press whose release never
    reached the server (xdotool sends a key's release to the window itself once that window has
    lost the focus, so a window that closes on the press never passes it on) stays down, and
    the server repeats it into whatever has the focus next."""
    with x_display(display) as (x, d):
        x.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char * 32]
        x.XkbKeycodeToKeysym.restype = ctypes.c_ulong
        x.XkbKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                         ctypes.c_int]
        x.XKeysymToString.restype = ctypes.c_char_p
        x.XKeysymToString.argtypes = [ctypes.c_ulong]
        keys = (ctypes.c_char * 32)()
        x.XQueryKeymap(d, keys)
        down = [code for code in range(8, 256) if keys.raw[code // 8] >> (code % 8) & 1]
        names = [x.XKeysymToString(x.XkbKeycodeToKeysym(d, code, 0, 0)) for code in down]
        return [n.decode() if n else f"keycode {code}" for code, n in zip(down, names)]


class Display:
    def __init__(self, fbdir):
        # The server may write its number again later (a reset when its last client leaves, or
        # a second try at a display another server took meanwhile) and ends when it cannot: the
        # pipe stays open until the server ends, and it does not reset (-noreset).
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-nolisten", "tcp", "-noreset", "-screen", "0",
             f"{SCREEN[0]}x{SCREEN[1]}x24", "-fbdir", str(fbdir)],
            pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        # The number arrives once the server takes connections.
        ready, _, _ = select.select([r], [], [], 30)
        number = os.read(r, 64).decode().strip() if ready else ""
        self.pipe = r
        if not number:
            self.close()
            raise Failure("Xvfb did not start")
        self.name = ":" + number
        # The screen's pixels as the server holds them. `xwd -root` is no such image: it reads
        # each window through its visual and colormap and gives Wine's pop-up menus black.
        self.frame = Path(fbdir) / "Xvfb_screen0"

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.pipe)


class Shot:
    """The pixels of one window: its own image, or a cut of the whole screen's."""

    def __init__(self, env, wid, geometry, keep, frame, screen=False):
        self.geometry = geometry
        x, y, self.w, self.h = geometry
        # Clipped to the screen; pixels outside it read as None.
        cx, cy = max(x, 0), max(y, 0)
        cw, ch = min(x + self.w, SCREEN[0]) - cx, min(y + self.h, SCREEN[1]) - cy
        self.ox, self.oy, self.cw, self.ch = cx - x, cy - y, cw, ch
        # The window's own pixels, whatever covers it: a probe of the window is not spoilt by
        # another window over it. A window reaching past the screen's edge has no image of its
        # own: the screen's is cut instead.
        raw = b""
        if not screen and (cw, ch) == (self.w, self.h):
            raw = subprocess.run(["xwd", "-id", wid, "-silent"], env=env,
                                 capture_output=True).stdout
        crop = ["-crop", f"{cw}x{ch}+0+0"]
        if not raw:
            raw = frame.read_bytes()
            crop = ["-crop", f"{cw}x{ch}+{cx}+{cy}"]
        self.px = subprocess.run(
            ["convert", "xwd:-", *crop, "+repage", "-depth", "8", "rgb:-"], input=raw,
            capture_output=True).stdout
        self.keep = (raw, keep)

    def at(self, x, y):
        """The pixel at (x, y) of the window's content, or None off the screen."""
        x, y = x + CONTENT[0] - self.ox, y + CONTENT[1] - self.oy
        if not (0 <= x < self.cw and 0 <= y < self.ch):
            return None
        i = 3 * (y * self.cw + x)
        if i + 3 > len(self.px):
            return None
        return tuple(self.px[i:i + 3])

    def pixels(self, box):
        x0, y0, x1, y1 = box
        return [self.at(x, y) for y in range(y0, y1) for x in range(x0, x1)]

    def save(self):
        raw, path = self.keep
        subprocess.run(["convert", "xwd:-", str(path)], input=raw, capture_output=True)


class Driver:
    def __init__(self, build, work):
        self.build = build
        self.exe = build / "vellumor.exe"
        self.work = work
        self.prefix = Path(os.environ.get("WINEPREFIX") or build / "wineprefix-program")
        self.waiting = []
        self.ripe = []
        self.display = self.desktop = self.env = None
        self.warmups = 0
        # The row's other processes (the helper, xclip), ended with it.
        self.others = []
        # The current row keeps the screen of every probed step.
        self.shots = False

    def start(self):
        fb = self.work / "frame-buffer"
        fb.mkdir(parents=True, exist_ok=True)
        self.display = Display(fb)
        # Screenshots need the software renderer (the GPU is the program's default): swap chains
        # of child windows do not show on a virtual display. Rows that draw on the GPU say so.
        self.env = dict(os.environ, DISPLAY=self.display.name, WINEPREFIX=str(self.prefix),
                        WINEDEBUG="-all", VEXO_GPU="0")
        started = time.monotonic()
        # The prefix is made at the first run (that takes a while) and kept; its server stays
        # up for all the rows.
        r = run(["bash", str(TOOLS / "wine-server.sh"), "start"], env=self.env, timeout=240)
        if r.returncode != 0:
            raise Failure(f"the Wine prefix did not start: {r.stderr.strip()}")
        # Without a window manager Wine waits seconds for every window it manages; unmanaged
        # windows also keep the size the program asked for.
        user = self.prefix / "user.reg"
        if '"Managed"="N"' not in (user.read_text(errors="replace") if user.exists() else ""):
            # Not through a pipe: services that a Wine program starts keep its output open.
            subprocess.run(["wine", system("reg"), "add", "HKCU\\Software\\Wine\\X11 Driver",
                            "/v", "Managed", "/d", "N", "/f"], env=self.env, timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A program's first window starts the desktop (explorer.exe), and a program that makes
        # its windows while the desktop is still coming up cannot create them: the desktop is
        # started here, before the rows.
        self.desktop = subprocess.Popen(["wine", system("explorer"), "/desktop"], env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        if not poll(60, self.desktop_windows, every=0.2):
            raise Failure("the Wine desktop did not come up")
        # Its windows come before it takes those of other programs: under load a program that
        # starts right then cannot make its window ("cannot create the application window").
        # The program itself, showing one frame in a library of no row, finds the moment.
        if not poll(60, self.takes_windows, every=0.5):
            raise Failure("the Wine desktop takes no windows")
        print(f"prefix ready in {time.monotonic() - started:.1f} s, the desktop taking windows at "
              f"start {self.warmups}", flush=True)

    def stop(self):
        if self.env:
            run(["wineserver", "-k"], env=self.env)
        if self.desktop:
            try:
                os.killpg(self.desktop.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.desktop.wait()
        if self.display:
            self.display.close()

    # --- a row ---

    def windows(self, title):
        """Visible windows whose title matches, as (id, (x, y, w, h))."""
        ids = run(["xdotool", "search", "--onlyvisible", "--name", title], env=self.env)
        out = []
        for wid in ids.stdout.split():
            g = run(["xdotool", "getwindowgeometry", "--shell", wid], env=self.env).stdout
            v = dict(line.split("=", 1) for line in g.split() if "=" in line)
            try:
                out.append((wid, tuple(int(v[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))))
            except (KeyError, ValueError):
                pass
        return out

    def program_windows(self, program="vellumor.exe"):
        tree = run(["xwininfo", "-root", "-children"], env=self.env).stdout
        return [line for line in tree.splitlines() if f'"{program}"' in line]

    def desktop_windows(self):
        return self.program_windows("explorer.exe")

    def takes_windows(self):
        self.warmups += 1
        dir = self.work / "warm-up"
        shutil.rmtree(dir, ignore_errors=True)
        (dir / "appdata").mkdir(parents=True)
        proc = self.launch(dir, [], {"VELLUMOR_QUIT_AFTER_FIRST_FRAME": "1"})
        try:
            code = proc.wait(60)
        except subprocess.TimeoutExpired:
            raise Failure("the program's warm-up start did not end in 60 s"
                          + said_by(dir / "output.txt"))
        finally:
            self.end(proc)
        if code == 0:
            return True
        # Only the desktop's refusal is waited out: any other failed start is the program's own.
        said = said_by(dir / "output.txt")
        if "cannot create the application window" not in said:
            raise Failure(f"the program's warm-up start failed with {code}{said}")
        return False

    def launch(self, dir, args, env, exe=None):
        """Starts the program (the build's unless exe) over dir/appdata in a session of its own,
        its output in dir/output.txt."""
        appdata = dir / "appdata"
        # Wine sets APPDATA itself for every program it starts: a batch file sets it for ours.
        bat = dir / "start.bat"
        args = " ".join(f'"{a.replace("{appdata}", winpath(appdata))}"' for a in args)
        bat.write_text(f"@set APPDATA={winpath(appdata)}\r\n"
                       f'@"{winpath(exe or self.exe)}" {args}\r\n@exit /b %ERRORLEVEL%\r\n')
        with open(dir / "output.txt", "wb") as log:
            # The row ends by killing the session's process group, which holds the program and
            # a debugger that a crash starts.
            return subprocess.Popen(["wine", system("cmd"), "/c", winpath(bat)],
                                    env={k: v for k, v in dict(self.env, **env).items()
                                         if v is not None}, stdout=log,
                                    stderr=subprocess.STDOUT, start_new_session=True)

    def end(self, proc):
        # Also once the program reported its end: its process may still be on its way out,
        # holding its windows.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()

    def run_row(self, row):
        dir = self.work / re.sub(r"[^A-Za-z0-9]+", "-", row.name).strip("-")
        shutil.rmtree(dir, ignore_errors=True)
        appdata = dir / "appdata"
        appdata.mkdir(parents=True)
        for rel, data in row.appdata.items():
            p = appdata / rel
            p.parent.mkdir(parents=True, exist_ok=True)
            # A callable makes its bytes when the row runs (a generated canvas of 110 MB).
            if callable(data):
                data = data()
            p.write_bytes(data if isinstance(data, bytes) else data.encode())
        self.others = []
        exe, env = None, row.env
        if row.feed:
            exe, more = self.serve_feed(row.feed, dir)
            env = dict(env, **more)
        self.shots = row.shots
        proc = self.launch(dir, row.args, env, exe)
        started = time.monotonic()
        win = None
        try:
            for i, step in enumerate(row.steps):
                win = self.step(step, proc, win, appdata, dir / f"step{i}.png")
                if row.timed:
                    print(f"      {row.name}: step {i} ({type(step).__name__}) passed "
                          f"{time.monotonic() - started:.2f} s after the start", flush=True)
        finally:
            # The next row starts with every key up, also after a row that failed mid-gesture.
            held = self.release_keys()
            self.end(proc)
            for other in self.others:
                self.end(other)
            # The next row starts on an empty screen.
            if not poll(15, lambda: not self.program_windows()):
                raise Failure("the program's windows stayed after it was stopped")
        if held:
            raise Failure(f"the row left {', '.join(held)} held down in the X server")
        return time.monotonic() - started

    def release_keys(self):
        """Releases the keys the X server holds down; the keys that were. A display that cannot
        be asked gives none, so that a row's own failure is the one told."""
        try:
            held = held_keys(self.display.name)
        except Failure:
            return []
        if named := [k for k in held if not k.startswith("keycode")]:
            run(["xdotool", "keyup", *named], env=self.env, timeout=10)
        return held

    def takes_feed(self):
        cache = self.build / "CMakeCache.txt"
        text = cache.read_text(errors="replace") if cache.exists() else ""
        return re.search(r"^VEXO_UPDATE_TEST_FEED:BOOL=(ON|1|TRUE|YES)$", text, re.M) is not None

    def serve_feed(self, feed, dir):
        """Copies the program's folder, packs and signs the release, starts the server: the
        program to start and the environment that points it there."""
        program = dir / "program"
        program.mkdir()
        shutil.copy2(self.exe, program / self.exe.name)
        www = dir / "www"
        www.mkdir()
        packed = io.BytesIO()
        with tarfile.open(fileobj=packed, mode="w:gz", format=tarfile.USTAR_FORMAT) as tar:
            for name, text in {".vexo-version": feed.version + "\n", **feed.files}.items():
                data = text.encode()
                info = tarfile.TarInfo(name)
                info.size, info.mode, info.mtime = len(data), 0o644, 0
                tar.addfile(info, io.BytesIO(data))
        archive = packed.getvalue()
        (www / "release.tar.gz").write_bytes(archive)
        keys = (TOOLS.parent / "vexo" / "internal" / "update" / "builders_test.h").read_text()
        seed, public = (re.search(rf'{name} = "([0-9a-f]{{64}})"', keys)[1]
                        for name in ("kTestSeed", "kTestPublic"))
        # Ed25519 over the archive's SHA-256 digest, as the release tooling signs; node signs
        # (the product only verifies).
        sign = ("const c = require('crypto'); const [seed, digest] = process.argv.slice(1);"
                "const key = c.createPrivateKey({key: Buffer.concat([Buffer.from("
                "'302e020100300506032b657004220420', 'hex'), Buffer.from(seed, 'hex')]),"
                "format: 'der', type: 'pkcs8'});"
                "process.stdout.write(c.sign(null, Buffer.from(digest, 'hex'), key)"
                ".toString('base64'));")
        r = run(["node", "-e", sign, seed, hashlib.sha256(archive).hexdigest()], timeout=30)
        if r.returncode != 0:
            raise Failure(f"signing the release: {r.stderr.strip()}")
        server = subprocess.Popen(
            ["node", str(TOOLS.parent / "vexo" / "modules" / "testdata" / "update_server.js"),
             str(www)], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, start_new_session=True)
        self.others.append(server)
        ready, _, _ = select.select([server.stdout], [], [], 30)
        line = server.stdout.readline().split() if ready else []
        if len(line) != 2:
            raise Failure("the update server did not start")
        base = f"http://127.0.0.1:{int(line[0])}"
        manifest = {"version": feed.version, "notes": feed.notes,
                    "date": "2026-01-02T03:04:05Z", "url": base + "/release.tar.gz",
                    "size": len(archive), "signature": r.stdout.strip()}
        (www / "update.json").write_text(json.dumps(manifest))
        env = {"VEXO_TEST_UPDATE_FEED": base + "/update.json",
               "VEXO_TEST_UPDATE_KEY": base64.b64encode(bytes.fromhex(public)).decode(),
               "VEXO_TEST_UPDATE_DEV": "1"}
        return program / self.exe.name, env

    def step(self, step, proc, win, appdata, png):
        said = lambda: said_by(png.parent / "output.txt")
        if isinstance(step, Window):
            skip = win[0] if step.other and win else None
            found = poll(step.limit,
                         lambda: [w for w in self.windows(step.title) if w[0] != skip]
                         or proc.poll() is not None, every=0.2)
            if found is True or not found:
                ended = ""
                if proc.poll() is not None:
                    ended = f" (the program ended with {proc.returncode})"
                raise Failure(
                    f"no window titled {step.title!r} within {step.limit} s{ended}{said()}")
            return found[0]
        if isinstance(step, Said):
            out = png.parent / "output.txt"
            pattern = re.compile(step.pattern, re.M)
            if not poll(step.limit,
                        lambda: out.exists() and pattern.search(out.read_text(errors="replace"))):
                raise Failure(f"the program did not say {step.pattern!r} within {step.limit} s"
                              f"{said()}")
            return win
        if isinstance(step, Exit):
            try:
                status = proc.wait(step.limit)
            except subprocess.TimeoutExpired:
                raise Failure(f"the program did not end within {step.limit} s{said()}")
            if status != step.status:
                raise Failure(f"the program ended with {status}, want {step.status}{said()}")
            return win
        if isinstance(step, Xdo):
            if win is None:
                raise Failure("xdotool steps need a window first")
            args = [a.replace("{win}", win[0]).replace("{appdata}", winpath(appdata))
                    if isinstance(a, str) else str(a) for a in step.args]
            r = run(["xdotool", *args], env=self.env, timeout=30)
            if r.returncode != 0:
                raise Failure(f"xdotool {' '.join(args)}: {r.stderr.strip()}")
            return win
        if isinstance(step, list):
            self.probe(step, win, appdata, png)
            return win
        if isinstance(step, OnScreen):
            self.probe(step.probes, win, appdata, png, screen=True)
            return win
        if isinstance(step, PutClip):
            self.put_clip(step, png.parent)
            return win
        if isinstance(step, Helper):
            self.helper(step, png.parent)
            return win
        raise Failure(f"unknown step {step!r}")

    def put_clip(self, step, dir):
        before = clipboard_owner(self.display.name)
        # In the foreground (-quiet), so that the row's end can stop it.
        xclip = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", step.target,
                                  "-i"], env=self.env, stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
        self.others.append(xclip)
        xclip.stdin.write(step.data)
        xclip.stdin.close()
        # Nothing asks for the clipboard until xclip holds it. Wine's bridge (Wine 8), asked for
        # its targets just as it lost the clipboard to xclip, now and then took xclip's contents
        # up and then answered no Windows program: each of their clipboard calls waited 5 s.
        if not poll(10, lambda: clipboard_owner(self.display.name) not in (before, 0)):
            raise Failure("xclip did not take the clipboard")
        offered = lambda: step.target in run(["xclip", "-o", "-selection", "clipboard", "-t",
                                              "TARGETS"], env=self.env, timeout=5).stdout.split()
        if not poll(10, offered):
            raise Failure(f"xclip did not offer {step.target} on the clipboard")
        got = dir / "seen.txt"
        looks = []

        def seen():
            got.unlink(missing_ok=True)
            name, want = step.seen
            proc = self.start_helper(["get", winpath(got), name], dir)
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                pass
            self.end(proc)
            # "<format> <hex bytes>", "-" when it has none; a name may hold spaces.
            line = got.read_text().rsplit(None, 1) if got.exists() else []
            looks.append(" ".join(line)[:120] if line else "nothing written")
            return len(line) == 2 and line[1] != "-" and want in bytes.fromhex(line[1])

        if not poll(15, seen):
            # What each look found tells a bridge that never took the bytes up (the old
            # clipboard's bytes) from one that took them and failed to render them ("-").
            raise Failure(f"Windows programs did not see the {step.target} of xclip as "
                          f"{step.seen[0]} within 15 s; the helper saw: {'; '.join(looks)}")

    def start_helper(self, args, dir):
        exe = self.build / "vexo" / "internal" / "windows" / "cliphelper.exe"
        if not exe.is_file():
            raise Failure(f"{exe} is not built")
        with open(dir / "helper.txt", "ab") as log:
            return subprocess.Popen(["wine", str(exe), *args], env=self.env,
                                    stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=subprocess.STDOUT, start_new_session=True)

    def helper(self, step, dir):
        row = winpath(dir)
        args = [a(row) if callable(a) else a.replace("{row}", row) for a in step.args]
        proc = self.start_helper(args, dir)
        self.others.append(proc)
        if step.window and not poll(step.limit, lambda: self.windows(step.window), every=0.2):
            raise Failure(f"the helper showed no window titled {step.window!r} within "
                          f"{step.limit} s")
        if step.wait:
            try:
                status = proc.wait(step.limit)
            except subprocess.TimeoutExpired:
                raise Failure(f"the helper {args[0]} did not end within {step.limit} s")
            if status != 0:
                raise Failure(f"the helper {args[0]} ended with {status}")

    def probe(self, probes, win, appdata, png, screen=False):
        """Polls the probes together: done when all pass, or when the required ones pass and
        the waiting ones had a moment more."""
        subjects = {File: appdata, Outside: appdata, Clipboard: self.env}
        pixels = [p for p in probes if type(p) not in subjects]
        if pixels and win is None:
            raise Failure("pixel probes need a window first")
        results, shot, settled = {}, None, None
        end = time.monotonic() + 15 + max((getattr(p, "patience", 0) for p in probes), default=0)
        while True:
            if pixels:
                # The window may have moved or been resized since it was found.
                now = dict(self.windows(".")).get(win[0], win[1])
                shot = Shot(self.env, win[0], now, png, self.display.frame, screen)
            for p in probes:
                results[id(p)] = p.check(subjects.get(type(p), shot))
            required = all(results[id(p)][0] for p in probes if not p.later)
            if all(ok for ok, _ in results.values()):
                break
            t = time.monotonic()
            if required:
                settled = settled or t
                if t - settled > 2:
                    break
            if t >= end:
                break
            time.sleep(0.2)
        failed = []
        for p in probes:
            ok, text = results[id(p)]
            if p.later:
                (self.ripe if ok else self.waiting).append(f"{text} [{p.later}]")
            elif not ok:
                failed.append(text)
        # SCENARIO_SHOTS=1 keeps the screen of every probed step, for looking at a row's run.
        keep = os.environ.get("SCENARIO_SHOTS") == "1" or self.shots
        if keep or failed or any(p.later and not results[id(p)][0] for p in probes):
            if shot:
                shot.save()
        if failed:
            where = f" (screen in {png}, the window at {tuple(shot.geometry)})" if shot else ""
            raise Failure("; ".join(failed) + where)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    # rows.py takes the step types from this module, whatever name it runs under.
    sys.modules.setdefault("driver", sys.modules[__name__])
    sys.path.insert(0, str(HERE))
    import rows

    build = Path(sys.argv[1]).resolve()
    names = sys.argv[2:]
    work = build / "scenarios"
    chosen = rows.ROWS
    if names[:1] == ["--shard"] and len(names) >= 2:
        m = re.fullmatch(r"([0-9]+)/([0-9]+)", names[1])
        if not m or not 1 <= int(m[1]) <= int(m[2]):
            print(f"scenarios: --shard {names[1]}: want i/n with 1 <= i <= n", file=sys.stderr)
            return 2
        i, n = int(m[1]), int(m[2])
        # Every n-th row: neighbours in the table (the clipboard rows, the slow drags) go to
        # different shares. The warm-up's folder is the share's own.
        chosen = chosen[i - 1::n]
        work = work / f"shard-{i}-of-{n}"
        names = names[2:]
    if names:
        unknown = set(names) - {r.name for r in rows.ROWS}
        chosen = [r for r in chosen if r.name in names]
        if unknown:
            print(f"scenarios: no such row: {', '.join(sorted(unknown))}", file=sys.stderr)
            return 2
    steady_layout()
    d = Driver(build, work)
    if not d.exe.is_file():
        print(f"scenarios: {d.exe} is not built", file=sys.stderr)
        return 1
    failures = 0
    try:
        try:
            d.start()
        except (Failure, subprocess.TimeoutExpired) as e:
            print(f"FAIL  start: {e}", flush=True)
            return 1
        for row in chosen:
            if row.feed and not d.takes_feed():
                print(f"skip  {row.name}: the build was configured without "
                      f"-DVEXO_UPDATE_TEST_FEED=ON", flush=True)
                continue
            try:
                took = d.run_row(row)
                print(f"ok    {row.name} ({took:.1f} s)", flush=True)
            except Failure as e:
                failures += 1
                print(f"FAIL  {row.name}: {e}", flush=True)
    finally:
        d.stop()
    for w in d.waiting:
        print(f"waiting: {w}")
    for r in d.ripe:
        print(f"passes now, drop its later mark: {r}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
