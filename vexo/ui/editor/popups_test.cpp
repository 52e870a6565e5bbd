#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/ui/editor/screen_fixture_test.h"

namespace vexo::editor {
namespace {

using testing::liveEditor;
namespace pp = platform;

std::vector<Completion> numbered(int64_t n) {
  std::vector<Completion> out;
  out.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; i++) out.push_back({.Label = "item" + std::to_string(i)});
  return out;
}

// An editor of 400 × 600 whose popups report their frames.
struct popupScreen : liveEditor {
  ui::Rect menu, card;
  int menuBuilds = 0;
  explicit popupScreen(std::string_view text) : liveEditor(text, 400, 600) {
    st.OnCompletion = [](const CompletionRequest&) {};
    st.OnHover = [](const HoverRequest&) {};
    st.RenderCompletions = [this](ui::Context& c, ui::Element f, CompletionMenu& m) {
      menuBuilds++;
      menu = f.Bounds();
      DefaultCompletions(c, f, m);
    };
    st.RenderHover = [this](ui::Context& c, ui::Element f, HoverCard& h) {
      card = f.Bounds();
      DefaultHover(c, f, h);
    };
    t->Frame();
  }
  // Completions of n items at the caret placed at the offset.
  void complete(int64_t at, int64_t n) {
    st.Select(at, at);
    ed().run(CmdShowCompletions);
    st.ShowCompletions(-1, numbered(n));
    t->Frame();
    t->Frame();
  }
};

std::string popupLines(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "line\n";
  return s;
}

TEST(Popups, TheMenuOpensBelowTheCaretShowsNineRowsAndFlipsNearTheBottom) {
  popupScreen s(popupLines(30));
  s.complete(0, 500);
  editor& ed = s.ed();
  float lh = ed.view.lineHeight;
  EXPECT_NEAR(s.menu.Y, lh, 1);  // under line 0
  EXPECT_NEAR(s.menu.X, ed.textX, 1);
  EXPECT_LE(s.menu.H, 8 + 9 * lh + 2);  // nine rows at once, the rest scroll
  EXPECT_GT(s.menu.H, 8 * lh);
  // Near the bottom of the window it stands above the caret.
  int64_t line = 17;
  s.complete(ed.view.text.LineStart(line), 500);
  double top = s.st.LineTop(line) - s.st.ScrollY();
  EXPECT_NEAR(s.menu.Y + s.menu.H, top, 1);
}

TEST(Popups, KeysAndClicksChooseRows) {
  popupScreen s(popupLines(3));
  s.complete(0, 20);
  editor& ed = s.ed();
  s.key(pp::Key::Down);
  s.key(pp::Key::Down);
  EXPECT_EQ(ed.complete.selected, 2);
  EXPECT_FALSE(ed.complete.scrollTo);  // used by one build
  // A click on the second row accepts it, whatever is highlighted.
  float lh = ed.view.lineHeight;
  s.click(s.menu.X + 30, s.menu.Y + 4 + (lh + 2) * 1.5f);
  EXPECT_FALSE(ed.complete.shown);
  EXPECT_EQ(s.st.Buffer->String().substr(0, 5), "item1");
}

TEST(Popups, AHostMenuClosesChoosesAndCannotIndexPastTheItems) {
  popupScreen s(popupLines(3));
  int64_t chooseAt = -1;
  bool close = false;
  s.st.RenderCompletions = [&](ui::Context&, ui::Element, CompletionMenu& m) {
    m.Item(-1);
    m.Item(m.Count());  // outside: an inert row, no read past the items
    if (chooseAt >= 0) m.Choose(chooseAt);
    if (close) m.Close();
  };
  s.complete(0, 3);
  chooseAt = 3;  // past the end: nothing
  s.t->Frame();
  EXPECT_TRUE(s.ed().complete.shown);
  EXPECT_EQ(s.st.Buffer->String(), popupLines(3));
  chooseAt = 2;
  s.t->Frame();
  EXPECT_EQ(s.st.Buffer->String().substr(0, 5), "item2");
  chooseAt = -1;
  s.complete(0, 3);
  close = true;
  s.t->Frame();
  EXPECT_FALSE(s.ed().complete.shown);
}

TEST(Popups, AMillionItemsBuildTwoHundredRows) {
  popupScreen s("");
  s.complete(0, 1'000'000);
  ASSERT_TRUE(s.ed().complete.shown);
  EXPECT_EQ(s.ed().complete.filtered.size(), 1'000'000u);
  EXPECT_LE(s.menu.H, 8 + 9 * s.ed().view.lineHeight + 2);
  // Moving the highlight past the built rows still works.
  s.ed().complete.selected = 500'000;
  s.key(pp::Key::Down);
  EXPECT_EQ(s.ed().complete.selected, 500'001);
}

TEST(Popups, TheHoverCardStandsAboveItsTextOrBelowAtTheTop) {
  popupScreen s(popupLines(30));
  editor& ed = s.ed();
  float lh = ed.view.lineHeight;
  int64_t line = 10;
  int64_t at = ed.view.text.LineStart(line);
  s.st.SetDiagnostics(s.st.Buffer->Version(), {{.Start = at, .End = at + 4, .Message = "bad", .Source = "lint"}});
  ed.run(CmdShowHover);  // the caret is not there: nothing
  s.st.Select(at + 1, at + 1);
  ASSERT_TRUE(ed.run(CmdShowHover));
  s.t->Frame();
  s.t->Frame();
  double top = s.st.LineTop(line) - s.st.ScrollY();
  EXPECT_NEAR(s.card.Y + s.card.H + 4, top, 1);  // above, 4 px off the line
  EXPECT_NEAR(s.card.X, ed.textX, 1);
  // On the first line there is no room above.
  s.st.SetDiagnostics(s.st.Buffer->Version(), {{.Start = 0, .End = 4, .Message = "top"}});
  s.st.Select(1, 1);
  ed.closeHover();
  ASSERT_TRUE(ed.run(CmdShowHover));
  s.t->Frame();
  s.t->Frame();
  EXPECT_GE(s.card.Y, lh - 1);
  // A hover card opened from the keyboard stays when the pointer leaves; cancel closes it.
  s.advance(1000);
  EXPECT_TRUE(ed.hover.shown);
  s.key(pp::Key::Escape);
  EXPECT_FALSE(ed.hover.shown);
}

}  // namespace
}  // namespace vexo::editor
