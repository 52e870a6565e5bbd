// The text view on the scripted fake engine: style and wrap setters, sync, display text and
// soft wrap as tables, pieces, background measuring under a stepping clock, the caches,
// colours and painting one row.
#include "vexo/ui/editor/view.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/editor/view_fixture_test.h"

namespace vexo::editor {
namespace {

using testing::viewOn;

TEST(View, StyleDefaultsAndLineHeights) {
  auto b = NewBuffer("x");
  view v = viewOn(b, 0);
  v.setStyle(4, 0, 1, {});
  EXPECT_EQ(v.font.Family, "monospace");
  EXPECT_EQ(v.font.Size, 13);
  EXPECT_EQ(v.lineHeight, 20);
  v.setStyle(4, 0, 2, {});
  EXPECT_EQ(v.lineHeight, 19.5f);
  v.setStyle(0, 0, 2, {});
  EXPECT_EQ(v.tabSize, 1);
  v.setStyle(40, 0, 2, {});
  EXPECT_EQ(v.tabSize, 16);

  // The same values keep the line cache; a tab size alone drops it but keeps maxLine.
  v.line(0);
  float widest = v.maxLine;
  EXPECT_GT(widest, 0);
  v.setStyle(40, 0, 2, {});
  EXPECT_EQ(v.lines.m.size(), 1u);
  v.setStyle(8, 0, 2, {});
  EXPECT_TRUE(v.lines.m.empty());
  EXPECT_EQ(v.maxLine, widest);
}

struct dispCase {
  const char* name;
  std::string text;
  std::vector<inlay> inlays;
  std::string want;
  std::vector<std::pair<int64_t, int64_t>> toDisp;  // text offset → display, after false
  std::vector<std::pair<int64_t, int64_t>> toDispAfter;
  std::vector<std::pair<int64_t, int64_t>> fromDisp;  // display → text offset
};

TEST(View, DisplayText) {
  std::string col254(254, 'a');
  const dispCase cases[] = {
      {"tab after two columns", "ab\tc", {}, "ab  c", {{2, 2}, {3, 4}}, {}, {{2, 2}, {3, 2}, {4, 3}}},
      {"tab at column 0", "\tx", {}, "    x", {{0, 0}, {1, 4}}, {}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
      {"tabs past column 256", col254 + "\tb\t", {}, col254 + "  b ", {{256, 257}, {257, 258}}, {}, {}},
      {"a non-ASCII character is one column", "\xC3\xA9\tx", {}, "\xC3\xA9   x", {{3, 5}}, {}, {}},
      {"inlay at the start", "x", {{0, "ab", 0}}, "abx", {{0, 2}}, {{0, 2}}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
      {"inlay at the end", "ab", {{2, "cd", 0}}, "abcd", {{2, 2}}, {{2, 4}}, {{3, 2}}},
      {"ghost text at the end", "ab", {{2, "cd", 1}}, "abcd", {{2, 2}}, {{2, 2}}, {}},
      {"inlay inside a code point", "\xC3\xA9z", {{1, "|", 0}}, "\xC3\xA9|z", {{2, 3}}, {}, {}},
      {"past the end", "a\tb", {}, "a   b", {{9, 5}}, {}, {{9, 3}}},
  };
  for (const dispCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = NewBuffer(c.text);
    view v = viewOn(b, 20);
    v.inlays = c.inlays;
    lineLayout& l = v.line(0);
    EXPECT_EQ(l.display(), c.want);
    for (auto [off, d] : c.toDisp) EXPECT_EQ(l.toDisp(off, false), d) << off;
    for (auto [off, d] : c.toDispAfter) EXPECT_EQ(l.toDisp(off, true), d) << off;
    for (auto [d, off] : c.fromDisp) EXPECT_EQ(l.fromDisp(d), off) << d;
  }
}

struct wrapCase {
  const char* name;
  std::string text;
  float width;
  std::vector<int64_t> breaks;
};

TEST(View, SoftWrapBreaks) {
  // ASCII advances 10, CJK and the emoji 20.
  const wrapCase cases[] = {
      {"a row ends after its blank", "hello world", 60, {6}},
      {"no break may come before a blank", "hello world", 50, {5, 6}},
      {"never before a dot", "foo.bar", 55, {4}},
      {"not inside an operator", "a+=b", 25, {1, 3}},
      {"between CJK characters", "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87", 40, {6}},
      {"emoji", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80 \xF0\x9F\x98\x80", 50, {9}},
      {"a zero width wraps nothing", "hello world", 0, {}},
      {"nor does a negative one", "hello world", -30, {}},
      {"what fits stays", "hello", 50, {}},
      {"one wide character per row", "\xE4\xB8\xAD\xE6\x96\x87", 15, {3}},
  };
  for (const wrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = NewBuffer(c.text);
    view v = viewOn(b, 20);
    v.setWrap(true, c.width);
    EXPECT_EQ(v.wrapBreaks(c.text, {}), c.breaks);
    EXPECT_EQ(v.line(0).rows.size(), c.breaks.size() + 1);
  }
}

TEST(View, ContinuationRowsAreIndented) {
  auto b = NewBuffer("        aaaa bbbb cccc dddd eeee");
  view v = viewOn(b, 20);
  v.setWrap(true, 200);
  lineLayout& l = v.line(0);
  ASSERT_GT(l.rows.size(), 1u);
  EXPECT_EQ(l.rows[0].indent, 0);
  EXPECT_EQ(l.rows[1].indent, 80);
  v.setWrap(true, 120);
  lineLayout& narrow = v.line(0);
  EXPECT_EQ(narrow.rows[1].indent, 60);
  EXPECT_EQ(v.heights.wraps.rows(0), static_cast<int64_t>(narrow.rows.size()));
}

TEST(View, LongRowsAreCutIntoPiecesAtCodePoints) {
  // 3,000 bytes unwrapped: one row of 2,048 bytes and the rest.
  auto b = NewBuffer(std::string(3000, 'a'));
  view v = viewOn(b, 20);
  lineLayout& l = v.line(0);
  ASSERT_EQ(l.rows.size(), 1u);
  ASSERT_EQ(l.rows[0].pieces.size(), 2u);
  EXPECT_EQ(l.rows[0].pieces[0].to, 2048);
  EXPECT_EQ(l.rows[0].pieces[1].x, 20480);
  EXPECT_FALSE(l.rows[0].pieces[0].l);  // shaped only when drawn or hit
  EXPECT_EQ(l.rows[0].width, 30000);

  // A boundary inside a code point moves behind it; a cluster of a base and a mark may be
  // cut between them, and both sides still measure and hit.
  std::string s = std::string(2047, 'a') + "\xC3\xA9" + std::string(2047, 'b') + "e\xCC\x81" + "z";
  auto c = NewBuffer(s);
  view w = viewOn(c, 20);
  lineLayout& m = w.line(0);
  ASSERT_EQ(m.rows[0].pieces.size(), 3u);
  EXPECT_EQ(m.rows[0].pieces[0].to, 2049);
  EXPECT_EQ(m.rows[0].pieces[1].to, 2049 + 2048);  // the mark starts the third piece
  EXPECT_FALSE(m.rows[0].pieces[2].ascii);
  float x = w.xOf(m, m.rows[0], 2049 + 2047);
  EXPECT_EQ(w.dispAt(m, m.rows[0], x), 2049 + 2047);
  EXPECT_EQ(w.xOf(m, m.rows[0], 2049), m.rows[0].pieces[1].x);
}

TEST(View, HitsPastTheEndOfARow) {
  auto b = NewBuffer("hello world");
  view v = viewOn(b, 20);
  v.setWrap(true, 60);
  lineLayout& l = v.line(0);
  ASSERT_EQ(l.rows.size(), 2u);
  EXPECT_EQ(v.dispAt(l, l.rows[0], 500), 5);  // before the row's last character
  EXPECT_EQ(v.dispAt(l, l.rows[1], 500), 11);
  EXPECT_EQ(v.xOf(l, l.rows[1], 8), 20);
  EXPECT_EQ(l.rowOf(6), 1u);
}

// A clock that moves 1 ms every time it is read.
class steppingClock final : public base::Clock {
 public:
  Time Now() const override {
    t_ += std::chrono::milliseconds(1);
    reads++;
    return t_;
  }
  std::chrono::system_clock::time_point WallNow() const override { return {}; }
  base::Timer AfterFunc(Duration, std::function<void()>) override { return {}; }
  mutable int reads = 0;

 private:
  mutable Time t_{};
};

TEST(View, MeasureWrapsKeepsItsBudgetAndFinishesLater) {
  std::string s;
  for (int i = 0; i < 20'000; i++) s += "abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh\n";
  auto b = NewBuffer(s);
  view v = viewOn(b, 20);
  steppingClock clock;
  v.clock = &clock;
  v.setWrap(true, 300);  // 45 characters into two rows
  EXPECT_FALSE(v.measureWraps(10'000, 4'000'000));
  // The lines around the anchor are exact, without asking the clock.
  EXPECT_EQ(v.heights.wraps.rows(9'800), 2);
  EXPECT_EQ(v.heights.wraps.rows(10'199), 2);
  EXPECT_FALSE(v.heights.wraps.measured(10'200));
  // Four reads over budget are at most 5 × 256 lines of the walk.
  EXPECT_LE(v.heights.wraps.known, 400 + 5 * 256);
  EXPECT_LE(clock.reads, 6);
  int frames = 1;
  while (!v.measureWraps(10'000, 4'000'000)) frames++;
  EXPECT_GT(frames, 10);
  EXPECT_EQ(v.heights.total(), 20'001 * 30.0 + 20'000 * 30.0);

  // Wrapping off: nothing to measure.
  v.setWrap(false, 300);
  EXPECT_TRUE(v.measureWraps(0, 0));
}

TEST(View, LineCacheTrimsPast512LinesAfterTwoUnusedFrames) {
  for (int count : {512, 513}) {
    SCOPED_TRACE(count);
    auto b = NewBuffer(std::string(count - 1, '\n'));
    view v = viewOn(b, 20);
    for (int i = 0; i < count; i++) v.line(i);
    v.endFrame();
    v.line(5);
    v.endFrame();
    EXPECT_EQ(v.lines.m.size(), static_cast<size_t>(count));  // all used in the last two
    v.endFrame();
    EXPECT_EQ(v.lines.m.size(), count == 512 ? 512u : 1u);
    EXPECT_TRUE(v.lines.m.contains(5));
  }
}

TEST(View, ShapeCacheKeepsTwoFrames) {
  auto b = NewBuffer("x");
  view v = viewOn(b, 20);
  auto first = v.shaped.get(*v.sys, "abc", v.style);
  v.shaped.endFrame();
  EXPECT_EQ(v.shaped.get(*v.sys, "abc", v.style), first);  // used in frame k + 1
  v.shaped.endFrame();
  v.shaped.endFrame();
  EXPECT_NE(v.shaped.get(*v.sys, "abc", v.style), first);
}

TEST(View, WidthTables) {
  auto b = NewBuffer("x");
  view v = viewOn(b, 20);
  EXPECT_EQ(v.widths.mono, 10);
  EXPECT_EQ(v.charWidth, 10);
  EXPECT_EQ(v.widths.of(7), 0);  // control characters
  EXPECT_EQ(v.widths.of(127), 10);
  EXPECT_TRUE(v.widths.other.contains(127));
  EXPECT_EQ(v.widths.of(U'\u4E2D'), 20);
  EXPECT_EQ(v.widths.width("ab\xE4\xB8\xAD"), 40);
}

TEST(View, SyncMovesInlaysAndFallsBackToALineDiff) {
  auto b = NewBuffer("abc\ndef\n");
  view v = viewOn(b, 20);
  v.setWrap(true, 500);
  v.inlays = {{1, ":int", 0}, {5, "?", 0}};
  v.measureWraps(0, 1'000'000'000);
  b->Edit({{1, 1, "XY"}});
  EXPECT_TRUE(v.sync());
  EXPECT_EQ(v.inlays[0].at, 3);  // an insertion at the inlay puts it after the text
  EXPECT_EQ(v.inlays[1].at, 7);
  EXPECT_FALSE(v.heights.wraps.measured(0));
  EXPECT_TRUE(v.heights.wraps.measured(1));

  for (int i = 0; i < 300; i++) b->Edit({{0, 0, "z"}});
  std::vector<changeList> seen;
  EXPECT_FALSE(v.sync([&](const changes& l) { seen.push_back(*l); }));
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(v.heights.wraps.known, 0);
  EXPECT_EQ(v.version, b->Version());
  EXPECT_EQ(v.inlays[1].at, 307);
}

TEST(View, ColoursAndRectangles) {
  runColors c;
  ui::Color red{255, 0, 0, 255}, blue{0, 0, 255, 255}, def{1, 1, 1, 255};
  c.ends = {3, 6};
  c.colors = {red, blue};
  EXPECT_EQ(c.at(3, def), blue);  // a run's end belongs to the next run
  EXPECT_EQ(c.at(6, def), def);
  c.overlay(8, 10, red);  // past the last run: the gap keeps the default
  EXPECT_EQ(c.at(7, def), def);
  EXPECT_EQ(c.at(9, def), red);
  c.overlay(2, 4, def);
  EXPECT_EQ(c.at(1, def), red);
  EXPECT_EQ(c.at(3, ui::Color{}), def);
  EXPECT_EQ(c.at(4, def), blue);

  auto merged = mergeRects({{10, 0, 5, 20}, {0, 0, 9.5f, 20}, {15.6f, 0, 2, 20}});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].W, 15);
  EXPECT_EQ(merged[1].X, 15.6f);

  auto runs = regularFaces({{4, 1}, {8, 0}, {12, 1}}, 2, 10);
  EXPECT_EQ(runs, (std::vector<faceRun>{{2, 1}, {10, 0}, {12, 1}}));
}

TEST(View, FacesAndInlaysInStyledText) {
  auto b = NewBuffer("if x then");
  view v = viewOn(b, 20);
  Theme t = DefaultTheme(ui::LightTheme());
  for (TokenStyle& k : t.Tokens) k.Bold = k.Italic = false;
  v.setTheme(&t);
  EXPECT_FALSE(v.styled);
  t.Tokens[TokenKeyword].Bold = true;
  v.setTheme(&t);
  EXPECT_TRUE(v.styled);
  v.setTokens([](int64_t, std::string_view, std::vector<lineToken>& out) {
    out = {{2, TokenKeyword}, {5, TokenText}, {9, TokenKeyword}};
    return true;
  });
  v.inlays = {{1, "~", 0}};  // inside the bold keyword
  lineLayout& l = v.line(0);
  EXPECT_EQ(l.display(), "i~f x then");
  EXPECT_EQ(l.faces, (std::vector<faceRun>{{1, 1}, {2, 0}, {3, 1}, {6, 0}, {10, 1}}));
  EXPECT_FALSE(v.spansOf(l, 0, 10).empty());
  EXPECT_TRUE(v.spansOf(l, 3, 6).empty());  // unstyled ranges share plain shapes

  runColors c;
  v.colorsOf(l, c);
  EXPECT_EQ(c.at(1, {}), t.LineNumber);
  EXPECT_EQ(c.at(0, {}), t.TokenColor(TokenKeyword));
  EXPECT_EQ(c.at(4, {}), t.TokenColor(TokenText));
}

TEST(View, PaintRowColoursEachGlyphByItsDisplayOffset) {
  auto b = NewBuffer("a\xC3\xA9z " + std::string(3000, 'q'));
  view v = viewOn(b, 20);
  Theme t = DefaultTheme(ui::LightTheme());
  v.setTheme(&t);
  std::vector<int64_t> asked;
  ui::Tester tester(
      [&](ui::Context& c) {
        ui::Box(c).Size(300, 40).Draw([&](ui::Painter& p, ui::Rect) {
          lineLayout& l = v.line(0);
          runColors colors;
          v.colorsOf(l, colors);
          v.paintRow(p, l, l.rows[0], colors,
                     [&](int64_t off, ui::Color c) {
                       asked.push_back(off);
                       return c;
                     },
                     0, 0);
        });
      },
      300, 40, {.Text = v.sys});
  tester.Frame();
  // Clusters map to byte offsets; nothing of the second piece, far outside, is drawn.
  ASSERT_GT(asked.size(), 4u);
  EXPECT_EQ(asked[0], 0);
  EXPECT_EQ(asked[1], 1);
  EXPECT_EQ(asked[2], 3);
  EXPECT_EQ(asked[3], 4);
  EXPECT_LT(*std::max_element(asked.begin(), asked.end()), 2048);
}

}  // namespace
}  // namespace vexo::editor

namespace vexo::editor {
namespace {

TEST(View, ATenMegabyteLineKeepsTheLineBelowIt) {
  std::string s;
  s.reserve(10'485'770);
  for (int i = 0; i < 1'310'720; i++) s += "abcdefg ";
  s += "\nnext";
  auto b = NewBuffer(s);
  view v = testing::viewOn(b, 20);
  v.setWrap(true, 800);  // 80 columns: rows of ten words
  EXPECT_TRUE(v.measureWraps(1, int64_t{1} << 40));
  EXPECT_EQ(v.heights.wraps.rows(0), 131'072);
  double below = v.heights.top(1);
  EXPECT_EQ(below, 131'072 * 30.0);
  EXPECT_EQ(v.heights.lineAt(below), 1);
  EXPECT_EQ(v.heights.lineAt(below - 1), 0);
  EXPECT_EQ(v.heights.total(), 131'073 * 30.0);
  // Laying the line out goes as far as asked, then to its end, and agrees with the count.
  lineLayout& l = v.line(0);
  EXPECT_TRUE(l.partial);
  EXPECT_LT(l.rows.size(), 1'000u);
  v.allRows(l);
  EXPECT_EQ(l.rows.size(), 131'072u);
  EXPECT_EQ(v.heights.wraps.rows(0), 131'072);
  EXPECT_EQ(v.heights.lineAt(below), 1);
}

// Words of 1 to 12 letters, CJK, an emoji, punctuation and runs of blanks on one line of
// about bytes.
std::string longLine(size_t bytes, uint32_t seed) {
  std::mt19937 rng(seed);
  const char* odd[] = {"\u4E2D\u6587", "\U0001F600", "(x);", "a.b,c", "   ", "\t"};
  std::string s;
  while (s.size() < bytes) {
    if (rng() % 8 == 0) {
      s += odd[rng() % 6];
    } else {
      s.append(1 + rng() % 12, static_cast<char>('a' + rng() % 26));
    }
    s += ' ';
  }
  return s;
}

// A long line laid out in part has, wherever it is laid out, the rows of one whole walk; its
// row count is an estimate until the walk reaches its end, then exact.
TEST(View, ALongLineLaidOutInPartHasTheRowsOfAWholeWrap) {
  std::string s = longLine(300'000, 5);
  auto b = NewBuffer(s + "\nbelow");
  view v = viewOn(b, 20);
  v.setWrap(true, 800);
  lineLayout full;
  full.text = s;
  v.display(full);
  std::vector<int64_t> want = v.wrapBreaks(full.display(), {});
  ASSERT_GT(want.size(), 3'000u);
  auto same = [&](const lineLayout& l) {
    for (size_t i = 0; i < l.rows.size(); i++) {
      ASSERT_EQ(l.rows[i].from, i == 0 ? 0 : want[i - 1]) << i;
      ASSERT_EQ(l.rows[i].to, i < want.size() ? want[i] : static_cast<int64_t>(full.display().size())) << i;
    }
  };
  lineLayout& l = v.line(0);
  EXPECT_TRUE(l.partial);
  EXPECT_LT(l.rows.size(), 1'000u);
  EXPECT_LT(l.text.size(), 100'000u);  // read only as far as its rows go
  same(l);
  int64_t guess = v.heights.wraps.rows(0);
  EXPECT_GT(guess, static_cast<int64_t>(l.rows.size()));
  // The row holding an offset in the middle, across the slices the walk stops at.
  int64_t mid = want[1'499] + 3;
  size_t row = v.rowFor(l, mid);
  EXPECT_EQ(row, 1'500u);
  same(l);
  v.moreRows(l, 2'500, -1);
  EXPECT_GE(l.rows.size(), 2'500u);
  same(l);
  v.allRows(l);
  EXPECT_FALSE(l.partial);
  EXPECT_EQ(l.rows.size(), want.size() + 1);
  same(l);
  EXPECT_EQ(v.heights.wraps.rows(0), static_cast<int64_t>(want.size()) + 1);
  EXPECT_EQ(v.heights.top(1), static_cast<double>(want.size() + 1) * 30);
  // An edit deep inside the line keeps the rows before the walk's last stop ahead of it; what
  // is laid out again matches a whole wrap of the new text.
  size_t before = l.rows.size();
  b->Edit({{250'000, 250'000, "zz (q) "}});
  v.sync();
  lineLayout& k = v.line(0);
  EXPECT_TRUE(k.partial);
  EXPECT_GT(k.rows.size(), before / 2);
  EXPECT_GT(v.heights.wraps.rows(0), static_cast<int64_t>(k.rows.size()));
  full.text = s.insert(250'000, "zz (q) ");
  v.display(full);
  want = v.wrapBreaks(full.display(), {});
  v.allRows(k);
  EXPECT_EQ(k.rows.size(), want.size() + 1);
  same(k);
  EXPECT_EQ(k.text, s);
  // Background measuring estimates such a line from its start without walking it.
  view m = viewOn(b, 20);
  m.setWrap(true, 800);
  EXPECT_TRUE(m.measureWraps(0, int64_t{1} << 40));
  EXPECT_NEAR(static_cast<double>(m.heights.wraps.rows(0)), static_cast<double>(want.size() + 1),
              0.05 * static_cast<double>(want.size()));
}

// Carets, hits and row moves on a long line laid out in part against the same line laid out
// whole: the same places, across the end of what was laid out and the walk's slices.
TEST(View, CaretsAndHitsOnALongLineMatchAWholeLayout) {
  std::string s = longLine(200'000, 9);
  int64_t len = static_cast<int64_t>(s.size());
  testing::stateFixture part(s + "\nnext"), whole(s + "\nnext");
  for (auto* f : {&part, &whole}) f->ed().view.setWrap(true, 800);
  whole.ed().view.allRows(whole.ed().view.line(0));
  EXPECT_TRUE(part.ed().view.line(0).partial);
  auto same = [&](int64_t off) {
    ui::Rect a = part.ed().caretRect(off).first, b = whole.ed().caretRect(off).first;
    EXPECT_EQ(a.X, b.X) << off;
    EXPECT_EQ(a.Y, b.Y) << off;
  };
  for (int64_t off : {int64_t{0}, int64_t{777}, int64_t{20'000}, int64_t{120'001}, len - 1, len}) same(off);
  for (double row : {3.0, 250.0, 255.0, 256.0, 700.0}) {
    for (float x : {0.0f, 95.0f, 405.0f, 790.0f}) {
      double y = row * 30 + 12;
      EXPECT_EQ(part.ed().offsetAt(x, y), whole.ed().offsetAt(x, y)) << row << " " << x;
    }
  }
  // Down row by row past the first rows laid out, then up from the line below.
  std::pair<int64_t, float> p{5, -1}, w{5, -1};
  for (int i = 0; i < 300; i++) {
    p = part.ed().verticalMove(p.first, 1, p.second);
    w = whole.ed().verticalMove(w.first, 1, w.second);
    ASSERT_EQ(p, w) << i;
  }
  EXPECT_EQ(part.ed().verticalMove(len + 2, -1, -1), whole.ed().verticalMove(len + 2, -1, -1));
  // A keystroke inside the line: the layout made again in part still agrees.
  for (auto* f : {&part, &whole}) {
    f->ed().setSels({{10, 10, -1, 0}}, revealNone);
    f->ed().insert("x");
  }
  whole.ed().view.allRows(whole.ed().view.line(0));
  for (int64_t off : {int64_t{11}, int64_t{90'000}, len}) same(off);
}

}  // namespace
}  // namespace vexo::editor

namespace vexo::editor {
namespace {

// What a layout shows, for comparing a kept layout with one built afresh.
std::string describe(const lineLayout& l) {
  std::string out = fmt::format("{} {} [{}] [{}] w{} ", l.n, l.start, l.text, l.display(), l.width);
  for (const dispSeg& s : l.segs) out += fmt::format("s{},{},{},{} ", s.disp, s.from, s.to, s.kind);
  for (const rowLayout& r : l.rows) {
    out += fmt::format("r{},{},{},{}:", r.from, r.to, r.indent, r.width);
    for (const rowPiece& p : r.pieces) out += fmt::format("{},{},{},{} ", p.from, p.to, p.x, p.width);
  }
  return out;
}

// Sync keeps the layouts of lines no change touched: each kept one must equal a layout built
// from scratch on the new text.
TEST(View, KeptLayoutsEqualFreshOnes) {
  std::mt19937 rng(11);
  std::string text;
  for (int i = 0; i < 60; i++) text += (i % 3 ? "\tword word " : "x\xC3\xA9 ") + std::to_string(i) + "\n";
  auto b = NewBuffer(text);
  for (bool wrap : {false, true}) {
    view v = testing::viewOn(b, 20);
    v.setWrap(wrap, 90);
    v.inlays = {{5, ":a", 0}, {40, "ghost", 1}, {200, ":b", 0}};
    const char* pieces[] = {"a", "\n", "\t", "zz\nq", "\xE4\xB8\xAD", ""};
    int kept = 0;
    for (int step = 0; step < 300; step++) {
      for (int64_t n = 0; n < v.lineCount(); n += 1 + rng() % 3) v.line(n);
      int64_t len = b->Len();
      int64_t at = static_cast<int64_t>(rng() % static_cast<uint64_t>(len + 1));
      int64_t end = std::min<int64_t>(len, at + static_cast<int64_t>(rng() % 4));
      while (at < len && (static_cast<unsigned char>(b->Slice(at, at + 1)[0]) & 0xC0) == 0x80) at++;
      while (end < len && (static_cast<unsigned char>(b->Slice(end, end + 1)[0]) & 0xC0) == 0x80) end++;
      b->Edit({{at, std::max(at, end), pieces[rng() % 6]}});
      ASSERT_TRUE(v.sync());
      kept += static_cast<int>(v.lines.m.size());
      view fresh = testing::viewOn(b, 20);
      fresh.setWrap(wrap, 90);
      fresh.inlays = v.inlays;
      for (auto& [n, l] : v.lines.m) {
        ASSERT_EQ(n, l.n);
        ASSERT_EQ(describe(l), describe(fresh.line(n))) << step;
      }
      for (int64_t n = 0; n < v.lineCount(); n++) {
        if (v.heights.wraps.measured(n)) {
          ASSERT_EQ(v.heights.wraps.rows(n), fresh.line(n).rows.size()) << step << " " << n;
        }
      }
    }
    EXPECT_GT(kept, 300 * 20);
  }
}

}  // namespace
}  // namespace vexo::editor

namespace vexo::editor {
namespace {

// Measured everywhere at a zoom: the font size and the wrap width both scale with it.
view measuredAt(const std::shared_ptr<Buffer>& b, float zoom, view* again = nullptr) {
  view v = again ? std::move(*again) : testing::viewOn(b, 0);
  v.setStyle(4, 1.5f, 1, ui::Font{.Family = "mono", .Size = 13 * zoom, .OpticalScale = zoom});
  v.setWrap(true, 150 * zoom);
  v.measureWraps(0, int64_t{1} << 40);
  return v;
}

// A change of zoom that scales every advance keeps the measured rows, and they equal what
// measuring afresh at the new zoom gives; one that does not scale them measures again.
TEST(View, AZoomThatScalesEveryAdvanceKeepsTheRows) {
  std::string text;
  for (int i = 0; i < 40; i++) {
    text += std::string(static_cast<size_t>(i % 5), '\t') + "word \xE4\xB8\xAD\xE6\x96\x87 " +
            std::string(static_cast<size_t>(i * 3), 'x') + " tail\n";
  }
  auto b = NewBuffer(text);
  view v = measuredAt(b, 1);
  uint64_t seen = v.heights.wraps.version;
  view zoomed = measuredAt(b, 2, &v);
  EXPECT_EQ(zoomed.heights.wraps.version, seen);  // nothing was measured again
  view fresh = measuredAt(b, 2);
  for (int64_t n = 0; n < zoomed.lineCount(); n++) {
    EXPECT_EQ(zoomed.heights.wraps.rows(n), fresh.heights.wraps.rows(n)) << n;
  }
  EXPECT_EQ(zoomed.heights.total(), fresh.heights.total());
  EXPECT_GT(fresh.heights.total(), fresh.lineCount() * fresh.lineHeight);  // some lines wrap

  // The zoom alone, the size kept: advances shrink in unzoomed units, rows are measured again.
  zoomed.setStyle(4, 1.5f, 1, ui::Font{.Family = "mono", .Size = 26, .OpticalScale = 1.5f});
  EXPECT_EQ(zoomed.heights.wraps.known, 0);
}

// A keystroke deep inside a long wrapped line: the caret after it is placed by reading on from
// the edit by a little, not by reading the line again from far before it, and lands where a
// whole layout puts it. With and without tabs (whose display text is made again).
TEST(View, CaretDeepInALongLineAfterAnEditReadsLittle) {
  for (bool tabs : {false, true}) {
    std::string s = longLine(1'200'000, 5);
    if (!tabs) std::replace(s.begin(), s.end(), '\t', ' ');
    int64_t at = static_cast<int64_t>(s.find(' ', 900'000)) + 1;
    testing::stateFixture part(s + "\nnext"), whole(s + "\nnext");
    for (auto* f : {&part, &whole}) {
      f->ed().view.setWrap(true, 800);
      f->ed().setSels({{at, at, -1, 0}}, revealNone);
      f->ed().caretRect(at);
      f->ed().insert("q");
      f->ed().view.sync();
    }
    lineLayout& l = part.ed().view.line(0);
    ui::Rect a = part.ed().caretRect(at + 1).first;
    EXPECT_LT(static_cast<int64_t>(l.text.size()), at + 200'000) << tabs;
    EXPECT_EQ(l.display().size() == l.text.size(), !tabs);
    whole.ed().view.allRows(whole.ed().view.line(0));
    ui::Rect b = whole.ed().caretRect(at + 1).first;
    EXPECT_EQ(a.X, b.X) << tabs;
    EXPECT_EQ(a.Y, b.Y) << tabs;
    // Reading on to the line's end still gives the whole line.
    part.ed().view.allRows(l);
    EXPECT_EQ(l.text, whole.ed().view.line(0).text);
    EXPECT_EQ(l.rows.size(), whole.ed().view.line(0).rows.size());
  }
}

// An unwrapped line of megabytes holds only a window of its text. Its pieces, cut again on the
// same grid after edits inside it (one list or several, ASCII or not, adding or removing),
// equal a whole layout's, and so do caret places and hits; on ASCII text a keystroke reads
// kilobytes of the line. A tab makes it a whole layout again.
TEST(View, LongUnwrappedLineInAWindowEqualsAWholeLayout) {
  for (bool ascii : {true, false}) {
    std::string s = longLine(1'200'000, 7);
    for (char& c : s) {
      if (c == '\t' || (ascii && static_cast<unsigned char>(c) >= 0x80)) c = 'k';
    }
    auto b = NewBuffer(s + "\nnext");
    view part = testing::viewOn(b, 20), whole = testing::viewOn(b, 20);
    whole.plainLong = false;
    ASSERT_TRUE(part.line(0).windowed);
    ASSERT_FALSE(whole.line(0).windowed);
    EXPECT_LT(part.line(0).text.size(), 100'000u);
    std::vector<std::vector<std::vector<Edit>>> steps = {
        {{{900'000, 900'000, "q"}}},
        {{{900'001, 900'001, "\u4E2D"}}},
        {{{600'000, 600'003, ""}, {1'000'000, 1'000'000, "xyz"}}},
        {{{100, 100, "ab"}}, {{500'000, 500'010, ""}}},
        {{{2'047, 2'049, "\U0001F600"}}},
        {{{700'000, 700'000, "\t"}}},
    };
    for (size_t i = 0; i < steps.size(); i++) {
      for (const std::vector<Edit>& list : steps[i]) b->Edit(std::span<const Edit>(list));
      int64_t read = part.windowRead;
      part.sync();
      whole.sync();
      lineLayout& lp = part.line(0);
      lineLayout& lw = whole.line(0);
      int64_t at = steps[i].front().front().Start;
      EXPECT_EQ(part.xOf(lp, lp.rows[0], at + 1), whole.xOf(lw, lw.rows[0], at + 1)) << i;
      if (ascii && i < 2) {
        EXPECT_LT(part.windowRead - read, 100'000) << i;
      }
      EXPECT_EQ(lp.windowed, i + 1 < steps.size()) << i;
      ASSERT_EQ(lp.len, lw.len) << i;
      ASSERT_EQ(lp.rows.size(), 1u);
      ASSERT_EQ(lp.rows[0].pieces.size(), lw.rows[0].pieces.size()) << i;
      for (size_t k = 0; k < lp.rows[0].pieces.size(); k++) {
        const rowPiece &p = lp.rows[0].pieces[k], &w = lw.rows[0].pieces[k];
        ASSERT_EQ(p.from, w.from) << i << " " << k;
        ASSERT_EQ(p.to, w.to) << i << " " << k;
        ASSERT_EQ(p.x, w.x) << i << " " << k;
        ASSERT_EQ(p.width, w.width) << i << " " << k;
        ASSERT_EQ(p.ascii, w.ascii) << i << " " << k;
      }
      EXPECT_EQ(lp.width, lw.width) << i;
      for (int64_t d : {int64_t{0}, int64_t{7}, at - 1, at, at + 3, lp.len / 2, lp.len - 1, lp.len}) {
        EXPECT_EQ(part.xOf(lp, lp.rows[0], d), whole.xOf(lw, lw.rows[0], d)) << i << " " << d;
      }
      for (float x : {0.0f, 55.0f, lw.width / 3, lw.width - 5, lw.width + 50}) {
        EXPECT_EQ(part.dispAt(lp, lp.rows[0], x), whole.dispAt(lw, lw.rows[0], x)) << i << " " << x;
      }
      EXPECT_EQ(part.dispText(lp, at - 50, at + 50), whole.dispText(lw, at - 50, at + 50)) << i;
    }
  }
}

}  // namespace
}  // namespace vexo::editor
