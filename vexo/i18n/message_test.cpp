/*
 * Checks the message parser through parseMessage(), without formatting anything. Valid texts are
 * judged by the nodes, cases and styles in their tree, or by the lists that Args() and Cases()
 * draw from it. Invalid ones go through failureOf(), which reduces the error to a reason and a
 * byte offset. Both are compared exactly, so rewording a parser message or moving the point where
 * it fails means changing the table here.
 */
#include "vexo/i18n/message.h"

#include <gtest/gtest.h>

namespace vexo::i18n {
namespace {

struct Failure {
  std::string reason;
  int offset;
};

// Gives nothing for a text that parses. An error without the syntax detail gets offset -1, which
// matches no row of the table, so it shows up as a mismatch.
std::optional<Failure> failureOf(std::string_view text) {
  auto m = parseMessage(text);
  if (m) return std::nullopt;
  auto* e = base::As<SyntaxError>(m.error());
  if (!e) return Failure{"no syntax error", -1};
  // Ties the two forms of the error together: its message must be the text that the detail
  // renders.
  EXPECT_EQ(m.error().Message(), e->Error());
  return Failure{e->Err, e->Offset};
}

// The literal text of a message made only of text.
std::string literal(std::string_view text) {
  auto m = parseMessage(text);
  EXPECT_TRUE(m) << text;
  if (!m) return "";
  std::string out;
  for (const node& n : m->nodes) {
    // Not fatal, so the loop goes on and the joined text is still compared.
    EXPECT_EQ(n.kind, nodeKind::Text) << text;
    out += n.text;
  }
  return out;
}

TEST(Message, Quoting) {
  EXPECT_TRUE(parseMessage("")->nodes.empty());
  EXPECT_EQ(literal("Don't"), "Don't");
  EXPECT_EQ(literal("It''s"), "It's");
  EXPECT_EQ(literal("'{name}'"), "{name}");
  // An unclosed quote runs to the end of the text.
  EXPECT_EQ(literal("a '{b"), "a {b");
  EXPECT_EQ(literal("'{a''b}' c"), "{a'b} c");
  EXPECT_EQ(literal("end'"), "end'");
  // Outside a plural case # is ordinary, so the apostrophes around it quote nothing and stay.
  EXPECT_EQ(literal("#1 '#'"), "#1 '#'");
  // Apostrophes that quote nothing do not split the text into several nodes.
  EXPECT_EQ(parseMessage("a 'b' c")->nodes.size(), 1u);
}

TEST(Message, NumberSignOnlyInPluralCases) {
  auto m = parseMessage("{n, plural, one {# item} other {# items}}");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->nodes.size(), 1u);
  const node& p = m->nodes[0];
  EXPECT_EQ(p.kind, nodeKind::Plural);
  ASSERT_EQ(p.cases.size(), 2u);
  EXPECT_EQ(p.cases[0].key, "one");
  EXPECT_EQ(p.cases[0].nodes[0].kind, nodeKind::Pound);
  EXPECT_EQ(p.cases[1].nodes[0].kind, nodeKind::Pound);

  // The quoted # and the space after it form one text node. The select inside the plural turns #
  // back into plain text for its own cases.
  m = parseMessage("{n, plural, other {'#' {g, select, other {#}}}}");
  ASSERT_TRUE(m);
  const msgCase& other = m->nodes[0].cases[0];
  EXPECT_EQ(other.nodes[0].kind, nodeKind::Text);
  EXPECT_EQ(other.nodes[0].text, "# ");
  EXPECT_EQ(other.nodes[1].cases[0].nodes[0].kind, nodeKind::Text);
}

TEST(Message, OffsetAndExactKeys) {
  auto m = parseMessage("{n, plural, offset:1 =0 {none} one {one} other {# more}}");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->nodes[0].offset, 1);
  EXPECT_EQ(m->nodes[0].cases[0].key, "=0");
  EXPECT_EQ(m->nodes[0].cases[1].key, "one");
  // An exact key may hold a fraction; the parsed operands are kept beside the key.
  m = parseMessage("{n, plural, =1.50 {x} other {y}}");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->nodes[0].cases[0].exact.I, 1u);
  EXPECT_EQ(m->nodes[0].cases[0].exact.T, 5u);
}

TEST(Message, Styles) {
  auto m = parseMessage("{x, number, ::group-off} {d, date, ::yMMMd } {t, time, 'a{'b}");
  ASSERT_TRUE(m);
  // Nodes 1 and 3 are the spaces between the arguments. The date style loses its trailing space,
  // while the time style keeps its quotes, which hide the brace between them.
  EXPECT_EQ(m->nodes[0].style, "::group-off");
  EXPECT_EQ(m->nodes[2].style, "::yMMMd");
  EXPECT_EQ(m->nodes[4].style, "'a{'b");
  EXPECT_TRUE(parseMessage("{x, number}"));
  // The inner braces balance, so the style runs on to the last brace.
  EXPECT_TRUE(parseMessage("{x, number, {a {b}} c}"));
}

