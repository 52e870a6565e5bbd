#!/usr/bin/env python3
"""Generates the Unicode property tables of vexo/base from the Unicode Character Database.

Reads the UCD as Debian's unicode-data package installs it (/usr/share/unicode) and writes
vexo/base/unicode_enums.h and vexo/base/unicode_tables.cpp. The build never runs this: the
outputs are committed. Run it again after a UCD update:

    tools/gen_unicode.py            # rewrite the two files
    tools/gen_unicode.py --check    # exit 1 when the committed files differ from a fresh run

Python 3 standard library only.
"""

import argparse
import os
import re
import subprocess
import sys

GENERATOR = "tools/gen_unicode.py"
GENERATOR_VERSION = 2
MAX_RUNE = 0x10FFFF
END = MAX_RUNE + 1

INPUTS = [
    "UnicodeData.txt",
    "PropList.txt",
    "CaseFolding.txt",
    "Scripts.txt",
    "ScriptExtensions.txt",
    "PropertyValueAliases.txt",
    "EastAsianWidth.txt",
    "LineBreak.txt",
    "extracted/DerivedEastAsianWidth.txt",
    "extracted/DerivedLineBreak.txt",
    "auxiliary/GraphemeBreakProperty.txt",
    "auxiliary/WordBreakProperty.txt",
    "emoji/emoji-data.txt",
]

# Enumerations: (C++ enumerator, value name as the UCD files write it). The first is the
# value of code points that no file lists.
GENERAL_CATEGORIES = [
    "Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No",
    "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So",
    "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co",
]
EAST_ASIAN_WIDTHS = ["N", "A", "F", "H", "Na", "W"]
GRAPHEME_BREAKS = [
    "Other", "CR", "LF", "Control", "Extend", "ZWJ", "Regional_Indicator", "Prepend",
    "SpacingMark", "L", "V", "T", "LV", "LVT",
]
WORD_BREAKS = [
    "Other", "CR", "LF", "Newline", "Extend", "ZWJ", "Regional_Indicator", "Format",
    "Katakana", "Hebrew_Letter", "ALetter", "Single_Quote", "Double_Quote", "MidNumLet",
    "MidLetter", "MidNum", "Numeric", "ExtendNumLet", "WSegSpace",
]
LINE_BREAKS = [
    "XX", "AI", "AL", "B2", "BA", "BB", "BK", "CB", "CJ", "CL", "CM", "CP", "CR", "EB", "EM",
    "EX", "GL", "H2", "H3", "HL", "HY", "ID", "IN", "IS", "JL", "JT", "JV", "LF", "NL", "NS",
    "NU", "OP", "PO", "PR", "QU", "RI", "SA", "SG", "SP", "SY", "WJ", "ZW", "ZWJ",
]


def fail(msg):
    sys.exit("gen_unicode: " + msg)


def ident(name):
    return name.replace("_", "")


class UCD:
    def __init__(self, root):
        self.root = root

    def path(self, name):
        return os.path.join(self.root, name)

    def lines(self, name):
        with open(self.path(name), encoding="utf-8") as f:
            for line in f:
                yield line.rstrip("\n")

    def records(self, name):
        """(lo, hi, fields) of every data line."""
        for line in self.lines(name):
            data = line.split("#", 1)[0].strip()
            if not data:
                continue
            fields = [x.strip() for x in data.split(";")]
            lo, hi = parse_range(fields[0])
            yield lo, hi, fields[1:]

    def missing(self, name):
        """(lo, hi, value) of the @missing lines, in file order."""
        for line in self.lines(name):
            m = re.match(r"#\s*@missing:\s*([0-9A-F.]+)\s*;\s*([^;#]+?)\s*$", line)
            if m:
                lo, hi = parse_range(m.group(1))
                yield lo, hi, m.group(2)

    def version(self, name):
        first = next(self.lines(name))
        m = re.match(r"#\s*\S+-(\d+\.\d+\.\d+)\.txt", first)
        return m.group(1) if m else None


def parse_range(text):
    if ".." in text:
        a, b = text.split("..")
        return int(a, 16), int(b, 16)
    return int(text, 16), int(text, 16)


def value_aliases(ucd, prop):
    """Maps every alias of each value of prop to its first (short) name."""
    out = {}
    for _, _, fields in records_raw(ucd, "PropertyValueAliases.txt"):
        if fields[0] != prop:
            continue
        for alias in fields[1:]:
            out[alias] = fields[1]
    return out


