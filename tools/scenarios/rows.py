"""The rows of the scenario driver (driver.py): what the Windows program does under Wine.

Coordinates are pixels of the window's content, from its top-left corner. A probe that waits for
work not done yet names it, as in `Pixel(..., later='issue "Canvas chrome"')`: the driver lists
it as waiting while it fails, and says when it passes so that the mark can go.
"""

import base64
import functools
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

from driver import (CONTENT, Changed, Clipboard, Dot, Exit, Feed, File, Helper, Ink, Kept, Like,
                    OnScreen, Outside, Pixel, PutClip, Row, Said, Size, Stems, Tint, Window, Xdo)

LIBRARY = "Plenith/Canvases"
# The light theme: the canvas colour (its Surface) and the library tile's fill (the same).
SURFACE = (244, 244, 245)
STICKY = (255, 236, 160)

# The fixture canvas. Its camera puts canvas point p at content point p + (40, 60) at zoom 1,
# where the grid spacing is 24: grid points show at (24i + 40, 24j + 60).
CAMERA = (40, 60)
FIXTURE = {
    "version": 8,
    "name": "Fixture",
    "camera": {"X": CAMERA[0], "Y": CAMERA[1], "Z": 1},
    "nodes": [
        {"id": "n:frame00000000001", "kind": "frame", "x": 600, "y": 0, "w": 560, "h": 380,
         "text": "Frame"},
        {"id": "n:sticky0000000001", "kind": "sticky", "x": 40, "y": 40, "w": 200, "h": 200,
         "text": "Sticky", "color": "yellow"},
        {"id": "n:md00000000000001", "kind": "markdown", "x": 280, "y": 40, "w": 280, "h": 200,
         "text": "# Heading\n\nSome **bold** words and a longer line of plain text."},
        {"id": "n:text000000000001", "kind": "text", "x": 40, "y": 280, "w": 240,
         "text": "A text label"},
        {"id": "n:code000000000001", "kind": "code", "x": 640, "y": 80, "w": 480, "h": 120,
         "text": "int main() { return 0; }", "lang": "cpp"},
    ],
}


def screen(x, y):
    return x + CAMERA[0], y + CAMERA[1]


def menu_box(pointer, box):
    """A box of a pop-up menu opened at the pointer (an X window position, as xdotool takes
    it), in content coordinates."""
    x, y = pointer[0] - CONTENT[0], pointer[1] - CONTENT[1]
    return (x + box[0], y + box[1], x + box[2], y + box[3])


def fixture_with(*nodes, **more):
    """The fixture canvas with more cards (and other members)."""
    return dict(FIXTURE, nodes=FIXTURE["nodes"] + list(nodes), **more)


def library_of(canvas, settings='{"grid": true}'):
    """A library holding the canvas as "Fixture", and the settings file."""
    return {
        f"{LIBRARY}/Fixture.vellumor": json.dumps(canvas, indent=2),
        "Plenith/settings.json": settings,
    }


FIXTURE_LIBRARY = library_of(FIXTURE)

# The probes of the fixture canvas's window.
CANVAS = [
    Size(1280, 820),
    # Midway between the grid points (48, 432) and (72, 456), below the cards.
    Pixel(*screen(60, 444), SURFACE, tol=3, what="canvas colour"),
    Dot(*screen(48, 456), around=SURFACE, what="grid dot"),
    Pixel(*screen(140, 220), STICKY, tol=3, what="sticky fill"),
    Ink((*screen(290, 50), *screen(550, 150)), count=40, what="Markdown text"),
]

CANVAS_TITLE = r"^Fixture\.vellumor - Vellumor$"


def sticky_saved_at(x, y):
    """The fixture's sticky note at canvas point (x, y) in the file on disk."""
    return File(f"{LIBRARY}/Fixture.vellumor",
                text=r'.*"id": "n:sticky0000000001",\s*"kind": "sticky",\s*"x": %d,\s*"y": %d,.*'
                % (x, y))

# The source tree, for the test data the rows show.
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def data_url(mime, path):
    with open(path, "rb") as f:
        return f"data:{mime};base64," + base64.b64encode(f.read()).decode()


# The fixture with a Markdown table and an animated picture (red and green a second each, for
# ever, 8 × 8 drawn 160 × 160) beside its code card and text label.
GIF_SRC = data_url("image/gif", os.path.join(SOURCE, "internal", "cards", "testdata", "gif",
                                              "slow-forever.gif"))
CARDS = dict(FIXTURE, nodes=FIXTURE["nodes"] + [
    {"id": "n:table00000000001", "kind": "markdown", "x": 640, "y": 420, "w": 400, "h": 160,
     "text": "| Plan | Day |\n|---|---|\n| Draft | Mon |\n| Review | Tue |"},
    {"id": "n:gif0000000000001", "kind": "picture", "x": 320, "y": 300, "w": 160,
     "asset": "a:gif0000000000001"},
], assets={"a:gif0000000000001": {"id": "a:gif0000000000001", "mime": "image/gif",
                                   "name": "anim.gif", "w": 8, "h": 8, "src": GIF_SRC}})
CARDS_LIBRARY = library_of(CARDS)

# The fixture with a diagram card below the text label and a Markdown card with a Mermaid fence
# below the code card.
DIAGRAMS = fixture_with(
    {"id": "n:diagram00000001", "kind": "diagram", "x": 40, "y": 340, "w": 400, "h": 120,
     "text": "flowchart LR\n  A[Start] --> B[Stop]\n"},
    {"id": "n:fence0000000001", "kind": "markdown", "x": 640, "y": 420, "w": 400, "h": 260,
     "text": "Fence\n\n```mermaid\nflowchart LR\n  C[One] --> D[Two]\n```\n"},
)
DIAGRAMS_LIBRARY = library_of(DIAGRAMS)

# The library window at 1040 x 720 under a 38-high title bar: a grid of 4 columns of cards
# 229.5 wide, 22 apart from x 28, their pictures 252 high from y 68, the name below from y 330;
# the glass toolbar centred 16 above the bottom. The fixture library with a folder: the folder
# card "Projects" first, then the newest canvas (the welcome canvas, seeded at the start), then
# "Fixture" in the third column, whose cover shows its sticky note once rendered.
LIBRARY_FOLDERS = dict(FIXTURE_LIBRARY, **{
    f"{LIBRARY}/Projects/Plan.vellumor": json.dumps(FIXTURE, indent=2),
})
FOLDER_FRONT = {"light": (163, 207, 248), "dark": (62, 133, 204)}
LIBRARY_WINDOW = [
    Size(1040, 720),
    Ink((544, 328, 750, 350), count=15, what="the Fixture card's name"),
    Ink((400, 660, 640, 704), count=30, what="the toolbar's labels"),
]


def library_window(theme):
    return [*LIBRARY_WINDOW,
            Tint((40, 220, 245, 310), FOLDER_FRONT[theme], count=200, tol=30,
                 what=f"the folder's front panel, {theme}"),
            Tint((537, 75, 755, 315), STICKY, count=50, tol=30,
                 what="the sticky note on the Fixture card's cover")]


def canvas_row(name, steps, appdata=FIXTURE_LIBRARY):
    """A row that starts the program on the fixture canvas and waits for its window first."""
    return Row(name, appdata=appdata, args=["{appdata}\\Plenith\\Canvases\\Fixture.vellumor"],
               steps=[Window(CANVAS_TITLE), *steps])

# The fixture with pen colours no preset shows: the ballpoint magenta, the pencil pure green.
PENS_LIBRARY = dict(FIXTURE_LIBRARY, **{
    "Plenith/settings.json": '{"grid": true, "penColors": {"": "#ff00ff", "pencil": "#00ff00"}}',
})
# The "Ink tools" tray docked at the top of the 1280-wide window, centred: 410 wide from x 435,
# its pens 34 × 62 from x 441, 2 apart (ballpoint, marker, pencil), hanging below the title bar
# with their tips down.
TRAY_PENS = {"ballpoint": (441, 475), "marker": (477, 511), "pencil": (513, 547)}
TRAY_ROWS = (10, 140)


# The fixture with immersive Markdown writing on.
IMMERSIVE_LIBRARY = dict(FIXTURE_LIBRARY, **{
    "Plenith/settings.json": '{"grid": true, "markdownImmersive": true}',
})
# The full view's bar buttons (Edit, or Live View and Done), left of the caption buttons.
MD_BAR = (940, 4, 1136, 30)


def tray_pen_box(pen):
    # 16 px either side: under Wine the tray came out about 15 px left of this reckoning (its
    # end buttons measure otherwise), and the pens beside hold neither probed colour.
    return (TRAY_PENS[pen][0] - 16, TRAY_ROWS[0], TRAY_PENS[pen][1] + 16, TRAY_ROWS[1])


