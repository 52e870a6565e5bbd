#!/usr/bin/python3
"""Copies one real source file per language from installed Debian packages into the editor's
lexer fixtures (vexo/ui/editor/testdata/lexers/), with each package's copyright file, and
records Pygments' comment and string spans of each as a coarse second opinion.

Run with Debian's own python3 (python3-pygments); a package that is not installed is downloaded
and unpacked under /var/tmp, not installed, so that large dependencies never come along for one
file. The token snapshots themselves are written by the test: VELLUMOR_UPDATE_GOLDEN=1 ctest -R lexer.
Zig, Swift and Dart have no program source in Debian; their files, and some others, come from the
syntax samples of a highlighter's crate (librust-bat-dev), with the licence beside each where it
has one of its own. Pygments has no GraphQL lexer: that file has no second opinion."""
import glob
import os
import shutil
import subprocess
import sys

import pygments
from pygments.lexers import get_lexer_by_name
from pygments.token import Comment, String

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "vexo/ui/editor/testdata/lexers")
UNPACKED = "/var/tmp/lexer-fixtures"
BAT = "/usr/share/cargo/registry/bat-0.22.1/tests/syntax-tests/source/"
LINES = 160  # enough of each file to meet every construct it uses, short enough to review

# (fixture name, language as LanguageNamed knows it, Pygments lexer, source file, package[, lines,
# 0 for all: the HTML page's style and script elements close only far down])
FILES = [
    ("reader.go", "go", "go", "/usr/share/go-1.19/src/strings/reader.go", "golang-1.19-src"),
    ("gitweb.js", "javascript", "javascript", "/usr/share/gitweb/static/gitweb.js", "git"),
    ("flags.json", "json", "json", "/usr/share/cmake-3.25/Templates/MSBuild/FlagTables/v141_CSharp.json", "cmake-data"),
    ("decoder.py", "python", "python", "/usr/lib/python3.11/json/decoder.py", "libpython3.11-stdlib"),
    ("stdio.h", "c", "c", "/usr/include/stdio.h", "libc6-dev"),
    ("move.hpp", "c++", "cpp", "/usr/include/c++/12/bits/move.h", "libstdc++-12-dev"),
    ("dpkg-error.sh", "shell", "bash", "/usr/share/dpkg/sh/dpkg-error.sh", "dpkg"),
    # A here-document with an apostrophe in it.
    ("strace-log-merge", "shell", "bash", "/usr/bin/strace-log-merge", "strace"),
    ("example.yaml", "yaml", "yaml", "/usr/share/doc/python3-yaml/examples/pygments-lexer/example.yaml", "python3-yaml"),
    ("citext.sql", "sql", "sql", "/usr/share/postgresql/15/extension/citext--1.4--1.5.sql", "postgresql-15"),
    ("set.rb", "ruby", "ruby", "/usr/lib/ruby/3.1.0/set.rb", "libruby3.1"),
    ("sample.lua", "lua", "lua", "/usr/share/pandoc/data/sample.lua", "pandoc-data"),
    ("gitweb.css", "css", "css", "/usr/share/gitweb/static/gitweb.css", "git"),
    ("libOpenCL.html", "html", "html", "/usr/share/doc/ocl-icd-libopencl1/html/libOpenCL.html", "ocl-icd-libopencl1", 0),
    ("log.xml", "xml", "xml", "/etc/ImageMagick-6/log.xml", "imagemagick-6-common"),
    ("bugs.md", "markdown", "markdown", "/usr/share/doc/procps/bugs.md", "procps"),
    ("buildtools.mk", "makefile", "make", "/usr/share/dpkg/buildtools.mk", "dpkg-dev"),
    ("any.proto", "protobuf", "protobuf", "/usr/include/google/protobuf/any.proto", "libprotobuf-dev"),
    ("either.rs", "rust", "rust", "/usr/share/cargo/registry/either-1.6.1/src/lib.rs", "librust-either-dev"),
    ("Cargo.toml", "toml", "toml", "/usr/share/cargo/registry/either-1.6.1/Cargo.toml", "librust-either-dev"),
    ("TestLogger.php", "php", "php", "/usr/share/php/Psr/Log/Test/TestLogger.php", "php-psr-log"),
    ("GraphQLError.ts", "typescript", "typescript", "/usr/share/nodejs/graphql/error/GraphQLError.d.ts", "node-graphql"),
    ("ChatAnnotation.java", "java", "java",
     "/usr/share/tomcat10-examples/examples/WEB-INF/classes/websocket/chat/ChatAnnotation.java", "tomcat10-examples"),
    ("test.kt", "kotlin", "kotlin", BAT + "Kotlin/test.kt", "librust-bat-dev"),
    ("ConcurrentEffectLaws.scala", "scala", "scala", BAT + "Scala/ConcurrentEffectLaws.scala", "librust-bat-dev"),
    ("Stack.cs", "c#", "csharp", BAT + "C-Sharp/Stack.cs", "librust-bat-dev"),
    ("Find-VisualStudio.cs", "c#", "csharp", "/usr/share/nodejs/node-gyp/lib/Find-VisualStudio.cs", "node-gyp"),
    ("is.things.R", "r", "r", "/usr/lib/R/library/base/demo/is.things.R", "r-base-core"),
    ("commit.diff", "diff", "diff", BAT + "Diff/82e7786e747b1fcfac1f963ae6415a22ec9caae1.diff", "librust-bat-dev"),
    ("Dockerfile", "dockerfile", "docker", "/usr/lib/x86_64-linux-gnu/qt5/mkspecs/features/data/testserver/Dockerfile",
     "qt5-qmake"),
    ("test.graphql", "graphql", None, BAT + "GraphQL/test.graphql", "librust-bat-dev"),
    ("test.swift", "swift", "swift", BAT + "Swift/test.swift", "librust-bat-dev"),
    ("example.zig", "zig", "zig", BAT + "Zig/example.zig", "librust-bat-dev"),
    ("test.dart", "dart", "dart", BAT + "Dart/test.dart", "librust-bat-dev"),
]


