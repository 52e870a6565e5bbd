/*
 * Checks the built-in table through its two public functions, Languages and LanguageNamed. One
 * test resolves names, aliases and extensions, one checks the order, the sharing of lexers and the
 * bracket pairs, and one runs single lines through the indentation and import patterns. The tests
 * change nothing in the shared table, so they can run in any order. The totals they expect have to
 * be updated together with the table.
 */
#include "vexo/ui/editor/languages.h"

#include <gtest/gtest.h>

#include "vexo/ui/editor/internal_lexer.h"

namespace vexo::editor {
namespace {

// Turns the null result into "none", which is no language's name, so hits and misses can be
// compared as plain strings.
std::string nameOf(std::string_view query) {
  std::shared_ptr<const Language> l = LanguageNamed(query);
  return l ? l->Name : "none";
}

TEST(Languages, LookupByNameAliasAndExtension) {
  // "GNUmakefile" and "Gemfile" are whole file names, which the lookup does not consult, hence
  // "none". "mm" and "ksh" have no alias and are found by extension, while "make" is found only as
  // an alias.
  struct {
    std::string_view query, want;
  } cases[] = {
      {"", "none"}, {" \t ", "none"}, {"  Python\u00a0", "Python"}, {"PYTHON", "Python"}, {"py", "Python"},
      {"python3", "Python"}, {"pyw", "Python"}, {".py", "none"}, {"c++", "C++"}, {"cpp", "C++"},
      {"objc", "C++"}, {"objective-c", "C++"}, {"mm", "C++"}, {"m", "C++"}, {"h", "C"}, {"hpp", "C++"},
      {"BASH", "Shell"}, {"Zsh", "Shell"}, {"console", "Shell"}, {"shellscript", "Shell"}, {"sh", "Shell"},
      {"ksh", "Shell"}, {"Makefile", "Makefile"}, {"make", "Makefile"}, {"mk", "Makefile"}, {"mak", "Makefile"},
      {"GNUmakefile", "none"}, {"Dockerfile", "Dockerfile"}, {"docker", "Dockerfile"}, {"svg", "XML"},
      {"plist", "XML"}, {"ini", "TOML"}, {"cfg", "TOML"}, {"conf", "TOML"}, {"jsonc", "JSON"}, {"json5", "JSON"},
      {"golang", "Go"}, {"tsx", "TypeScript"}, {"jsx", "JavaScript"}, {"mermaid", "none"}, {"text", "none"},
      {"plain", "none"}, {"Gemfile", "none"}, {"c#", "C#"}, {"csharp", "C#"},
  };
  for (const auto& c : cases) EXPECT_EQ(nameOf(c.query), c.want) << c.query;
}

TEST(Languages, TableShape) {
  const auto& all = Languages();
  // Stops the test on a wrong size, before front() and back() are called on a list that might be
  // empty.
  ASSERT_EQ(all.size(), 32u);
  EXPECT_EQ(all.front()->Name, "Go");
  EXPECT_EQ(all.back()->Name, "Zig");
  // Compares addresses: a second call must return the same list, not an equal one.
  EXPECT_EQ(&Languages(), &all);

  // The cast gives null when the tokenizer is of another type, and the assertion after it stops
  // the test before html is dereferenced.
  auto html = std::dynamic_pointer_cast<const detail::markupLexer>(LanguageNamed("html")->Tokenizer);
  ASSERT_TRUE(html);
  // Pointer equality shows that scripts inside HTML use the very lexer object of JavaScript, not a
  // second one built alike.
  EXPECT_EQ(html->script_, LanguageNamed("javascript")->Tokenizer);
  EXPECT_NE(LanguageNamed("typescript")->Tokenizer, LanguageNamed("javascript")->Tokenizer);

  const std::vector<TokenKind> quoteNotIn{TokenString, TokenComment};
  for (const auto& l : all) {
    EXPECT_TRUE(l->Tokenizer) << l->Name;
    EXPECT_FALSE(l->Highlighter) << l->Name;
    // A pair that opens and closes with the same text is a quote and must be held back in strings
    // and comments; a real bracket pair must carry no such limit.
    for (const BracketPair& b : l->AutoClose) EXPECT_EQ(b.NotIn, b.Open == b.Close ? quoteNotIn : std::vector<TokenKind>{}) << l->Name;
    for (const BracketPair& b : l->Brackets) EXPECT_TRUE(b.NotIn.empty()) << l->Name;
  }
  EXPECT_TRUE(LanguageNamed("diff")->AutoClose.empty());
  EXPECT_TRUE(LanguageNamed("diff")->Brackets.empty());
  EXPECT_EQ(LanguageNamed("xml")->Brackets, (std::vector<BracketPair>{{"<", ">", {}}}));
  // The angle pair and the three standard ones.
  EXPECT_EQ(LanguageNamed("html")->Brackets.size(), 4u);
  EXPECT_EQ(LanguageNamed("markdown")->AutoClose.back().Open, "`");
  EXPECT_EQ(LanguageNamed("markdown")->AutoClose.size(), 4u);
  // Three bracket pairs and the double quote; a single quote would make it five.
  EXPECT_EQ(LanguageNamed("rust")->AutoClose.size(), 4u);
  EXPECT_TRUE(LanguageNamed("go")->HardTabs);
  EXPECT_EQ(LanguageNamed("lua")->BlockComment, (std::pair<std::string, std::string>{"--[[", "]]"}));
}

// Lines and whether each pattern matches them; a few hundred lines per pattern would add
// nothing that these rows do not already show.
TEST(Languages, PatternsOnLines) {
  // The language column goes through LanguageNamed, so aliases such as "js" work here. Several
  // rows are near misses: "fix" against "fi", "<brx>" against "<br>".
  struct {
    std::string_view language;
    char which;  // 'i' IncreaseIndent, 'd' DecreaseIndent, 'm' Imports
    std::string_view line;
    bool want;
  } cases[] = {
      {"go", 'm', "import (", true}, {"go", 'm', "importer := 1", false},
      {"js", 'm', "import {a} from 'b'", true}, {"js", 'm', "import('x')", false},
      {"python", 'i', "def f(x):", true}, {"python", 'i', "  if a:  # c", true}, {"python", 'i', "x = [", true},
      {"python", 'i', "define = 1", false}, {"python", 'm', "from a import b", true},
      {"rust", 'm', "pub(crate) use a::b;", true}, {"rust", 'm', "extern crate x;", true}, {"rust", 'm', "user", false},
      {"c", 'm', "#  include <a.h>", true}, {"c", 'm', "#included", false},
      {"swift", 'm', "@testable import Foo", true}, {"dart", 'm', "part 'a.dart';", true},
      {"c#", 'm', "global using static System.Math;", true}, {"c#", 'm', "using (var x = y) {", false},
      {"shell", 'i', "if true; then", true}, {"shell", 'i', "f() {", true}, {"shell", 'i', "done", false},
      {"shell", 'd', "fi", true}, {"shell", 'd', "  done", true}, {"shell", 'd', "}", true}, {"shell", 'd', "  )", true},
      {"shell", 'd', "fix", false}, {"shell", 'd', "echo }", false},
      {"yaml", 'i', "key:", true}, {"yaml", 'i', "- ", true}, {"yaml", 'i', "a: b", false},
      {"r", 'm', "library(x)", true},
      {"ruby", 'i', "def f", true}, {"ruby", 'i', "x.each do |a|", true}, {"ruby", 'd', "end", true},
      {"ruby", 'm', "require_relative 'x'", true},
      {"lua", 'i', "function f()", true}, {"lua", 'i', "if a then", true}, {"lua", 'd', "end", true},
      {"lua", 'm', "local x = require 'y'", true},
      {"php", 'm', "require_once 'a.php';", true}, {"css", 'm', "@import url(a);", true},
      {"html", 'i', "<div class=\"a\">", true}, {"html", 'i', "<ul>", true}, {"html", 'i', "<p>text", true},
      {"html", 'i', "<br>", false}, {"html", 'i', "text<BR>", false}, {"html", 'i', "<img src=\"a\">", false},
      {"html", 'i', "<input type=x>", false}, {"html", 'i', "<brx>", true}, {"html", 'i', "<b>", true},
      {"html", 'i', "<area-map>", true}, {"html", 'i', "<p>a</p>", false}, {"html", 'i', "x = [", true},
      {"html", 'd', "  </div>", true},
      {"xml", 'i', "<a:b x=\"1\">", true}, {"xml", 'i', "<br>", true}, {"xml", 'd', "</a>", true},
      {"zig", 'm', "pub const std = @import(\"std\");", true}, {"protobuf", 'm', "import \"a.proto\";", true},
  };
  for (const auto& c : cases) {
    std::shared_ptr<const Language> l = LanguageNamed(c.language);
    ASSERT_TRUE(l) << c.language;
    // All three branches are lvalues of one type, so the reference binds to the member itself
    // without a copy, and l keeps it alive. Any letter other than 'i' or 'd' selects Imports.
    const std::optional<regex::Regexp>& re = c.which == 'i' ? l->IncreaseIndent : c.which == 'd' ? l->DecreaseIndent : l->Imports;
    // A row for a pattern the language does not have stops here instead of dereferencing an empty
    // optional.
    ASSERT_TRUE(re) << c.language << " " << c.which;
    EXPECT_EQ(re->Matches(c.line), c.want) << c.language << " " << c.which << " " << c.line;
  }
  int patterns = 0;
  // The double negation turns each optional into a bool that can be added up as 0 or 1.
  for (const auto& l : Languages()) patterns += !!l->IncreaseIndent + !!l->DecreaseIndent + !!l->Imports;
  // Made up of 20 import patterns, 7 that indent and 5 that outdent. That it equals the number of
  // languages is a coincidence.
  EXPECT_EQ(patterns, 32);
}

}  // namespace
}  // namespace vexo::editor