def records_raw(ucd, name):
    for line in ucd.lines(name):
        data = line.split("#", 1)[0].strip()
        if data:
            yield None, None, [x.strip() for x in data.split(";")]


def fill(arr, lo, hi, value):
    for c in range(lo, hi + 1):
        arr[c] = value


def read_unicode_data(ucd):
    gc = ["Cn"] * END
    upper, lower, title, digit = {}, {}, {}, {}
    first = None
    for line in ucd.lines("UnicodeData.txt"):
        f = line.split(";")
        if len(f) < 15:
            continue
        c = int(f[0], 16)
        if f[1].endswith(", First>"):
            first = c
            continue
        lo = first if f[1].endswith(", Last>") else c
        first = None
        fill(gc, lo, c, f[2])
        if f[6]:
            digit[c] = int(f[6])
        if f[12]:
            upper[c] = int(f[12], 16)
        if f[13]:
            lower[c] = int(f[13], 16)
        if f[14]:
            title[c] = int(f[14], 16)
        elif f[12]:
            title[c] = upper[c]  # an empty title mapping means "same as upper"
    for v in set(gc):
        if v not in GENERAL_CATEGORIES:
            fail("unknown general category " + v)
    return gc, upper, lower, title, digit


def read_enum(ucd, name, values, derived=None, long_aliases=None):
    """Per-code-point value names: the defaults, then every listed value. Some blocks default
    to other values than the rest, which the main file says only in prose; the derived file
    has them as @missing lines (with long value names, mapped through long_aliases)."""
    arr = [values[0]] * END
    if derived:
        for lo, hi, v in ucd.missing(derived):
            fill(arr, lo, hi, long_aliases.get(v, v))
    for lo, hi, v in ucd.missing(name):
        if lo == 0 and hi == MAX_RUNE and not derived:
            fill(arr, lo, hi, v)
    for lo, hi, fields in ucd.records(name):
        fill(arr, lo, hi, fields[0])
    for v in set(arr):
        if v not in values:
            fail("%s: unknown value %s" % (name, v))
    return arr


def read_bool(ucd, name, prop):
    s = set()
    for lo, hi, fields in ucd.records(name):
        if fields[0] == prop:
            s.update(range(lo, hi + 1))
    if not s:
        fail("%s: no %s" % (name, prop))
    return s


def read_scripts(ucd):
    short_of = {}  # long name -> short code
    long_of = {}  # any alias -> long name
    for _, _, f in records_raw(ucd, "PropertyValueAliases.txt"):
        if f[0] == "sc":
            short_of[f[2]] = f[1]
            for a in f[1:]:
                long_of[a] = f[2]
    arr = ["Unknown"] * END
    for lo, hi, f in ucd.records("Scripts.txt"):
        fill(arr, lo, hi, f[0])
    used = sorted(set(arr) - {"Unknown", "Common", "Inherited"})
    names = ["Unknown", "Common", "Inherited"] + used
    for n in names:
        if n not in short_of:
            fail("Scripts.txt: script %s has no alias" % n)
    scx = {}  # code point -> tuple of long names
    for lo, hi, f in ucd.records("ScriptExtensions.txt"):
        for s in f[0].split():
            if long_of.get(s) not in names:
                fail("ScriptExtensions.txt: unknown script " + s)
        sets = tuple(sorted((long_of[s] for s in f[0].split()), key=names.index))
        for c in range(lo, hi + 1):
            scx[c] = sets
    return names, short_of, arr, scx


def case_ranges(upper, lower, title):
    """Go-style case ranges: runs of code points with equal deltas, and runs of alternating
    upper/lower pairs (upper first) marked with the UpperLower delta."""
    UL = (END, END, END)
    UPPER, LOWER = (0, 1, 0), (-1, 0, -1)

    def deltas(c):
        return (upper.get(c, c) - c, lower.get(c, c) - c, title.get(c, c) - c)

    out = []
    for c in sorted(set(upper) | set(lower) | set(title)):
        d = deltas(c)
        if out and out[-1][1] + 1 == c:
            lo, hi, cur = out[-1]
            if cur == UL and d == (UPPER if (c - lo) % 2 == 0 else LOWER):
                out[-1] = (lo, c, cur)
                continue
            if cur != UL and cur == d:
                out[-1] = (lo, c, cur)
                continue
            if lo == hi and cur == UPPER and d == LOWER:
                out[-1] = (lo, c, UL)
                continue
        out.append((c, c, d))
    return out


