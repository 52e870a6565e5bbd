// TextLayout over the scripted engine (positions, lines, alignment, inline objects) and the
// rich-text spans it and text elements are shaped and painted from.
#include <gtest/gtest.h>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/fields/text_layout_cases_test.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/paint/span_paint.h"

namespace vexo::ui {

using namespace detail;
namespace {

// Every decoration drawn, so that spans' lines reach the painter.
text::System& decoratedText() {
  // Built on first use and then shared by the tests that call this function. The lambda makes the
  // scripted engine that the system shapes with.
  static text::System sys([] {
    text::fakeScript sc;
    sc.strokes = {{0, 15, 9, 10}};  // every decoration
    return std::make_unique<text::fakeEngine>(sc);
  });
  return sys;
}

Font size10() {
  Font f;
  f.Size = 10;
  return f;
}

TEST(TextLayout, PositionsMapToClusters) { testcases::checkPositions(decoratedText()); }

TEST(TextLayout, UnitsAndBoundaries) {
  auto a = shapeTextAligned(decoratedText(), "a\U0001F600b", {}, {}, size10());
  // The two tables count differently: units holds UTF-16 offsets, boundaries rune offsets. The
  // emoji fills units 1 and 2 but is the single rune 1, so the letter after it is at 3 in one
  // table and at 2 in the other.
  EXPECT_EQ(a->units, (std::vector<int64_t>{0, 1, 3, 4}));
  EXPECT_EQ(a->boundaries, (std::vector<int64_t>{0, 1, 2, 3}));
  auto e = shapeTextAligned(decoratedText(), "e\u0301", {}, {}, size10());
  EXPECT_EQ(e->boundaries, (std::vector<int64_t>{0, 2}));
  // Empty text still has one entry in each table, which runeAt needs before it can look anything
  // up.
  auto empty = shapeTextAligned(decoratedText(), "", {}, {}, size10());
  EXPECT_EQ(empty->units, std::vector<int64_t>{0});
  EXPECT_EQ(empty->boundaries, std::vector<int64_t>{0});
  // Carets after the emoji sit one advance further than before it: the pair is one rune.
  EXPECT_LT(a->Caret(1).X, a->Caret(3).X);
  // Index 2 falls between the two halves of the pair and rounds down to 1.
  EXPECT_EQ(a->Caret(2), a->Caret(1));
}

TEST(TextLayout, LayoutWithoutLinesAnswersAZeroCaret) {
  TextLayout t;
  t.l = std::make_shared<text::Layout>();
  // This layout is filled by hand instead of by shapeTextAligned, so both tables need their 0
  // entry set here. Index 3 is then clamped to 0, and the caret's width of 1 comes from TextLayout
  // itself, not from the shaped result.
  t.units = {0};
  t.boundaries = {0};
  EXPECT_EQ(t.Caret(3), (Rect{0, 0, 1, 0}));
  EXPECT_EQ(t.CaretAt({0, text::Upstream}), (Rect{0, 0, 1, 0}));
  EXPECT_TRUE(t.Lines().empty());
  EXPECT_TRUE(t.Objects().empty());
}

TEST(TextLayout, RightToLeftStartAlignsEveryLineRight) {
  // Wrapped at 60: "abc def ghi" and Hebrew lines, all against the right edge.
  std::vector<Span> spans = {{.Text = "abc def \u05D0\u05D1\u05D2 ghijk"}};
  shapeOptions o{.width = 60, .dir = RightToLeft};
  auto tl = shapeTextAligned(decoratedText(), joinSpans(spans), spans, o, size10());
  std::vector<TextLine> lines = tl->Lines();
  // With a single line the loop below would prove nothing about the lines after a wrap.
  ASSERT_GT(lines.size(), 1u);
  for (const TextLine& l : lines) EXPECT_NEAR(l.Rect.X + l.Rect.W, 60, 0.01) << l.Start;
  // Only the direction changes, so the move from the right edge to the left one is due to it
  // alone.
  o.dir = LeftToRight;
  auto ltr = shapeTextAligned(decoratedText(), joinSpans(spans), spans, o, size10());
  for (const TextLine& l : ltr->Lines()) EXPECT_NEAR(l.Rect.X, 0, 0.01) << l.Start;
  EXPECT_EQ(textAlign(AlignEnd, RightToLeft), text::AlignLeft);
  EXPECT_EQ(textAlign(AlignCenter, RightToLeft), text::AlignCenter);
  EXPECT_EQ(textAlign(AlignStretch, LeftToRight), text::AlignStart);
}

TEST(TextLayout, LinesCountUTF16Units) {
  std::vector<Span> spans = {{.Text = "\U0001F600\U0001F600 \U0001F600\U0001F600"}};
  auto tl = shapeTextAligned(decoratedText(), joinSpans(spans), spans, {.width = 14}, size10());
  std::vector<TextLine> lines = tl->Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Start, 0);
  // The first line holds two emoji and the space, 2 + 2 + 1 = 5 units but only 3 runes, so a
  // result left in runes would fail here. The whole text is 5 + 4 = 9 units.
  EXPECT_EQ(lines[1].Start, 5);
  EXPECT_EQ(lines[1].End, 9);
}

TEST(TextLayout, InlineObjectsAndTheirRectangles) {
  std::vector<Span> spans = {
      {.Text = "\U0001F600a"},
      {.Text = "\uFFFC", .ObjectWidth = 12, .ObjectHeight = 8, .ObjectDescent = 2,
       .BaselineShift = 1},
      {.Text = "b"},
  };
  auto tl = shapeTextAligned(decoratedText(), joinSpans(spans), spans, {}, size10());
  std::vector<TextObject> objs = tl->Objects();
  ASSERT_EQ(objs.size(), 1u);
  // The emoji counts as two units and the letter as one, so the object is at 3, though it is rune
  // 2.
  EXPECT_EQ(objs[0].Index, 3);
  float base = tl->Lines()[0].Baseline;
  EXPECT_FLOAT_EQ(objs[0].Rect.W, 12);
  // The top is ObjectHeight + BaselineShift = 8 + 1 = 9 above the baseline and the bottom 2 - 1 =
  // 1 below it, which makes the height 10.
  EXPECT_FLOAT_EQ(objs[0].Rect.Y, base - 9);
  EXPECT_FLOAT_EQ(objs[0].Rect.H, 10);
}

// ---- spans ----

TEST(Spans, EndsCountRunesAndKeysFollowStyles) {
  std::vector<Span> s = {{.Text = "ab", .Weight = 700}, {.Text = "\u00E9", .Italic = true}};
  std::vector<text::Span> st = spanStyles(s);
  ASSERT_EQ(st.size(), 2u);
  EXPECT_EQ(st[0].End, 2);
  // The accented letter is two bytes in UTF-8 but one rune, so the end goes from 2 to 3.
  EXPECT_EQ(st[1].End, 3);
  // An invalid byte is one rune.
  EXPECT_EQ(spanStyles({{.Text = "a\xFF"}})[0].End, 2);

  spanCache c;
  c.update(s);
  std::string key = c.key;
  const char* storage = c.key.data();
  // Other letters, but the same rune counts and styles, so the key has no reason to change.
  s[0].Text = "xy";
  s[1].Text = "\u00FC";
  c.update(s);
  EXPECT_EQ(c.key.data(), storage);  // the same string, not a rebuilt equal one
  // One more rune moves the ends from 2 and 3 to 3 and 4, and the key holds the ends.
  s[0].Text = "xyz";
  c.update(s);
  EXPECT_NE(c.key, key);
  EXPECT_EQ(c.key, encodeSpans(s));

  spanCache none;
  none.update({});
  EXPECT_TRUE(none.key.empty());
  EXPECT_FALSE(none.paints);
}

// A colour, a line or a visible background makes a span paint. A background with zero alpha does
// not, even with a radius, and font, size, weight and italics matter to shaping only.
// Painter::TextLayout passes the spans on to the drawing calls only when this flag is set.
TEST(Spans, WhatPaints) {
  struct {
    Span s;
    bool paints;
  } cases[] = {
      {{.Text = "a", .Color = RGB(1, 2, 3)}, true},
      {{.Text = "a", .Underline = true}, true},
      {{.Text = "a", .DottedUnderline = true}, true},
      {{.Text = "a", .Strikethrough = true}, true},
      {{.Text = "a", .Background = RGB(1, 1, 1)}, true},
      {{.Text = "a", .Background = RGBA(1, 1, 1, 0), .Radius = 3}, false},
      {{.Text = "a", .Font = "serif", .Size = 20, .Weight = 700, .Italic = true}, false},
  };
  for (auto& c : cases) {
    spanCache k;
    k.update({c.s});
    EXPECT_EQ(k.paints, c.paints) << c.s.Text;
  }
}

TEST(Spans, JoinReusesTheCachedText) {
  spanCache c;
  std::vector<Span> s = {{.Text = "ab"}, {.Text = "cd"}};
  const std::string& a = c.join(s);
  const char* storage = a.data();
  EXPECT_EQ(a, "abcd");
  // Comparing addresses shows that the second call built no new string.
  EXPECT_EQ(c.join(s).data(), storage);
  EXPECT_EQ(c.join({{.Text = "abcde"}}), "abcde");
  // The new text is a prefix of the one joined before, so a comparison that stopped at its end
  // would wrongly return "abcde". The next line tries the reverse, where the earlier text is a
  // prefix of the new one.
  EXPECT_EQ(c.join({{.Text = "ab"}}), "ab");
  EXPECT_EQ(c.join({{.Text = "abc"}, {.Text = "defgh"}}), "abcdefgh");
}

TEST(Spans, LookUpAndColours) {
  std::vector<Span> s = {{.Text = "ab", .Color = RGB(9, 9, 9)}, {.Text = "c"}};
  std::vector<text::Span> st = spanStyles(s);
  spanPaint p{&s, &st};
  EXPECT_EQ(p.at(0), 0);
  EXPECT_EQ(p.at(1), 0);
  // A span's end is exclusive: rune 2 already belongs to the second span, and rune 3, past the
  // last end, gives -1. The colour lookup accepts that -1 and answers with the fallback, as it
  // does for a span without a colour.
  EXPECT_EQ(p.at(2), 1);
  EXPECT_EQ(p.at(3), -1);
  EXPECT_EQ(p.color(0, RGB(1, 1, 1)), RGB(9, 9, 9));
  EXPECT_EQ(p.color(1, RGB(1, 1, 1)), RGB(1, 1, 1));
  EXPECT_EQ(p.color(-1, RGB(1, 1, 1)), RGB(1, 1, 1));
}

// A painter over the scripted engine.
struct SpanPaint {
  // The order of the members matters, because they are initialised from top to bottom: the engine
  // is given the host, and p refers to the engine's painter. The constructor then points the
  // painter at sc, where the tests read what was drawn.
  Headless host;
  engine e{[](Context&) {}, &host, &decoratedText()};
  scene::Scene sc;
  Painter& p = e.painter;
  SpanPaint() { p.reset(&e, &sc, 1, 300, 100); }
};

using OpKind = scene::Kind;

TEST(Spans, PaintColoursBackgroundsAndDecorations) {
  SpanPaint t;
  std::vector<Span> s = {
      {.Text = "ab", .Size = 20, .Color = RGB(200, 0, 0), .Background = RGB(0, 0, 200),
       .Radius = 2},
      {.Text = "cd", .Background = RGB(0, 200, 0)},
      {.Text = "ef", .WavyUnderline = true, .DottedUnderline = true},
  };
  auto tl = shapeTextAligned(decoratedText(), joinSpans(s), s, {}, size10());
  t.p.TextLayout(tl, 5, 5, RGB(1, 2, 3));
  const text::Line& line = tl->l->Lines[0];
  // The rounded background: margin min(0.22 x 20, 2) = 2, 26.4 high from 19.6 above the
  // baseline; the square one covers the line's height.
  ASSERT_GE(t.sc.Ops.size(), 3u);
  // Backgrounds are painted before the text, so the first two operations are those of the first
  // two spans.
  const scene::Op& round = t.sc.Ops[0];
  EXPECT_EQ(round.Color, (scene::Color{0, 0, 200, 255}));
  EXPECT_NEAR(round.Rect.X, 5 + line.X - 2, 1);
  EXPECT_NEAR(round.Rect.H, 26.4, 1);
  EXPECT_NEAR(round.Rect.Y, 5 + line.Baseline - 19.6, 1);
  const scene::Op& square = t.sc.Ops[1];
  EXPECT_EQ(square.Color, (scene::Color{0, 200, 0, 255}));
  EXPECT_NEAR(square.Rect.H, line.Height, 1);
  // Glyph colours: the span's own, else the drawing colour. The wave's mask cells come
  // after the text's own glyphs.
  std::vector<scene::Color> colours;
  for (const scene::Glyph& g : t.sc.Glyphs) colours.push_back(g.Color);
  // The three spans have six letters, so more than six glyphs means that the wave added its own.
  ASSERT_GT(colours.size(), 6u);
  EXPECT_EQ(colours[0], (scene::Color{200, 0, 0, 255}));
  // Glyph 2 is the "c" of the second span, which sets a background but no colour.
  EXPECT_EQ(colours[2], (scene::Color{1, 2, 3, 255}));
  // Wavy wins over dotted: the same drawing as a wave alone.
  SpanPaint wavy;
  // The layout above keeps its own copy of the spans, so this change reaches only the one shaped
  // next.
  s[2].DottedUnderline = false;
  wavy.p.TextLayout(shapeTextAligned(decoratedText(), joinSpans(s), s, {}, size10()), 5, 5,
                    RGB(1, 2, 3));
  EXPECT_EQ(wavy.sc.Ops.size(), t.sc.Ops.size());
  EXPECT_EQ(wavy.sc.Glyphs, t.sc.Glyphs);
}

TEST(Spans, TextPastTheLastSpanTakesTheDefaults) {
  std::vector<Span> s = {{.Text = "ab", .Color = RGB(200, 0, 0), .Underline = true}};
  std::vector<text::Span> st = spanStyles(s);
  spanPaint p{&s, &st};
  text::Line line;
  // Four glyphs, 5 wide each, for runes 0 to 3, while the only span ends at 2.
  for (int i = 0; i < 4; ++i) line.Glyphs.push_back({.X = float(5 * i), .Advance = 5, .Cluster = i});
  std::vector<spanPaint::run> runs = p.runs(line);
  // The glyphs split where the span ends: the first run covers 0 to 10, and the second starts at
  // glyph 2 with span -1, so it takes neither the colour nor the underline.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].span, 0);
  EXPECT_EQ(runs[0].right, 10);
  EXPECT_EQ(runs[1].span, -1);
  EXPECT_EQ(runs[1].first, 2u);
  EXPECT_EQ(runs[1].left, 10);
}

}  // namespace
}  // namespace vexo::ui
