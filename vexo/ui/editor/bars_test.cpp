#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vexo/ui/editor/screen_fixture_test.h"

namespace vexo::editor {
namespace {

using testing::fakeSystem;

namespace pf = platform;
using barScreen = testing::liveEditor;

std::string rows(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "row " + std::to_string(i) + "\n";
  return s;
}

TEST(FindBarScreen, TypingStepsAndClosingWorkFromTheKeyboard) {
  barScreen s(rows(30));
  s.key(pf::KeyLetter('F'), pf::ModCtrl);
  ASSERT_TRUE(s.ed().find.open);
  s.t->Frame();
  // The bar sits at the top right, and its query field has the focus.
  EXPECT_NEAR(s.frame.Y, 4, 0.5);
  EXPECT_NEAR(s.frame.X + s.frame.W, 400 - 16, 0.5);
  s.type("row 1");
  EXPECT_EQ(s.ed().find.query, "row 1");
  EXPECT_EQ(s.ed().find.matches.size(), 11u);  // row 1, row 10 … row 19
  s.st.Select(0, 0);
  s.key(pf::Key::Enter);
  int64_t first = s.ed().primary().start();
  EXPECT_EQ(first, s.ed().view.text.LineStart(1));
  EXPECT_EQ(s.ed().find.current, 0);
  s.key(pf::Key::Enter);
  EXPECT_EQ(s.ed().find.current, 1);
  s.key(pf::Key::Enter, pf::ModShift);
  EXPECT_EQ(s.ed().find.current, 0);
  EXPECT_EQ(s.ed().primary().start(), first);
  s.key(pf::Key::Enter, pf::ModShift);  // wraps around to the last
  EXPECT_EQ(s.ed().find.current, 10);
  // F3 and Shift+F3 work across the window while the bar is open.
  s.key(pf::KeyF(3));
  EXPECT_EQ(s.ed().find.current, 0);
  s.key(pf::KeyF(3), pf::ModShift);
  EXPECT_EQ(s.ed().find.current, 10);
  // The switches follow the query field: Tab reaches "ab", Space turns whole words on.
  s.key(pf::Key::Tab);
  s.key(pf::Key::Tab);
  s.key(pf::Key::Space);
  EXPECT_TRUE(s.ed().find.wholeWord);
  EXPECT_EQ(s.ed().find.matches.size(), 1u);
  // Escape in the query field closes the bar and the text takes the focus back.
  s.key(pf::Key::Tab, pf::ModShift);
  s.key(pf::Key::Tab, pf::ModShift);
  s.key(pf::Key::Escape);
  EXPECT_FALSE(s.ed().find.open);
  EXPECT_TRUE(s.st.Focused());
  s.type("x");
  EXPECT_NE(s.st.Buffer->String().find("x"), std::string::npos);
}

TEST(FindBarScreen, AltEnterSelectsEveryMatchAndClosesTheBar) {
  barScreen s("ab ab ab");
  s.key(pf::KeyLetter('F'), pf::ModCtrl);
  s.type("ab");
  s.key(pf::Key::Enter, pf::ModAlt);
  EXPECT_FALSE(s.ed().find.open);
  EXPECT_EQ(s.st.Selections().size(), 3u);
}

TEST(FindBarScreen, TheReplaceRowReplacesOneOrAllAsOneUndoStep) {
  barScreen s("a1 a2 a3 a4");
  s.key(pf::KeyLetter('F'), pf::ModCtrl);
  s.type("a");
  s.t->Frame();
  float oneRow = s.frame.H;
  s.ed().run(CmdFindReplace);
  s.t->Frame();
  s.t->Frame();
  EXPECT_GT(s.frame.H, oneRow + 20);  // the replace row came
  // The replacement field follows the four switches and the four buttons of the first row.
  for (int i = 0; i < 9; i++) s.key(pf::Key::Tab);
  s.type("b");
  EXPECT_EQ(s.ed().find.replace, "b");
  s.key(pf::Key::Enter);  // the caret was at the end: the current match is the last
  EXPECT_EQ(s.st.Buffer->String(), "a1 a2 a3 b4");
  s.key(pf::Key::Enter, pf::ModCtrl);
  EXPECT_EQ(s.st.Buffer->String(), "b1 b2 b3 b4");
  s.ed().undo(false);
  EXPECT_EQ(s.st.Buffer->String(), "a1 a2 a3 b4");  // replace all was one step
  // A read-only editor keeps the replace row away even while replacing is wanted.
  s.st.ReadOnly = true;
  s.t->Frame();
  s.t->Frame();
  EXPECT_TRUE(s.ed().find.replacing);
  EXPECT_EQ(s.frame.H, oneRow);
}

TEST(FindBarScreen, AnEmptyHostBarKeepsTheFrameItsKeysAndTheShield) {
  barScreen s(rows(30));
  int built = 0;
  ui::Rect frame;
  s.st.RenderFindBar = [&](ui::Context&, ui::Element f, FindBar& bar) {
    built++;
    frame = f.Bounds();
    f.Size(120, 40);
    bar.Query() = "row 2";
  };
  s.key(pf::KeyLetter('F'), pf::ModCtrl);
  s.t->Frame();
  EXPECT_GT(built, 0);
  EXPECT_EQ(frame.W, 120);
  // The content's change takes effect in the same build.
  EXPECT_EQ(s.ed().find.matches.size(), 11u);
  s.key(pf::KeyF(3));
  int64_t at = s.ed().find.current;
  s.key(pf::KeyF(3));
  EXPECT_EQ(s.ed().find.current, (at + 1) % 11);
  // A click on the frame does not reach the text below it.
  int64_t head = s.st.Cursor();
  s.click(frame.X + 10, frame.Y + 10);
  EXPECT_EQ(s.st.Cursor(), head);
}

TEST(GoToLineScreen, PreviewEscapeAndEnter) {
  barScreen s(rows(300));
  s.key(pf::KeyLetter('G'), pf::ModCtrl);
  ASSERT_TRUE(s.ed().goTo.open);
  s.t->Frame();
  EXPECT_NEAR(s.frame.X + s.frame.W / 2, 200, 1);  // centred at the top
  double before = s.st.ScrollY();
  s.type("120");  // the field has the focus
  EXPECT_EQ(s.ed().goTo.text, "120");
  // Line 120 (index 119) is centred.
  double centred = s.st.ScrollY();
  EXPECT_NEAR(centred + 150, s.st.LineTop(119) + 15, 1);
  s.key(pf::Key::Escape);
  EXPECT_FALSE(s.ed().goTo.open);
  EXPECT_EQ(s.st.ScrollY(), before);
  EXPECT_TRUE(s.st.Focused());
  s.key(pf::KeyLetter('G'), pf::ModCtrl);
  s.type("junk");
  s.key(pf::Key::Enter);  // no target: the bar stays
  EXPECT_TRUE(s.ed().goTo.open);
  for (int i = 0; i < 4; i++) s.key(pf::Key::Backspace);
  s.type("120");
  s.key(pf::Key::Enter);
  EXPECT_FALSE(s.ed().goTo.open);
  EXPECT_EQ(s.st.CursorPos(), (Pos{119, 0}));
  EXPECT_EQ(s.st.ScrollY(), centred);
  EXPECT_TRUE(s.st.Focused());
}

TEST(GoToLineScreen, ColumnsAreBytesAndAnEmptyTextHasOneLine) {
  for (auto [text, at, want] : {std::tuple{"\xC3\xA9", 2, "Current line 1 of 1, column 3"},
                                std::tuple{"", 0, "Current line 1 of 1, column 1"}}) {
    barScreen s(text);
    s.st.Select(at, at);
    std::string shown;
    s.st.RenderGoToLine = [&](ui::Context& c, ui::Element f, GoToLineBar& bar) {
      shown = bar.ed.texts.CurrentLine(bar.Cursor().Line + 1, bar.LineCount(), bar.Cursor().Col + 1);
      DefaultGoToLine(c, f, bar);
    };
    s.key(pf::KeyLetter('G'), pf::ModCtrl);
    EXPECT_EQ(shown, want);
  }
}

}  // namespace
}  // namespace vexo::editor
