#!/usr/bin/python3
"""Checks the HTML that a copy in the Markdown view puts on the clipboard against html5lib
(python3-html5lib, Debian): every case of vexo/ui/markdown/testdata/copy_html.txt must parse
as a body fragment without a parse error, without an event handler attribute ("on…"), without
a "javascript:", "vbscript:" or "data:" value in any attribute, and without script, style or
other raw-text elements. The verdicts are committed in copy_html_oracle.txt, which the copy
test reads, so neither the build nor the tests need html5lib.

The cases are written by the copy test: VEXO_UPDATE_GOLDENS=1 ctest -R CopyTest.HTMLParses.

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


def verdict(html):
    parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("etree"), namespaceHTMLElements=False)
    tree = parser.parseFragment(html, container="body")
    problems = [html5lib.constants.E.get(code, code) % (data or {}) for _, code, data in parser.errors]
    for el in tree.iter():
        for name, value in el.attrib.items():
            if name.lower().startswith("on"):
                problems.append("%s %s" % (el.tag, name))
            if plain(value).startswith(("javascript:", "vbscript:", "data:")):
                problems.append("%s %s=%r" % (el.tag, name, value))
        if el.tag in ("script", "iframe", "style", "title", "textarea", "xmp", "noembed", "noframes", "plaintext"):
            problems.append("element " + el.tag)
    return "clean" if not problems else "; ".join(problems)


def main():
    with open(os.path.join(data, "copy_html.txt"), encoding="utf-8") as f:
        cases = f.read().split(SEPARATOR)[1:]
    with open(os.path.join(data, "copy_html_oracle.txt"), "w", encoding="utf-8") as out:
        out.write("# html5lib %s on copy_html.txt, by tools/copy-html-oracle/check.py\n" % html5lib.__version__)
        for n, html in enumerate(cases):
            out.write("case %d: %s\n" % (n, verdict(html)))


if __name__ == "__main__":
    main()