def apply_case_ranges(ranges, c, k):
    for lo, hi, d in ranges:
        if lo <= c <= hi:
            if d[k] == END:
                return lo + ((c - lo) & ~1) + (1 if k == 1 else 0)
            return c + d[k]
    return c


def read_folding(ucd):
    fold = {}
    for lo, hi, f in ucd.records("CaseFolding.txt"):
        if f[0] in ("C", "S"):
            fold[lo] = int(f[1], 16)
    return fold


def packed_ranges(arr, index_of):
    """Entries start << 8 | value for each run of equal values, plus a sentinel at END."""
    out = []
    prev = None
    for c in range(END):
        v = index_of[arr[c]]
        if v != prev:
            out.append((c << 8) | v)
            prev = v
    out.append(END << 8)  # past the last rune: the zero value
    return out


# The break properties of a rune packed in one value (bit offset, width), looked up in two
# stages: kBreakBlocks[r >> BREAK_SHIFT] picks a block of value indexes into kBreakValues.
BREAK_SHIFT = 8
BREAK_FIELDS = [("Grapheme", 0, 4), ("Word", 4, 5), ("Line", 9, 6), ("ExtendedPictographic", 15, 1),
                ("Wide", 16, 1), ("Mark", 17, 1), ("Unassigned", 18, 1), ("LineResolved", 19, 6)]


def resolve_line_break(lb, gc):
    """The class that the line-breaking rules start from (their first rule): ambiguous,
    surrogate and unknown are AL, complex context is CM for marks and AL otherwise, and
    conditional Japanese starters are NS."""
    if lb in ("AI", "SG", "XX"):
        return "AL"
    if lb == "SA":
        return "CM" if gc in ("Mn", "Mc") else "AL"
    if lb == "CJ":
        return "NS"
    return lb


def break_table(fields):
    """fields: name -> per-code-point int. Returns (blocks, indexes, values) with the values
    checked to give every field back."""
    width = dict((n, w) for n, _, w in BREAK_FIELDS)
    for name, arr in fields.items():
        if max(arr) >= 1 << width[name]:
            fail("break field %s does not fit" % name)
    packed = [0] * END
    for name, off, _ in BREAK_FIELDS:
        arr = fields[name]
        for c in range(END):
            packed[c] |= arr[c] << off
    values = sorted(set(packed))
    if len(values) > 256:
        fail("too many distinct break values")
    value_index = {v: i for i, v in enumerate(values)}
    size = 1 << BREAK_SHIFT
    block_index = {}
    blocks, indexes = [], []
    for lo in range(0, END, size):
        block = tuple(value_index[v] for v in packed[lo:lo + size])
        if block not in block_index:
            block_index[block] = len(block_index)
            indexes.extend(block)
        blocks.append(block_index[block])
    if len(block_index) > 256:
        fail("too many distinct break blocks")
    for c in range(END):
        if values[indexes[(blocks[c >> BREAK_SHIFT] << BREAK_SHIFT) | (c & (size - 1))]] != packed[c]:
            fail("break table disagrees at U+%04X" % c)
    return blocks, indexes, values, packed[:256]


def bool_array(s):
    arr = [0] * END
    for c in s:
        arr[c] = 1
    return arr


def emit_u32_array(out, name, values, per_line=8, fmt="0x%08x", decl="constexpr uint32_t %s[] = {"):
    out.append(decl % name)
    for i in range(0, len(values), per_line):
        out.append("    " + ", ".join(fmt % v for v in values[i:i + per_line]) + ",")
    out.append("};")


def emit_u8_array(out, name, values, per_line=32, decl="constexpr uint8_t %s[] = {"):
    out.append(decl % name)
    for i in range(0, len(values), per_line):
        out.append("    " + ",".join(str(v) for v in values[i:i + per_line]) + ",")
    out.append("};")


def debian_version():
    try:
        r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "unicode-data"],
                           capture_output=True, text=True, check=False)
        return r.stdout.strip() or "unknown"
    except OSError:
        return "unknown"


