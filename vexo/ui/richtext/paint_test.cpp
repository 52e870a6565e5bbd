#include <gtest/gtest.h>

#include "vexo/ui/bitmap.h"
#include "vexo/ui/richtext/editor_test.h"

namespace vexo::ui::richtext {
namespace {

using namespace testing;

// ---- list numbers and markers ----

std::string repeated(int n, const std::string& para) {
  // No line feed follows the last paragraph, so there are exactly n and the last has index n - 1.
  std::string s;
  for (int i = 0; i < n; i++) s += (i ? "\n" : "") + para;
  return s;
}

TEST(Markers, Numbering) {
  struct row {
    std::string text;
    int64_t para;
    std::string marker;
  };
  // The paragraph index counts from 0, so index 25 of the lettered list is item 26, "z.", and the
  // next is "aa.". A deeper item of either kind leaves the outer count running, while a plain
  // paragraph or a bullet at the same level restarts it. Item 4000 at level 2 falls back from
  // Roman numerals to digits. The list of 20000 is asked for its last item first, so the whole way
  // back is walked at once.
  const row rows[] = {
      {"[number]a\n[number]b\n[bullet i1]c\n[number]d", 3, "3."},
      {"[number]a\n[number]b\n[number i1]c\n[number i1]d\n[number]e", 4, "3."},
      {"[number]a\n[number]b\nplain\n[number]d", 3, "1."},
      {"[number]a\n[bullet]b\n[number]c", 2, "1."},
      {"[number]a\n[number i1]b\n[number i1]c", 2, "b."},
      {"[number i2]a\n[number i2]b\n[number i2]c\n[number i2]d", 3, "iv."},
      {"[number i3]a\n[number i3]b", 1, "2."},
      {repeated(27, "[number i1]x"), 25, "z."},
      {repeated(27, "[number i1]x"), 26, "aa."},
      {repeated(52, "[number i1]x"), 51, "az."},
      {repeated(4000, "[number i2]x"), 3999, "4000."},
      {repeated(20000, "[number]x"), 19999, "20000."},
      {"[bullet]a\n[bullet i1]b\n[bullet i2]c\n[bullet i3]d", 0, "\u2022"},
      {"[bullet]a\n[bullet i1]b\n[bullet i2]c\n[bullet i3]d", 1, "\u25E6"},
      {"[bullet]a\n[bullet i1]b\n[bullet i2]c\n[bullet i3]d", 2, "\u25AA"},
      {"[bullet]a\n[bullet i1]b\n[bullet i2]c\n[bullet i3]d", 3, "\u2022"},
      {"[task]a", 0, ""},
  };
  for (const row& r : rows) {
    // A new fixture for each row, so no stored numbers carry over.
    editorFixture f(r.text);
    EXPECT_EQ(f.v->marker(r.para, f.v->para(r.para).style), r.marker) << r.text.substr(0, 60);
  }
  // Together these two use every subtractive pair except "cd" and "xl". The 0 below is outside the
  // range and comes back in digits.
  EXPECT_EQ(detail::romanNumber(3999), "mmmcmxcix");
  EXPECT_EQ(detail::romanNumber(1994), "mcmxciv");
  EXPECT_EQ(detail::romanNumber(0), "0");
}

TEST(Markers, NumbersFollowTheText) {
  editorFixture f("[number]a\n[number]b\n[number]c");
  EXPECT_EQ(f.v->listNumber(2), 3);
  // Each paragraph is one letter and a line feed, so offset 2 is in "b" and offset 4 in "c".
  f.doc->Edit([](Edit& e) { e.FormatParagraphs(2, 2, [](ParagraphStyle* s) { s->List = 0; }); });
  f.doc->Edit([](Edit& e) { e.FormatParagraphs(4, 4, [](ParagraphStyle* s) { s->List = 0; }); });
  f.v->sync();
  // Asking here stores numbers for the text as it is now, so the last check also shows that they
  // are dropped after the next edit.
  EXPECT_EQ(f.v->listNumber(0), 1);
  EXPECT_EQ(f.v->marker(2, f.v->para(2).style), "");
  f.doc->Edit([](Edit& e) {
    e.FormatParagraphs(2, 2, [](ParagraphStyle* s) { s->List = ListNumber; });
  });
  f.v->sync();
  // "b" is numbered again and continues "a", so it is 2 once more.
  EXPECT_EQ(f.v->listNumber(1), 2);
}

// ---- painted parts, read from the scene ----

EditorOptions marked(Theme* t) {
  // The fills are found by colour, so the theme has to give the parts under test colours that
  // differ.
  EditorOptions o;
  o.Theme = t;
  return o;
}

TEST(Painting, CodeBlocksJoinIntoOneBox) {
  Theme th = markedTheme();
  elementFixture f("[code]a\n[code]b\nplain\n[code]c", marked(&th));
  // Comes in paint order, one fill for each code paragraph, so the indexes below follow the text.
  std::vector<scene::Rect> fills = f.fills(th.CodeBlockBackground);
  ASSERT_EQ(fills.size(), 3u);
  // r = 20 × 0.3: each paragraph's box reaches 2r into its code neighbours, clipped to its band.
  EXPECT_NEAR(fills[0].Y, 0, 1);
  EXPECT_NEAR(fills[0].Y + fills[0].H, 28.4 + 12, 1);
  EXPECT_NEAR(fills[1].Y, 28.4 - 12, 1);
  EXPECT_NEAR(fills[1].Y + fills[1].H, 56.8, 1);
  // A lone code paragraph: its own band, all corners rounded.
  EXPECT_NEAR(fills[2].Y, 76.8, 1);
  // The lone block has room above and below its line, 38.4 in all, while each of the joined ones
  // has it on one side and is 28.4 high. It starts at 76.8, after those two and the 20-high plain
  // line.
  EXPECT_NEAR(fills[2].H, 38.4, 1);
  for (const scene::Op& op : f.t->Scene().Ops) {
    if (op.Kind == scene::Kind::Fill && op.Color == th.CodeBlockBackground.scene()) {
      // Joined boxes have the full radius as well; it is the clip that hides the corners where
      // they meet.
      EXPECT_EQ(op.Radii[0], 6);
      EXPECT_EQ(op.Radii[2], 6);
    }
  }
}

TEST(Painting, QuoteBarsJoin) {
  Theme th = markedTheme();
  th.ParagraphSpacing = 0.5f;
  elementFixture f("before\n[quote]a\n[quote]b\n[quote]c", marked(&th));
  std::vector<scene::Rect> bars = f.fills(th.QuoteBar);
  ASSERT_EQ(bars.size(), 3u);
  // The first starts at its text, below the paragraph spacing (10); the others fill their band.
  EXPECT_NEAR(bars[0].Y, 20 + 10, 1);
  // Each bar ends where the next begins, so the spacing between quoted paragraphs shows no gap.
  EXPECT_NEAR(bars[0].Y + bars[0].H, bars[1].Y, 1);
  EXPECT_NEAR(bars[1].Y + bars[1].H, bars[2].Y, 1);
  // The spacing of 10 and the line of 20.
  EXPECT_NEAR(bars[2].H, 30, 1);
  EXPECT_NEAR(bars[0].W, 3, 1);
}

TEST(Painting, SelectionAcrossParagraphsMarksTheLineBreak) {
  Theme th = markedTheme();
  // In the markup "^" is one end of the selection and "|" is the caret at the other.
  elementFixture f("a^bc\nde|f", marked(&th));
  std::vector<scene::Rect> sel = f.fills(th.Selection);
  ASSERT_EQ(sel.size(), 3u);
  // "bc" starts after one glyph and is two wide. The strip for the line break follows at 30 and is
  // 0.35 × 20 = 7 wide. "de" ends the selection, so nothing follows it.
  EXPECT_EQ(sel[0], (scene::Rect{10, 0, 20, 20}));
  EXPECT_EQ(sel[1], (scene::Rect{30, 0, 7, 20}));
  EXPECT_EQ(sel[2], (scene::Rect{0, 20, 20, 20}));
  // Unfocused, an editable selection is not painted.
  elementFixture unfocused("a^bc\nde|f", marked(&th), false);
  EXPECT_TRUE(unfocused.fills(th.Selection).empty());
  // Across an indented list item and an empty paragraph, each line break marked where its
  // paragraph's text ends.
  elementFixture three("a^b\n[bullet]de\n\nf|g", marked(&th));
  // The item's text starts at the indent of 34, so its strip stands at 54. The empty paragraph has
  // no text to mark and gives just a strip at 0.
  const std::vector<scene::Rect> across{{10, 0, 10, 20},  {20, 0, 7, 20}, {34, 20, 20, 20},
                                        {54, 20, 7, 20},  {0, 40, 7, 20}, {0, 60, 10, 20}};
  std::vector<scene::Rect> got = three.fills(th.Selection);
  ASSERT_EQ(got.size(), across.size());
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(got[i], across[i]) << i << ": " << got[i].X << "," << got[i].Y << " " << got[i].W;
  }
}

TEST(Painting, TaskBoxes) {
  Theme th = markedTheme();
  elementFixture f("[task]a\n[task x]b", marked(&th));
  // b = 19, left = 34 − 34 + (34 − 19)/2 − 3.4, centred on the 20-high line.
  std::vector<scene::Rect> open = f.outlines(th.Muted);
  // An open box is an outline and a checked one a fill, so each search finds exactly one of the
  // two tasks.
  ASSERT_EQ(open.size(), 1u);
  EXPECT_NEAR(open[0].X, 4.1, 1);
  EXPECT_NEAR(open[0].Y, 0.5, 1);
  EXPECT_NEAR(open[0].W, 19, 1);
  std::vector<scene::Rect> done = f.fills(th.Checkbox);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_NEAR(done[0].X, 4.1, 1);
  EXPECT_NEAR(done[0].Y, 20.5, 1);
}

TEST(Painting, MarkersSitInTheGutter) {
  elementFixture f("[number]a\n[bullet]b");
  // Allows 1 unit across and takes any height within the 20-high line, so the test does not depend
  // on where the baseline is.
  auto glyphAt = [&](float x, float y) {
    for (const scene::Glyph& g : f.t->Scene().Glyphs) {
      if (std::abs(g.X - x) <= 1 && g.Y >= y && g.Y < y + 20) return true;
    }
    return false;
  };
  // "1." (20 wide) ends 0.25 × 34 before the text at 34; "•" (10 wide) is centred in the gutter.
  EXPECT_TRUE(glyphAt(34 - 20 - 8.5f, 0));
  EXPECT_TRUE(glyphAt(34 - 17 - 5, 20));
  // Both texts start at the indent, whatever the width of their markers.
  EXPECT_TRUE(glyphAt(34, 0));
  EXPECT_TRUE(glyphAt(34, 20));
}

TEST(Painting, Attachments) {
  Theme th = markedTheme();
  auto box = std::make_shared<Attachment>();
  box->Width = 100;
  box->Height = 40;
  // With a name but neither a picture nor a Draw function, this one is painted as the placeholder
  // box.
  box->Name = "notes.pdf";
  auto drawn = std::make_shared<Attachment>();
  drawn->Width = 30;
  drawn->Height = 30;
  std::vector<Rect> drawnAt;
  // The function keeps a reference to drawnAt, which is declared before the fixture and so
  // outlives it.
  drawn->Draw = [&](Painter&, Rect r) { drawnAt.push_back(r); };
  // The largest picture allowed, its pixels not at hand: it lays out at the wrap width.
  auto huge = std::make_shared<Bitmap>();
  // The size is set without any pixels, so the layout has to come from w and h alone.
  huge->w = 8192;
  huge->h = 4096;
  auto picture = std::make_shared<Attachment>();
  picture->Image = huge;
  Attributes a, d, p;
  a.Attachment = box;
  d.Attachment = drawn;
  p.Attachment = picture;
  elementFixture f("", marked(&th), true, 300, 600);
  // The three attachments go in as U+FFFC runs. The "x" in front moves the first to 10, and its
  // width of 100 puts the drawn one at 110.
  f.doc->SetText(TextOf({Paragraph{{}, {richtext::Run{"x", {}}, richtext::Run{"\uFFFC", a}, richtext::Run{"\uFFFC", d}}},
                         Paragraph{{}, {richtext::Run{"\uFFFC", p}}}}));
  f.frame();
  std::vector<scene::Rect> boxes = f.fills(th.CodeBlockBackground);
  // Exactly one box: neither the drawn attachment nor the picture falls back to a placeholder.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].X, 10, 1);
  EXPECT_NEAR(boxes[0].W, 100, 1);
  EXPECT_NEAR(boxes[0].H, 40, 1);
  ASSERT_EQ(drawnAt.size(), 1u);
  EXPECT_NEAR(drawnAt[0].X, 110, 1e-3);
  EXPECT_NEAR(drawnAt[0].W, 30, 1e-3);
  std::vector<TextObject> objects = f.v->paras[1].layout->Objects();
  ASSERT_EQ(objects.size(), 1u);
  // 8192 by 4096 is two to one, so at the wrap width of 300 it is 150 high.
  EXPECT_NEAR(objects[0].Rect.W, 300, 1e-3);
  EXPECT_NEAR(objects[0].Rect.H, 150, 1e-3);
}

// A picture that is not there (its file gone, nothing decoded) is neither waited for nor
// skipped: it lays out at the smallest size and shows as a placeholder box.
TEST(Painting, MissingPicture) {
  Theme th = markedTheme();
  auto gone = std::make_shared<Attachment>();
  // An address without an Image is all the view has to go on.
  gone->URL = "pictures/gone.png";
  Attributes a;
  a.Attachment = gone;
  // Unfocused, so that no caret blink asks for frames.
  elementFixture f("", marked(&th), false, 300, 600);
  f.doc->SetText(TextOf({Paragraph{{}, {richtext::Run{"a", {}}, richtext::Run{"\uFFFC", a},
                                       richtext::Run{"b", {}}}}}));
  f.frame();
  std::vector<TextObject> objects = f.v->paras[0].layout->Objects();
  ASSERT_EQ(objects.size(), 1u);
  // The width and height stay at 1 instead of 0, so the object keeps its place between "a" and
  // "b".
  EXPECT_FLOAT_EQ(objects[0].Rect.W, 1);
  EXPECT_FLOAT_EQ(objects[0].Rect.H, 1);
  std::vector<scene::Rect> boxes = f.fills(th.CodeBlockBackground);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].X, 10, 1e-3);
  // A pending frame would mean that the view is still waiting for the picture.
  EXPECT_FALSE(f.t->FramePending());
}