@functools.cache
def generated_canvas(megabytes):
    """tools/gen-canvas.py's canvas of about this size (the same bytes every time)."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "canvas.vellumor")
        subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "..", "gen-canvas.py"),
                        str(megabytes), out], check=True)
        with open(out, "rb") as f:
            return f.read()


ROWS = [
    # The smoke test: the first window presents a frame, closes, and the program ends with 0.
    # An empty library gets the welcome canvas, recorded with the welcome language it is in.
    Row(
        "first frame",
        env={"VELLUMOR_QUIT_AFTER_FIRST_FRAME": "1"},
        timed=True,
        steps=[
            Exit(0),
            [
                File(f"{LIBRARY}/Welcome to Vellumor.vellumor", text=r'\{\n  "version": 8,.*'),
                File(f"{LIBRARY}/.seeded",
                     text=r"[0-9]+:[0-9a-f]{64}\n(en|zh-Hans|zh-Hant|ja|ko|de|fr|es|pt)"),
            ],
        ],
    ),
    # The first frame drawn by Direct3D (wined3d under Wine), the program's default without
    # VEXO_GPU: the log names the renderer, and the program ends with 0. What it drew is not on
    # the screen: swap chains of child windows do not show on a virtual display.
    Row(
        "first frame on the GPU",
        env={"VELLUMOR_QUIT_AFTER_FIRST_FRAME": "1", "VEXO_GPU": None},
        steps=[
            Said(r"vexo: drawing with Direct3D 11"),
            Exit(0),
        ],
    ),
    # The program opens no page, so the web engine's variables never reach a browser; a release
    # build still says at start-up what a page would get (remote debugging dropped), and the
    # first frame comes as before.
    Row(
        "web engine variables said at start",
        env={"VELLUMOR_QUIT_AFTER_FIRST_FRAME": "1",
             "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": "C:\\nowhere",
             "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS": "--lang=de --remote-debugging-port=9222"},
        steps=[
            Said(r"vexo: WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=.*nowhere.*: the web engine is "
                 r"loaded from that folder"),
            Said(r"vexo: WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=.*: dropped "
                 r"--remote-debugging-port=9222: a release build takes no remote debugging"),
            Exit(0),
        ],
    ),
    # No arguments: the library window with a folder card and a card for the canvas with its
    # cover; a click on the canvas card opens the canvas in its window.
    # Opening a canvas of 110 MB (tools/gen-canvas.py's, as the opening benchmark reads) until
    # its first frame is on the screen: the time from the start to the program's end is the
    # row's measure (goal 1.5 s); "first frame" above times the same start with a small canvas.
    Row(
        "110 MB canvas to its first frame",
        appdata={f"{LIBRARY}/Large.vellumor": lambda: generated_canvas(110),
                 "Plenith/settings.json": '{"grid": true}'},
        args=["{appdata}\\Plenith\\Canvases\\Large.vellumor"],
        env={"VELLUMOR_QUIT_AFTER_FIRST_FRAME": "1"},
        timed=True,
        steps=[Exit(0, limit=60)],
    ),
    Row(
        "library window",
        appdata=LIBRARY_FOLDERS,
        steps=[
            Window(r"^Vellumor$"),
            library_window("light"),
            Xdo(["mousemove", "--window", "{win}", 650, 194, "sleep", 0.3, "click", 1]),
            Window(CANVAS_TITLE),
            [Size(1280, 820)],
        ],
    ),
    # The canvas window covers the library's; raised again while the program is idle, the
    # library window shows its last frame, not black.
    Row(
        "library window raised again",
        appdata=LIBRARY_FOLDERS,
        steps=[
            Window(r"^Vellumor$"),
            library_window("light"),
            Xdo(["mousemove", "--window", "{win}", 650, 194, "sleep", 0.3, "click", 1]),
            Window(CANVAS_TITLE),
            [Size(1280, 820)],
            Window(r"^Vellumor$"),
            Xdo(["windowraise", "{win}", "sleep", 1]),
            library_window("light"),
        ],
    ),
    # The same library in the dark theme: the folder's darker front, the cover the same.
    Row(
        "library window, dark",
        appdata=dict(LIBRARY_FOLDERS, **{"Plenith/settings.json": '{"theme": "dark"}'}),
        steps=[
            Window(r"^Vellumor$"),
            [LIBRARY_WINDOW[0], *library_window("dark")[3:]],
        ],
    ),
    # The canvas as argument: its window, painted under its camera.
    canvas_row("canvas window", steps=[CANVAS]),
    # The fixture's Markdown card: "bold" and the heading in bold strokes, "words" beside them in
    # regular ones. Wine's own Tahoma Bold had the regular's stems (bold 0.96x the regular word,
    # the heading, 1.6 times the text's size, 2.05x); DirectWrite's bold from the regular face
    # gives 1.42x and 2.74x.
    canvas_row("bold text drawn bold", steps=[
        CANVAS[:1],
        [Stems((377, 146, 404, 170), than=(409, 146, 444, 170), ratio=1.25,
               what="**bold** beside the regular word after it"),
         Stems((339, 110, 430, 145), than=(409, 146, 444, 170), ratio=2.3,
               what="the heading beside a regular word")],
    ]),
    # A drag moves the sticky note by (100, 40) and autosave writes it; Ctrl+Z puts it back,
    # and that is saved too.
    canvas_row(
        "move a card and undo",
        steps=[
            CANVAS[2:3],
            Xdo(["mousemove", "--window", "{win}", *screen(140, 140), "sleep", 0.2,
                 "mousedown", 1, "sleep", 0.2,
                 "mousemove", "--window", "{win}", *screen(190, 160), "sleep", 0.2,
                 "mousemove", "--window", "{win}", *screen(240, 180), "sleep", 0.2,
                 "mouseup", 1]),
            [sticky_saved_at(140, 80)],
            Xdo(["key", "--window", "{win}", "ctrl+z"]),
            [sticky_saved_at(40, 40)],
        ],
    ),
    # P and a rough rectangle below the cards, held still at its end: after the hold's half
    # second the release stores the clean rectangle, one ink card of 8 points (16 numbers).
    canvas_row(
        "hold a rectangle straight",
        steps=[
            CANVAS[1:2],
            Xdo(["mousemove", "--window", "{win}", *screen(60, 460), "click", 1, "sleep", 0.2,
                 "key", "--window", "{win}", "p", "sleep", 0.2,
                 "mousemove", "--window", "{win}", *screen(100, 400), "sleep", 0.2,
                 "mousedown", 1, "sleep", 0.1,
                 *[a for (x0, y0, x1, y1) in ((100, 400, 400, 404), (400, 404, 398, 520),
                                              (398, 520, 102, 518), (102, 518, 100, 401))
                   for i in range(1, 11)
                   for a in ("mousemove", "--window", "{win}",
                             *screen(x0 + (x1 - x0) * i // 10 + i % 2,
                                     y0 + (y1 - y0) * i // 10 + i % 3),
                             "sleep", 0.03)],
                 "mousemove", "--window", "{win}", *screen(100, 400),
                 "sleep", 0.8, "mouseup", 1]),
            [File(f"{LIBRARY}/Fixture.vellumor",
                  text=r'(?!.*"kind": "ink".*"kind": "ink").*"kind": "ink".*?'
                       r'"points": \[(?:\s*-?[0-9.e+]+,){15}\s*-?[0-9.e+]+\s*\].*')],
        ],
    ),
    # P and a stroke across the empty canvas below the cards: it shows in the ink's colour
    # along its path, and autosave writes exactly one "ink" card.
    canvas_row(
        "draw a stroke",
        steps=[
            CANVAS[1:2],
            Xdo(["mousemove", "--window", "{win}", *screen(60, 460), "click", 1, "sleep", 0.2,
                 "key", "--window", "{win}", "p", "sleep", 0.2,
                 "mousemove", "--window", "{win}", *screen(60, 380), "sleep", 0.2,
                 "mousedown", 1, "sleep", 0.1,
                 *[a for x in range(100, 481, 40)
                   for a in ("mousemove", "--window", "{win}", *screen(x, 380 + x // 20),
                             "sleep", 0.05)],
                 "mouseup", 1]),
            [File(f"{LIBRARY}/Fixture.vellumor",
                  text=r'(?!.*"kind": "ink".*"kind": "ink").*"kind": "ink".*')],
            [Ink((*screen(100, 375), *screen(460, 415)), count=100, what="the stroke")],
        ],
    ),
    # The window's chrome: the toolbar docked at the bottom, the title centred in the title bar.
    # Ctrl and the wheel over the canvas zoom it and change the toolbar's zoom label; the title
    # bar's Library button brings the library window up.
    canvas_row(
        "canvas chrome",
        steps=[
            [Ink((410, 772, 880, 792), count=80, what="toolbar icons at the bottom"),
             Ink((598, 6, 678, 30), count=15, what="the title, centred"),
             Ink((20, 6, 90, 30), count=15, what="the Library button"),
             Kept((770, 772, 812, 792), count=10, luma=180, what="the zoom label", name="zoom")],
            Xdo(["mousemove", "--window", "{win}", *screen(60, 460), "keydown", "ctrl",
                 "click", 4, "click", 4, "keyup", "ctrl"]),
            [Changed((770, 772, 812, 792), "zoom", what="the zoom label")],
            Xdo(["mousemove", "--window", "{win}", 56, 18, "click", 1]),
            Window(r"^Vellumor$"),
            LIBRARY_WINDOW[:1],
        ],
    ),
    # Cards by kind: code and a Markdown table show their text, the animated picture shows both
    # its frames (the second polled for until it comes), and a double click on the text label,
    # typing and Escape change its text in the file.
    canvas_row(
        "cards by kind",
        appdata=CARDS_LIBRARY,
        steps=[
            [Ink((*screen(656, 96), *screen(1000, 130)), count=30, what="code text"),
             Ink((*screen(656, 436), *screen(1000, 500)), count=30, what="Markdown table text"),
             Pixel(*screen(400, 380), (255, 0, 0), tol=8, what="GIF frame 0")],
            [Pixel(*screen(400, 380), (0, 255, 0), tol=8, what="GIF frame 1")],
            Xdo(["mousemove", "--window", "{win}", *screen(60, 290), "click", "--repeat", 2,
                 "--delay", 60, 1, "sleep", 0.5]),
            # xdotool's type takes every word after it as text: it goes alone.
            Xdo(["type", "--window", "{win}", "Z"]),
            Xdo(["sleep", 0.3, "key", "--window", "{win}", "Escape"]),
            [File(f"{LIBRARY}/Fixture.vellumor",
                  text=r'.*"id": "n:text000000000001",.*"text": "(ZA text label|A text labelZ)".*')],
        ],
    ),
    # Ctrl+Shift+P, "zoom" and Enter run the palette's first match, Zoom In: one step about
    # the view's centre (640, 410), from 100 % to 150 %, which brings the sticky note over a
    # point left of it that showed the canvas.
    canvas_row(
        "command palette zooms",
        steps=[
            [Pixel(76, 72, SURFACE, tol=3, what="canvas left of the sticky")],
            Xdo(["mousemove", "--window", "{win}", *screen(60, 444), "click", 1, "sleep", 0.2,
                 "key", "--window", "{win}", "ctrl+shift+p", "sleep", 0.5]),
            # xdotool types every argument after "type", so the text is a command of its own.
            Xdo(["type", "--window", "{win}", "zoom"]),
            Xdo(["sleep", 0.3, "key", "--window", "{win}", "Return"]),
            [Pixel(76, 72, STICKY, tol=3, what="the sticky note, zoomed in")],
        ],
    ),
    # A right click on the sticky note selects it and opens the canvas's context menu; its
    # sixth entry, Delete (after Cut, Copy, Paste, Edit and Duplicate), removes the card: the
    # canvas shows where it was, and autosave writes the file without it.
    canvas_row(
        "context menu delete",
        steps=[
            CANVAS[2:3],
            Xdo(["mousemove", "--window", "{win}", *screen(156, 228), "click", 3, "sleep", 0.8,
                 "key", *["Down"] * 6, "sleep", 0.2, "key", "Return"]),
            [File(f"{LIBRARY}/Fixture.vellumor",
                  text=r'(?!.*"n:sticky0000000001").*"n:md00000000000001".*'),
             Pixel(*screen(156, 228), SURFACE, tol=3, what="canvas where the sticky was")],
        ],
    ),
    # The same menu as the screen shows it, with its top-left corner at the pointer: a light
    # ground and the first item's label, not the black box that a capture through xwd's root
    # image gives. Escape closes it and leaves the card in place.
    canvas_row(
        "context menu drawn",
        steps=[
            CANVAS[2:3],
            Xdo(["mousemove", "--window", "{win}", *screen(156, 228), "click", 3, "sleep", 0.8]),
            OnScreen([Tint(menu_box(screen(156, 228), (8, 8, 176, 300)), (240, 240, 240),
                           count=20000, tol=16, what="the menu's ground"),
                      Ink(menu_box(screen(156, 228), (16, 4, 80, 24)), count=10,
                          what="the menu's first label")]),
            Xdo(["key", "Escape", "sleep", 0.3]),
            OnScreen([Pixel(*screen(80, 100), STICKY, tol=3, what="the sticky, menu closed")]),
        ],
    ),
    # P shows the pen tray: the ballpoint and the pencil drawn in their colours; a click on the
    # marker makes it the default pen, which the settings file records at once.
    canvas_row(
        "pen tray",
        appdata=PENS_LIBRARY,
        steps=[
            CANVAS[1:2],
            Xdo(["mousemove", "--window", "{win}", *screen(60, 460), "click", 1, "sleep", 0.2,
                 "key", "--window", "{win}", "p", "sleep", 0.5]),
            [Tint(tray_pen_box("ballpoint"), (255, 0, 255), what="the ballpoint's ink parts"),
             Tint(tray_pen_box("pencil"), (0, 255, 0), what="the pencil's lead")],
            # Inside the marker's button whether the title bar is 36 high or missing.
            Xdo(["mousemove", "--window", "{win}", sum(TRAY_PENS["marker"]) // 2, 70, "click", 1]),
            [File("Plenith/settings.json", text=r'.*"inkPen": "marker".*')],
        ],
    ),
    # L, then a drag from the sticky note's right port (canvas (240, 140)) onto the Markdown
    # card: the file gains a connection from the one to the other, and the line shows in the
    # gap between them (the theme's muted text colour, lighter than text).
    canvas_row(
        "connect two cards",
        steps=[
            CANVAS[2:3],
            Xdo(["mousemove", "--window", "{win}", *screen(60, 460), "click", 1, "sleep", 0.2,
                 "key", "--window", "{win}", "l", "sleep", 0.2,
                 "mousemove", "--window", "{win}", *screen(240, 140), "sleep", 0.2,
                 "mousedown", 1, "sleep", 0.2,
                 "mousemove", "--window", "{win}", *screen(330, 150), "sleep", 0.2,
                 "mousemove", "--window", "{win}", *screen(420, 150), "sleep", 0.2,
                 "mouseup", 1]),
            [File(f"{LIBRARY}/Fixture.vellumor",
                  text=r'.*"connections": \[\s*\{[^\]]*"n:sticky0000000001"[^\]]*'
                       r'"n:md00000000000001".*'),
             Ink((*screen(250, 134), *screen(270, 146)), count=20, luma=200,
                 what="the connection's line between the cards")],
        ],
    ),
    # A diagram card and a Mermaid fence draw their diagrams (the node labels' dark text where
    # the source would otherwise be plain code); a double click on the diagram opens it full
    # screen with Live View, its preview on the right half.
    canvas_row(
        "diagrams",
        appdata=DIAGRAMS_LIBRARY,
        steps=[
            [Ink((*screen(50, 350), *screen(430, 440)), count=20, what="the diagram card's labels"),
             Ink((*screen(650, 470), *screen(1030, 600)), count=20, what="the fence's labels")],
            Xdo(["mousemove", "--window", "{win}", *screen(60, 460), "click", 1, "sleep", 0.2,
                 "mousemove", "--window", "{win}", *screen(240, 380), "click", "--repeat", 2,
                 "--delay", 60, 1, "sleep", 0.5]),
            [Ink((700, 60, 1260, 400), count=20, what="the full view's diagram preview")],
        ],
    ),
    # Ctrl+F, "bold" and Enter: the Markdown card, the one card that says it, is centred below
    # the title bar at zoom 1, its heading where empty canvas was.
    canvas_row(
        "search reveals a card",
        steps=[
            [Pixel(560, 360, SURFACE, tol=3, what="empty canvas where the heading comes")],
            Xdo(["mousemove", "--window", "{win}", *screen(60, 460), "click", 1, "sleep", 0.2,
                 "key", "--window", "{win}", "ctrl+f", "sleep", 0.5]),
            Xdo(["type", "--window", "{win}", "bold"]),
            Xdo(["sleep", 0.3, "key", "--window", "{win}", "Return"]),
            [Ink((510, 340, 640, 380), count=20, what="the Markdown card's heading, revealed")],
        ],
    ),
    # The Markdown card's context menu: its seventh entry, Open Full Screen, shows the card's
    # page. Return edits it; with immersive writing on, typing with the pointer over the text
    # hides the view's bar while autosave writes the text, and Escape ends the edit and brings
    # it back. (Under Wine the back end's caption buttons paint nothing to probe: the caption
    # tests of internal/app check their hiding on real windows.)
    canvas_row(
        "markdown full view",
        appdata=IMMERSIVE_LIBRARY,
        steps=[
            CANVAS[4:5],
            Xdo(["mousemove", "--window", "{win}", *screen(420, 140), "click", 3, "sleep", 0.8,
                 "key", *["Down"] * 7, "sleep", 0.2, "key", "Return"]),
            [Ink((20, 40, 600, 140), count=30, what="the heading on the full view's page")],
            Xdo(["mousemove", "--window", "{win}", 640, 500, "sleep", 0.2,
                 "key", "--window", "{win}", "Return", "sleep", 0.5]),
            [Kept(MD_BAR, count=30, what="Live View and Done", name="md-bar")],
            Xdo(["type", "--window", "{win}", "Z"]),
            [File(f"{LIBRARY}/Fixture.vellumor",
                  text=r'.*"id": "n:md00000000000001",[^}]*"text": "Z# Heading.*'),
             Changed(MD_BAR, "md-bar", what="the bar, hidden while writing")],
            Xdo(["sleep", 0.3, "key", "--window", "{win}", "Escape"]),
            [Ink(MD_BAR, count=15, what="the Edit button, back")],
        ],
    ),
]

# The light theme's window background, behind the library's tiles and the settings pages.
BACKGROUND = (255, 255, 255)

ROWS += [
    # The card's context menu as the screen shows it: a light ground and a first label.
    Row(
        "library card menu drawn",
        appdata=FIXTURE_LIBRARY,
        steps=[
            Window(r"^Vellumor$"),
            [Size(1040, 720), Ink((282, 326, 500, 342), count=15, what="the Fixture card's name")],
            Xdo(["mousemove", "--window", "{win}", 395, 190, "click", 3, "sleep", 0.8]),
            OnScreen([Tint(menu_box((395, 190), (8, 8, 120, 60)), (240, 240, 240), count=3000,
                           tol=16, what="the menu's ground"),
                      Ink(menu_box((395, 190), (16, 4, 100, 24)), count=10,
                          what="the menu's first label")]),
            Xdo(["key", "Escape"]),
        ],
    ),
    # A click selects the tile and Delete asks first; the box's Delete button confirms. Wine
    # has no recycle bin, so the canvas goes to the library's ".Trash" folder and its tile
    # leaves the listing.
    Row(
        "library delete",
        appdata=FIXTURE_LIBRARY,
        steps=[
            Window(r"^Vellumor$"),
            # Without a folder the Fixture card stands second, after the welcome canvas.
            [Size(1040, 720), Ink((282, 326, 500, 342), count=15, what="the Fixture card's name")],
            # The card's context menu ends with Delete: Up from no choice reaches it.
            Xdo(["mousemove", "--window", "{win}", 395, 190, "click", 3, "sleep", 0.5,
                 "key", "Up", "sleep", 0.2, "key", "Return"]),
            # The box has the program's name as its title, and under the message its buttons
            # side by side, Delete left of Cancel: a plain box, since Wine's task dialog ignores
            # Escape.
            Window(r"^Vellumor$", other=True),
            [Pixel(120, 60, (245, 245, 245), tol=12, what="the box's ground, drawn"),
             Ink((45, 80, 100, 97), count=10, what="the Delete button's label"),
             Ink((130, 80, 190, 97), count=10, what="the Cancel button's label")],
            Xdo(["mousemove", "--window", "{win}", 72, 87, "click", 1]),
            Window(r"^Vellumor$", other=True),
            [File(f"{LIBRARY}/.Trash/Fixture.vellumor", text=r'.*"name": "Fixture".*'),
             File(f"{LIBRARY}/Fixture.vellumor", present=False),
             # The welcome canvas's card is the only one left.
             Pixel(395, 190, BACKGROUND, tol=3, what="the background where the second card was")],
        ],
    ),
]

# The fixture with a formula card holding a new card's formula below the text label, and a
# Markdown card with inline and display math below the code card.
FORMULAS = fixture_with(
    {"id": "n:formula00000001", "kind": "formula", "x": 40, "y": 340, "w": 320, "h": 80,
     "text": "\\int_0^1 x^2\\,dx = \\frac{1}{3}"},
    {"id": "n:mathmd000000001", "kind": "markdown", "x": 640, "y": 420, "w": 400, "h": 200,
     "text": "Inline $a^2 + b^2 = c^2$ math.\n\n$$\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}$$\n"},
)
FORMULAS_LIBRARY = library_of(FORMULAS)

ROWS += [
    # The formula card typesets its formula: the fraction's 1 stands over its 3 at the right
    # end. The Markdown card shows its display formula on a line of its own and its inline
    # formula between the words, where the view keeps it room.
    canvas_row(
        "formulas",
        appdata=FORMULAS_LIBRARY,
        steps=[
            [Ink((*screen(50, 352), *screen(190, 412)), count=150, what="the formula card's formula"),
             Ink((*screen(160, 362), *screen(174, 379)), count=8, what="the fraction's numerator"),
             Ink((*screen(160, 387), *screen(174, 407)), count=8,
                 what="the fraction's denominator, below it"),
             Ink((*screen(654, 470), *screen(762, 512)), count=60, what="the display formula"),
             Ink((*screen(694, 438), *screen(770, 456)), count=30, what="the inline formula")],
        ],
    ),
]

# The settings window: its title centred over the tab bar, the four tabs' labels below their
# icons, the first (General) chosen: a grey pill with its icon and label in the accent colour.
SETTINGS_TABS = {"General": (155, 197), "Defaults": (220, 264), "Shortcuts": (283, 333),
                 "About": (357, 391)}


def settings_window(background, pill, accent, dark=False):
    # The labels of the tabs not chosen are in the muted text colour.
    text = {"luma": 150, "light": True} if dark else {}
    muted = {"luma": 110, "light": True} if dark else {"luma": 170}
    return [
        Size(560, 500),
        Pixel(20, 20, background, tol=3, what="the title bar's background"),
        Ink((217, 8, 333, 28), count=20, what="the title", **text),
        *[Ink((x0, 62, x1, 80), count=15, what=f"the {name} tab's label",
              **muted)
          for name, (x0, x1) in SETTINGS_TABS.items() if name != "General"],
        Pixel(150, 45, pill, tol=3, what="the General tab's pill"),
        Tint((150, 40, 208, 82), accent, tol=30, count=60, what="the General tab, chosen"),
    ]


ROWS += [
    # The library window's Settings button, at the right end of its bar, opens the settings
    # window on its General tab.
    Row(
        "settings window",
        appdata=FIXTURE_LIBRARY,
        steps=[
            Window(r"^Vellumor$"),
            LIBRARY_WINDOW[:1],
            Xdo(["mousemove", "--window", "{win}", 30, 19, "click", 1]),
            Window(r"^Settings$"),
            settings_window(BACKGROUND, (239, 239, 239), (37, 99, 235)),
        ],
    ),
]

ROWS += [
    # The same in the dark theme, which the settings file asks for.
    Row(
        "settings window, dark",
        appdata=library_of(FIXTURE, '{"grid": true, "theme": "dark"}'),
        steps=[
            Window(r"^Vellumor$"),
            Xdo(["mousemove", "--window", "{win}", 30, 19, "click", 1]),
            Window(r"^Settings$"),
            settings_window((24, 24, 27), (39, 39, 42), (59, 130, 246), dark=True),
        ],
    ),
]

# The fixture with a mind map below the sticky note and the Markdown card: three levels, an
# icon, a summary, a folded branch and one on the left.
MAP_OUTLINE = ("- Plan <!-- icon:star -->\n  - Research\n    - Papers\n    - Interviews\n"
               "    - Both <!-- summary:0-1 -->\n  - Build <!-- folded -->\n    - a\n      - b\n"
               "    - c\n  - Ship <!-- left -->\n    - Beta")
MINDMAP_LIBRARY = library_of(fixture_with(
    {"id": "n:mindmap00000001", "kind": "mindmap", "x": 200, "y": 360, "w": 320, "h": 170,
     "text": MAP_OUTLINE},
))

ROWS += [
    # The map laid out through DirectWrite around its root, left of the card's centre: the
    # root's star and text, the branches in their colours (Research blue, Build amber, Ship
    # green on the left), the summary's bracket and topic right of the third level, and the
    # folded branch's badge with its count.
    canvas_row(
        "mind map",
        appdata=MINDMAP_LIBRARY,
        steps=[
            [Ink((228, 405, 278, 432), count=80, what="the root's text"),
             Tint((202, 408, 228, 432), (234, 179, 8), tol=30, count=20, what="the root's star"),
             Ink((494, 370, 541, 386), count=50, what="a third-level topic"),
             Tint((564, 366, 592, 422), (59, 130, 246), tol=30, count=25,
                  what="the summary's bracket"),
             Ink((601, 385, 636, 402), count=40, what="the summary's topic"),
             Tint((406, 432, 434, 448), (245, 158, 11), tol=30, count=60,
                  what="the fold badge"),
             Tint((131, 416, 181, 422), (16, 185, 129), tol=30, count=50,
                  what="the left branch's line")],
        ],
    ),
]

ROWS += [
    # A double click on the sticky note edits its text: typed words with a space and a
    # Markdown mark show after its text and reach the file when Escape ends the edit.
    canvas_row(
        "type into a sticky note",
        steps=[
            CANVAS[2:3],
            Xdo(["mousemove", "--window", "{win}", *screen(140, 180), "click", "--repeat", 2,
                 "--delay", 60, 1, "sleep", 0.5, "key", "--window", "{win}", "ctrl+End"]),
            # xdotool's type takes every word after it as text: it goes alone.
            Xdo(["type", "--window", "{win}", " and more *words*"]),
            Xdo(["sleep", 0.3, "key", "--window", "{win}", "Escape"]),
            [File(f"{LIBRARY}/Fixture.vellumor",
                  text=r'.*"id": "n:sticky0000000001",[^}]*"text": "Sticky and more \*words\*".*'),
             Ink((*screen(100, 48), *screen(225, 72)), count=30,
                 what="the typed words after the note's text")],
        ],
    ),
]


# ===== The clipboard and drag and drop =====


def png_of(w, h, rgb):
    """A PNG of w × h pixels all in the colour rgb."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    rows = b"".join(b"\0" + bytes(rgb) * w for _ in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def drop_files(*paths):
    """The bytes of CF_HDROP naming the files: DROPFILES with wide names."""
    names = b"".join(p.encode("utf-16-le") + b"\0\0" for p in paths) + b"\0\0"
    return struct.pack("<IiiII", 20, 0, 0, 0, 1) + names


