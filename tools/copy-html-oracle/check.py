#!/usr/bin/python3
"""Checks the HTML that a copy in the Markdown view puts on the clipboard against html5lib
(python3-html5lib, Debian): every case of vexo/ui/markdown/testdata/copy_html.txt must parse
as a body fragment without a parse error, without an event handler attribute ("on…"), without
a "javascript:", "vbscript:" or "data:" value in any attribute, and without script, style or
other raw-text elements. The hostile cases of copy_html_hostile.txt, raw HTML made to slip past
the filter, must be inert the same way; parse errors are expected there. The verdicts are
committed in copy_html_oracle.txt, which the copy test reads, so neither the build nor the tests
need html5lib.

The cases are written by the copy tests:
VEXO_UPDATE_GOLDENS=1 ctest -R 'CopyTest.(HTMLParses|HostileHTML)'.

Usage: tools/copy-html-oracle/check.py
"""
import os
import re

import html5lib

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
data = os.path.join(root, "vexo/ui/markdown/testdata")
SEPARATOR = "<<<case>>>\n"


def plain(value):
    # What a browser keeps of a URL's scheme: no controls or spaces, lower case.
    return re.sub(r"[\x00-\x20\x7f]", "", value).lower()


def verdict(html, hostile=False):
    parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("etree"), namespaceHTMLElements=False)
    tree = parser.parseFragment(html, container="body")
    problems = [] if hostile else [html5lib.constants.E.get(code, code) % (data or {})
                                   for _, code, data in parser.errors]
    for el in tree.iter():
        if not isinstance(el.tag, str):  # comments
            continue
        for name, value in el.attrib.items():
            name = name if isinstance(name, str) else name[1]
            if name.lower().startswith("on"):
                problems.append("%s %s" % (el.tag, name))
            if plain(value).startswith(("javascript:", "vbscript:", "data:")):
                problems.append("%s %s=%r" % (el.tag, name, value))
        if el.tag.split("}")[-1] in ("script", "iframe", "style", "title", "textarea", "xmp", "noembed",
                                     "noframes", "plaintext", "noscript"):
            problems.append("element " + el.tag)
    if not problems:
        return "inert" if hostile else "clean"
    return "; ".join(problems)


def cases(name):
    with open(os.path.join(data, name), encoding="utf-8") as f:
        return f.read().split(SEPARATOR)[1:]


def main():
    with open(os.path.join(data, "copy_html_oracle.txt"), "w", encoding="utf-8") as out:
        out.write("# html5lib %s on copy_html.txt and copy_html_hostile.txt, by "
                  "tools/copy-html-oracle/check.py\n" % html5lib.__version__)
        for n, html in enumerate(cases("copy_html.txt")):
            out.write("case %d: %s\n" % (n, verdict(html)))
        for n, html in enumerate(cases("copy_html_hostile.txt")):
            out.write("hostile %d: %s\n" % (n, verdict(html, hostile=True)))


if __name__ == "__main__":
    main()