TEST(Painting, EmptyEditorShowsPlaceholderAndCaret) {
  Theme th = markedTheme();
  EditorOptions o = marked(&th);
  o.Placeholder = "Start writing";
  elementFixture f("", o);
  EXPECT_EQ(f.fills(th.Caret).size(), 1u);
  bool glyphs = false;
  // The document is empty, so any glyphs in the scene belong to the placeholder.
  for (const scene::Op& op : f.t->Scene().Ops) glyphs |= op.Kind == scene::Kind::GlyphRun;
  EXPECT_TRUE(glyphs);
}

TEST(Painting, CompositionIsUnderlined) {
  Theme th = markedTheme();
  // The underline is filled in the text colour, so that colour is made one that no other fill
  // should share.
  th.Text = ui::RGB(1, 2, 3);
  elementFixture f("ab|c", marked(&th));
  f.v->compose = "xyz";
  f.frame();
  std::vector<scene::Rect> lines = f.fills(th.Text);
  ASSERT_EQ(lines.size(), 1u);
  // Starts after "ab" at 20 and is three glyphs wide. It lies 2 above the bottom of the line.
  EXPECT_EQ(lines[0], (scene::Rect{20, 18, 30, 1}));
  // The caret stands at the composition's caret.
  f.v->composeCaret = 3;
  f.frame();
  std::vector<scene::Rect> caret = f.fills(th.Caret);
  ASSERT_EQ(caret.size(), 1u);
  EXPECT_EQ(caret[0].X, 50);
}

}  // namespace
}  // namespace vexo::ui::richtext
