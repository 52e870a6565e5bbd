/*
 * Checks the word and grapheme motions and the merging of selections, mostly against tables of
 * cases. Word cases carry their starting offset as a bar in the text, which marked() takes out
 * before the rope is built. Grapheme steps run in both directions over whole strings, and then to
 * the right over those lines of Unicode's break test data where the editor's rule should give the
 * same clusters.
 */
#include "vexo/ui/editor/selection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vexo/base/ucd_path.h"
#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/segment/segment.h"

namespace vexo::editor {
namespace {

// «foo|bar»: the text without the bar, and the bar's offset.
std::pair<rope::Text, int64_t> marked(std::string s) {
  // The text must contain a bar: without one, find returns npos and erase throws. The offset
  // counts bytes, so a bar after one ideograph stands at 3.
  size_t at = s.find('|');
  s.erase(at, 1);
  return {rope::BuildText(s), static_cast<int64_t>(at)};
}

TEST(Motion, WordSteps) {
  enum dir { right, left };
  struct Case {
    const char* text;
    dir d;
    bool subword;
    const char* wordChars;
    int64_t want;
  };
  // The wanted offsets are bytes: "e", its two-byte accent and "tude" end at 7, and the three code
  // points of the Hindi word take three bytes each and end at 9.
  const Case cases[] = {
      {"|foo bar", right, false, "", 3},
      {"foo| bar", right, false, "", 7},
      {"foo|\nbar", right, false, "", 4},  // the line break is one step
      {"foo | \nbar", right, false, "", 5},
      {"|foo.bar", right, false, "", 3},
      {"|...x", right, false, "", 3},
      {"|foo-bar", right, false, "-", 7},
      {"|foo-bar", right, false, "", 3},
      {"|abc123 x", right, false, "", 6},           // digits are word characters
      {"|漢字", right, false, "", 3},                // each ideograph a word of its own
      {"|カタカナー", right, false, "", 3},
      {"|e\u0301tude x", right, false, "", 7},       // the accent stays with its letter
      {"|न\u093F\u0930 x", right, false, "", 9},     // vowel sign (Mc) inside a Hindi word
      {"e\u0301tude| x", left, false, "", 0},
      {"foo bar|", left, false, "", 4},
      {"foo\n|bar", left, false, "", 3},
      {"foo  |", left, false, "", 0},
      {"a.|", left, false, "", 1},
      // Subwords.
      {"|fooBarBaz", right, true, "", 3},
      {"foo|BarBaz", right, true, "", 6},
      {"|HTTPServer", right, true, "", 4},
      {"|snake_case", right, true, "", 5},
      {"snake|_case", right, true, "", 6},
      {"|v2Beta", right, true, "", 6},  // digits make no subword boundary
      {"HTTPServer|", left, true, "", 0},  // no acronym rule moving left
      {"fooBar|", left, true, "", 3},
      {"snake_case|", left, true, "", 6},
      {"|fooBarBaz", right, false, "", 9},
      // Ends of the text.
      {"abc|", right, false, "", 3},
      {"|abc", left, false, "", 0},
  };
  for (const auto& c : cases) {
    auto [t, o] = marked(c.text);
    int64_t got = c.d == right ? wordRight(t, o, c.wordChars, c.subword)
                               : wordLeft(t, o, c.wordChars, c.subword);
    EXPECT_EQ(got, c.want) << c.text << (c.subword ? " (subword)" : "");
  }
  // Offsets on the far side of the text come back unchanged, because the motions return before
  // they clamp.
  rope::Text t = rope::BuildText("ab");
  EXPECT_EQ(wordRight(t, 9, "", false), 9);
  EXPECT_EQ(wordLeft(t, -2, "", false), -2);
}

TEST(Motion, WordAt) {
  struct Case {
    const char* text;
    const char* wordChars;
    int64_t start, end;
  };
  // The ranges are bytes as well. In the accented case the bar stands before the "e", and the end
  // must include the accent: 3 + 1 + 2 = 6.
  const Case cases[] = {
      {"foo|.bar", "", 0, 3},       // right after a word takes the word
      {"foo |bar", "", 4, 7},
      {"a\n|\nb", "", 2, 2},        // an empty line
      {"foo|", "", 0, 3},
      {"x  | y", "", 1, 4},         // a run of blanks
      {"a(|()) b", "", 1, 5},       // a run of punctuation
      {"foo-b|ar", "-", 0, 7},
      {"漢|字仮", "", 3, 6},
      {"caf|e\u0301 x", "", 0, 6},
      {"ab\ncd|", "", 3, 5},
  };
  for (const auto& c : cases) {
    auto [t, o] = marked(c.text);
    EXPECT_EQ(wordAt(t, o, c.wordChars), std::make_pair(c.start, c.end)) << c.text;
  }
}

TEST(Motion, ClassesAndSubwordBreaks) {
  EXPECT_EQ(classOf('a', ""), classWord);
  EXPECT_EQ(classOf('_', ""), classWord);
  EXPECT_EQ(classOf('-', ""), classOther);
  EXPECT_EQ(classOf('-', "$-"), classWord);
  EXPECT_EQ(classOf(0x00A0, ""), classSpace);
  EXPECT_EQ(classOf(0x0085, ""), classSpace);
  // One ideograph on either side is enough to part two word characters, but in another class even
  // two of them stay together.
  EXPECT_TRUE(apart(classWord, 0x6F22, 'a'));
  EXPECT_FALSE(apart(classOther, 0x6F22, 0x5B57));
  rope::Text t = rope::BuildText("HTTPServer");
  // The last argument is the offset after the second letter. At 5 the rope holds "e", so a new
  // word starts at S; at 4 it holds "S", so the capitals run on.
  EXPECT_TRUE(subwordBreak('P', 'S', t, 5));
  EXPECT_FALSE(subwordBreak('T', 'P', t, 4));
  EXPECT_FALSE(subwordBreakBack('P', 'S'));
  EXPECT_TRUE(subwordBreakBack('o', 'B'));
}

std::string utf8(std::u32string_view runes) {
  std::string s;
  for (char32_t r : runes) base::AppendRune(s, r);
  return s;
}

TEST(Motion, GraphemeSteps) {
  struct Case {
    const char* name;
    std::u32string runes;
    std::vector<int> stops;  // rune indexes where the steps stop, 0 and the end included
  };
  const Case cases[] = {
      {"accent", U"e\u0301", {0, 2}},
      {"flag pair", U"\U0001F1E9\U0001F1EA", {0, 2}},
      {"three regional indicators", U"\U0001F1E9\U0001F1EA\U0001F1EB", {0, 2, 3}},
      {"family", U"\U0001F468\u200D\U0001F469\u200D\U0001F467", {0, 5}},
      {"skin tone", U"\U0001F44B\U0001F3FD", {0, 2}},
      {"tag sequence", U"\U0001F3F4\U000E0067\U000E0062\U000E007F", {0, 4}},
      {"variation selector", U"\u2764\uFE0F", {0, 2}},
      {"crlf", U"a\r\nb", {0, 1, 3, 4}},
      {"lone cr", U"\r\r", {0, 1, 2}},
      {"line feed", U"a\nb", {0, 1, 2, 3}},
      // Where the editor's simpler rule differs from the Unicode rules, its answer:
      {"Hangul jamo break apart", U"\u1100\u1161\u11A8", {0, 1, 2, 3}},
      {"a prepended mark stands alone", U"\u0600a", {0, 1, 2}},
      {"the joiner takes any code point", U"a\u200Db", {0, 3}},
      {"a mark after a control joins it", U"\r\u0301", {0, 2}},
  };
  for (const auto& c : cases) {
    std::string s = utf8(c.runes);
    rope::Text t = rope::BuildText(s);
    std::vector<int64_t> want;
    // Rune indexes become byte offsets by encoding the prefix before each stop. For three regional
    // indicators the stops 0, 2, 3 turn into 0, 8, 12.
    for (int k : c.stops) want.push_back(static_cast<int64_t>(utf8(c.runes.substr(0, k)).size()));
    // Each walk feeds a step's result into the next step until it reaches the other end, so a step
    // that failed to move would never finish. The leftward walk inserts at the front, which leaves
    // both lists ascending and comparable with the same want.
    std::vector<int64_t> right{0}, left{t.Len()};
    while (right.back() < t.Len()) right.push_back(graphemeRight(t, right.back()));
    while (left.front() > 0) left.insert(left.begin(), graphemeLeft(t, left.front()));
    EXPECT_EQ(right, want) << c.name;
    EXPECT_EQ(left, want) << c.name;
  }
  // Unlike the word motions, grapheme steps pull an outside offset back to the nearer end of the
  // text.
  rope::Text t = rope::BuildText("ab");
  EXPECT_EQ(graphemeRight(t, 5), 2);
  EXPECT_EQ(graphemeLeft(t, -1), 0);
  EXPECT_EQ(regionalBefore(rope::BuildText(utf8(U"x\U0001F1E9\U0001F1EA")), 9), 2);
}

// On the lines of the Unicode conformance file that hold none of the code points where the
// editor's rule is simpler (Hangul jamo and syllables, prepended marks, controls, the joiner,
// spacing marks that are no marks, extenders that are no marks), its clusters are the
// toolkit's and the file's.
TEST(Motion, GraphemesAgreeWithUnicodeWhereTheRulesMeet) {
  std::ifstream in(base::UCDPath("auxiliary/GraphemeBreakTest.txt"));
  if (!in) GTEST_SKIP() << "no GraphemeBreakTest.txt";
  using G = base::GraphemeBreak;
  int compared = 0;
  std::vector<int> toolkit;
  for (std::string line; std::getline(in, line);) {
    std::istringstream ss(line.substr(0, line.find('#')));
    std::u32string runes;
    std::vector<int> breaks;
    // A division sign marks a break, a multiplication sign marks none, and other tokens are
    // hexadecimal code points. "÷ 0020 × 0308 ÷ 0020 ÷" thus gives three runes and the breaks 0,
    // 2, 3.
    for (std::string tok; ss >> tok;) {
      if (tok == "\xC3\xB7") {
        breaks.push_back(static_cast<int>(runes.size()));
      } else if (tok != "\xC3\x97") {
        runes.push_back(static_cast<char32_t>(std::stoul(tok, nullptr, 16)));
      }
    }
    if (runes.empty()) continue;
    bool simpler = false;
    for (char32_t r : runes) {
      G g = base::GraphemeBreakOf(r);
      // A spacing mark or extender rules a line out only when extends rejects it; the other
      // classes listed do so by their mere presence.
      if (g == G::L || g == G::V || g == G::T || g == G::LV || g == G::LVT || g == G::Prepend ||
          g == G::Control || g == G::CR || g == G::LF || g == G::ZWJ ||
          ((g == G::SpacingMark || g == G::Extend) && !extends(r))) {
        simpler = true;
      }
    }
    if (simpler) continue;
    segment::Graphemes(runes, toolkit);
    // The toolkit's segmentation is held to the file first, so a mismatch in the next check points
    // at the editor's own rule.
    ASSERT_EQ(toolkit, breaks) << line;
    std::string s = utf8(runes);
    rope::Text t = rope::BuildText(s);
    std::vector<int> got{0};
    for (int64_t o = 0; o < t.Len();) {
      o = graphemeRight(t, o);
      // graphemeRight works in bytes and the file in runes, so each stop is counted back into a
      // rune index.
      got.push_back(static_cast<int>(base::RuneCount(s.substr(0, o))));
    }
    EXPECT_EQ(got, breaks) << line;
    ++compared;
  }
  // Without a lower bound, a file that parsed to nothing, or a filter that dropped nearly every
  // line, would pass unnoticed.
  EXPECT_GT(compared, 100);
}

TEST(Selections, Merge) {
  struct Case {
    const char* name;
    std::vector<sel> in;
    std::vector<sel> want;
  };
  // Fields are anchor, head, goal and id. A merge resets the goal, as with the two carets at 5,
  // where the 3 is lost; a list of one returns early and keeps its 7. In the sorting case 0–1 (id
  // 3) comes before 0–2 (id 2), and their union 0–2 carries id 3.
  const Case cases[] = {
      {"carets at one place", {{5, 5, -1, 1}, {5, 5, 3, 2}, {9, 9, -1, 3}},
       {{5, 5, -1, 2}, {9, 9, -1, 3}}},
      {"touching ranges stay apart", {{0, 5, -1, 1}, {5, 9, -1, 2}},
       {{0, 5, -1, 1}, {5, 9, -1, 2}}},
      {"a caret touching a range", {{5, 5, -1, 2}, {0, 5, -1, 1}}, {{0, 5, -1, 2}}},
      {"reversed loses to a forward newer one", {{9, 2, -1, 1}, {4, 12, -1, 2}},
       {{2, 12, -1, 2}}},
      {"reversed newer wins", {{9, 2, -1, 3}, {4, 12, -1, 2}}, {{12, 2, -1, 3}}},
      {"sorted by start then end", {{8, 9, -1, 1}, {0, 2, -1, 2}, {0, 1, -1, 3}},
       {{0, 2, -1, 3}, {8, 9, -1, 1}}},
      {"one", {{3, 1, 7, 1}}, {{3, 1, 7, 1}}},
  };
  for (const auto& c : cases) {
    std::vector<sel> s = c.in;
    mergeSels(s);
    EXPECT_EQ(s, c.want) << c.name;
  }
  Selection s{7, 2};
  EXPECT_EQ(s.Start(), 2);
  EXPECT_EQ(s.End(), 7);
  EXPECT_FALSE(s.Empty());
}

}  // namespace
}  // namespace vexo::editor
