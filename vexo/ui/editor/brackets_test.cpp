// Bracket matching on a headless controller: the innermost pair around a caret or a range,
// strings and comments skipped by the highlighter's tokens, the scan limits and the cache.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "vexo/ui/editor/state.h"
#include "vexo/ui/editor/view_fixture_test.h"
#include "vexo/ui/headless.h"

namespace vexo::editor {
namespace {

struct bracketFixture : testing::stateFixture {
  using stateFixture::stateFixture;
  // Single-quoted runs are strings (kind 8).
  void quoteStrings() {
    ed().view.setTokens([](int64_t, std::string_view line, std::vector<lineToken>& out) {
      bool in = false;
      for (size_t i = 0; i < line.size(); i++) {
        bool quote = line[i] == '\'';
        TokenKind k = in || quote ? TokenKind(8) : TokenText;
        if (quote) in = !in;
        if (!out.empty() && out.back().kind == k) {
          out.back().end = static_cast<int64_t>(i + 1);
        } else {
          out.push_back({static_cast<int64_t>(i + 1), k});
        }
      }
      return true;
    });
  }
  std::tuple<int64_t, int64_t, bool> around(int64_t from, int64_t to) {
    BracketMatcher::Pair p = ed().bracketsAround(from, to);
    return {p.Open.Start, p.Close.Start, p.Found};
  }
};

TEST(Brackets, InnermostPairAroundARange) {
  struct {
    std::string text;
    int64_t from, to;
    std::tuple<int64_t, int64_t, bool> want;
  } rows[] = {
      {"(a)(b)", 3, 3, {0, 2, true}},  // equal widths: the closer before the caret wins
      {"(a)", 3, 3, {0, 2, true}},
      {"(a)", 0, 0, {0, 2, true}},
      {"f(a, b)", 3, 3, {1, 6, true}},  // outward search
      {"(a)", 0, 3, {0, 2, true}},      // a selection covering the pair
      {"[x{y}z]", 3, 3, {2, 4, true}},
      {"[x{y}z]", 1, 6, {0, 6, true}},
      {"a < b > c", 4, 4, {0, 0, false}},  // no pair without a language
      {"(a]", 1, 1, {0, 0, false}},
      {"", 0, 0, {0, 0, false}},
  };
  for (const auto& r : rows) {
    bracketFixture f(r.text);
    EXPECT_EQ(f.around(r.from, r.to), r.want) << r.text << " " << r.from << ".." << r.to;
  }
}

TEST(Brackets, PairsComeFromTheLanguage) {
  bracketFixture plain("");
  EXPECT_EQ(plain.ed().bracketPairs(), (std::pair<std::string, std::string>{"([{", ")]}"}));
  bracketFixture html("", "html");
  auto [open, close] = html.ed().bracketPairs();
  EXPECT_EQ(open.find('<'), std::string::npos);
}

TEST(Brackets, StringsAreSkipped) {
  bracketFixture f("f(')')");
  EXPECT_EQ(f.around(2, 2), std::make_tuple(int64_t{1}, int64_t{3}, true));
  f.quoteStrings();
  EXPECT_EQ(f.around(2, 2), std::make_tuple(int64_t{1}, int64_t{5}, true));
  EXPECT_EQ(f.ed().matchBracket(1), std::make_tuple(int64_t{1}, int64_t{5}, true));
  EXPECT_EQ(f.ed().matchBracket(5), std::make_tuple(int64_t{1}, int64_t{5}, true));
}

TEST(Brackets, LongLinesAreScannedWithoutTokens) {
  std::string text = "f('" + std::string(10'001, 'x') + ")')";
  bracketFixture f(text);
  f.quoteStrings();
  auto [open, close, ok] = f.ed().matchBracket(1);
  EXPECT_TRUE(ok);
  EXPECT_EQ(close, static_cast<int64_t>(text.size()) - 3);  // the quoted one counts
}

TEST(Brackets, ScanLimits) {
  struct {
    int64_t lines;
    size_t lineBytes;
    bool found;
  } rows[] = {
      {998, 1, true},     // closer on the 1,000th line of the forward walk
      {999, 1, false},    // one line farther
      {10, 7'000, false}, // more than 65,536 bytes ahead
      {8, 7'000, true},
  };
  for (const auto& r : rows) {
    std::string text = "{\n";
    for (int64_t i = 0; i < r.lines; i++) text += std::string(r.lineBytes, 'x') + "\n";
    text += "}";
    bracketFixture f(text);
    EXPECT_EQ(std::get<2>(f.ed().matchBracket(0)), r.found) << r.lines << " lines of " << r.lineBytes;
    // Backwards the walk may take one line more.
    EXPECT_EQ(std::get<2>(f.ed().matchBracket(static_cast<int64_t>(text.size()) - 1)),
              r.found || r.lines == 999)
        << r.lines;
  }
}

// Within one long line the byte bound holds too (the line is not read beyond it).
TEST(Brackets, ScanLimitsWithinALongLine) {
  for (size_t between : {65'534u, 65'536u, 65'537u, 70'000u}) {
    std::string text = "a(" + std::string(between, 'x') + ")b";
    bracketFixture f(text);
    bool found = between <= 65'536;
    EXPECT_EQ(std::get<2>(f.ed().matchBracket(1)), found) << between;
    EXPECT_EQ(std::get<2>(f.ed().matchBracket(static_cast<int64_t>(text.size()) - 2)), found) << between;
    int64_t mid = 2 + static_cast<int64_t>(between) / 2;
    EXPECT_EQ(std::get<2>(f.around(mid, mid)), found) << between;
  }
}

TEST(Brackets, OutwardSearchTriesAtMost64Openers) {
  for (int unclosed : {63, 64}) {
    std::string text = "(" + std::string(static_cast<size_t>(unclosed), '[') + "x)";
    bracketFixture f(text);
    int64_t caret = static_cast<int64_t>(text.size()) - 2;
    EXPECT_EQ(std::get<2>(f.around(caret, caret)), unclosed < 64) << unclosed;
  }
}

TEST(Brackets, MatchOfAMatchIsTheStart) {
  std::string text = "int f(int a[3]) {\n  if (a[0]) { return g(a, \"(\"); }\n  return {1, (2)};\n}\n";
  bracketFixture f(text, "c");
  f.ed().view.followHighlighter();
  for (int64_t i = 0; i < static_cast<int64_t>(text.size()); i++) {
    auto [o, c, ok] = f.ed().matchBracket(i);
    int k = f.ed().tokenAt(i + 1);
    if (!ok || (k >= 8 && k <= 11)) continue;  // a bracket in a string has no partner to return to
    EXPECT_TRUE(o == i || c == i) << i;
    int64_t other = o == i ? c : o;
    EXPECT_EQ(f.ed().matchBracket(other), std::make_tuple(o, c, true)) << i;
  }
  // The parenthesis inside the string has no partner and hides from others.
  int64_t quoted = static_cast<int64_t>(text.find("\"(\"")) + 1;
  auto [o, c, ok] = f.ed().matchBracket(static_cast<int64_t>(text.find("g(")) + 1);
  EXPECT_TRUE(ok);
  EXPECT_EQ(text[static_cast<size_t>(c)], ')');
  EXPECT_GT(c, quoted);
}

TEST(Brackets, CachedUntilTextOrHighlighterChanges) {
  bracketFixture f("(a)(b)");
  editor& ed = f.ed();
  BracketMatcher::Pair first = ed.enclosingBrackets(1);
  // A forged cache entry shows whether the second ask scans again.
  ed.brackets.open = {4, 5};
  EXPECT_EQ(ed.enclosingBrackets(1).Open, (Range{4, 5}));
  ed.view.hlGen++;
  EXPECT_EQ(ed.enclosingBrackets(1).Open, first.Open);
  ed.brackets.open = {4, 5};
  f.s.Buffer->Edit({Edit{6, 6, "x"}});
  f.s.ensure();
  EXPECT_EQ(ed.enclosingBrackets(1).Open, first.Open);
  // A not-found answer is kept too.
  EXPECT_FALSE(ed.enclosingBrackets(7).Found);
  EXPECT_TRUE(ed.brackets.valid);
  EXPECT_EQ(ed.brackets.at, 7);
}

}  // namespace
}  // namespace vexo::editor
