// The table's patterns against RE2 on lines of each language: the same yes or no for every
// line. RE2 is a test-only oracle of the native build.
#include <re2/re2.h>

#include <gtest/gtest.h>

#include <map>

#include "vexo/ui/editor/languages.h"

namespace vexo::editor {
namespace {

// No expected answers are written down here: the test shows that both engines agree, not that the
// answer is the wanted one. Rows that should match and near misses are therefore equally useful.
TEST(LanguagesRE2, PatternsAgreeOnLines) {
  // These go to every pattern along with the language's own lines. They cover the empty line,
  // blanks, a character outside ASCII, and import words that are indented or only resemble a
  // directive.
  const std::vector<std::string_view> common = {"", " ", "\t}", "x", "é = 1", "  // import x", "# include"};
  // Keyed by the exact Name. A language whose three patterns are all unset, such as JSON or SQL,
  // needs no row.
  const std::map<std::string_view, std::vector<std::string_view>> lines = {
      {"Go", {"import \"fmt\"", "import (", "importer()", " import x", "package main"}},
      {"JavaScript", {"import x from 'y'", "import {a} from 'b'", "import * as m from 'm'", "import('x')", "import\ty", "imports"}},
      {"TypeScript", {"import type { A } from './a'", "import \"side\"", "export {}", "importx"}},
      {"Python", {"def f(x):", "class A(B):", "    if x:  # note", "elif y :", "else:", "x = [", "f(a,", "call({",
                  "try:", "with open(p) as f:", "match x:", "case 1:", "define = 1", "if x: y", "from a import b",
                  "import os", "importlib", "async def g():"}},
      {"Rust", {"use std::io;", "pub use a::b;", "pub(crate) use c;", "pub(in a::b) use d;", "extern crate x;",
                "extern  crate y;", "user", "pub fn f()"}},
      {"C", {"#include <stdio.h>", "#  include \"a.h\"", "# import <x>", "#included", "#define X"}},
      {"C++", {"#include <vector>", "#import \"a.h\"", "#pragma once"}},
      {"Java", {"import java.util.List;", "import static a.B.c;", "importX"}},
      {"Kotlin", {"import a.b.C", "package a"}},
      {"Scala", {"import a._", "import\tb"}},
      {"Swift", {"import UIKit", "@testable import App", "@_exported(x) import Foo", "@objc func f()"}},
      {"Dart", {"import 'a.dart';", "export 'b.dart';", "part 'c.dart';", "part of x;", "library x;"}},
      {"C#", {"using System;", "global using System.Linq;", "using static System.Math;", "using A = B.C;",
              "using (var x = y) {", "using var x = y;"}},
      {"Shell", {"if [ -f a ]; then", "for x in y; do", "f() {", "(", "else", "elsewhere", "fi", "  done", "esac",
                 "elif true", "}", "  )", "fix", "done;", "} # end", "echo }"}},
      {"YAML", {"key:", "key:  # c", "a: b", "- ", "  -", "- x", "url: http://x"}},
      {"R", {"library(dplyr)", "require(x)", "library (x)"}},
      {"Ruby", {"def f", "class A < B", "module M", "if x", "unless y", "x.each do |a|", "loop do", "foo = [",
                "end", "  else", "when 1", "rescue => e", "ensure", "ending", "require 'x'", "require_relative 'y'",
                "requires"}},
      {"Lua", {"function f(a)", "local function g()", "if x then", "for i=1,2 do", "else", "x = function(a) return a end",
               "t = {", "end", "  elseif y then", "until x", "}", ")", "local m = require \"m\"", "local m = require('m')",
               "m = require 'x'"}},
      {"PHP", {"use A\\B;", "require 'a.php';", "require_once 'b.php';", "include_once 'c';", "include\t'd'", "user"}},
      {"CSS", {"@import url(a.css);", "@use 'x';", "@forward 'y';", "@media x {"}},
      {"HTML", {"<div>", "<div class=\"a\">", "<p>text", "<ul>", "<br>", "<BR>", "<img src=\"x\">", "<input type=x>",
                "<hr/>", "<meta charset=utf-8>", "<b>", "<brx>", "<area-map>", "<p>a</p>", "x = [", "</div>",
                "  </p>", "<custom-el data-x=1>", "<wbr >", "<linkx>", "<col span=2>"}},
      {"XML", {"<a>", "<a:b x=\"1\">", "<br>", "<a/>", "<a>x</a>", "</a>", "<?xml version=\"1.0\"?>"}},
      {"Protobuf", {"import \"a.proto\";", "import public \"b.proto\";", "syntax = \"proto3\";"}},
      {"Zig", {"const std = @import(\"std\");", "pub const a = @import(\"a.zig\");", "const x = 1;"}},
  };
  // Counts the comparisons so that the test cannot pass by having skipped every pattern.
  int compared = 0;
  for (const auto& l : Languages()) {
    // Pointers are listed because a braced list of the optionals themselves would copy each one.
    // Hence the two steps below: *p is the optional and (*p)-> reaches the pattern.
    for (const std::optional<regex::Regexp>* p : {&l->IncreaseIndent, &l->DecreaseIndent, &l->Imports}) {
      if (!*p) continue;
      // RE2 is given the same source text that the table's pattern was compiled from, so a
      // difference in results comes from the engines.
      RE2 oracle((*p)->Pattern());
      // A pattern RE2 rejects would match nothing, and the comparisons below would then mean
      // little, so the test stops here and names the pattern.
      ASSERT_TRUE(oracle.ok()) << l->Name << ": " << (*p)->Pattern();
      auto it = lines.find(l->Name);
      // A language that gains its first pattern must also gain a row in the map, or the test stops
      // here.
      ASSERT_NE(it, lines.end()) << l->Name;
      // Every pattern of a language sees all its lines, so import lines also run through the
      // indentation patterns. For Go, with one pattern, that is 7 common lines and 5 of its own,
      // 12 comparisons.
      std::vector<std::string_view> all = common;
      all.insert(all.end(), it->second.begin(), it->second.end());
      for (std::string_view line : all) {
        // PartialMatch searches anywhere in the line, so the anchors in the pattern alone decide
        // where a match may lie. A mismatch is recorded and the loop goes on, so one run shows all
        // of them.
        EXPECT_EQ((*p)->Matches(line), RE2::PartialMatch(line, oracle)) << l->Name << " " << (*p)->Pattern() << " on " << line;
        compared++;
      }
    }
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace vexo::editor
