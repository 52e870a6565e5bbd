/*
 * Checks the line lexer by comparing short source lines with readable token lists, from the
 * character and word helpers up to whole languages. A hand-built lexer with many switches on lets
 * one table cover rules that would otherwise need several languages. A token stores its end and
 * its kind, so its start is the end of the token before it. Lines are lexed one at a time: the
 * state returned for one line goes into the next, and state 0 means plain code.
 */
#include <gtest/gtest.h>

#include "vexo/ui/editor/internal_lexer.h"
#include "vexo/ui/editor/lexer_test_util.h"

namespace vexo::editor {
namespace {

using namespace detail;

TEST(LexOut, AddMergesAndIgnoresPiecesBehind) {
  std::vector<Token> toks;
  lexOut out{toks};
  out.add(0, TokenText);  // nothing: the line starts at 0
  EXPECT_TRUE(toks.empty());
  // From here the ends move forward: the keyword at 5 opens a token, the string also ending at 5
  // adds no bytes and is dropped, and the keyword at 7 stretches the last token from 5 to 7.
  out.add(3, TokenText);
  out.add(2, TokenKeyword);  // behind the last end: nothing
  out.add(5, TokenKeyword);
  out.add(5, TokenString);
  out.add(7, TokenKeyword);
  EXPECT_EQ(toks, (std::vector<Token>{{3, TokenText}, {7, TokenKeyword}}));
}

TEST(Helpers, Characters) {
  EXPECT_EQ(firstRune(""), 0xFFFDu);
  // An empty string and a broken UTF-8 byte both give U+FFFD, so callers need no separate error
  // path.
  EXPECT_EQ(firstRune("\xff" "a"), 0xFFFDu);
  EXPECT_EQ(firstRune("é"), U'é');
  EXPECT_TRUE(identStart("_a", ""));
  // The second argument lists extra identifier characters. A listed dash or dot still cannot start
  // a name, though a listed dash can continue one; a listed dollar sign can start one.
  EXPECT_FALSE(identStart("-a", "-"));
  EXPECT_FALSE(identStart(".a", "."));
  EXPECT_TRUE(identStart("$a", "$"));
  EXPECT_FALSE(identStart("$a", ""));
  EXPECT_TRUE(identStart("é", ""));
  EXPECT_FALSE(identStart("٣", ""));  // a digit, not a letter
  EXPECT_TRUE(identPart("٣", ""));
  EXPECT_TRUE(identPart("\xcc\x81", ""));  // U+0301, a non-spacing mark
  EXPECT_TRUE(identPart("-", "-"));
  EXPECT_FALSE(identPart("\xff", ""));

  struct {
    std::string_view line;
    int64_t i, end;
  } cases[] = {{"$", 0, 1}, {"$abc d", 0, 4}, {"${a b} c", 0, 6}, {"${a b", 0, 5}, {"$1abc", 0, 2},
               {"$?", 0, 2}, {"$ x", 0, 1}, {"a $b_c", 2, 6}};
  // The offset passed in is that of the dollar sign. A digit after it is taken alone, so $1abc
  // ends at 2, while an unclosed brace runs to the end of the line.
  for (const auto& c : cases) EXPECT_EQ(dollarEnd(c.line, c.i), c.end) << c.line;
}

TEST(Words, LaterKindsWinAndOtherValuesAreIgnored) {
  // A kind applies to the word lists that follow it, up to the next kind. The five entries are
  // ignored, if, else, for and int; the second if replaces the kind of the first.
  wordTable t = words({"ignored", TokenKeyword, "if  else\tfor", TokenTypeName, "int if"});
  EXPECT_EQ(t.at("ignored"), TokenText);
  EXPECT_EQ(t.at("else"), TokenKeyword);
  EXPECT_EQ(t.at("if"), TokenTypeName);
  EXPECT_EQ(t.size(), 5u);
}

// A lexer with every switch, for the rules that no single language shows together.
lexer testLexer() {
  lexer l;
  l.lineComments = {"//"};
  l.blockComments = {{"/*", "*/"}};
  // The entry with an empty close stands for its opener alone, which is how ...x gives a
  // punctuation token and then a variable. The r entry has no escape character, so a quote after a
  // backslash still closes it.
  l.strings = {cString("\""), lexString{.open = "'", .close = "'", .escape = '\\', .interpOpen = "${", .interpClose = "}"},
               lexString{.open = "`", .close = "`", .multiline = true, .interpOpen = "${", .interpClose = "}"},
               lexString{.open = "...", .close = "", .kind = TokenPunctuation},
               lexString{.open = "\"", .close = "\"", .prefix = "r", .kind = TokenVariable}};
  l.words = words({TokenKeyword, "if return"});
  l.calls = true;
  l.keys = true;
  l.variables = true;
  l.regexps = true;
  l.capitalTypes = true;
  l.operators = "+-*/=!:<>";
  return l;
}

TEST(Lexer, CodeRules) {
  lexer l = testLexer();
  // Some cases differ by one byte: in 0x1e+5 the e is a hex digit, so the plus ends the number,
  // while the p in 0x1p-3 takes its sign. A slash starts a regular expression after return but
  // divides after a name, and without a closing slash it stays an operator.
  expectLexes(l, 0, {
      {"1..2", "num'1' punct'..' num'2'"},
      {".5", "num'.5'"},
      {"1e+5 0x1p-3", "num'1e+5' num'0x1p-3'"},
      {"0x1e+5", "num'0x1e' op'+' num'5'"},
      {"a.if", "var'a' punct'.' prop'if'"},
      {"a.if(x)", "var'a' punct'.' fn'if' punct'(' var'x' punct')'"},
      {"foo (x)", "fn'foo' punct'(' var'x' punct')'"},
      {"foo!(x)", "fn'foo' op'!' punct'(' var'x' punct')'"},
      {"key: 1", "prop'key' op':' num'1'"},
      {"key : 1", "prop'key' op':' num'1'"},
      {"key:", "prop'key' op':'"},
      {"a::b", "var'a' op'::' var'b'"},
      {"$1abc", "var'$1abc'"},  // $1 then the identifier abc: both variables, merged
      {"${a b}", "var'${a b}'"},
      {"x $", "var'x' text' $'"},
      {"return /a[/]b/gi", "kw'return' re'/a[/]b/gi'"},
      {"a / b / c", "var'a' op'/' var'b' op'/' var'c'"},
      {"x = /re", "var'x' op'=' op'/' var're'"},
      {"a +// c", "var'a' op'+' com'// c'"},
      {"Foo bar", "type'Foo' var'bar'"},
      {"...x", "punct'...' var'x'"},
      {"r\"raw\\\" x", "var'r\"raw\\\"' var'x'"},
      {"r", "var'r'"},
      {"\xff\xfe é", "text'\xff\xfe ' var'é'"},
  });
  // $1abc: two tokens of one kind fuse, so check the split through the end offsets instead.
  std::vector<Token> toks;
  l.Tokenize("$1 abc", 0, toks);
  EXPECT_EQ(toks.front(), (Token{2, TokenVariable}));
}

TEST(Lexer, StringsAndInterpolation) {
  lexer l = testLexer();
  EXPECT_EQ(lexOne(l, "'a ${ 'b' } c'"), "str''a ' esc'${' str''b'' esc'}' str' c''");
  EXPECT_EQ(lexOne(l, "\"a\\nb\""), "str'\"a' esc'\\n' str'b\"'");
  // Braces inside the embedded expression are counted, so the first closing brace pairs with the
  // inner opener and the second one ends the expression.
  EXPECT_EQ(lexOne(l, "'${ {x} }'"), "str''' esc'${' punct'{' var'x' punct'}' esc'}' str'''");

  uint64_t end = 0;
  // A single-line string ends with its line; a multi-line one goes on.
  EXPECT_EQ(lexLines(l, {"\"open", "x"}, &end), (std::vector<std::string>{"str'\"open'", "var'x'"}));
  EXPECT_EQ(end, 0u);
  EXPECT_EQ(lexLines(l, {"`open", "x` y"}), (std::vector<std::string>{"str'`open'", "str'x`' var'y'"}));
  // An embedded expression stays open across lines, even inside a single-line string.
  EXPECT_EQ(lexLines(l, {"'a ${ x", "y } b'"}, &end),
            (std::vector<std::string>{"str''a ' esc'${' var'x'", "var'y' esc'}' str' b''"}));
  EXPECT_EQ(end, 0u);
  // An empty line passes the state on, except that an open single-line string closes.
  std::vector<Token> toks;
  uint64_t inBacktick = l.Tokenize("`a", 0, toks);
  toks.clear();
  EXPECT_EQ(l.Tokenize("", inBacktick, toks), inBacktick);
  EXPECT_TRUE(toks.empty());
  EXPECT_EQ(inBacktick, 32u + 2);

  // A fourth embedded level is not entered: its opener still shows, the rest is string text.
  std::vector<std::string> deep = lexLines(l, {"`${`${`${`${x"});
  EXPECT_EQ(deep[0], "str'`' esc'${' str'`' esc'${' str'`' esc'${' str'`' esc'${' str'x'");
}

TEST(Lexer, Comments) {
  lexer l = testLexer();
  uint64_t end = 0;
  EXPECT_EQ(lexLines(l, {"a /* b", "c */ d"}, &end), (std::vector<std::string>{"var'a' com'/* b'", "com'c */' var'd'"}));
  EXPECT_EQ(end, 0u);
  std::vector<std::string> flat = lexLines(l, {"/* /* */ x */"});
  // Without nesting the first closer ends the comment, and the later one is read as two operator
  // characters merged into one token.
  EXPECT_EQ(flat[0], "com'/* /* */' var'x' op'*/'");
  l.nestComments = true;
  EXPECT_EQ(lexLines(l, {"/* /* */ x */ y"})[0], "com'/* /* */ x */' var'y'");
  std::vector<Token> toks;
  // Three openers give 513: 1 in the low byte and 2 in the next one, for the two comments nested
  // in the first.
  EXPECT_EQ(l.Tokenize("/* /* /*", 0, toks), 1u | 2u << 8);
}

TEST(Lexer, StatesItCannotHaveWrittenStartInCode) {
  lexer l = testLexer();
  for (uint64_t st : {uint64_t{200}, uint64_t{5}, uint64_t{0xFF} << 16, uint64_t{0x08000008} << 16, ~uint64_t{0}}) {
    std::vector<Token> toks;
    l.Tokenize("a } b", st, toks);
    // The line is 5 bytes long, so an end of 5 shows that the tokens still cover it whatever the
    // incoming state holds.
    EXPECT_EQ(toks.back().End, 5) << st;
  }
}

TEST(Lexer, DirectivesAndDecorators) {
  lexer c = lexerSettings("C");
  // The directive token takes in the indent and the blanks after the hash sign, then the rest of
  // the line is lexed as code. The hash sign in the next case follows a name, so it is a plain
  // operator.
  EXPECT_EQ(lexOne(c, "  #  include <x.h>"), "meta'#  include' op'<' var'x' punct'.' prop'h' op'>'");
  EXPECT_EQ(lexOne(c, "a # b"), "var'a' op'#' var'b'");
  lexer py = lexerSettings("Python");
  EXPECT_EQ(lexOne(py, "@app.route(\"/\")"), "meta'@app.route' punct'(' str'\"/\"' punct')'");
  EXPECT_EQ(lexOne(py, "f\"a{x}b\" rb'\\n'"), "str'f\"a' esc'{' var'x' esc'}' str'b\"' str'rb'\\n''");
  EXPECT_EQ(lexOne(py, "RB'x'"), "type'RB' str''x''");  // no such prefix
}

}  // namespace
}  // namespace vexo::editor