MAGENTA, CYAN, ORANGE = (255, 0, 255), (0, 200, 200), (255, 128, 0)
# A picture no other card shows, in colours the canvas has nowhere else: 120 × 80, drawn as big.
PASTED_PNG = png_of(120, 80, MAGENTA)
DROPPED_PNG = png_of(120, 80, CYAN)
X_PNG = png_of(120, 80, ORANGE)
CANVAS_FILE = f"{LIBRARY}/Fixture.vellumor"
WELCOME_FILE = f"{LIBRARY}/Welcome to Vellumor.vellumor"
# The helper's drag window (60 × 60, topmost) below the canvas window, whose content ends at 820.
DRAG_FROM = (600, 900)


def picture_saved(mime=r"image/png"):
    """One picture card in the fixture's file, and its asset of the mime type: 120 × 80."""
    return (r'(?!.*"kind": "picture".*"kind": "picture").*"kind": "picture".*'
            r'"mime": "%s",[^}]*"w": 120,\s*"h": 80,.*' % mime)


ROWS += [
    # A click selects the sticky note and Ctrl+C copies it; the title bar's Library button
    # brings the library window, whose first card opens the welcome canvas in a second window.
    # Ctrl+V there pastes the note, centred in that window's view, and autosave writes it into
    # the welcome canvas's file.
    canvas_row(
        "copy a card into a second window",
        steps=[
            CANVAS[2:3],
            Xdo(["mousemove", "--window", "{win}", *screen(140, 200), "click", 1, "sleep", 0.2,
                 "key", "--window", "{win}", "ctrl+c"]),
            [Clipboard("UTF8_STRING", r"Sticky")],
            Xdo(["mousemove", "--window", "{win}", 56, 18, "click", 1]),
            Window(r"^Vellumor$"),
            # The welcome canvas's card stands first.
            Xdo(["mousemove", "--window", "{win}", 140, 190, "sleep", 0.3, "click", 1]),
            Window(r"^Welcome to Vellumor\.vellumor - Vellumor$"),
            Xdo(["mousemove", "--window", "{win}", 640, 700, "sleep", 0.3,
                 "key", "--window", "{win}", "ctrl+v"]),
            [File(WELCOME_FILE,
                  text=r'.*"kind": "sticky",[^}]*"w": 200,\s*"h": 200,\s*"text": "Sticky",'
                       r'\s*"color": "yellow".*'),
             # The note around the view's centre, at the welcome canvas's zoom of 25 %: 50 × 50.
             Tint((610, 380, 670, 440), STICKY, tol=3, count=1500, what="the pasted sticky note")],
        ],
    ),
    # The helper puts a PNG on the clipboard ("PNG", as other programs do); Ctrl+V on the canvas
    # makes a picture card of it at the view's centre.
    canvas_row(
        "paste a picture",
        steps=[
            CANVAS[1:2],
            Helper(["put", "PNG", PASTED_PNG.hex()], wait=True),
            Xdo(["mousemove", "--window", "{win}", *screen(60, 460), "click", 1, "sleep", 0.2,
                 "key", "--window", "{win}", "ctrl+v"]),
            [File(CANVAS_FILE, text=picture_saved()),
             Tint((600, 370, 800, 520), MAGENTA, tol=8, count=6000, what="the pasted picture")],
            # One that an X program offers as "image/png", through Wine's bridge, pastes on it.
            PutClip("image/png", X_PNG, seen=("PNG", X_PNG)),
            Xdo(["key", "--window", "{win}", "ctrl+v"]),
            [File(CANVAS_FILE, text=r'(?:.*"kind": "picture"){2}(?!.*"kind": "picture").*'),
             Tint((600, 370, 800, 520), ORANGE, tol=8, count=6000,
                  what="the picture pasted from X")],
        ],
    ),
    # The helper drags a PNG file from its window below the canvas's; xdotool carries it onto
    # the empty canvas below the cards and lets go: a picture card with its top-left corner at
    # the drop point, and the helper hears of a copy.
    canvas_row(
        "drop a picture file",
        steps=[
            CANVAS[1:2],
            Helper(["drag", "{row}\\appdata\\drag.txt", *map(str, DRAG_FROM), "15",
                    lambda row: drop_files(row + "\\appdata\\dropped.png").hex()],
                   window=r"^drag$"),
            Xdo(["mousemove", DRAG_FROM[0] + 30, DRAG_FROM[1] + 30, "sleep", 0.3, "mousedown", 1,
                 "sleep", 0.5, "mousemove", "--window", "{win}", *screen(300, 400), "sleep", 0.3,
                 "mousemove", "--window", "{win}", *screen(320, 420), "sleep", 0.5,
                 "mouseup", 1]),
            # xdotool's point is the X window's: 4 right of the content's.
            [File(CANVAS_FILE, text=picture_saved()),
             File(CANVAS_FILE, text=r'.*"kind": "picture",\s*"x": 316,\s*"y": 420,.*'),
             # DRAGDROP_S_DROP, and the copy the canvas answered.
             File("drag.txt", text="00040100 1\n"),
             Tint((*screen(330, 430), *screen(430, 490)), CYAN, tol=8, count=5000,
                  what="the dropped picture")],
        ],
        appdata=dict(FIXTURE_LIBRARY, **{"dropped.png": DROPPED_PNG}),
    ),
]