TEST(Message, Names) {
  // Covers an underscore, a number, a letter outside ASCII, white space inside the braces and a
  // digit after a letter.
  for (std::string_view ok : {"{_x}", "{0}", "{Größe}", "{ a }", "{x1}"}) {
    EXPECT_TRUE(parseMessage(ok)) << ok;
  }
}

TEST(Message, Errors) {
  // Each level opens two braces, one for the argument and one for its case, so 32 levels need 64
  // closing ones and 33 need 66. The first is the deepest text accepted.
  std::string deep, deeper;
  for (int i = 0; i < 32; ++i) deep += "{s, select, other {";
  deep += std::string(32, '}') + std::string(32, '}');
  for (int i = 0; i < 33; ++i) deeper += "{s, select, other {";
  deeper += std::string(66, '}');
  EXPECT_TRUE(parseMessage(deep));

  // The offset is where the parser stood, which is often past the faulty word, since a word is
  // read before it is judged: "{01}" fails at 3. In the nesting row each of the 33 openings is 19
  // bytes long, and the check runs on entering the innermost body, hence 33 * 19.
  struct Case {
    std::string text;
    std::string reason;
    int offset;
  } cases[] = {
      {"{n, plural, one {x}}", "the plural argument \"n\" has no other case", 20},
      {"{n, plural, single {x} other {y}}",
       "\"single\" is not a plural category (zero, one, two, few, many, other)", 18},
      {"{n, select, zh-Hans {x} other {y}}", "expected { after the case zh", 14},
      {"{x, number, }", "the number argument \"x\" has an empty style", 12},
      {"{x, currency}", "unknown argument type \"currency\" (want number, date, time, plural, "
                        "selectordinal or select)", 12},
      {"{x,}", "the argument \"x\" has no type", 3},
      {"{01}", "\"01\" is not an argument name", 3},
      {"{1a}", "\"1a\" is not an argument name", 3},
      {"{-x}", "an argument has no name", 1},
      {"}", "unmatched }", 0},
      {"a {b} }", "unmatched }", 6},
      {"{a", "unclosed argument {a", 2},
      {"{a b}", "expected , or } after the argument name \"a\"", 3},
      {"{a, number x}", "unclosed argument {a, number", 11},
      {"{a, number", "unclosed argument {a, number", 10},
      {"{a, number, x", "unclosed style", 13},
      {"{a, number, 'x}", "unclosed quote in a style", 12},
      {"{a, select other {x}}", "expected , after select", 11},
      {"{a, plural, offset: other {x}}", "offset: needs a number", 20},
      {"{a, plural, offset:1234567890123456 other {x}}", "offset: needs a number", 35},
      {"{a, plural, =-1 {x} other {y}}", "= is not a number", 13},
      {"{a, plural, =1. {x} other {y}}", "=1. is not a number", 15},
      {"{a, plural, =1.2.3 {x} other {y}}", "=1.2.3 is not a number", 18},
      {"{a, plural, one {x} one {y} other {z}}", "the plural argument \"a\" has the case one twice",
       23},
      {"{a, select, x {1} x {2} other {3}}", "the select argument \"a\" has the case x twice", 19},
      {"{a, select, , {x}}", "expected a case of the select argument \"a\"", 12},
      {"{a, select, x {y", "unclosed case x", 16},
      {"{a, select, x {y}", "unclosed select argument \"a\"", 17},
      {deeper, "arguments nest too deep", 33 * 19},
  };
  for (const Case& c : cases) {
    auto f = failureOf(c.text);
    // Fatal, because the lines below dereference the result.
    ASSERT_TRUE(f) << c.text;
    EXPECT_EQ(f->reason, c.reason) << c.text;
    EXPECT_EQ(f->offset, c.offset) << c.text;
  }
  // The quote mark is a syntax character, so the name ends before it, at offset 2. The full
  // message shows the source with that mark escaped.
  auto m = parseMessage("{a\"}");
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().Message(),
            "i18n: expected , or } after the argument name \"a\" at offset 2 of \"{a\\\"}\"");
}

TEST(Message, ArgsAndCases) {
  auto m = parseMessage("{a} {a, number} {b, select, x {{c, date}} other {}}");
  ASSERT_TRUE(m);
  // The name a appears once, with the kind of its second use, and c is found inside a case of b.
  std::vector<Arg> want{{"a", "number"}, {"b", "select"}, {"c", "date"}};
  EXPECT_EQ(m->Args(), want);
  EXPECT_EQ(m->Cases("b"), (std::vector<std::string>{"x", "other"}));
  // An argument without cases gives an empty list, not an error.
  EXPECT_TRUE(m->Cases("a").empty());
  m = parseMessage("{n, plural, one {{n, plural, few {} other {}}} other {}}");
  ASSERT_TRUE(m);
  // The inner plural adds few and other before the outer other is reached, which is then a
  // duplicate.
  EXPECT_EQ(m->Cases("n"), (std::vector<std::string>{"one", "few", "other"}));
  EXPECT_EQ(m->String(), "{n, plural, one {{n, plural, few {} other {}}} other {}}");
}

}  // namespace
}  // namespace vexo::i18n
