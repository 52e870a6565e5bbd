#include <gtest/gtest.h>

#include "vexo/internal/text/testutil_test.h"

namespace vexo::text {
namespace {

std::vector<uint32_t> ids(const Line& l) {
  std::vector<uint32_t> out;
  for (const Glyph& g : l.Glyphs) out.push_back(g.ID);
  return out;
}

std::vector<float> xs(const Line& l) {
  std::vector<float> out;
  for (const Glyph& g : l.Glyphs) out.push_back(g.X);
  return out;
}

// Half-open rune range of a line, with the equality and printing that googletest needs to compare
// vectors of them and show a mismatch.
struct Span2 {
  int64_t start, end;
};

std::vector<Span2> ranges(const Layout& l) {
  std::vector<Span2> out;
  for (const Line& ln : l.Lines) out.push_back({ln.Start, ln.End});
  return out;
}

bool operator==(const Span2& a, const Span2& b) { return a.start == b.start && a.end == b.end; }
void PrintTo(const Span2& s, std::ostream* os) { *os << "[" << s.start << "," << s.end << ")"; }

TEST(Paragraphs, EmptyTextAndLineFeeds) {
  auto f = newFakeSystem();
  auto l = f.sys->Layout(params(""));
  ASSERT_EQ(l->Lines.size(), 1u);
  EXPECT_EQ(l->Lines[0].Height, 20);
  EXPECT_EQ(l->Lines[0].Start, 0);
  EXPECT_EQ(l->Lines[0].End, 0);

  l = f.sys->Layout(params("a\n"));
  // The line feed at 1 belongs to neither line, and the empty paragraph after it starts and ends
  // at 2.
  EXPECT_EQ(ranges(*l), (std::vector<Span2>{{0, 1}, {2, 2}}));
  EXPECT_EQ(l->Height, 40);
  EXPECT_EQ(l->Lines[1].Y, 20);

  l = f.sys->Layout(params("a\r\nb"));
  // The carriage return lies inside the first line's range but has no glyph. The next paragraph
  // starts after the line feed, at 3.
  EXPECT_EQ(ranges(*l), (std::vector<Span2>{{0, 2}, {3, 4}}));
  EXPECT_EQ(ids(l->Lines[0]), std::vector<uint32_t>{'a'});
  EXPECT_EQ(l->Lines[1].Glyphs[0].Cluster, 3);
  // The second line's top at 20 plus the ascent of 16.
  EXPECT_EQ(l->Lines[1].Baseline, 36);
}

TEST(Paragraphs, TruncationWithEllipsis) {
  auto f = newFakeSystem();
  Params p = params("abc\n");
  // The text before the line feed fits in the one line allowed; the line feed alone causes the
  // cut, as an empty paragraph would follow.
  p.MaxLines = 1;
  auto l = f.sys->Layout(p);
  ASSERT_EQ(l->Lines.size(), 1u);
  EXPECT_TRUE(l->Truncated);
  EXPECT_EQ(ids(l->Lines[0]), (std::vector<uint32_t>{'a', 'b', 'c', 0x2026}));
  EXPECT_EQ(l->Lines[0].Glyphs[3].Cluster, 3);  // the mark's glyph: the line's end
  EXPECT_EQ(l->Lines[0].Glyphs[3].Runes, 0);

  // Width 0: the second of three paragraphs ends with the mark, its trailing spaces gone.
  p = params("a\nb  \nc");
  p.MaxLines = 2;
  p.Ellipsis = "..";
  l = f.sys->Layout(p);
  ASSERT_EQ(l->Lines.size(), 2u);
  EXPECT_EQ(ids(l->Lines[1]), (std::vector<uint32_t>{'b', '.', '.'}));
  // The line starts at 2 and keeps only the "b", so it ends at 3, before the spaces.
  EXPECT_EQ(l->Lines[1].End, 3);

  // A width that holds only part of the text: graphemes are kept while they fit with the mark.
  p = params("abcdefgh", 55);
  p.NoWrap = true;
  p.MaxLines = 1;
  l = f.sys->Layout(p);
  EXPECT_FALSE(l->Truncated);  // one line: nothing hidden
  p = params("abcd efgh", 55);
  p.MaxLines = 1;
  l = f.sys->Layout(p);
  EXPECT_TRUE(l->Truncated);
  EXPECT_EQ(ids(l->Lines[0]), (std::vector<uint32_t>{'a', 'b', 'c', 'd', 0x2026}));
  // Four runes and the mark take 50; the space would make it 60, over the 55 available.
  EXPECT_EQ(l->Lines[0].Width, 50);

  // Right to left: the kept runes and the mark run leftwards, flush right.
  p = params("אבג דה", 35);
  p.MaxLines = 1;
  p.NoWrap = true;
  p.Text += "\nx";
  l = f.sys->Layout(p);
  ASSERT_TRUE(l->Truncated);
  EXPECT_EQ(ids(l->Lines[0]), (std::vector<uint32_t>{0x5D0, 0x5D1, 0x2026}));
  // Two runes and the mark take 30 of 35, and a third rune would need 40. Set flush right, the
  // line covers 5 to 35, with the first rune rightmost.
  EXPECT_EQ(xs(l->Lines[0]), (std::vector<float>{25, 15, 5}));
  EXPECT_EQ(l->Lines[0].End, 2);

  // A mark wider than the width is the whole line.
  p = params("abc\nd", 5);
  p.MaxLines = 1;
  l = f.sys->Layout(p);
  EXPECT_EQ(ids(l->Lines[0]), std::vector<uint32_t>{0x2026});
  EXPECT_EQ(l->Lines[0].End, 0);
}

TEST(Paragraphs, TrailingSpaces) {
  auto f = newFakeSystem();
  Params p = params("ab  cd", 30);
  auto l = f.sys->Layout(p);
  // The spaces stay in the first line's range although they are not drawn. With KeepSpaces they
  // count too, and the line is 40 wide in a width of 30.
  EXPECT_EQ(ranges(*l), (std::vector<Span2>{{0, 4}, {4, 6}}));
  EXPECT_EQ(l->Lines[0].Width, 20);
  EXPECT_EQ(l->Lines[0].Glyphs.size(), 2u);
  p.KeepSpaces = true;
  l = f.sys->Layout(p);
  EXPECT_EQ(l->Lines[0].Width, 40);
  EXPECT_EQ(l->Lines[0].Glyphs.size(), 4u);
}

TEST(Paragraphs, DirectionAlignmentAndIndent) {
  auto f = newFakeSystem();
  Params p = params("123");
  p.RTL = true;
  // Digits do not decide a direction, so the requested default applies. In the next two cases the
  // first letter overrides it.
  EXPECT_TRUE(f.sys->Layout(p)->Lines[0].RTL);
  p = params("\u05D0bc");
  EXPECT_TRUE(f.sys->Layout(p)->Lines[0].RTL);
  p = params("b\u05D0");
  p.RTL = true;
  EXPECT_FALSE(f.sys->Layout(p)->Lines[0].RTL);

  struct Case {
    const char* text;
    Align align;
    float x;
  };
  // Two runes of 10 in a width of 100.
  for (Case c : {Case{"\u05D0\u05D1", AlignStart, 80}, Case{"\u05D0\u05D1", AlignEnd, 0},
                 Case{"\u05D0\u05D1", AlignLeft, 0}, Case{"\u05D0\u05D1", AlignRight, 80},
                 Case{"\u05D0\u05D1", AlignCenter, 40}, Case{"ab", AlignStart, 0},
                 Case{"ab", AlignEnd, 80}, Case{"ab", AlignLeft, 0}, Case{"ab", AlignRight, 80}}) {
    p = params(c.text, 100);
    p.Align = c.align;
    auto l = f.sys->Layout(p);
    EXPECT_EQ(l->Lines[0].X, c.x) << c.text << " align " << int(c.align);
    // The two glyphs lie at x and x + 10 in either direction, so their sum checks both without
    // depending on their order.
    EXPECT_EQ(l->Lines[0].Glyphs.front().X + l->Lines[0].Glyphs.back().X, 2 * c.x + 10);
  }

  p = params("ab\ncd", 100);
  p.Indent = 30;
  auto l = f.sys->Layout(p);
  EXPECT_EQ(l->Lines[0].X, 30);
  EXPECT_EQ(l->Lines[1].X, 0);
  // The first line's 20 plus its indent of 30, wider than the second line's 20.
  EXPECT_EQ(l->Width, 50);
  p.Text = "\u05D0\u05D1";
  l = f.sys->Layout(p);
  EXPECT_EQ(l->Lines[0].X, 50);  // ends 30 from the right edge
  // A negative indent counts as none.
  p.Indent = -5;
  p.Text = "ab";
  EXPECT_EQ(f.sys->Layout(p)->Lines[0].X, 0);
}

TEST(LineBreaking, IndentNarrowsTheFirstLine) {
  auto f = newFakeSystem();
  Params p = params("aa aa aa aa aa aa aa", 100);
  // Three words and two spaces take 80, and a fourth word would bring it to 110. The range also
  // takes in the space after the third word.
  EXPECT_EQ(f.sys->Layout(p)->Lines[0].End, 9);  // three words in 100
  p.Indent = 30;
  auto l = f.sys->Layout(p);
  // The first line has 70: two words take 50 and a third would need 80. The lines after it have
  // the full 100 again.
  EXPECT_EQ(ranges(*l), (std::vector<Span2>{{0, 6}, {6, 15}, {15, 20}}));
  p.Indent = 120;  // broken at a width of 1: one grapheme
  l = f.sys->Layout(p);
  EXPECT_EQ(l->Lines[0].End, 1);
  EXPECT_EQ(l->Lines[1].Start, 1);
}

TEST(LineBreaking, EngineThatMakesNoProgressStops) {
  // An engine whose lines never advance cannot make the breaker spin.
  struct stuck : fakeEngine {
    std::vector<shapedLine> shape(std::span<const char32_t>, const Style&, std::span<const Span>,
                                  float, bool, bool) override {
      return {shapedLine{0, 0, {}}};
    }
  };
  auto* e = new stuck;
  // The factory wraps the raw pointer in an owning one, so it must run no more than once.
  System sys([e] { return std::unique_ptr<engine>(e); });
  Params p = params("abc", 100);
  // The indent sends breakLines into its loop; without it the paragraph would be shaped in one
  // call.
  p.Indent = 10;
  auto l = sys.Layout(p);
  ASSERT_EQ(l->Lines.size(), 1u);
  // The engine's empty line is kept, and its End is then moved to the end of the paragraph.
  EXPECT_EQ(l->Lines[0].End, 3);
}

TEST(LineBreaking, EngineLinesOutsideTheInputAreKeptInside) {
  struct overrun : fakeEngine {
    std::vector<shapedLine> shape(std::span<const char32_t> runes, const Style& s,
                                  std::span<const Span> sp, float w, bool rtl, bool nb) override {
      auto lines = fakeEngine::shape(runes, s, sp, w, rtl, nb);
      lines.back().end += 5;
      lines.back().runs.back().glyphs.back().Cluster += 7;
      return lines;
    }
  };
  auto* e = new overrun;
  System sys([e] { return std::unique_ptr<engine>(e); });
  // The text holds an invisible soft hyphen after "cd", which makes it 9 runes long. Both indents
  // are tried, since the indented first line is shaped on its own.
  for (float indent : {0.0f, 10.0f}) {
    Params p = params("ab cd­ ef", 40);
    p.Indent = indent;
    auto l = sys.Layout(p);
    for (const Line& ln : l->Lines) {
      EXPECT_LE(ln.End, 9);
      for (const Glyph& g : ln.Glyphs) EXPECT_LE(g.Cluster, 9);
    }
    // Caret movement and selection read the stored ranges and clusters; the calls have to finish,
    // and their results are not checked.
    l->MoveCaret({3, Downstream}, 1);
    l->Selection(0, 9);
  }
}

TEST(Lines, BaselineShiftObjectsAndLineHeight) {
  auto f = newFakeSystem();
  Params p = params("ab");
  Span s;
  s.End = 1;
  s.BaselineShift = 3;
  p.Spans = EncodeSpans({s});
  auto l = f.sys->Layout(p);
  // The ascent of 16 plus the shift of 3. The raised glyph has the smaller Y.
  EXPECT_EQ(l->Lines[0].Ascent, 19);
  EXPECT_EQ(l->Lines[0].Glyphs[0].Y, l->Lines[0].Glyphs[1].Y - 3);

  Span o;
  o.End = 1;
  o.ObjectWidth = 20;
  o.ObjectHeight = 30;
  o.ObjectDescent = 5;
  p.Spans = EncodeSpans({o});
  l = f.sys->Layout(p);
  EXPECT_TRUE(l->Lines[0].Glyphs[0].Object);
  EXPECT_EQ(l->Lines[0].Glyphs[0].ID, 0u);
  EXPECT_EQ(l->Lines[0].Glyphs[0].Advance, 20);
  // The object's height of 30 plus its descent of 5 exceeds the normal line height of 20. Its
  // advance of 20 and the "b" of 10 give the width below.
  EXPECT_EQ(l->Lines[0].Height, 35);
  EXPECT_EQ(l->Lines[0].Width, 30);

  p = params("a");
  p.Style.Size = 10;
  p.Style.LineHeight = 2;
  l = f.sys->Layout(p);
  EXPECT_EQ(l->Lines[0].Height, 20);
  // At size 10 the ascent is 8 and the descent 2; half of the spare 10 goes above the text.
  EXPECT_EQ(l->Lines[0].Baseline, 13);

  // A fallback font with a larger ascent raises the line.
  fakeScript sc;
  sc.fallback = [](char32_t r) { return r == U'x'; };
  auto g = newFakeSystem(sc);
  l = g.sys->Layout(params("ax"));
  EXPECT_EQ(l->Lines[0].Ascent, 20);
  EXPECT_EQ(l->Lines[0].Descent, 6);
  EXPECT_NE(l->Lines[0].Glyphs[0].Font, l->Lines[0].Glyphs[1].Font);
}

TEST(SoftHyphens, HiddenMidLineShownAtABreak) {
  fakeScript sc;
  sc.shyAdvance = 4;  // the soft hyphen's own glyph is 8 wide at size 20
  auto f = newFakeSystem(sc);
  auto l = f.sys->Layout(params("co\u00ADop", 200));
  ASSERT_EQ(l->Lines.size(), 1u);
  EXPECT_EQ(l->Lines[0].Width, 40);
  const Glyph& g = l->Lines[0].Glyphs[2];
  EXPECT_EQ(g.Font, nullptr);
  EXPECT_EQ(g.Advance, 0);
  EXPECT_EQ(g.Cluster, 2);
  // The hidden glyph shares X 20 with the "o" after it, which moved left by the 8 the soft hyphen
  // had taken.
  EXPECT_EQ(xs(l->Lines[0]), (std::vector<float>{0, 10, 20, 20, 30}));

  // A break after the soft hyphen shows "-" in the style of the span there.
  Params p = params("aaaa\u00ADbbbb", 60);
  Span small;
  small.End = 5;
  small.Size = 10;
  p.Spans = EncodeSpans({small});
  l = f.sys->Layout(p);
  ASSERT_EQ(l->Lines.size(), 2u);
  EXPECT_EQ(l->Lines[0].End, 5);
  EXPECT_EQ(ids(l->Lines[0]).back(), uint32_t('-'));
  EXPECT_EQ(l->Lines[0].Glyphs.back().Advance, 5);
  // Four runes and the hyphen at 5 each, half the usual advance, as the span halves the size.
  EXPECT_EQ(l->Lines[0].Width, 25);
  EXPECT_EQ(l->Lines[0].Glyphs.back().X, 20);
}

TEST(SoftHyphens, OverflowingHyphenBreaksEarlierOrOverhangs) {
  auto f = newFakeSystem();
  // "aa aa" + hyphen is 60 > 55: an earlier opportunity after the space takes it.
  auto l = f.sys->Layout(params("aa aa\u00ADbb", 55));
  EXPECT_EQ(ranges(*l), (std::vector<Span2>{{0, 3}, {3, 8}}));
  // On the second line the soft hyphen is no longer at a break, so it is an empty glyph with ID 0.
  EXPECT_EQ(ids(l->Lines[1]), (std::vector<uint32_t>{'a', 'a', 0, 'b', 'b'}));
  // No earlier opportunity: the hyphen overhangs.
  l = f.sys->Layout(params("aaaa\u00ADbbbb", 45));
  EXPECT_EQ(l->Lines[0].End, 5);
  // Four runes and a hyphen make 50, which is 5 over the width.
  EXPECT_EQ(l->Lines[0].Width, 50);
}

TEST(Justify, SpacesAndCJK) {
  auto f = newFakeSystem();
  f.sys->UseJustify();
  Params p = params("aa bb cc dd ee", 119);
  p.Justify = true;
  auto l = f.sys->Layout(p);
  ASSERT_EQ(l->Lines.size(), 2u);
  // Eleven visible runes take 110, and the 9 left over are shared by three spaces, so each word
  // moves 3 further than the one before.
  EXPECT_EQ(xs(l->Lines[0]), (std::vector<float>{0, 10, 20, 33, 43, 53, 66, 76, 86, 99, 109}));
  EXPECT_FLOAT_EQ(l->Lines[0].Width, 119);
  EXPECT_EQ(l->Lines[1].Glyphs[0].X, 0);  // the paragraph's last line keeps its alignment
  EXPECT_EQ(l->Lines[1].Width, 20);

  p = params("\u4E00\u4E8C\u4E09\u56DB\u4E94", 45);
  p.Justify = true;
  l = f.sys->Layout(p);
  ASSERT_EQ(l->Lines.size(), 2u);
  auto x = xs(l->Lines[0]);
  ASSERT_EQ(x.size(), 4u);
  // Four ideographs take 40 of 45. The last one on the line does not stretch, so the other three
  // share the 5, and the fourth starts at 30 + 5.
  EXPECT_FLOAT_EQ(x[1], 10 + 5.0f / 3);
  EXPECT_FLOAT_EQ(x[3], 35);

  // No space and no CJK: not stretched, centred as asked.
  p = params("aaaaaaa", 45);
  p.Justify = true;
  p.Align = AlignCenter;
  l = f.sys->Layout(p);
  // The four runes on the line take 40, and half of the remaining 5 goes on the left.
  EXPECT_EQ(l->Lines[0].X, 2.5f);
  // Without UseJustify nothing stretches.
  auto g = newFakeSystem();
  p = params("aa bb cc dd ee", 119);
  p.Justify = true;
  EXPECT_EQ(g.sys->Layout(p)->Lines[0].Width, 110);
}

TEST(Justify, LineStep) {
  Line line;
  line.Start = 0;
  line.End = 3;
  std::u32string runes = U"a b";
  for (int i = 0; i < 3; i++) {
    Glyph g;
    g.X = 10.0f * i;
    g.Advance = 10;
    g.Cluster = i;
    line.Glyphs.push_back(g);
  }
  line.Width = 30;
  // A gap of 0.0005 is under the 0.001 threshold. The line is left unchanged, so the next call
  // starts from the same positions.
  EXPECT_FALSE(justifyLine(line, runes, 30.0005f).second);
  auto [shift, ok] = justifyLine(line, runes, 40);
  EXPECT_TRUE(ok);
  EXPECT_EQ(shift, 0);
  // The single space takes all 10 of the extra width: its advance doubles and the "b" moves from
  // 20 to 30.
  EXPECT_EQ(line.Glyphs[1].Advance, 20);
  EXPECT_EQ(line.Glyphs[2].X, 30);
  EXPECT_TRUE(stretches(0x3000));
  EXPECT_TRUE(stretches(0xFF01));
  EXPECT_TRUE(stretches(0x30A2));
  EXPECT_FALSE(stretches(U'a'));
}

}  // namespace
}  // namespace vexo::text
