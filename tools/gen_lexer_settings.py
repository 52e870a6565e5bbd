#!/usr/bin/env python3
"""Generates vexo/ui/editor/lexer_settings.cpp: the configurable lexer's settings of the 27
built-in languages (switches, comments, operators, string forms and word lists), read from the
design text's section "Lexer settings and word lists of the built-in languages".

  tools/gen_lexer_settings.py DESIGN.md > vexo/ui/editor/lexer_settings.cpp

It checks what the text states about itself: 27 languages in every table, 68 Python forms with
the 24 interpolating ones first, 16 R forms of which 12 raw, at most 224 forms and 31 comment
pairs, interpolation only among the first 31 forms, and exactly the two words listed twice."""
import hashlib
import re
import sys

LANGS = ["Go", "JavaScript", "TypeScript", "JSON", "Python", "Rust", "C", "C++", "Java", "Kotlin",
         "Scala", "Swift", "Dart", "C#", "Shell", "YAML", "TOML", "SQL", "R", "Ruby", "Lua", "PHP",
         "Dockerfile", "Makefile", "Protobuf", "GraphQL", "Zig"]


def fail(msg):
    sys.exit("gen_lexer_settings: " + msg)


def section(text):
    m = re.search(r"^# [^\n]*Lexer settings and word lists of the built-in languages\n(.*?)(?=^# )",
                  text, re.S | re.M)
    if not m:
        fail("no settings section in the input")
    return m.group(1)


def block(sec, title):
    m = re.search(r"\*\*" + re.escape(title) + r"\*\*[^\n]*\n(.*?)(?=\n\*\*|\Z)", sec, re.S)
    if not m:
        fail("no block " + title)
    return m.group(1)


def rows(tab):
    out = []
    for line in tab.splitlines():
        if not line.startswith("|") or line.startswith("|---"):
            continue
        out.append([c.strip() for c in line.strip().strip("|").split("|")])
    return out[1:]


def quoted(s):
    return re.findall(r'"([^"]*)"', s)


def split_langs(s):
    return [x.strip() for x in s.split(",")]


def parse_switches(sec):
    out = {}
    for r in rows(block(sec, "Switches per language")):
        name, *vals = r
        keys = ["capitalTypes", "calls", "keys", "directives", "regexps", "variables", "foldCase"]
        sw = {k: vals[i] == "yes" for i, k in enumerate(keys)}
        sw["decorator"] = quoted(vals[7])[0] if vals[7] != "—" else ""
        sw["identChars"] = quoted(vals[8])[0] if vals[8] != "—" else ""
        out[name] = sw
    return out


def parse_comments(sec):
    out = {}
    for r in rows(block(sec, "Comments per language")):
        line = quoted(r[1]) if r[1] != "—" else []
        bc = quoted(r[2]) if r[2] != "—" else []
        pairs = [(bc[i], bc[i + 1]) for i in range(0, len(bc), 2)]
        for name in split_langs(r[0]):
            out[name] = (line, pairs, r[3] == "yes")
    return out


def parse_operators(sec):
    out = {}
    for line in block(sec, "Operator characters per language").splitlines():
        m = re.match(r"- (.*?): `(.*)`", line)
        if m:
            for name in split_langs(m.group(1)):
                out[name] = m.group(2)
    return out


# --- String forms ------------------------------------------------------------------------

PIECES = [("three double quotes", '"""'), ("three single quotes", "'''"), ("a double quote", '"'),
          ("a single quote", "'"), ("two backslashes", "\\\\"), ("one NUL character", "\0"),
          ("double quote", '"'), ("single quote", "'"), ("backtick", "`")]


def piece(s):
    """The delimiter piece at the start of s and the rest, or None."""
    m = re.match(r'"([^"]*)"', s)
    if m:
        return m.group(1), s[m.end():]
    for words, text in PIECES:
        if s.startswith(words):
            return text, s[len(words):]
    return None


def delimiter(s):
    """A delimiter made of pieces joined by ", " and " and "."""
    got = piece(s)
    if not got:
        fail("no delimiter at: " + s)
    text, s = got
    while True:
        for sep in (" and ", ", "):
            if s.startswith(sep) and piece(s[len(sep):]) and not s[len(sep):].startswith(("close", "no ", "backslash")):
                more, s = piece(s[len(sep):])
                text += more
                break
        else:
            return text, s