CODE_RE = r"int main\(\) \{ return 0; \}"
# The fixture with a text card holding bold words, below the text label.
RICH_LIBRARY = library_of(fixture_with(
    {"id": "n:rich000000000001", "kind": "text", "x": 40, "y": 340, "w": 400,
     "text": "Some **bold** words"},
))
RICH_RE = r"Some \*\*bold\*\* words"


def code_saved(text):
    return File(CANVAS_FILE, text=r'.*"id": "n:code000000000001",[^}]*"text": "%s",.*' % text)


def rich_saved(text, later=""):
    return File(CANVAS_FILE, text=r'.*"id": "n:rich000000000001",[^}]*"text": "%s".*' % text,
                later=later)


COPY_ALL = Xdo(["key", "--window", "{win}", "ctrl+a", "sleep", 0.2,
                "key", "--window", "{win}", "ctrl+c"])
TO_END = Xdo(["key", "--window", "{win}", "ctrl+End"])
PASTE_ON_NEW_LINE = Xdo(["key", "--window", "{win}", "Return", "sleep", 0.2,
                         "key", "--window", "{win}", "ctrl+v"])


# Edits the card under canvas point (x, y) in place and puts the caret at the end of its text.
def edit_at_end(x, y):
    return Xdo(["mousemove", "--window", "{win}", *screen(x, y), "click", "--repeat", 2,
                "--delay", 60, 1, "sleep", 0.5, *TO_END.args])