def generate(ucd):
    versions = {n: ucd.version(n) for n in INPUTS if ucd.version(n)}
    vs = set(versions.values())
    if len(vs) != 1:
        fail("mixed UCD versions: %r" % versions)
    version = vs.pop()
    if not any("Version 15.0" in l for l in ucd.lines("emoji/emoji-data.txt") if l.startswith("#")):
        fail("emoji-data.txt is not of version 15.0")

    gc, upper, lower, title, digit = read_unicode_data(ucd)
    white = read_bool(ucd, "PropList.txt", "White_Space")
    pattern_syntax = read_bool(ucd, "PropList.txt", "Pattern_Syntax")
    pattern_white = read_bool(ucd, "PropList.txt", "Pattern_White_Space")
    ext_pict = read_bool(ucd, "emoji/emoji-data.txt", "Extended_Pictographic")
    fold = read_folding(ucd)
    script_names, script_short, script, scx = read_scripts(ucd)

    ea = read_enum(ucd, "EastAsianWidth.txt", EAST_ASIAN_WIDTHS,
                   derived="extracted/DerivedEastAsianWidth.txt", long_aliases=value_aliases(ucd, "ea"))
    lb = read_enum(ucd, "LineBreak.txt", LINE_BREAKS,
                   derived="extracted/DerivedLineBreak.txt", long_aliases=value_aliases(ucd, "lb"))
    gcb = read_enum(ucd, "auxiliary/GraphemeBreakProperty.txt", GRAPHEME_BREAKS)
    wb = read_enum(ucd, "auxiliary/WordBreakProperty.txt", WORD_BREAKS)

    # Decimal digits come in runs of ten from a zero: store the zeros only.
    zeros = []
    for c in range(END):
        if gc[c] == "Nd":
            if digit.get(c) is None:
                fail("U+%04X is Nd without a digit value" % c)
            if digit[c] == 0:
                zeros.append(c)
            elif not zeros or c - zeros[-1] != digit[c]:
                fail("U+%04X: digit run does not start at a zero" % c)

    cr = case_ranges(upper, lower, title)
    for c in sorted(set(upper) | set(lower) | set(title)):
        for k, m in enumerate((upper, lower, title)):
            if apply_case_ranges(cr, c, k) != m.get(c, c):
                fail("case ranges disagree at U+%04X" % c)

    def to_lower(c):
        return lower.get(c, c)

    def to_upper(c):
        return upper.get(c, c)

    # Folding = lower-casing except for these.
    fold_exceptions = []
    for c in sorted(set(fold) | set(lower)):
        if fold.get(c, c) != to_lower(c):
            fold_exceptions.append((c, fold.get(c, c)))
    for c, t in fold.items():
        if fold.get(t, t) != t:
            fail("folding is not idempotent at U+%04X" % c)

    # Orbits: every code point with the same folding, in ascending order, wrapping around.
    classes = {}
    for c, t in fold.items():
        classes.setdefault(t, {t}).add(c)
    next_in_orbit = {}
    for members in classes.values():
        ms = sorted(members)
        for i, c in enumerate(ms):
            next_in_orbit[c] = ms[(i + 1) % len(ms)]
    orbit_exceptions = []
    for c in sorted(set(next_in_orbit) | set(upper) | set(lower)):
        want = next_in_orbit.get(c, c)
        guess = to_lower(c) if to_lower(c) != c else to_upper(c)
        if want != guess:
            orbit_exceptions.append((c, want))

    gc_index = {n: i for i, n in enumerate(GENERAL_CATEGORIES)}
    script_index = {n: i for i, n in enumerate(script_names)}
    ea_index = {n: i for i, n in enumerate(EAST_ASIAN_WIDTHS)}
    gcb_index = {n: i for i, n in enumerate(GRAPHEME_BREAKS)}
    wb_index = {n: i for i, n in enumerate(WORD_BREAKS)}
    lb_index = {n: i for i, n in enumerate(LINE_BREAKS)}
    bool_index = {0: 0, 1: 1}

    # Script_Extensions: ranges of code points whose set differs from their script alone.
    scx_sets = []
    scx_set_index = {}
    scx_arr = [0] * END
    for c, s in scx.items():
        if s == (script[c],):
            continue
        if s not in scx_set_index:
            scx_set_index[s] = len(scx_sets)
            scx_sets.append(s)
        scx_arr[c] = scx_set_index[s] + 1
    scx_ranges = packed_ranges(scx_arr, {i: i for i in range(len(scx_sets) + 1)})

    props = [
        ("Category", gc, gc_index),
        ("Script", script, script_index),
        ("EastAsianWidth", ea, ea_index),
        ("WhiteSpace", bool_array(white), bool_index),
        ("PatternSyntax", bool_array(pattern_syntax), bool_index),
        ("PatternWhiteSpace", bool_array(pattern_white), bool_index),
    ]

    inputs = ", ".join(INPUTS)
    header_line = ("// Generated by %s (version %d) from UCD %s (Debian unicode-data %s): %s. "
                   "Do not edit." % (GENERATOR, GENERATOR_VERSION, version, debian_version(), inputs))

    blocks, indexes, values, break_latin1 = break_table({
        "Grapheme": [gcb_index[v] for v in gcb],
        "Word": [wb_index[v] for v in wb],
        "Line": [lb_index[v] for v in lb],
        "ExtendedPictographic": bool_array(ext_pict),
        "Wide": [1 if v in ("F", "W", "H") else 0 for v in ea],
        "Mark": [1 if v in ("Mn", "Mc") else 0 for v in gc],
        "Unassigned": [1 if v == "Cn" else 0 for v in gc],
        "LineResolved": [lb_index[resolve_line_break(lb[c], gc[c])] for c in range(END)],
    })

    # --- header with the enumerations ---
    h = [header_line,
         "// Property values of the Unicode Character Database as enumerations; see unicode.h.",
         "#pragma once", "", "#include <cstdint>", "", "namespace vexo::base {", ""]

    def enum(name, doc, values, names=None):
        h.append("// " + doc)
        h.append("enum class %s : uint8_t {" % name)
        for i, v in enumerate(values):
            h.append("  %s,%s" % (ident(v), "  // " + names[i] if names else ""))
        h.append("};")
        h.append("inline constexpr int k%sCount = %d;" % (name, len(values)))
        h.append("")

    enum("GeneralCategory", "General_Category; Cn (unassigned) is the zero value.", GENERAL_CATEGORIES)
    enum("Script", "Script, by the UCD's long names without underscores; Unknown is the zero value.",
         script_names, [script_short[n] for n in script_names])
    enum("EastAsianWidth", "East_Asian_Width; N (neutral) is the zero value.", EAST_ASIAN_WIDTHS)
    enum("GraphemeBreak", "Grapheme_Cluster_Break; Other is the zero value.", GRAPHEME_BREAKS)
    enum("WordBreak", "Word_Break; Other is the zero value.", WORD_BREAKS)
    enum("LineBreak", "Line_Break; XX (unknown) is the zero value.", LINE_BREAKS)
    h.append("// The fields of a packed break value: bit offset and width.")
    for name, off, w in BREAK_FIELDS:
        h.append("inline constexpr int kBreak%sShift = %d, kBreak%sBits = %d;" % (name, off, name, w))
    h.append("inline constexpr int kBreakBlockShift = %d;" % BREAK_SHIFT)
    h.append("")
    h.append("inline constexpr char kUnicodeVersion[] = \"%s\";" % version)
    h.append("")
    h.append("}  // namespace vexo::base")

    # --- tables ---
    o = [header_line,
         '#include "vexo/base/unicode_tables.h"', "",
         "namespace vexo::base::detail {", "", "namespace {", ""]
    for name, arr, index in props:
        emit_u8_array(o, "k%sLatin1" % name, [index[arr[c]] for c in range(256)])
        emit_u32_array(o, "k%sRanges" % name, packed_ranges(arr, index))
        o.append("")
    emit_u32_array(o, "kScriptExtensionRanges", scx_ranges)
    o.append("")
    o.append("}  // namespace")
    o.append("")
    o.append("// Break properties: %d blocks of %d value indexes, %d distinct values." % (
        max(blocks) + 1, 1 << BREAK_SHIFT, len(values)))
    emit_u8_array(o, "kBreakBlocks", blocks, decl="constinit const uint8_t %s[] = {")
    emit_u8_array(o, "kBreakIndexes", indexes, decl="constinit const uint8_t %s[] = {")
    emit_u32_array(o, "kBreakValues", values, fmt="0x%05x", decl="constinit const uint32_t %s[] = {")
    emit_u32_array(o, "kBreakLatin1", break_latin1, fmt="0x%05x", decl="constinit const uint32_t %s[] = {")
    o.append("")
    o.append("namespace {")
    flat = []
    starts = []
    for s in scx_sets:
        starts.append(len(flat))
        flat.extend(script_index[n] for n in s)
    starts.append(len(flat))
    o.append("")
    o.append("constexpr CaseRange kCaseRangesData[] = {")
    for lo, hi, d in cr:
        o.append("    {0x%04X, 0x%04X, {%s}}," % (lo, hi, ", ".join(
            "kUpperLower" if x == END else str(x) for x in d)))
    o.append("};")
    o.append("")
    o.append("constexpr RunePair kFoldExceptionsData[] = {")
    for a, b in fold_exceptions:
        o.append("    {0x%04X, 0x%04X}," % (a, b))
    o.append("};")
    o.append("")
    o.append("constexpr RunePair kOrbitExceptionsData[] = {")
    for a, b in orbit_exceptions:
        o.append("    {0x%04X, 0x%04X}," % (a, b))
    o.append("};")
    o.append("")
    emit_u32_array(o, "kDigitZerosData", zeros, fmt="0x%05x")
    o.append("")
    o.append("}  // namespace")
    o.append("")
    for name, _, _ in props:
        o.append("constinit const PropertyTable k%sTable{k%sLatin1, k%sRanges};" % (name, name, name))
    o.append("constinit const std::span<const uint32_t> kScriptExtensionTable(kScriptExtensionRanges);")
    o.append("")
    o.append("constexpr Script kScriptSetMembersData[] = {")
    for i in range(0, len(flat), 8):
        o.append("    " + ", ".join("Script::" + ident(script_names[x]) for x in flat[i:i + 8]) + ",")
    o.append("};")
    o.append("constexpr uint16_t kScriptSetStartsData[] = {")
    for i in range(0, len(starts), 16):
        o.append("    " + ", ".join(str(x) for x in starts[i:i + 16]) + ",")
    o.append("};")
    o.append("constinit const std::span<const Script> kScriptSetMembers(kScriptSetMembersData);")
    o.append("constinit const std::span<const uint16_t> kScriptSetStarts(kScriptSetStartsData);")
    o.append("constexpr Script kEachScriptData[] = {")
    for i in range(0, len(script_names), 8):
        o.append("    " + ", ".join("Script::" + ident(n) for n in script_names[i:i + 8]) + ",")
    o.append("};")
    o.append("constinit const std::span<const Script> kEachScript(kEachScriptData);")
    o.append("constinit const std::span<const CaseRange> kCaseRanges(kCaseRangesData);")
    o.append("constinit const std::span<const RunePair> kFoldExceptions(kFoldExceptionsData);")
    o.append("constinit const std::span<const RunePair> kOrbitExceptions(kOrbitExceptionsData);")
    o.append("constinit const std::span<const uint32_t> kDigitZeros(kDigitZerosData);")
    o.append("")

    def names_array(cname, values):
        o.append("constexpr std::string_view %sData[] = {" % cname)
        for i in range(0, len(values), 8):
            o.append("    " + ", ".join('"%s"' % v for v in values[i:i + 8]) + ",")
        o.append("};")
        o.append("constinit const std::span<const std::string_view> %s(%sData);" % (cname, cname))

    names_array("kCategoryNames", GENERAL_CATEGORIES)
    names_array("kScriptNames", script_names)
    names_array("kScriptCodes", [script_short[n] for n in script_names])
    names_array("kEastAsianWidthNames", EAST_ASIAN_WIDTHS)
    names_array("kGraphemeBreakNames", GRAPHEME_BREAKS)
    names_array("kWordBreakNames", WORD_BREAKS)
    names_array("kLineBreakNames", LINE_BREAKS)
    o.append("")
    o.append("}  // namespace vexo::base::detail")

    stats = {name: len(packed_ranges(arr, index)) for name, arr, index in props}
    stats.update(case_ranges=len(cr), fold_exceptions=len(fold_exceptions),
                 orbit_exceptions=len(orbit_exceptions), digit_runs=len(zeros),
                 scx_sets=len(scx_sets), scx_ranges=len(scx_ranges), scripts=len(script_names))
    return "\n".join(h) + "\n", "\n".join(o) + "\n", stats


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--ucd", default="/usr/share/unicode", help="folder of the UCD files")
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                  "..", "vexo", "base"))
    ap.add_argument("--check", action="store_true", help="compare instead of writing")
    ap.add_argument("--stats", action="store_true", help="print table sizes")
    args = ap.parse_args()
    for n in INPUTS:
        if not os.path.exists(os.path.join(args.ucd, n)):
            fail("missing %s in %s (install Debian's unicode-data)" % (n, args.ucd))
    header, tables, stats = generate(UCD(args.ucd))
    if args.stats:
        for k, v in stats.items():
            print("%s: %d" % (k, v))
    outputs = {"unicode_enums.h": header, "unicode_tables.cpp": tables}
    stale = []
    for name, text in outputs.items():
        path = os.path.join(args.out, name)
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if old == text:
            continue
        if args.check:
            stale.append(name)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    if stale:
        fail("out of date: " + ", ".join(stale))


if __name__ == "__main__":
    main()
