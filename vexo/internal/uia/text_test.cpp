/*
 * Runs tables of cases and short call sequences through the boundary, range, text and search
 * functions, with positions counted in code points. A Text only views its string and runs, so the
 * tests keep both alive while they call. The last test instead makes random edits and calls from a
 * fixed seed and checks only that the range stays ordered and inside the text.
 */
#include "vexo/internal/uia/text.h"

#include <random>

#include <gtest/gtest.h>

namespace vexo::uia {
namespace {

using platform::AccessTextRun;

// The result refers to s without owning it, so s must outlive it.
Text plain(const std::u32string& s) { return Text{s, {}}; }

TEST(UIAText, WordAndLineBoundaries) {
  struct Case {
    std::u32string text;
    TextUnit unit;
    std::vector<int64_t> inside;  // boundaries strictly inside the text
  };
  const std::vector<Case> cases = {
      {U"ab cd", TextUnit::Word, {3}},
      {U"a\n b", TextUnit::Word, {2, 3}},
      {U"a\n b", TextUnit::Line, {2}},
      {U"a\n b", TextUnit::Paragraph, {2}},
      {U"foo_bar2", TextUnit::Word, {}},
      {U"ab-cd", TextUnit::Word, {2, 3}},
      {U"héllo wörld", TextUnit::Word, {6}},
      {U"x\u00A0y", TextUnit::Word, {2}},  // a no-break space is white space
      {U"abc", TextUnit::Character, {1, 2}},
      {U"abc", TextUnit::Page, {}},
      {U"abc", TextUnit::Document, {}},
  };
  for (const Case& c : cases) {
    Text t = plain(c.text);
    std::vector<int64_t> got;
    // Leaves out both ends of the text. In "ab-cd" it tries 1 to 4, and the hyphen, in a word
    // class of its own, gives 2 and 3.
    for (int64_t p = 1; p < t.Size(); ++p) {
      if (IsBoundary(t, p, c.unit)) got.push_back(p);
    }
    EXPECT_EQ(got, c.inside) << static_cast<int>(c.unit) << " in text of " << c.text.size();
  }
}

// Move leaves a non-empty range covering one whole unit, while an empty one stays empty: {1, 1} in
// "ab cd" goes to {3, 3}. With no further unit to reach, the count is 0 but the range still grows,
// as {3, 4} does to {3, 5}.
TEST(UIAText, ExpandAndMove) {
  const std::u32string abcd = U"ab cd";
  struct Case {
    const char* name;
    std::u32string text;
    Span from;
    TextUnit unit;
    int64_t count;  // 0: expand instead of move
    Span to;
    int64_t moved;
  };
  const std::vector<Case> cases = {
      {"expand word", abcd, {1, 1}, TextUnit::Word, 0, {0, 3}, 0},
      {"move word from the first", abcd, {0, 1}, TextUnit::Word, 1, {3, 5}, 1},
      {"move word from the last", abcd, {3, 4}, TextUnit::Word, 1, {3, 5}, 0},
      {"move empty range", abcd, {1, 1}, TextUnit::Word, 1, {3, 3}, 1},
      {"move word back", abcd, {3, 4}, TextUnit::Word, -1, {0, 3}, -1},
      {"expand character at the end", U"abc", {3, 3}, TextUnit::Character, 0, {2, 3}, 0},
      {"expand character of nothing", U"", {0, 0}, TextUnit::Character, 0, {0, 0}, 0},
      {"move document", abcd, {1, 2}, TextUnit::Document, 3, {0, 5}, 0},
      {"move page as document", abcd, {1, 2}, TextUnit::Page, -2, {0, 5}, 0},
      {"expand line", U"ab\ncd\n", {4, 4}, TextUnit::Line, 0, {3, 6}, 0},
      {"move line past the end", U"ab\ncd", {0, 1}, TextUnit::Line, 5, {3, 5}, 1},
      {"move zero", abcd, {1, 2}, TextUnit::Word, 0, {1, 2}, 0},
  };
  for (const Case& c : cases) {
    Text text = plain(c.text);
    Span s = c.from;
    int64_t moved = 0;
    // A zero count stands for an expand, so the one case that does move by zero is picked out by
    // its name; renamed, it would expand to {0, 3} and fail.
    if (c.count == 0 && std::string_view(c.name) != "move zero") {
      ExpandToEnclosingUnit(text, s, c.unit);
    } else {
      moved = Move(text, s, c.unit, c.count);
    }
    EXPECT_EQ(s, c.to) << c.name;
    EXPECT_EQ(moved, c.moved) << c.name;
  }
}

TEST(UIAText, MoveEndpointKeepsTheOtherEndInOrder) {
  const std::u32string s = U"one two three";
  const Text t = plain(s);
  Span r{4, 7};
  // Words start at 0, 4 and 8. Start goes from 4 to 8 and passes End at 7, so End is drawn along
  // and the range is empty at 8.
  EXPECT_EQ(MoveEndpoint(t, r, Endpoint::Start, TextUnit::Word, 1), 1);
  EXPECT_EQ(r, (Span{8, 8}));
  EXPECT_EQ(MoveEndpoint(t, r, Endpoint::End, TextUnit::Word, -3), -2);  // stops at 0
  EXPECT_EQ(r, (Span{0, 0}));
  EXPECT_EQ(MoveEndpoint(t, r, Endpoint::End, TextUnit::Document, 9), 1);
  EXPECT_EQ(r, (Span{0, 13}));
}

TEST(UIAText, GetTextCutsAtCodeUnits) {
  const std::u32string s = U"a\U0001F600b";
  const Text t = plain(s);
  EXPECT_EQ(GetText(t, {0, 3}, -1), u"a\U0001F600b");
  EXPECT_EQ(GetText(t, {0, 3}, 0), u"");
  // The emoji takes two UTF-16 units, so a limit of 1 splits it, while the limit of 3 below holds
  // "a" and the whole pair.
  EXPECT_EQ(GetText(t, {1, 2}, 1), u"\uFFFD");
  EXPECT_EQ(GetText(t, {0, 3}, 3), u"a\U0001F600");
}

TEST(UIAText, FindText) {
  const std::u32string s = U"xabcx abc";
  const Text t = plain(s);
  EXPECT_EQ(FindText(t, {0, 9}, U"ABC", false, true), (Span{1, 4}));
  EXPECT_EQ(FindText(t, {0, 9}, U"ABC", true, true), (Span{6, 9}));
  EXPECT_EQ(FindText(t, {0, 9}, U"ABC", false, false), std::nullopt);
  // A match must lie wholly inside the range: the one at 1 starts before 2, so the one at 6 is
  // found.
  EXPECT_EQ(FindText(t, {2, 9}, U"abc", false, false), (Span{6, 9}));
  EXPECT_EQ(FindText(t, {0, 9}, U"", false, false), std::nullopt);
  const std::u32string greek = U"ΣΊΣΥΦΟΣ";
  EXPECT_EQ(FindText(plain(greek), {0, 7}, U"υφ", false, true), (Span{3, 5}));
}

AccessTextRun run(int64_t start, int64_t end, float size) {
  AccessTextRun r;
  r.Start = start;
  r.End = end;
  r.Size = size;
  return r;
}

TEST(UIAText, AttributesOverRuns) {
  const std::u32string s = U"abcdefgh";
  // Positions 4 and 5 belong to no run. Font sizes are expected at three quarters of the run's
  // Size: 16 reads as 12.0 and 12 as 9.0, so {0, 3} is Mixed.
  std::vector<AccessTextRun> runs = {run(0, 2, 12), run(2, 4, 16), run(6, 8, 16)};
  runs[0].Color = {255, 0, 0, 255};
  runs[1].Heading = 12;
  const Text t{s, runs, true};
  struct Case {
    Span range;
    int32_t attribute;
    Value want;
  };
  const std::vector<Case> cases = {
      {{2, 3}, id::FontSizeAttribute, 12.0},
      {{4, 5}, id::FontSizeAttribute, 10.5},  // in a gap: the all-zero run
      {{0, 3}, id::FontSizeAttribute, Mixed{}},
      {{0, 1}, id::ForegroundColorAttribute, int32_t{0x0000FF}},
      {{2, 3}, id::ForegroundColorAttribute, NotSupported{}},
      {{2, 3}, id::StyleIdAttribute, int32_t{70009}},
      {{0, 1}, id::StyleIdAttribute, int32_t{70012}},
      {{0, 1}, id::FontNameAttribute, std::string("Segoe UI")},
      {{0, 1}, id::FontWeightAttribute, int32_t{400}},
      {{0, 8}, id::IsReadOnlyAttribute, true},
      {{8, 8}, id::FontSizeAttribute, 12.0},  // the end reads the last character
      {{0, 1}, 40099, NotSupported{}},
  };
  for (const Case& c : cases) {
    Value got = Attribute(t, c.range, c.attribute);
    EXPECT_TRUE(Same(got, c.want)) << c.attribute << " over " << c.range.Start << "…" << c.range.End;
  }
  // Both runs of Size 16 match, and the gap at 4 keeps them apart, so the two directions give
  // different answers.
  EXPECT_EQ(FindAttribute(t, {0, 8}, id::FontSizeAttribute, 12.0, false), (Span{2, 4}));
  EXPECT_EQ(FindAttribute(t, {0, 8}, id::FontSizeAttribute, 12.0, true), (Span{6, 8}));
  EXPECT_EQ(FindAttribute(t, {0, 8}, id::FontSizeAttribute, 99.0, false), std::nullopt);
  EXPECT_EQ(FindAttribute(t, {3, 3}, id::FontSizeAttribute, 12.0, false), std::nullopt);
}

// Whatever is called in whatever order, and however the text changes under it, a clamped range
// stays inside the text with its start before its end.
TEST(UIAText, RangesStayValidUnderAnyCalls) {
  std::mt19937 rng(7);
  std::u32string text = U"Hello, wide world\nsecond line  with   gaps\n\nend";
  std::vector<AccessTextRun> runs = {run(0, 5, 12), run(7, 20, 16), run(30, 40, 20)};
  Span s{3, 9};
  for (int step = 0; step < 20000; ++step) {
    // About one step in fifty changes the text while runs and s stay as they were, so both may
    // reach past its end. Adding 5 keeps the divisor above zero when the text is empty and lets it
    // grow again.
    if (rng() % 50 == 0) {
      text.resize(rng() % (text.size() + 5), U'x');
      for (size_t i = 0; i < text.size(); i += 1 + rng() % 7) text[i] = U" \nab_-"[rng() % 6];
    }
    const Text t{text, runs};
    s = Clamp(t, s);
    // The range includes 7, which is no enumerator, so unknown units are exercised too.
    const auto unit = static_cast<TextUnit>(rng() % 8);
    // Counts run from -3 to 3; the cast comes before the subtraction because an unsigned 0 - 3
    // would wrap.
    const int64_t count = static_cast<int64_t>(rng() % 7) - 3;
    switch (rng() % 4) {
      case 0: Move(t, s, unit, count); break;
      case 1: MoveEndpoint(t, s, static_cast<Endpoint>(rng() % 2), unit, count); break;
      case 2: ExpandToEnclosingUnit(t, s, unit); break;
      case 3: (void)Attribute(t, s, id::FontSizeAttribute); break;
    }
    ASSERT_LE(0, s.Start) << step;
    ASSERT_LE(s.Start, s.End) << step;
    ASSERT_LE(s.End, t.Size()) << step;
  }
}

}  // namespace
}  // namespace vexo::uia