ROWS += [
    # The code card edited in place: Ctrl+A and Ctrl+C put its code on the system's clipboard,
    # where X programs read it; pasted on a new line after it, the code is there twice in the
    # file. Text that an X program puts on the clipboard pastes the same way.
    canvas_row(
        "code card clipboard",
        steps=[
            [Ink((*screen(656, 96), *screen(1000, 130)), count=30, what="code text")],
            edit_at_end(900, 150),
            COPY_ALL,
            [Clipboard("UTF8_STRING", CODE_RE)],
            TO_END,
            PASTE_ON_NEW_LINE,
            [code_saved(CODE_RE + r"\\n" + CODE_RE)],
            PutClip("UTF8_STRING", b"// from X",
                    seen=("13", "// from X".encode("utf-16-le"))),
            PASTE_ON_NEW_LINE,
            [code_saved(CODE_RE + r"\\n" + CODE_RE + r"\\n// from X"),
             # Lines 20 apart from 140; a comment's muted colour.
             Ink((*screen(650, 122), *screen(760, 140)), count=15, luma=180,
                 what="the pasted line, third in the card")],
        ],
    ),
    # A text card edited in place: its bold words copied whole go to the clipboard as HTML
    # (with the bold) and plain text, and pasted after the text they come back bold. HTML that an
    # X program puts on the clipboard pastes as rich text too.
    canvas_row(
        "text card rich text clipboard",
        appdata=RICH_LIBRARY,
        steps=[
            [Ink((*screen(40, 340), *screen(300, 380)), count=30, what="the text card's words")],
            edit_at_end(60, 355),
            COPY_ALL,
            [Clipboard("UTF8_STRING", r"Some (\*\*)?bold(\*\*)? words"),
             Clipboard("text/html", r".*<(b|strong)>bold</\1>.*")],
            TO_END,
            PASTE_ON_NEW_LINE,
            [rich_saved(RICH_RE + r"\\n(\\n)?" + RICH_RE)],
            PutClip("text/html", b"<p>An <b>html</b> paste</p>",
                    seen=("HTML Format", b"<b>html</b>")),
            PASTE_ON_NEW_LINE,
            [rich_saved(RICH_RE + r"\\n(\\n)?" + RICH_RE + r"\\n(\\n)?An \*\*html\*\* paste")],
            Xdo(["sleep", 0.3, "key", "--window", "{win}", "Escape"]),
            [Ink((*screen(40, 380), *screen(300, 420)), count=30,
                 what="the pasted words, a line below")],
        ],
    ),
]

# The caption buttons (minimize, maximize, close) at the right end of the hidden title bar: 46
# wide each from x 1134, their glyphs about 10 across at the bar's middle.
def caption_buttons(dark=False):
    tone = {"light": True, "luma": 150} if dark else {}
    return [Ink((1134 + 46 * i + 13, 8, 1134 + 46 * i + 33, 30), count=6,
                what=f"the {name} button's glyph", **tone)
            for i, name in enumerate(["minimize", "maximize", "close"])]