def parse_form(desc):
    desc = re.sub(r"^\(\d+\) ", "", desc.strip())
    desc = desc.split(": ")[0]
    f = {"open": None, "close": None, "escape": False, "multiline": False, "interp": None,
         "prefix": "", "dollar": False, "kind": "TokenString"}
    s = desc
    m = re.match(r'prefix "([^"]*)", ', s)
    if m:
        f["prefix"], s = m.group(1), s[m.end():]
    if s.startswith("open and close "):
        f["open"], s = delimiter(s[len("open and close "):])
        f["close"] = f["open"]
    elif s.startswith("open "):
        f["open"], s = delimiter(s[len("open "):])
        if s.startswith(", empty close"):
            f["close"], s = "", s[len(", empty close"):]
        elif s.startswith(", close "):
            f["close"], s = delimiter(s[len(", close "):])
        else:
            fail("no close in: " + desc)
    else:
        f["open"], s = delimiter(s)
        f["close"] = f["open"]
    for attr in [a for a in s.split(", ") if a]:
        if attr == "backslash escapes":
            f["escape"] = True
        elif attr == "no escapes":
            pass
        elif attr == "multi-line":
            f["multiline"] = True
        elif attr in ("single line", "single-line"):
            pass
        elif attr.startswith("interpolation "):
            q = quoted(attr)
            f["interp"] = (q[0], q[1])
        elif attr == '"$" variables':
            f["dollar"] = True
        elif re.match(r"kind `\w+`", attr):
            f["kind"] = re.match(r"kind `(\w+)`", attr).group(1)
        else:
            fail("unknown attribute %r in: %s" % (attr, desc))
    return f


def python_forms(text):
    m = re.search(r"Python's forms are generated: for each prefix in the order (.*?), and within it for each "
                  r"delimiter in the order (.*?), one form", text, re.S)
    if not m:
        fail("no rule for Python's forms")
    prefixes = ["" if p == "no prefix" else quoted(p)[0] for p in split_langs(m.group(1))]
    delims = [piece(d.strip())[0] for d in re.split(r", | and ", m.group(2).replace(" and then ", ", "))]
    if len(prefixes) != 17 or delims != ['"""', "'''", '"', "'"]:
        fail("Python: %d prefixes, delimiters %r" % (len(prefixes), delims))
    forms = []
    for p in prefixes:
        for d in delims:
            forms.append({"open": d, "close": d, "escape": not ("r" in p or "R" in p),
                          "multiline": len(d) == 3, "interp": ("{", "}") if ("f" in p or "F" in p) else None,
                          "prefix": p, "dollar": False, "kind": "TokenString"})
    return forms


def r_forms(text):
    m = re.search(r"R's forms: (.*?); then twelve raw-string forms, generated for the prefix \"r\" and then \"R\", "
                  r"within each for the double quote and then the single quote, within each for the bracket pairs "
                  r"(.*?) in that order", text, re.S)
    if not m:
        fail("no rule for R's forms")
    forms = [parse_form(d) for d in m.group(1).split("; ")]
    pairs = quoted(m.group(2))
    for p in ("r", "R"):
        for q in ('"', "'"):
            for b in pairs:
                forms.append({"open": q + b[0], "close": b[1] + q, "escape": False, "multiline": True,
                              "interp": None, "prefix": p, "dollar": False, "kind": "TokenString"})
    if len(forms) != 16 or len(pairs) != 3:
        fail("R: %d forms" % len(forms))
    return forms


def parse_strings(sec):
    text = block(sec, "String forms per language")
    out = {}
    for line in text.splitlines():
        m = re.match(r"- (.*?): (.*)", line)
        if not m:
            continue
        names = [n.strip() for n in re.split(r", | and ", m.group(1))]
        body = m.group(2)
        if names == ["Python"]:
            forms = python_forms(text)
        elif names == ["R"]:
            forms = r_forms(text)
        else:
            forms = [parse_form(d) for d in re.split(r"; (?=\(\d+\))", body.rstrip("."))]
        for n in names:
            out[n] = forms
    return out


def parse_words(sec):
    text = block(sec, "Word lists per language")
    out, cur = {}, None
    for line in text.splitlines():
        m = re.match(r"- (.*?):(.*)", line)
        if m:
            cur = m.group(1)
            out[cur] = []
            inherit = re.match(r" the three (\S+) listings", m.group(2))
            if inherit:
                out[cur] = list(out[inherit.group(1)])
            continue
        m = re.match(r"  - `(Token\w+)`: `(.*)`", line)
        if m:
            out[cur].append((m.group(1), m.group(2).split()))
    return out


# --- Output ------------------------------------------------------------------------------

def cstr(s):
    out = '"'
    for ch in s:
        out += {"\\": "\\\\", '"': '\\"', "\0": "\\0"}.get(ch, ch)
    return out + '"'


