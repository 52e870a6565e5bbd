#include <gtest/gtest.h>

#include "vexo/internal/text/testutil_test.h"

namespace vexo::text {
namespace {

constexpr CaretPosition down(int64_t i) { return {i, Downstream}; }
constexpr CaretPosition up(int64_t i) { return {i, Upstream}; }

TEST(Carets, LayoutWithoutLines) {
  Layout l;
  EXPECT_EQ(l.Caret(3), CaretBox{});
  EXPECT_EQ(l.CaretAt(down(3)), CaretBox{});
  EXPECT_EQ(l.IndexAt(5, 5), 0);
  EXPECT_EQ(l.PositionAt(5, 5), down(0));
  EXPECT_EQ(l.MoveCaret(down(2), 1), down(2));
  EXPECT_TRUE(l.SelectionRanges(down(0), down(2)).empty());
  std::vector<Rect> list{{1, 2, 3, 4}};
  l.AppendSelection(list, 0, 5, true);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(l.LineAt(0), -1);
}

TEST(Carets, SoftAndHardBreaks) {
  auto f = newFakeSystem();
  auto l = f.sys->Layout(params("aaaa bbbb", 60));
  ASSERT_EQ(l->Lines.size(), 2u);
  ASSERT_EQ(l->Lines[0].End, 5);
  EXPECT_EQ(l->Caret(5), (CaretBox{0, 20, 20}));
  EXPECT_EQ(l->CaretAt(down(5)), (CaretBox{0, 20, 20}));
  EXPECT_EQ(l->CaretAt(up(5)), (CaretBox{40, 0, 20}));
  EXPECT_EQ(l->Caret(-4), (CaretBox{0, 0, 20}));
  EXPECT_EQ(l->Caret(99), (CaretBox{40, 20, 20}));
  EXPECT_EQ(l->IndexAt(23, 25), 7);
  EXPECT_EQ(l->IndexAt(500, 500), 9);
  EXPECT_EQ(l->LineAt(5), 1);
  EXPECT_EQ(l->LineAt(4), 0);

  // Right from the end of the first line lands on the start of the next; left from the very
  // first stop stays.
  EXPECT_EQ(l->MoveCaret(up(5), 1), down(5));
  EXPECT_EQ(l->MoveCaret(up(4), 1), down(5)) << "the hidden space's end shows on the next line";
  EXPECT_EQ(l->MoveCaret(down(5), -1), up(4));
  EXPECT_EQ(l->MoveCaret(down(0), -1), down(0));
  EXPECT_EQ(l->MoveCaret(down(1), -1), down(0));

  l = f.sys->Layout(params("aaaa\nbb"));
  EXPECT_EQ(l->LineAt(4), 0);
  auto rs = l->Selection(2, 6);
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_FLOAT_EQ(rs[0].X, 20);
  EXPECT_FLOAT_EQ(rs[0].W, 20 + 20.0f / 3);  // the line-break marker joins the text
  EXPECT_EQ(rs[1], (Rect{0, 20, 10, 20}));
  EXPECT_EQ(l->SelectionRanges(down(2), down(6)), (std::vector<Range>{{2, 6}}));

  // continues: the last line gets a marker and the range runs to the end.
  rs = l->SelectionOn(6, 6, true);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_FLOAT_EQ(rs[0].X, 10);
  EXPECT_FLOAT_EQ(rs[0].W, 10 + 20.0f / 3);
}

// A mark whose ink a shaper pulls back past its base's start (as onto a missing glyph) moves
// neither its base nor the cluster's edges: the line starts at the base's pen, and Right and
// Left step over the cluster and the line's end in order, in a line that ends with a CR.
TEST(Carets, MarkOffsetsMoveOnlyInk) {
  fakeScript sc;
  sc.markOffsets[U'\u0308'] = -20;
  auto f = newFakeSystem(sc);
  auto l = f.sys->Layout(params("x\u0308\r"));
  ASSERT_EQ(l->Lines.size(), 1u);
  const Line& line = l->Lines[0];
  ASSERT_EQ(line.Glyphs.size(), 2u);
  EXPECT_EQ(line.Glyphs[0].X, 0);
  EXPECT_LT(line.Glyphs[1].X, 0);  // the ink overhangs the line's start
  EXPECT_LE(l->CaretAt(up(2)).X, l->CaretAt(down(3)).X);
  // The indices Right (or Left) visits from p, and where it stops.
  auto walk = [&](CaretPosition& p, int dir) {
    std::vector<int64_t> seen{p.Index};
    for (CaretPosition q = l->MoveCaret(p, dir); !(q == p) && seen.size() < 5; q = l->MoveCaret(p, dir)) {
      p = q;
      seen.push_back(p.Index);
    }
    return seen;
  };
  CaretPosition p = down(0);
  EXPECT_EQ(walk(p, 1), (std::vector<int64_t>{0, 2, 3}));
  EXPECT_EQ(walk(p, -1), (std::vector<int64_t>{3, 2, 0}));
}

TEST(Carets, LigaturesAndGraphemes) {
  fakeScript sc;
  sc.ligatures = {U"fi"};
  auto f = newFakeSystem(sc);
  auto l = f.sys->Layout(params("fi"));
  ASSERT_EQ(l->Lines[0].Glyphs.size(), 1u);
  EXPECT_EQ(l->Lines[0].Glyphs[0].Runes, 2);
  EXPECT_EQ(l->Caret(0).X, 0);
  EXPECT_EQ(l->Caret(1).X, 10);
  EXPECT_EQ(l->Caret(2).X, 20);
  EXPECT_EQ(l->MoveCaret(down(0), 1), down(1));

  // A combining mark makes no caret stop of its own.
  l = f.sys->Layout(params("e\u0301x"));
  EXPECT_EQ(l->MoveCaret(down(0), 1), up(2));
  EXPECT_EQ(l->PositionAt(9, 5), down(2));  // on a tie the downstream stop of the index wins
  EXPECT_EQ(l->Selection(0, 3), (std::vector<Rect>{{0, 0, 20, 20}}));
}

// A caret reached from before its index is placed without the line's visual stops; the place
// is the one the stops give, in text of either direction, with ligatures, marks, clusters
// without width and soft breaks.
TEST(Carets, UpstreamCaretsAgreeWithTheVisualStops) {
  fakeScript sc;
  sc.ligatures = {U"fi"};
  for (char32_t r : {U'\u200B', U'\u0301'}) sc.advances[r] = 0;
  auto f = newFakeSystem(sc);
  for (const char* t : {"fi e\u0301x", "abc\u05D0\u05D1\u05D2 de", "\u05D0\u05D1 \u05D2\u05D3 ab",
                        "a\u200B\u200Bb fi", "aaaa bbbb cc\u05D0\u05D1"}) {
    for (bool rtl : {false, true}) {
      SCOPED_TRACE(::testing::Message() << t << (rtl ? " rtl" : ""));
      Params p = params(t, 45);
      p.RTL = rtl;
      auto fresh = f.sys->Shape(p), stepped = f.sys->Shape(p);
      const auto n = static_cast<int64_t>(fresh->Runes.size());
      for (int64_t i = 0; i <= n; i++) stepped->MoveCaret(down(i), 1);
      for (int64_t i = 0; i <= n; i++) EXPECT_EQ(fresh->CaretAt(up(i)), stepped->CaretAt(up(i))) << i;
    }
  }
}

// Every grapheme boundary is a stop, also where clusters without width (a control, a mark
// without a base, a joiner) put several of them at one x, and where hidden spaces end a line:
// walking right from the left end and left from the right end visits each once, in visual
// order.
TEST(Carets, StopsWithoutWidth) {
  fakeScript sc;
  for (char32_t r : {U'\u200B', U'\u200D', U'\u034F', U'\u0301'}) sc.advances[r] = 0;
  auto f = newFakeSystem(sc);
  struct row {
    const char* text;
    bool rtl;
    std::vector<int64_t> stops;  // left to right
    std::vector<int64_t> leftward = {};  // where walking left lands on other positions
  } rows[] = {
      {"\u200B\u200B\u200B", false, {0, 1, 2, 3}},
      {"\u200B\u034F\u200D", false, {0, 1, 3}},
      {"\u0301x", false, {0, 1, 2}},
      {"a\u200Bb", false, {0, 1, 2, 3}},
      {"ab   ", false, {0, 1, 2, 3, 4, 5}},
      {"\u05D0\u200B\u200B\u05D1", true, {4, 3, 2, 1, 0}},
      {"\u05D0  ", true, {3, 2, 1, 0}},
      // Where the runs meet, each direction of travel lands on the end of the run it crossed.
      {"ab\u05D0\u200B\u05D1", false, {0, 1, 2, 4, 3, 2}, {0, 1, 5, 4, 3, 2}},
  };
  for (const row& r : rows) {
    Params p = params(r.text);
    p.RTL = r.rtl;
    auto l = f.sys->Shape(p);
    ASSERT_EQ(l->Lines.size(), 1u) << r.text;
    std::vector<int64_t> right, left;
    CaretPosition c = l->PositionAt(-100, 5);
    for (size_t guard = 0; guard <= r.stops.size(); guard++) {
      right.push_back(c.Index);
      CaretPosition next = l->MoveCaret(c, 1);
      if (next == c) break;
      c = next;
    }
    for (size_t guard = 0; guard <= r.stops.size(); guard++) {
      left.insert(left.begin(), c.Index);
      CaretPosition next = l->MoveCaret(c, -1);
      if (next == c) break;
      c = next;
    }
    EXPECT_EQ(right, r.stops) << r.text;
    EXPECT_EQ(left, r.leftward.empty() ? r.stops : r.leftward) << r.text;
  }
}

TEST(Carets, MixedDirection) {
  auto f = newFakeSystem();
  // abc at 0..30, then Hebrew runes 3, 4, 5 drawn right to left from 60 down to 30.
  auto l = f.sys->Layout(params("abc\u05D0\u05D1\u05D2"));
  const Line& line = l->Lines[0];
  ASSERT_FALSE(line.RTL);
  EXPECT_EQ(line.Glyphs[3].X, 50);
  EXPECT_EQ(line.Glyphs[5].X, 30);
  EXPECT_EQ(l->CaretAt(up(3)).X, 30);
  EXPECT_EQ(l->CaretAt(up(6)).X, 30);
  EXPECT_EQ(l->CaretAt(down(3)).X, 60);
  EXPECT_EQ(l->MoveCaret(down(2), 1), up(3));
  EXPECT_EQ(l->MoveCaret(down(5), -1), up(6));
  EXPECT_EQ(l->MoveCaret(up(3), 1), down(5));
  EXPECT_EQ(l->SelectionRanges(down(2), down(4)), (std::vector<Range>{{2, 3}, {4, 6}}));
  // Selecting logical 2..4 paints a-to-c's last letter and the Hebrew rune 3.
  EXPECT_EQ(l->Selection(2, 4), (std::vector<Rect>{{20, 0, 10, 20}, {50, 0, 10, 20}}));
}

TEST(Carets, RightToLeftLinesStepAcross) {
  auto f = newFakeSystem();
  // Two right-to-left lines: stepping left from the leftmost stop of the first goes to the
  // rightmost stop of the second.
  auto l = f.sys->Layout(params("\u05D0\u05D1 \u05D2\u05D3", 25));
  ASSERT_EQ(l->Lines.size(), 2u);
  ASSERT_TRUE(l->Lines[0].RTL);
  const CaretPosition leftmost = l->PositionAt(-100, 5);
  EXPECT_EQ(l->CaretAt(leftmost).X, l->Lines[0].X);
  const CaretPosition next = l->MoveCaret(leftmost, -1);
  EXPECT_EQ(l->LineAt(next.Index), 1);
  EXPECT_EQ(l->CaretAt(next).Top, 20);
  EXPECT_FLOAT_EQ(l->CaretAt(next).X, l->Lines[1].X + l->Lines[1].Width);
}

TEST(Carets, SharedLayoutFromManyThreads) {
  auto f = newFakeSystem();
  auto l = f.sys->Layout(params("many words in a shared layout", 60));
  std::vector<std::thread> ts;
  std::vector<CaretBox> got(4);
  for (int t = 0; t < 4; t++)
    ts.emplace_back([&, t] { got[t] = l->CaretAt(up(l->Lines[1].Start)); });
  for (auto& t : ts) t.join();
  for (const CaretBox& c : got) EXPECT_EQ(c, got[0]);
}

}  // namespace
}  // namespace vexo::text
