#!/usr/bin/env python3
"""Writes the code editor's case-conversion rows as ICU answers them, for the editor's tests.

For every input and command the file holds two answers: ICU's simple (one code point to one)
mappings and character types put through the editor's own rules (word splitting, title case
after a non-word code point), which the editor must match exactly; and, for upper, lower and
title case, ICU's full string mappings in the root locale, which differ where a code point maps
to several (German sharp s), where context decides (Greek final sigma, dotted capital I) or
where ICU's title casing follows its word breaks. The rows where the two differ are kept to show
what the editor deliberately does not do. ICU is used here only: the build never links it.

    tools/case-oracle/case-rows.py > vexo/ui/editor/testdata/case_rows.txt

Needs libicu72 (Debian's libicu-dev for the other versions: set ICU_VERSION).
"""
import ctypes
import os
import sys

VERSION = os.environ.get("ICU_VERSION", "72")
icu = ctypes.CDLL(f"libicuuc.so.{VERSION}")


def fn(name, restype, *args):
    f = getattr(icu, f"{name}_{VERSION}")
    f.restype = restype
    f.argtypes = list(args)
    return f


to_upper = fn("u_toupper", ctypes.c_int32, ctypes.c_int32)
to_lower = fn("u_tolower", ctypes.c_int32, ctypes.c_int32)
to_title = fn("u_totitle", ctypes.c_int32, ctypes.c_int32)
char_type = fn("u_charType", ctypes.c_int8, ctypes.c_int32)
is_white = fn("u_isUWhiteSpace", ctypes.c_int8, ctypes.c_int32)
UStr = ctypes.POINTER(ctypes.c_uint16)
ErrP = ctypes.POINTER(ctypes.c_int)
str_upper = fn("u_strToUpper", ctypes.c_int32, UStr, ctypes.c_int32, UStr, ctypes.c_int32,
               ctypes.c_char_p, ErrP)
str_lower = fn("u_strToLower", ctypes.c_int32, UStr, ctypes.c_int32, UStr, ctypes.c_int32,
               ctypes.c_char_p, ErrP)
str_title = fn("u_strToTitle", ctypes.c_int32, UStr, ctypes.c_int32, UStr, ctypes.c_int32,
               ctypes.c_void_p, ctypes.c_char_p, ErrP)

LU, LL = 1, 2
LETTERS = {1, 2, 3, 4, 5}
ND = 9


def word_rune(c):
    t = char_type(ord(c))
    return t in LETTERS or t == ND or c == "_"


def full(kind, s):
    src = s.encode("utf-16-le")
    n = len(src) // 2
    buf_in = (ctypes.c_uint16 * max(n, 1)).from_buffer_copy(src or b"\0\0")
    cap = 4 * n + 16
    out = (ctypes.c_uint16 * cap)()
    err = ctypes.c_int(0)
    if kind == "title":
        m = str_title(out, cap, buf_in, n, None, b"", ctypes.byref(err))
    else:
        m = (str_upper if kind == "upper" else str_lower)(out, cap, buf_in, n, b"",
                                                          ctypes.byref(err))
    if err.value > 0:
        raise RuntimeError(f"ICU error {err.value}")
    return bytes(out)[: 2 * m].decode("utf-16-le")


def simple(kind, s):
    if kind == "upper":
        return "".join(chr(to_upper(ord(c))) for c in s)
    if kind == "lower":
        return "".join(chr(to_lower(ord(c))) for c in s)
    if kind == "title":
        out, prev = [], " "
        for c in s:
            out.append(chr(to_lower(ord(c)) if word_rune(prev) else to_title(ord(c))))
            prev = c
        return "".join(out)
    words, cur = [], []
    for i, c in enumerate(s):
        if c in "_-" or is_white(ord(c)):
            if cur:
                words.append(cur)
            cur = []
            continue
        if cur and char_type(ord(c)) == LU:
            before = char_type(ord(cur[-1]))
            nxt = i + 1 < len(s) and char_type(ord(s[i + 1])) == LL
            if before == LL or (before == LU and nxt):
                words.append(cur)
                cur = []
        cur.append(c)
    if cur:
        words.append(cur)
    sep = {"snake": "_", "kebab": "-"}.get(kind, "")
    out = []
    for w, word in enumerate(words):
        low = [chr(to_lower(ord(c))) for c in word]
        if kind == "pascal" or (kind == "camel" and w > 0):
            low[0] = chr(to_title(ord(low[0])))
        out.append("".join(low))
    return sep.join(out)


INPUTS = [
    "straße Maß",           # ß: no simple upper; fully SS
    "STRASSE ẞ",            # capital sharp s lowers to ß
    "ΟΔΥΣΣΕΥΣ ΣΟΦΟΣ",       # Σ at a word's end: final ς only in full lowering
    "σοφός Σίσυφος",
    "İstanbul",             # dotted capital I: i alone simply, i + U+0307 fully
    "ısparta Işık",         # dotless i upper-cases to I
    "ქართული ენა",          # Georgian Mkhedruli: Mtavruli in upper case, itself in title case
    "ᲥᲐᲠᲗᲣᲚᲘ",              # Mtavruli lowers to Mkhedruli
    "ქართულიᲔნა ᲥᲐᲠᲗᲣᲚᲘ ᲔᲜᲐ",  # Mkhedruli is lower case: a word begins at the Mtavruli after it
    "ǆemal ǅungla",         # a digraph with its own title-case form
    "ﬁnal ŉ",               # a ligature and ŉ: several code points only fully
    "fooBar baz_quxQuux",
    "ΑλφαΒήταΓάμμα",
    "straßeGroßÜBER",
    "İstanbulİli",
    "JSONDataSet v2Beta",
    "Ǆemal-ǅungla",
]
COMMANDS = ["upper", "lower", "title", "snake", "kebab", "camel", "pascal"]


def main():
    out = sys.stdout
    out.write(f"# Generated by tools/case-oracle/case-rows.py from ICU {VERSION}. Do not edit.\n")
    out.write("# command\tinput\tICU simple mappings through the editor's rules\t"
              "ICU full mapping (upper, lower and title only, else -)\n")
    for s in INPUTS:
        for kind in COMMANDS:
            f = full(kind, s) if kind in ("upper", "lower", "title") else "-"
            out.write(f"{kind}\t{s}\t{simple(kind, s)}\t{f}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