# The fixture with a PDF card of internal/pdftext's letters page (400 × 200 points, drawn as
# big) below the code card: page point p shows at canvas point p + (640, 420).
LETTERS_SRC = data_url("application/pdf",
                       os.path.join(SOURCE, "internal", "pdftext", "testdata", "letters.pdf"))
READING = fixture_with(
    {"id": "n:pdf0000000000001", "kind": "pdf", "x": 640, "y": 420, "w": 400, "h": 200,
     "asset": "a:pdf0000000000001"},
    assets={"a:pdf0000000000001": {"id": "a:pdf0000000000001", "mime": "application/pdf",
                                   "name": "letters.pdf", "w": 400, "h": 200, "src": LETTERS_SRC,
                                   "pages": [{"w": 400, "h": 200}]}})


def on_letters(x, y):
    """The content point of page point (x, y) of the letters card."""
    return screen(640 + x, 420 + y)


ROWS += [
    # A double click on the PDF card reads it; a double click on a word with letters past the
    # Basic Multilingual Plane selects it and Ctrl+C puts it on the system's clipboard.
    canvas_row(
        "PDF card text to the clipboard",
        appdata=library_of(READING),
        steps=[
            [Ink((*on_letters(30, 30), *on_letters(320, 60)), count=40,
                 what="the PDF card's first line")],
            Xdo(["mousemove", "--window", "{win}", *on_letters(200, 170), "click", "--repeat", 2,
                 "--delay", 60, 1, "sleep", 0.5]),
            # "b𝐁eta_2", its middle letter at (233.4, 43.8).
            Xdo(["mousemove", "--window", "{win}", *on_letters(233, 44), "click", "--repeat", 2,
                 "--delay", 60, 1, "sleep", 0.3, "key", "--window", "{win}", "ctrl+c"]),
            [Clipboard("UTF8_STRING", "b\U0001D401eta_2")],
        ],
    ),
]


# The letters card with a yellow highlight over the page's empty lower part and a red stroke.
MARKED = dict(READING, marks=[
    {"id": "m:0000000000000001", "asset": "a:pdf0000000000001", "page": 0, "kind": "highlight",
     "color": "yellow", "rects": [{"x": 20, "y": 150, "w": 200, "h": 30}]},
    {"id": "m:0000000000000002", "asset": "a:pdf0000000000001", "page": 0, "kind": "ink",
     "color": "red", "points": [250, 140, 300, 190, 350, 140, 380, 190], "width": 4},
])


def marks_drawn(path):
    """qpdf accepts the file, and MuPDF draws its page with the highlight (yellow at its alpha
    over white) and the stroke where the canvas shows them."""
    check = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    if check.returncode != 0:
        return False, "qpdf --check: " + (check.stdout + check.stderr).strip()[-200:]
    drawn = subprocess.run(["mutool", "draw", "-q", "-c", "rgb", "-r", "72", "-F", "pnm", "-o", "-",
                            str(path), "1"], capture_output=True)
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", drawn.stdout)
    if drawn.returncode != 0 or not m:
        return False, "mutool draw failed"
    w, data = int(m[1]), drawn.stdout[m.end():]
    at = lambda x, y: tuple(data[(y * w + x) * 3:(y * w + x) * 3 + 3])
    yellow, red = at(120, 165), at(325, 165)
    ok = (abs(yellow[0] - 255) <= 2 and abs(yellow[1] - 238) <= 3 and abs(yellow[2] - 148) <= 3
          and red[0] > 150 and red[1] < 120)
    return ok, f"highlight {yellow}, stroke {red}"


ROWS += [
    # The PDF card's context menu: its ninth entry, Export Annotated PDF…, asks where to save;
    # the file named there holds the page with its marks drawn over it.
    canvas_row(
        "export annotated PDF",
        appdata=library_of(MARKED),
        steps=[
            [Ink((*on_letters(30, 30), *on_letters(320, 60)), count=40,
                 what="the PDF card's first line")],
            Xdo(["mousemove", "--window", "{win}", *on_letters(300, 100), "click", 3, "sleep", 0.8,
                 "key", *["Down"] * 9, "sleep", 0.2, "key", "Return"]),
            Window(r"^Export Annotated PDF…$", other=True),
            # Wine's dialog: the file name field, holding the default name, has the focus.
            Xdo(["sleep", 0.5, "key", "--window", "{win}", "Home", "shift+End", "Delete",
                 "type", "--window", "{win}", "{appdata}\\marked.pdf"]),
            # The dialog closes on the key's press. Sent to its window, the release would go
            # there too once the window lost the focus (xdotool asks for each event), and fail
            # on a window already gone or leave Return down in the X server, repeating into the
            # next row; sent to the focus, both go through the server.
            Xdo(["sleep", 0.3, "key", "Return"]),
            [File("marked.pdf", text=r"%PDF-.*/VellumorMarks.*"),
             Outside("marked.pdf", marks_drawn, what="the exported page")],
        ],
    ),
]

ROWS += [
    # Drawn on their own window under Wine, not as a window of their own at the screen's top.
    canvas_row("caption buttons", steps=[caption_buttons()]),
    canvas_row("caption buttons, dark", appdata=library_of(FIXTURE, '{"grid": true, "theme": "dark"}'),
               steps=[caption_buttons(dark=True)]),
]

# The fixture with a PDF card of the first page of source2e.pdf (texlive-latex-base-doc, A4)
# below the text label: at canvas (40, 340), 300 wide, so on screen from (80, 400). The native
# build draws the top 225 rows of the same card in internal/app/testdata/pdf-card-light.png
# (its golden test, PDFGolden.Card).
SOURCE2E_SRC = data_url("application/pdf", "/usr/share/doc/texlive-doc/latex/base/source2e.pdf")
PDF_CARD = fixture_with(
    {"id": "n:pdf0000000000001", "kind": "pdf", "x": 40, "y": 340, "w": 300,
     "h": 300 * 841.89 / 595.276, "asset": "a:pdf0000000000001"},
    assets={"a:pdf0000000000001": {"id": "a:pdf0000000000001", "mime": "application/pdf",
                                   "name": "source2e.pdf", "w": 595, "h": 842,
                                   "src": SOURCE2E_SRC,
                                   "pages": [{"w": 595.276, "h": 841.89}]}})

ROWS += [
    # The PDF card's page, rendered by the PDF worker, as the native build draws it.
    canvas_row(
        "PDF card",
        appdata=library_of(PDF_CARD),
        steps=[
            # The title and the authors, 115 to 200 across and 70 to 135 down the card.
            [Ink((*screen(155, 410), *screen(240, 475)), count=30, luma=170,
                 what="the page's title and authors"),
             Like((*screen(40, 340), *screen(340, 565)),
                  os.path.join(SOURCE, "internal", "app", "testdata", "pdf-card-light.png"),
                  what="the PDF card")],
        ],
    ),
]

ROWS += [
    # A PDF file dragged from the helper's window onto the empty canvas: a PDF card of its
    # two pages at the drop point, 420 wide (315 high), whose first page shows its first line.
    canvas_row(
        "drop a PDF file",
        steps=[
            CANVAS[1:2],
            Helper(["drag", "{row}\\appdata\\drag.txt", *map(str, DRAG_FROM), "15",
                    lambda row: drop_files(row + "\\appdata\\cairo.pdf").hex()],
                   window=r"^drag$"),
            Xdo(["mousemove", DRAG_FROM[0] + 30, DRAG_FROM[1] + 30, "sleep", 0.3, "mousedown", 1,
                 "sleep", 0.5, "mousemove", "--window", "{win}", *screen(300, 400), "sleep", 0.3,
                 "mousemove", "--window", "{win}", *screen(320, 420), "sleep", 0.5,
                 "mouseup", 1]),
            [File(CANVAS_FILE, text=r'.*"kind": "pdf",\s*"x": 316,\s*"y": 420,.*'),
             File(CANVAS_FILE, text=r'.*"mime": "application/pdf",.*"pages": \[\s*\{\s*"w": 400,'
                                    r'\s*"h": 300\s*\},\s*\{\s*"w": 400,\s*"h": 300\s*\}\s*\].*'),
             # "Hello, links" 77 to 182 across and 91 to 108 down the card.
             Ink((*screen(380, 500), *screen(520, 540)), count=30,
                 what="the first line of the dropped PDF's page")],
        ],
        appdata=dict(FIXTURE_LIBRARY, **{"cairo.pdf": open(os.path.join(
            SOURCE, "vexo", "pdf", "testdata", "cairo.pdf"), "rb").read()}),
    ),
]

# A release on the loopback update server, signed with the updater tests' key: its notes are
# Markdown, a heading and a list.
UPDATE_FEED = Feed(version="1.0.2", notes="## What’s new\n\n- Faster zoom\n- Sharper ink",
                   files={"release.txt": "the new release\n"})