def form_code(f):
    if (f["open"] == f["close"] and len(f["open"]) == 1 and f["escape"] and not f["multiline"] and not f["interp"]
            and not f["prefix"] and not f["dollar"] and f["kind"] == "TokenString"):
        return "cString(%s)" % cstr(f["open"])
    parts = [".open = " + cstr(f["open"]), ".close = " + cstr(f["close"])]
    if f["close"] == "\0":
        parts[1] = ".close = std::string(1, '\\0')"
    if f["escape"]:
        parts.append(".escape = '\\\\'")
    if f["multiline"]:
        parts.append(".multiline = true")
    if f["interp"]:
        parts += [".interpOpen = " + cstr(f["interp"][0]), ".interpClose = " + cstr(f["interp"][1])]
    if f["prefix"]:
        parts.append(".prefix = " + cstr(f["prefix"]))
    if f["dollar"]:
        parts.append(".dollar = true")
    if f["kind"] != "TokenString":
        parts.append(".kind = " + f["kind"])
    return "lexString{" + ", ".join(parts) + "}"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    raw = open(sys.argv[1], encoding="utf-8").read()
    sec = section(raw)
    switches, comments = parse_switches(sec), parse_comments(sec)
    operators, strings, words = parse_operators(sec), parse_strings(sec), parse_words(sec)
    for what, table in [("switches", switches), ("comments", comments), ("operators", operators),
                        ("string forms", strings), ("word lists", words)]:
        if sorted(table) != sorted(LANGS):
            fail("%s: languages %s" % (what, sorted(set(table) ^ set(LANGS))))
    py = strings["Python"]
    interp = [i for i, f in enumerate(py) if f["interp"]]
    if len(py) != 68 or interp != list(range(24)):
        fail("Python: %d forms, interpolating %r" % (len(py), interp))
    if py[0]["prefix"] != "f" or py[0]["open"] != '"""' or py[-1]["prefix"] != "bR" or py[-1]["open"] != "'":
        fail("Python: first or last form")
    for name in LANGS:
        forms = strings[name]
        if len(forms) > 224 or len(comments[name][1]) > 31:
            fail(name + ": too many forms or comment pairs")
        if any(f["interp"] for f in forms[31:]):
            fail(name + ": interpolation past the 31st form")
        if any(not f["open"] for f in forms) or any(f["interp"] and not f["interp"][1] for f in forms):
            fail(name + ": empty opener or interpolation closer")
    twice = []
    for name in LANGS:
        seen = set()
        for kind, ws in words[name]:
            if kind not in ("TokenKeyword", "TokenTypeName", "TokenFunction", "TokenConstant"):
                fail(name + ": kind " + kind)
            for w in ws:
                if w in seen:
                    twice.append((name, w))
                seen.add(w)
        if switches[name]["foldCase"] and any(w != w.lower() for _, ws in words[name] for w in ws):
            fail(name + ": upper-case word in a folded table")
    if sorted(twice) != [("SQL", "null"), ("TypeScript", "void")]:
        fail("words listed twice: %r" % twice)

    digest = hashlib.sha256(sec.encode()).hexdigest()[:16]
    o = ["// Generated by tools/gen_lexer_settings.py from the design text's section on lexer settings and",
         "// word lists (sha256 %s…); do not edit." % digest,
         '#include "vexo/base/error.h"',
         '#include "vexo/ui/editor/internal_lexer.h"',
         "",
         "namespace vexo::editor::detail {",
         "",
         "lexer lexerSettings(std::string_view language) {",
         "  lexer l;"]
    first = True
    for name in LANGS:
        sw, (lc, bc, nest) = switches[name], comments[name]
        o.append("  %sif (language == %s) {" % ("" if first else "} else ", cstr(name)))
        first = False
        if lc:
            o.append("    l.lineComments = {%s};" % ", ".join(cstr(c) for c in lc))
        if bc:
            o.append("    l.blockComments = {%s};" % ", ".join("{%s, %s}" % (cstr(a), cstr(b)) for a, b in bc))
        if nest:
            o.append("    l.nestComments = true;")
        for k in ["foldCase", "capitalTypes", "calls", "keys", "directives", "regexps", "variables"]:
            if sw[k]:
                o.append("    l.%s = true;" % k)
        if sw["identChars"]:
            o.append("    l.identChars = %s;" % cstr(sw["identChars"]))
        if sw["decorator"]:
            o.append("    l.decorator = '%s';" % sw["decorator"])
        o.append("    l.operators = %s;" % cstr(operators[name]))
        o.append("    l.strings = {")
        for f in strings[name]:
            o.append("        %s," % form_code(f))
        o.append("    };")
        o.append("    l.words = words({")
        for kind, ws in words[name]:
            o.append("        %s," % kind)
            line = '        "'
            for w in ws:
                if len(line) + len(w) > 96:
                    o.append(line + '"')
                    line = '        "'
                line += w + " "
            o.append(line.rstrip() + '",')
        o.append("    });")
    o += ["  } else {",
          '    base::fatal("editor: no lexer settings for this language");',
          "  }",
          "  return l;",
          "}",
          "",
          "}  // namespace vexo::editor::detail",
          ""]
    sys.stdout.write("\n".join(o))


main()
