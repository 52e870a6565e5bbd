#!/usr/bin/env python3
"""Fails when the packages' CMake dependencies form a cycle, or when an application package
reaches into the App.

Reads every CMakeLists.txt under vexo/ and internal/: the DEPS of vexo_package() and the
libraries that target_link_libraries() adds to a package target. Test dependencies may point
anywhere: a test binary is not a package. The feature packages of the application sit below
internal/app: none of them (nor the toolkit) may include a header of it or depend on it. The
parts of a package split by concern (PART_OF) include the headers of the parts they depend on
and no other part's; the package's own public headers include none of its parts'.
Usage: check-package-cycles.py [root]
"""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def calls(text, name):
    """The argument lists of every call of the CMake command, comments removed."""
    text = re.sub(r"#[^\n]*", "", text)
    for m in re.finditer(r"\b" + name + r"\s*\(([^)]*)\)", text):
        yield m.group(1).split()


deps = {}    # package target -> set of targets
where = {}   # package target -> folder
part_of = {}  # part target -> the package it is part of
for top in ("vexo", "internal"):
    for folder, _, files in os.walk(os.path.join(root, top)):
        if "CMakeLists.txt" not in files:
            continue
        text = open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8").read()
        for args in calls(text, "vexo_package"):
            target, edges, section = args[0], set(), None
            for a in args[1:]:
                if a in ("DEPS", "TEST_DEPS", "PART_OF"):
                    section = a
                elif section == "DEPS":
                    edges.add(a)
                elif section == "PART_OF":
                    part_of[target] = a
                    section = None
            deps.setdefault(target, set()).update(edges)
            where[target] = os.path.relpath(folder, root)
        for args in calls(text, "target_link_libraries"):
            if args and not args[0].endswith("_test"):
                deps.setdefault(args[0], set()).update(
                    a for a in args[1:] if a not in ("PUBLIC", "PRIVATE", "INTERFACE"))

# Only edges between packages matter.
graph = {t: sorted(d for d in edges if d in where) for t, edges in deps.items() if t in where}

WHITE, GREY, BLACK = 0, 1, 2
colour = {t: WHITE for t in graph}
cycles = []


def visit(t, stack):
    colour[t] = GREY
    stack.append(t)
    for d in graph[t]:
        if colour[d] == GREY:
            cycles.append(stack[stack.index(d):] + [d])
        elif colour[d] == WHITE:
            visit(d, stack)
    stack.pop()
    colour[t] = BLACK


for t in sorted(graph):
    if colour[t] == WHITE:
        visit(t, [])

for c in cycles:
    print("package cycle: " + " -> ".join(f"{t} ({where[t]})" for t in c), file=sys.stderr)

APP = "internal/app"
upward = []
app_targets = {t for t, w in where.items() if w == APP}
for t, d in sorted(graph.items()):
    if where[t] != APP:
        upward += [f"{where[t]} depends on {APP} ({a})" for a in d if a in app_targets]
include_app = re.compile(r'^\s*#\s*include\s*[<"]' + re.escape(APP) + "/", re.M)
for top in ("vexo", "internal"):
    for folder, _, files in os.walk(os.path.join(root, top)):
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        if rel == APP or rel.startswith(APP + "/"):
            continue
        for f in sorted(files):
            if f.endswith((".h", ".cpp")):
                path = os.path.join(folder, f)
                if include_app.search(open(path, encoding="utf-8", errors="replace").read()):
                    upward.append(f"{rel}/{f} includes {APP}")
for u in upward:
    print(f"package order: {u}: the feature packages sit below the App", file=sys.stderr)


def below(t):
    """The targets t depends on, directly or through others."""
    seen, todo = set(), [t]
    while todo:
        for d in graph.get(todo.pop(), []):
            if d not in seen:
                seen.add(d)
                todo.append(d)
    return seen


include_any = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
crossing = []
for whole in sorted(set(part_of.values())):
    parts = {t: where[t] for t, w in part_of.items() if w == whole and t in where}
    home = where.get(whole)

    def owner(header):
        return next((t for t, f in parts.items() if header.startswith(f + "/")), None)

    for t, folder in sorted(parts.items()):
        allowed = below(t) | {t}
        for f in sorted(os.listdir(os.path.join(root, folder))):
            if f.endswith((".h", ".cpp")):
                path = os.path.join(root, folder, f)
                text = open(path, encoding="utf-8", errors="replace").read()
                for h in include_any.findall(text):
                    o = owner(h)
                    if o is not None and o not in allowed:
                        crossing.append(
                            f"{folder}/{f} includes {h} of {o}, a part it does not depend on")
    if home is not None:
        for f in sorted(os.listdir(os.path.join(root, home))):
            if f.endswith(".h"):
                text = open(os.path.join(root, home, f), encoding="utf-8", errors="replace").read()
                crossing += [f"{home}/{f} includes {h}: a public header includes no part's header"
                             for h in include_any.findall(text) if owner(h) is not None]
for c in crossing:
    print(f"part order: {c}", file=sys.stderr)
sys.exit(1 if cycles or upward or crossing else 0)