ROWS += [
    # About's "Check for Updates…" starts a check through the updater plug-in; the dialog
    # offers the release with its notes, Enter installs it into the program's folder (a copy),
    # and Enter again relaunches, which ends the development process with status 75.
    Row(
        "update from the loopback feed",
        appdata=FIXTURE_LIBRARY,
        feed=UPDATE_FEED,
        steps=[
            Window(r"^Vellumor$"),
            Xdo(["mousemove", "--window", "{win}", 30, 19, "click", 1]),
            Window(r"^Settings$"),
            Xdo(["mousemove", "--window", "{win}", 378, 55, "click", 1]),
            [Ink((372, 295, 520, 316), count=30, what="About's Check for Updates button")],
            Xdo(["mousemove", "--window", "{win}", 447, 305, "click", 1]),
            Window(r"^Software Update$"),
            # Wine draws this window's caption: its content starts 23 pixels further down.
            [Ink((18, 38, 300, 56), count=40, what="the offer's title"),
             Ink((18, 57, 520, 72), count=60, what="the offer's message, with both versions"),
             Ink((30, 106, 122, 122), count=20, what="the notes' heading"),
             Ink((40, 126, 126, 156), count=30, what="the notes' list"),
             Pixel(296, 250, (255, 255, 255), tol=3, what="the notes' ground"),
             Tint((486, 418, 598, 438), (0, 122, 255), tol=30, count=300,
                  what="Install Update, the default button")],
            Xdo(["key", "--window", "{win}", "Return"]),
            [File("../program/release.txt", text="the new release\n"),
             File("../program/.vexo-version", text="1.0.2\n")],
            [Ink((18, 38, 175, 56), count=40, what="the ready view's title"),
             Tint((346, 104, 456, 126), (0, 122, 255), tol=30, count=300,
                  what="Relaunch Now, the default button")],
            # To the focus, as the export row's Return: the window goes with the program.
            Xdo(["key", "Return"]),
            Exit(75),
        ],
    ),
]

# The PDF card of source2e.pdf with all its 1221 A4 pages, opened full screen by a double click
# ("pdfOpen": "full"). The reader fits the page width into the 1280-wide window: pages from x 40
# to 1240 on the canvas colour. Wheeling scrolls the pages, Ctrl+wheel zooms, and Escape comes
# back to the canvas as it was, the card in its place.
PDF_READER = fixture_with(
    PDF_CARD["nodes"][-1],
    assets={"a:pdf0000000000001": dict(PDF_CARD["assets"]["a:pdf0000000000001"],
                                       pages=[{"w": 595.276, "h": 841.89}] * 1221)})

ROWS += [
    canvas_row(
        "PDF reader",
        appdata=library_of(PDF_READER, settings='{"grid": true, "pdfOpen": "full"}'),
        steps=[
            [Ink((*screen(155, 410), *screen(240, 475)), count=30, luma=170,
                 what="the PDF card's title")],
            Xdo(["mousemove", "--window", "{win}", *screen(190, 520), "click", "--repeat", 2,
                 "--delay", 80, 1]),
            [Pixel(20, 500, SURFACE, tol=3, what="the reader's margin"),
             Pixel(640, 760, (255, 255, 255), tol=3, what="the first page, fitted to the width"),
             Kept((200, 200, 1100, 700), name="reader-first", count=30,
                  what="the first page's text")],
            Xdo(["mousemove", "--window", "{win}", 640, 500, "click", "--repeat", 40,
                 "--delay", 20, 5]),
            [Changed((200, 200, 1100, 700), name="reader-first", what="pages scrolled by"),
             Pixel(20, 500, SURFACE, tol=3, what="the margin while scrolled")],
            Xdo(["mousemove", "--window", "{win}", 640, 500, "keydown", "ctrl", "click",
                 "--repeat", 3, "--delay", 50, 5, "keyup", "ctrl"]),
            [Tint((0, 100, 1280, 800), SURFACE, tol=3, count=20000,
                  what="more margin once zoomed out")],
            Xdo(["sleep", 0.3, "key", "--window", "{win}", "Escape"]),
            [Pixel(*screen(450, 590), SURFACE, tol=3, what="canvas colour"),
             Dot(*screen(456, 600), around=SURFACE, what="grid dot"),
             CANVAS[3],
             Ink((*screen(155, 410), *screen(240, 475)), count=30, luma=170,
                 what="the PDF card back in its place, at the page last read")],
        ],
    ),
]

# The same reader: Ctrl+F opens its own search in the bar, typing a word of the first page
# finds it and paints the current hit on the page, and the bar's Page Overview button opens
# the grid of thumbnails narrowed to the pages with hits; Escape closes it.
ROWS += [
    canvas_row(
        "PDF search and overview",
        appdata=library_of(PDF_READER, settings='{"grid": true, "pdfOpen": "full"}'),
        steps=[
            [Ink((*screen(155, 410), *screen(240, 475)), count=30, luma=170,
                 what="the PDF card's title")],
            Xdo(["mousemove", "--window", "{win}", *screen(190, 520), "click", "--repeat", 2,
                 "--delay", 80, 1]),
            [Pixel(640, 760, (255, 255, 255), tol=3, what="the first page, fitted to the width")],
            Xdo(["key", "--window", "{win}", "ctrl+f", "sleep", 0.3, "type", "--window", "{win}",
                 "--delay", 40, "braams"]),
            [Tint((40, 40, 1240, 800), (255, 230, 140), tol=30, count=40,
                  what="the current hit, highlighted on the first page")],
            Xdo(["mousemove", "--window", "{win}", 1043, 19, "click", 1, "sleep", 0.5]),
            [Ink((40, 92, 170, 352), count=10, luma=170, what="the first page's thumbnail"),
             # The search's index grows at low priority: on a loaded machine page 1031's hit
             # comes well after the first page's.
             Ink((220, 92, 350, 352), count=10, luma=170, what="the thumbnail of page 1031",
                 patience=45),
             Tint((0, 380, 1280, 800), (255, 255, 255), tol=2, count=300000,
                  what="no more thumbnails: two pages have hits")],
            Xdo(["key", "--window", "{win}", "Escape", "sleep", 0.3]),
            [Pixel(640, 760, (255, 255, 255), tol=3, what="the reader again")],
        ],
    ),
]

# Marks on the PDF card of source2e.pdf read on the canvas, the PDF tools panel showing: the
# highlighter (H) over the title, 172 to 248 across and 414 down the canvas; a pen stroke (P),
# 3 pixels wide, down the page's white right margin at canvas x 320; undo takes the stroke
# away and keeps the highlight. Yellow at alpha 107 over white is (255, 238, 148).
HIGHLIGHT = (255, 238, 148)
TITLE_BOX = (*screen(176, 410), *screen(244, 418))
STROKE_BOX = (*screen(314, 455), *screen(326, 515))

ROWS += [
    canvas_row(
        "PDF marks",
        appdata=library_of(PDF_CARD, settings='{"grid": true, "inkWidth": 6}'),
        steps=[
            [Ink((*screen(155, 410), *screen(240, 475)), count=30, luma=170,
                 what="the PDF card's title")],
            Xdo(["mousemove", "--window", "{win}", *screen(320, 600), "click", "--repeat", 2,
                 "--delay", 80, 1, "sleep", 0.5, "key", "--window", "{win}", "h", "sleep", 0.2,
                 "mousemove", "--window", "{win}", *screen(174, 414), "mousedown", 1,
                 "sleep", 0.1, "mousemove", "--window", "{win}", *screen(210, 414),
                 "sleep", 0.1, "mousemove", "--window", "{win}", *screen(246, 414),
                 "sleep", 0.1, "mouseup", 1]),
            [Tint(TITLE_BOX, HIGHLIGHT, tol=14, count=60, what="the title's highlight")],
            Xdo(["key", "--window", "{win}", "p", "sleep", 0.2,
                 "mousemove", "--window", "{win}", *screen(320, 450), "mousedown", 1,
                 "sleep", 0.05, "mousemove", "--window", "{win}", *screen(320, 470),
                 "sleep", 0.05, "mousemove", "--window", "{win}", *screen(320, 490),
                 "sleep", 0.05, "mousemove", "--window", "{win}", *screen(320, 520),
                 "sleep", 0.1, "mouseup", 1]),
            [Ink(STROKE_BOX, count=60, what="the pen stroke in the margin"),
             Tint(TITLE_BOX, HIGHLIGHT, tol=14, count=60, what="the highlight under it")],
            Xdo(["key", "--window", "{win}", "ctrl+z"]),
            [Tint(STROKE_BOX, (255, 255, 255), tol=6, count=12 * 60 - 10,
                  what="the margin without the stroke after undo"),
             Tint(TITLE_BOX, HIGHLIGHT, tol=14, count=60, what="the highlight kept")],
        ],
    ),
]

# The fixture with a notebook card below the Markdown card: two lined A4 sheets, a pen line
# across the first. A double click opens it full screen: the 1280-wide view fits the paper at
# zoom 1.1, 873 wide from x 203, on the canvas colour; Escape comes back to the card.
NOTEBOOK = fixture_with({
    "id": "n:notebook00000001", "kind": "notebook", "x": 300, "y": 280, "w": 200, "h": 283,
    "text": "Notes", "paper": "a4", "sheets": [
        {"ruling": "lined", "ink": [
            {"id": "s:0000000000000001", "color": "ink", "width": 4,
             "points": [150, 300, 300, 310, 450, 300, 600, 320]}]},
        {"ruling": "lined"}]})
# The rules at 0.55 of their blue over white, the margin at 0.55 of its red.
RULE_ON_PAPER = (181, 206, 233)
MARGIN_ON_PAPER = (238, 167, 167)


