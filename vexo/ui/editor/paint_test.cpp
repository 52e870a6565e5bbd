#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "vexo/ui/editor/highlighter.h"
#include "vexo/ui/editor/languages.h"
#include "vexo/ui/editor/screen_fixture_test.h"

namespace vexo::editor {
namespace {

using namespace std::chrono_literals;
using testing::fillsOf;
using testing::glyphsOf;
using testing::onScreen;
using testing::outlinesOf;

TEST(Paint, TheCaretBlinksEveryHalfSecondAndTypingRestartsIt) {
  onScreen s("abc");
  s.paint();
  auto carets = [&] { return fillsOf(s.scene(), s.theme().Cursor); };
  ASSERT_EQ(carets().size(), 1u);
  base::Rect c = carets()[0];
  EXPECT_EQ(c.W, 2);
  EXPECT_EQ(c.H, 30);
  EXPECT_EQ(c.X, s.ed().textX - 1);
  s.t->Advance(499ms);
  EXPECT_EQ(carets().size(), 1u);
  s.t->Advance(1ms);  // the frame the painter asked for at the phase change
  EXPECT_TRUE(carets().empty());
  s.t->Advance(500ms);
  EXPECT_EQ(carets().size(), 1u);
  s.t->Advance(600ms);
  ASSERT_TRUE(carets().empty());
  s.ed().frameNow = s.t->Now();
  s.ed().insert("x");
  s.frame();
  ASSERT_EQ(carets().size(), 1u);
  EXPECT_EQ(carets()[0].X, s.ed().textX - 1 + 10);
  s.t->Advance(500ms);
  EXPECT_TRUE(carets().empty());
}

// A jump far past what the highlighter has reached leaves it a sixteenth of the frame's budget:
// the new place is painted first, and its colours follow in the frames after, at full budget.
TEST(Paint, AJumpFarAheadLeavesHighlightingToTheFramesAfter) {
  testing::steppingClock clock(std::chrono::microseconds(10));  // 64 lines a read
  std::string text;
  for (int i = 0; i < 100'000; i++) text += "let a = b + 1;\n";
  onScreen s(text);
  s.st.Buffer = NewBuffer(text, clock);
  s.st.Buffer->SetLanguage(LanguageNamed("javascript"));
  s.ed().view.clock = &clock;
  s.paint();
  auto* h = dynamic_cast<tokenHighlighter*>(s.st.Buffer->highlighter().get());
  ASSERT_NE(h, nullptr);
  // One frame, as the window's vsync gives them (the tester settles through many).
  auto frame = [&] {
    s.t->Host().requested = false;
    s.t->Step();
  };
  int64_t before = h->lexed;
  s.st.GoTo({90'000, 0});
  frame();
  int64_t jump = h->lexed - before;
  EXPECT_GE(s.ed().shown[0], 89'900);
  EXPECT_LE(jump, 64 * 26);  // 0.25 ms: 25 reads
  ASSERT_TRUE(s.t->Host().requested);
  before = h->lexed;
  frame();
  EXPECT_GE(h->lexed - before, 64 * 390);  // 4 ms
}

TEST(Paint, AnUnfocusedEditorShowsOnlyABlockCaretAsAnOutline) {
  onScreen s("abc");
  s.focused = false;
  s.paint();
  EXPECT_TRUE(fillsOf(s.scene(), s.theme().Cursor).empty());
  EXPECT_TRUE(outlinesOf(s.scene(), s.theme().Cursor).empty());
  s.st.CursorShape = CursorBlock;
  s.frame();
  auto box = outlinesOf(s.scene(), s.theme().Cursor);
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].W, 10);  // one character wide
  s.t->Advance(700ms);
  EXPECT_EQ(outlinesOf(s.scene(), s.theme().Cursor).size(), 1u);  // it does not blink
}

TEST(Paint, ASelectionCoversEveryWrappedRowAndMarksTheLineBreak) {
  onScreen s(std::string(60, 'a') + "\nb");
  s.st.SoftWrap = true;
  s.st.NoActiveLine = true;
  s.paint(300, 300);
  s.ed().setSels({{5, 62, -1, 7}}, revealNone);
  s.frame();
  auto rows = fillsOf(s.scene(), s.theme().Selection);
  std::vector<float> ys;
  for (const auto& r : rows) ys.push_back(r.Y);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // The 60 characters wrap into rows of at most 25 (250 of 300 px are text), the selection
  // reaches into line 1: four rows.
  ASSERT_GE(ys.size(), 4u);
  EXPECT_EQ(ys[1] - ys[0], 30);
  // The line break: a block 0.6 character widths wide after the last row of line 0.
  bool lineBreak = std::any_of(rows.begin(), rows.end(), [](const base::Rect& r) { return r.W == 6; });
  EXPECT_TRUE(lineBreak);
  // Unfocused, the same selection takes the inactive colour.
  s.focused = false;
  s.frame();
  EXPECT_TRUE(fillsOf(s.scene(), s.theme().Selection).empty());
  EXPECT_FALSE(fillsOf(s.scene(), s.theme().InactiveSelection).empty());
}

// A long wrapped line scrolled far into it paints the rows a whole layout paints there, having
// laid out (and read) only the rows down to the visible ones.
TEST(Paint, ALongLinePaintsTheRowsOfAWholeLayoutFarIntoIt) {
  std::string text;
  for (int i = 0; text.size() < 200'000; i++) text += i % 7 ? "abc defgh " : "ijklmnopq, ";
  text += "\nb";
  onScreen part(text), whole(text);
  for (onScreen* s : {&part, &whole}) {
    s->st.SoftWrap = true;
    s->st.NoActiveLine = true;
    s->paint(300, 300);
  }
  whole.ed().view.allRows(whole.ed().view.line(0));
  for (onScreen* s : {&part, &whole}) {
    s->ed().setScroll(2'000 * 30.0 + 7);
    s->frame();
  }
  EXPECT_EQ(part.ed().scrollY, whole.ed().scrollY);
  auto a = glyphsOf(part.scene(), part.theme().Text), b = glyphsOf(whole.scene(), whole.theme().Text);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_EQ(a[i].X, b[i].X) << i;
    EXPECT_EQ(a[i].Y, b[i].Y) << i;
    EXPECT_EQ(a[i].W, b[i].W) << i;
  }
  const lineLayout& l = part.ed().view.line(0);
  EXPECT_TRUE(l.partial);
  EXPECT_LT(l.rows.size(), 3'000u);  // the visible rows and at most one slice of the walk beyond
  EXPECT_LT(l.text.size(), text.size());
}

TEST(Paint, WhiteSpaceMarksFollowTheMode) {
  struct row {
    Whitespace mode;
    bool selectFirst;
    size_t dots;
    bool arrow;
  };
  // " a b  \tc  ": spaces at 0, 2, 4, 5, 8 and 9, a tab at 6.
  for (const row& r : {row{WhitespaceNone, false, 0, false}, row{WhitespaceAll, false, 6, true},
                       row{WhitespaceTrailing, false, 2, false}, row{WhitespaceBoundary, false, 5, true},
                       row{WhitespaceSelection, false, 0, false}, row{WhitespaceSelection, true, 2, false}}) {
    onScreen s(" a b  \tc  ");
    s.st.Whitespace = r.mode;
    s.paint();
    if (r.selectFirst) {
      s.ed().setSels({{0, 3, -1, 5}}, revealNone);
      s.frame();
    }
    auto dots = fillsOf(s.scene(), s.theme().Whitespace);
    EXPECT_EQ(dots.size(), r.dots) << int(r.mode);
    for (const auto& d : dots) EXPECT_EQ(d.W, 2);
    EXPECT_EQ(!glyphsOf(s.scene(), s.theme().Whitespace).empty(), r.arrow) << int(r.mode);
  }
}

TEST(Paint, IndentGuidesMarkEveryLevelAndTheActiveOne) {
  onScreen s("a\n    b\n        c\n\n        c\n    d\ne");
  s.paint();
  editor& e = s.ed();
  e.setSels({{e.view.text.LineStart(2), e.view.text.LineStart(2), -1, 9}}, revealNone);
  s.frame();
  auto plain = fillsOf(s.scene(), s.theme().IndentGuide);
  auto active = fillsOf(s.scene(), s.theme().ActiveIndentGuide);
  // Lines 1 and 5 have one guide, lines 2 to 4 two (the blank line takes its neighbours'):
  // the second guide of lines 2 to 4 is the active one.
  EXPECT_EQ(plain.size(), 5u);
  EXPECT_EQ(active.size(), 3u);
  for (const auto& g : active) EXPECT_EQ(g.X, std::round(e.textX + 40));

  // Wrap guides only come with indent guides.
  s.st.WrapGuides = std::make_shared<const std::vector<int64_t>>(std::vector<int64_t>{20});
  s.frame();
  EXPECT_EQ(fillsOf(s.scene(), s.theme().WrapGuide).size(), 7u);
  s.st.NoIndentGuides = true;
  s.frame();
  EXPECT_TRUE(fillsOf(s.scene(), s.theme().WrapGuide).empty());
  EXPECT_TRUE(fillsOf(s.scene(), s.theme().IndentGuide).empty());
}

TEST(Paint, TheActiveGuideWalksAtMostTwoThousandLines) {
  std::string text = "top\n";
  for (int i = 0; i < 5000; i++) text += "    x\n";
  onScreen s(text);
  s.paint();
  paintFrame f;
  s.ed().activeGuide(f, 2500);
  EXPECT_EQ(f.guideLevel, 0);
  EXPECT_EQ(f.guideFrom, 500);
  EXPECT_EQ(f.guideTo, 4500);
  s.ed().activeGuide(f, 3);
  EXPECT_EQ(f.guideFrom, 1);
}

// A long line's indent is read from its start; a character cut at a read's end (U+3000 is
// three bytes) is read whole before it decides anything.
TEST(Paint, IndentOfLongLines) {
  std::string blanks;
  for (int i = 0; i < 200; i++) blanks += "\u3000";
  struct row {
    std::string line;
    std::string same;  // a short line of the same indent, or empty: indent as given
    int64_t indent;
  } rows[] = {
      {"    x" + std::string(300'000, 'y'), "", 4},
      {std::string(300, ' ') + "x", "", 300},
      {std::string(5000, ' ') + "x", "", 5000},
      {blanks, "\u3000\u3000", 0},
      {blanks + "x", "\u3000x", 0},
  };
  auto indentOf = [](const std::string& line) {
    onScreen s("  a\n" + line + "\n      b\n");
    s.paint();
    return s.ed().lineIndent(1);
  };
  for (const row& r : rows) {
    EXPECT_EQ(indentOf(r.line), r.same.empty() ? r.indent : indentOf(r.same)) << r.line.substr(0, 20);
  }
}

TEST(Paint, DiagnosticsAreUnderlinedWhereTheyLie) {
  struct row {
    Diagnostic d;
    bool shown;
    float from, to;  // text x of the underline
  };
  // Line 0 "abcd" (offsets 0-4), line 1 empty (5).
  for (const row& r : {row{{1, 1, SeverityError}, true, 10, 20}, row{{5, 5, SeverityError}, true, 0, 10},
                       row{{4, 4, SeverityError}, false, 0, 0}, row{{0, 2, SeverityWarning}, true, 0, 20}}) {
    onScreen s("abcd\n\nx");
    s.paint();
    s.st.SetDiagnostics(s.st.Buffer->Version(), {r.d});
    s.frame();
    auto g = glyphsOf(s.scene(), s.theme().SeverityColor(r.d.Severity));
    ASSERT_EQ(!g.empty(), r.shown) << r.d.Start;
    if (!r.shown) continue;
    float lo = 1e9f, hi = -1e9f;
    for (const auto& q : g) {
      lo = std::min(lo, q.X);
      hi = std::max(hi, q.X + q.W);
    }
    float x0 = s.ed().textX;
    EXPECT_NEAR(lo, x0 + r.from, 2) << r.d.Start;
    EXPECT_NEAR(hi, x0 + r.to, 2) << r.d.Start;
  }
}

TEST(Paint, TheActiveLineGivesWayToASelectionAndAnEmptyTextShowsItsPlaceholder) {
  onScreen s("one\ntwo");
  s.paint();
  EXPECT_EQ(fillsOf(s.scene(), s.theme().ActiveLine).size(), 1u);
  s.ed().setSels({{0, 2, -1, 4}}, revealNone);
  s.frame();
  EXPECT_TRUE(fillsOf(s.scene(), s.theme().ActiveLine).empty());

  onScreen empty("");
  empty.st.Placeholder = "Type here";
  empty.paint();
  EXPECT_EQ(glyphsOf(empty.scene(), empty.theme().LineNumber).size(), 9u);
}

TEST(Paint, SpansAreMergedWhenTheyTouch) {
  EXPECT_EQ(mergeSpans({{5, 6}, {1, 2}, {3, 4}, {9, 9}}),
            (std::vector<lineSpan>{{1, 6}, {9, 9}}));
  EXPECT_EQ(mergeSpans({{1, 3}, {5, 6}}), (std::vector<lineSpan>{{1, 3}, {5, 6}}));
}

// Deep in an unwrapped line of hundreds of kilobytes, the painter reads a window of it: the
// selected word's other occurrences are searched for in the pieces in view only, and after a
// keystroke the caret sits where a whole layout puts it, with a few kilobytes read.
TEST(Paint, ALongUnwrappedLineIsPaintedFromAWindowOfIt) {
  std::string line;
  for (int i = 0; i < 20'000; i++) line += "alpha beta gamma ";
  onScreen s(line + "\nnext");
  int64_t a = 15'000 * 17 + 6;
  s.ed().setSels({{a, a + 4, -1, 0}}, revealCentre);
  s.paint(400, 300);
  view& v = s.ed().view;
  ASSERT_TRUE(v.line(0).windowed);
  float x = s.ed().caretRect(a).first.X;
  EXPECT_EQ(x, static_cast<float>(a) * 10);
  std::vector<base::Rect> marks = fillsOf(s.scene(), s.theme().Occurrence);
  ASSERT_GE(marks.size(), 1u);
  EXPECT_LT(marks.size(), 300u);  // of 20,000 in the line
  float G = s.ed().textX - s.ed().scrollX;
  for (const base::Rect& r : marks) {
    EXPECT_EQ(r.W, 40);
    EXPECT_LT(std::abs(r.X - G - x), 2 * 20'480 + 400);  // two pieces of 2,048 bytes
  }
  int64_t read = v.windowRead;
  s.ed().frameNow = s.t->Now();
  s.ed().insert("x");
  s.frame();
  EXPECT_LT(v.windowRead - read, 100'000);
  EXPECT_EQ(s.ed().caretRect(a + 1).first.X, static_cast<float>(a + 1) * 10);
}

}  // namespace
}  // namespace vexo::editor
