/*
 * Checks the tables that lexerSettings returns for single languages, and for several of them lexes
 * a short line with lexOne or lexLines to show what an entry does. String forms are looked at by
 * position, because the lexer tries them in order and a form's index becomes part of the line
 * state. Reordering a language's forms can therefore break these tests and change how its text is
 * lexed.
 */
#include <gtest/gtest.h>

#include "vexo/ui/editor/internal_lexer.h"
#include "vexo/ui/editor/lexer_test_util.h"

namespace vexo::editor {
namespace {

using namespace detail;

TEST(LexerSettings, WordTables) {
  struct {
    std::string_view language, word;
    TokenKind kind;
  } cases[] = {
      {"Go", "func", TokenKeyword},      {"Go", "rune", TokenTypeName},       {"Go", "iota", TokenConstant},
      {"Go", "println", TokenFunction},  {"TypeScript", "void", TokenTypeName}, {"TypeScript", "keyof", TokenKeyword},
      {"JavaScript", "void", TokenKeyword}, {"SQL", "null", TokenConstant},  {"SQL", "select", TokenKeyword},
      {"C++", "nullptr", TokenConstant}, {"C++", "nil", TokenConstant},      {"C++", "YES", TokenConstant},
      {"C++", "NO", TokenConstant},      {"C++", "self", TokenKeyword},      {"C++", "FILE", TokenTypeName},
      {"YAML", "yes", TokenConstant},    {"YAML", "on", TokenConstant},      {"YAML", "off", TokenConstant},
  };
  for (const auto& c : cases) {
    lexer l = lexerSettings(c.language);
    auto it = l.words.find(c.word);
    // Asserted rather than expected, because the next check dereferences the iterator.
    ASSERT_NE(it, l.words.end()) << c.language << " " << c.word;
    EXPECT_EQ(it->second, c.kind) << c.language << " " << c.word;
  }
  EXPECT_FALSE(lexerSettings("JavaScript").words.contains("keyof"));
  // SQL lower-cases an identifier before the lookup.
  EXPECT_EQ(lexOne(lexerSettings("SQL"), "SeLeCt \"col\" `t`"), "kw'SeLeCt' var'\"col\"' var'`t`'");
}

TEST(LexerSettings, StringForms) {
  lexer go = lexerSettings("Go");
  int multiline = 0;
  for (const lexString& s : go.strings) multiline += s.multiline;
  EXPECT_EQ(multiline, 1);
  EXPECT_TRUE(go.strings[2].multiline && go.strings[2].open == "`");

  lexer py = lexerSettings("Python");
  ASSERT_EQ(py.strings.size(), 68u);
  EXPECT_EQ(py.strings.front().prefix, "f");
  EXPECT_EQ(py.strings.front().open, "\"\"\"");
  EXPECT_EQ(py.strings.back().prefix, "bR");
  EXPECT_EQ(py.strings.back().open, "'");
  for (size_t k = 0; k < py.strings.size(); k++) {
    const lexString& s = py.strings[k];
    bool raw = s.prefix.find_first_of("rR") != std::string::npos;
    EXPECT_EQ(s.escape == 0, raw) << k;
    // The interpolating forms have to stay near the front, since inString opens an expression only
    // for forms up to index 30.
    EXPECT_EQ(!s.interpOpen.empty(), k < 24) << k;
  }

  lexer rust = lexerSettings("Rust");
  EXPECT_EQ(rust.strings[2].prefix, "r");
  EXPECT_EQ(rust.strings[2].open, "#\"");
  EXPECT_EQ(rust.strings[3].prefix, "r");
  // The quote after the first a does not close the string, because this form's closer needs the
  // '#' as well.
  EXPECT_EQ(lexOne(rust, "r#\"a\"b\"# x"), "str'r#\"a\"b\"#' var'x'");

  lexer r = lexerSettings("R");
  ASSERT_EQ(r.strings.size(), 16u);
  EXPECT_EQ(r.strings[2].kind, TokenOperator);
  EXPECT_EQ(r.strings[3].kind, TokenVariable);
  EXPECT_EQ(std::count_if(r.strings.begin(), r.strings.end(), [](auto& s) { return s.prefix == "r"; }), 6);
  EXPECT_EQ(std::count_if(r.strings.begin(), r.strings.end(), [](auto& s) { return s.prefix == "R"; }), 6);
  EXPECT_EQ(lexOne(r, "a %in% b"), "var'a' op'%in%' var'b'");

  lexer gql = lexerSettings("GraphQL");
  EXPECT_EQ(gql.strings[2].open, "...");
  // An opener without a closer colours itself alone. Being a form, it leaves afterDot unset, so
  // Frag comes out as a type and not a property.
  EXPECT_TRUE(gql.strings[2].close.empty());
  EXPECT_EQ(lexOne(gql, "...Frag"), "punct'...' type'Frag'");

  lexer zig = lexerSettings("Zig");
  EXPECT_EQ(zig.strings[2].open, "\\\\");
  // Runs the string to the end of any line that holds no zero byte; an empty closer would end it
  // right after the opener. As the form is not multiline, y on the next line is code again.
  EXPECT_EQ(zig.strings[2].close, std::string(1, '\0'));
  EXPECT_FALSE(zig.strings[2].multiline);
  EXPECT_EQ(lexLines(zig, {"\\\\ raw \"x", "y"}), (std::vector<std::string>{"str'\\\\ raw \"x'", "var'y'"}));
}

}  // namespace
}  // namespace vexo::editor