def installed(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True,
                          text=True).stdout.find("install ok installed") >= 0


def unpacked(package):
    """Where the package's .deb is unpacked, downloading it first where it has to."""
    root = os.path.join(UNPACKED, package)
    if not os.path.isdir(root):
        debs = os.path.join(UNPACKED, "debs")
        os.makedirs(debs, exist_ok=True)
        if not glob.glob(os.path.join(debs, package + "_*.deb")):
            if subprocess.run(["apt-get", "download", "-qq", package], cwd=debs).returncode != 0:
                subprocess.run(["apt-get", "update", "-qq"], check=True)
                subprocess.run(["apt-get", "download", "-qq", package], cwd=debs, check=True)
        deb = glob.glob(os.path.join(debs, package + "_*.deb"))[0]
        subprocess.run(["dpkg-deb", "-x", deb, root + ".part"], check=True)
        os.rename(root + ".part", root)
    return root


def package_roots():
    """Each package's root: "/" where it is installed, else where its .deb was unpacked."""
    return {p: "/" if installed(p) else unpacked(p) for p in sorted({f[4] for f in FILES})}


def copyright_of(package, root):
    """The package's copyright file; a package whose doc folder links to another's takes that one's."""
    doc = os.path.join(root, "usr/share/doc", package)
    if os.path.islink(doc) and root != "/":
        other = os.path.basename(os.readlink(doc))
        return copyright_of(other, "/" if installed(other) else unpacked(other))
    return os.path.join(doc, "copyright")


def spans(text_bytes, lexer_name):
    """Lines of "line start end C|S": Pygments' comment and string spans in bytes of each line."""
    text = text_bytes.decode("utf-8", "surrogateescape")
    lexer = get_lexer_by_name(lexer_name, stripnl=False, stripall=False, ensurenl=False)
    # Character index → (line, byte column).
    line_of, col_of = [], []
    line, col = 0, 0
    for ch in text:
        line_of.append(line)
        col_of.append(col)
        if ch == "\n":
            line, col = line + 1, 0
        else:
            col += len(ch.encode("utf-8", "surrogateescape"))
    out = []
    for index, kind, value in lexer.get_tokens_unprocessed(text):
        # Pygments files doc comments (Rust's "//!", PHP's "/**") under strings; Python's
        # docstrings, which are strings, stay strings.
        doc = kind in String.Doc and value.lstrip().startswith(("//", "/*", "#"))
        if (kind in Comment and kind not in Comment.Preproc and kind not in Comment.PreprocFile) or doc:
            mark = "C"
        elif kind in String:
            mark = "S"
        else:
            continue
        start = index
        for k, ch in enumerate(value + "\n"):
            i = index + k
            if k == len(value) or ch == "\n":
                if i > start:
                    out.append("%d %d %d %s" % (line_of[start], col_of[start], col_of[i - 1] +
                               len(text[i - 1].encode("utf-8", "surrogateescape")), mark))
                start = i + 1
    return "".join(l + "\n" for l in out)


def main():
    roots = package_roots()
    os.makedirs(OUT, exist_ok=True)
    index = []
    for name, language, lexer, path, package, *lines in FILES:
        root = roots[package]
        with open(root + path, "rb") as f:
            # The editor's buffer keeps "\n" line ends only.
            data = b"".join(f.readlines()[:(lines[0] if lines else LINES) or None]).replace(b"\r\n", b"\n")
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        shutil.copyfile(copyright_of(package, root), os.path.join(OUT, package + ".copyright"))
        # A sample with a licence of its own beside it keeps it.
        licence = os.path.join(os.path.dirname(root + path), "LICENSE.md")
        if os.path.exists(licence):
            shutil.copyfile(licence, os.path.join(OUT, name + ".LICENSE.md"))
        if lexer:
            with open(os.path.join(OUT, name + ".pygments"), "w") as f:
                f.write(spans(data, lexer))
        index.append("%s %s %s %s\n" % (name, language, package, path))
    with open(os.path.join(OUT, "index.txt"), "w") as f:
        f.write("# fixture language package source; written by tools/lexer-fixtures/make.py with Pygments %s\n"
                % pygments.__version__)
        f.writelines(index)


if __name__ == "__main__":
    sys.exit(main())