def notebook_view_row(theme):
    settings = '{"grid": true}' if theme == "light" else '{"grid": true, "theme": "dark"}'
    return canvas_row(
        f"notebook view, {theme}",
        appdata=library_of(NOTEBOOK, settings=settings),
        steps=[
            [Tint((*screen(310, 290), *screen(490, 550)), (255, 255, 255), tol=3, count=20000,
                  what="the notebook card's paper")],
            Xdo(["mousemove", "--window", "{win}", *screen(400, 420), "click", "--repeat", 2,
                 "--delay", 80, 1]),
            [Tint((260, 150, 1020, 800), (255, 255, 255), tol=3, count=250000,
                  what="the first sheet, fitted to the width"),
             Tint((260, 150, 1020, 800), RULE_ON_PAPER, tol=12, count=3000,
                  what="the sheet's rules"),
             Tint((240, 100, 320, 800), MARGIN_ON_PAPER, tol=12, count=200,
                  what="the margin line"),
             Ink((350, 380, 900, 480), count=300, what="the pen line on the sheet"),
             Ink((0, 0, 1280, 40), count=40, light=theme == "dark",
                 what="the bar's back button and title")],
            Xdo(["sleep", 0.3, "key", "--window", "{win}", "Escape"]),
            [Tint((*screen(310, 290), *screen(490, 550)), (255, 255, 255), tol=3, count=20000,
                  what="the card back on the canvas")],
        ],
    )


ROWS += [notebook_view_row("light"), notebook_view_row("dark")]

# Real input on the open notebook: a pen stroke across the first sheet (sheet y 500, window
# y 652), the pixel eraser along its right half, a page added from the tools panel's "Add Page
# After This" and taken back with Ctrl+Z; the file on disk follows every step.
NOTEBOOK_FILE = f"{LIBRARY}/Fixture.vellumor"
NOTEBOOK_RULED = r'(?s)(?:(?!"ruling").)*(?:"ruling"(?:(?!"ruling").)*){%d}'


def notebook_sheets(n):
    return File(NOTEBOOK_FILE, text=NOTEBOOK_RULED % n)


ROWS += [
    canvas_row(
        "notebook pen, eraser, page and undo",
        appdata=library_of(NOTEBOOK, settings='{"grid": true, "eraserMode": "pixel"}'),
        steps=[
            [Tint((*screen(310, 290), *screen(490, 550)), (255, 255, 255), tol=3, count=20000,
                  what="the notebook card's paper")],
            Xdo(["mousemove", "--window", "{win}", *screen(400, 420), "click", "--repeat", 2,
                 "--delay", 80, 1, "sleep", 0.8]),
            [Ink((350, 380, 900, 480), count=300, what="the stored pen line")],
            Xdo(["mousemove", "--window", "{win}", 400, 652, "mousedown", 1, "sleep", 0.05,
                 "mousemove", "--window", "{win}", 500, 655, "sleep", 0.05,
                 "mousemove", "--window", "{win}", 600, 650, "sleep", 0.05,
                 "mousemove", "--window", "{win}", 700, 656, "sleep", 0.05,
                 "mousemove", "--window", "{win}", 800, 652, "sleep", 0.05, "mouseup", 1]),
            [Ink((390, 635, 810, 670), count=300, what="the new stroke"),
             File(NOTEBOOK_FILE, text=r'(?s).*"id": "s:.*"id": "s:.*')],
            Xdo(["key", "--window", "{win}", "e", "sleep", 0.2,
                 "mousemove", "--window", "{win}", 610, 652, "mousedown", 1, "sleep", 0.05,
                 "mousemove", "--window", "{win}", 700, 652, "sleep", 0.05,
                 "mousemove", "--window", "{win}", 830, 652, "sleep", 0.05, "mouseup", 1]),
            [Ink((390, 635, 580, 670), count=150, what="the stroke's left half kept"),
             Tint((640, 640, 800, 665), (255, 255, 255), tol=40, count=3400,
                  what="its right half erased"),
             File(NOTEBOOK_FILE, text=r'(?s).*"inkCuts".*')],
            # With the eraser chosen the panel holds no colour well: its add button sits at x 578.
            Xdo(["mousemove", "--window", "{win}", 578, 68, "click", 1]),
            [notebook_sheets(3)],
            Xdo(["key", "--window", "{win}", "ctrl+z"]),
            # The view stays where the added page was: the file tells the rest.
            [notebook_sheets(2), File(NOTEBOOK_FILE, text=r'(?s).*"inkCuts".*')],
        ],
    ),
]

# A notebook document in the library, its notebook the primary card: two blank lined A4 sheets.
# A click on its card opens it in the notebook view, which fits the paper to the window's width
# as on the canvas; the same pen stroke, eraser and page as above, with the screen kept at every
# step. Closed and opened again from the library, the document shows what was left of the stroke.
# An empty welcome marker (the guide deleted long ago) leaves Notes the library's only card.
NOTES_FILE = f"{LIBRARY}/Notes.vellumor"
NOTES = {
    "version": 8,
    "primary": {"node": "n:notebook00000002", "kind": "notebook", "pages": 2},
    "camera": {"X": 0, "Y": 0, "Z": 1},
    "nodes": [{"id": "n:notebook00000002", "kind": "notebook", "x": 0, "y": 0, "w": 794,
               "text": "Notes", "paper": "a4",
               "sheets": [{"ruling": "lined"}, {"ruling": "lined"}]}],
}
NOTES_TITLE = r"^Notes\.vellumor - Vellumor$"
NOTES_STROKE = (390, 635, 810, 670)
NOTES_LEFT_HALF = (390, 635, 580, 670)
NOTES_ERASED = (640, 640, 800, 665)
NOTES_PAPER = Tint((260, 150, 1020, 800), (255, 255, 255), tol=3, count=250000,
                   what="the first sheet, fitted to the width")


def notes_sheets(n):
    return File(NOTES_FILE, text=NOTEBOOK_RULED % n)


# A click on the first card of the library window: the Notes document's.
NOTES_CARD = Xdo(["mousemove", "--window", "{win}", 142, 194, "sleep", 0.3, "click", 1])


ROWS += [
    Row(
        "notebook document from the library",
        appdata={f"{LIBRARY}/Notes.vellumor": json.dumps(NOTES, indent=2),
                 f"{LIBRARY}/.seeded": "",
                 "Plenith/settings.json": '{"eraserMode": "pixel"}'},
        shots=True,
        steps=[
            Window(r"^Vellumor$"),
            [Size(1040, 720), Ink((28, 320, 258, 360), count=15, what="the card's name")],
            NOTES_CARD,
            Window(NOTES_TITLE),
            [Size(1280, 820), NOTES_PAPER,
             # The box is 420 × 35: all paper but a rule or two.
             Tint(NOTES_STROKE, (255, 255, 255), tol=40, count=12000,
                  what="blank paper where the stroke goes")],
            Xdo(["mousemove", "--window", "{win}", 400, 652, "mousedown", 1, "sleep", 0.05,
                 "mousemove", "--window", "{win}", 500, 655, "sleep", 0.05,
                 "mousemove", "--window", "{win}", 600, 650, "sleep", 0.05,
                 "mousemove", "--window", "{win}", 700, 656, "sleep", 0.05,
                 "mousemove", "--window", "{win}", 800, 652, "sleep", 0.05, "mouseup", 1]),
            [Ink(NOTES_STROKE, count=300, what="the new stroke"),
             File(NOTES_FILE, text=r'(?s).*"id": "s:.*')],
            Xdo(["key", "--window", "{win}", "e", "sleep", 0.2,
                 "mousemove", "--window", "{win}", 610, 652, "mousedown", 1, "sleep", 0.05,
                 "mousemove", "--window", "{win}", 700, 652, "sleep", 0.05,
                 "mousemove", "--window", "{win}", 830, 652, "sleep", 0.05, "mouseup", 1]),
            [Ink(NOTES_LEFT_HALF, count=150, what="the stroke's left half kept"),
             Tint(NOTES_ERASED, (255, 255, 255), tol=40, count=3400,
                  what="its right half erased"),
             File(NOTES_FILE, text=r'(?s).*"inkCuts".*')],
            # With the eraser chosen the panel holds no colour well: its add button sits at x 578.
            Xdo(["mousemove", "--window", "{win}", 578, 68, "click", 1]),
            [notes_sheets(3), Ink((0, 0, 1280, 40), count=40, what="the bar")],
            Xdo(["key", "--window", "{win}", "ctrl+z"]),
            [notes_sheets(2), File(NOTES_FILE, text=r'(?s).*"inkCuts".*'),
             Ink((0, 0, 1280, 40), count=40, what="the bar")],
            # The caption's close button: the library window again, the document written.
            Xdo(["mousemove", "--window", "{win}", 1249, 18, "sleep", 0.2, "click", 1]),
            Window(r"^Vellumor$"),
            [Size(1040, 720), notes_sheets(2), File(NOTES_FILE, text=r'(?s).*"inkCuts".*')],
            NOTES_CARD,
            Window(NOTES_TITLE),
            [NOTES_PAPER, Ink(NOTES_LEFT_HALF, count=150, what="the stroke's left half again"),
             Tint(NOTES_ERASED, (255, 255, 255), tol=40, count=3400,
                  what="its right half still erased")],
        ],
    ),
]
