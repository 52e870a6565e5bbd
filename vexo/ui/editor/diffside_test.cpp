#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vexo/internal/l10n/catalog.h"
#include "vexo/ui/editor/diffside.h"
#include "vexo/ui/editor/screen_fixture_test.h"

namespace vexo::editor {
namespace {

using testing::fakeSystem;

TEST(DiffState, EnsureGivesBuffersAndKeepsTheRevealedSpans) {
  DiffState d;
  d.ensure();
  ASSERT_TRUE(d.Old && d.New);
  EXPECT_TRUE(d.model.hunks.empty());
  d.Old = NewBuffer("0\n1\n2\n3\n4\n5");
  d.ensure();
  d.revealed = {{2, 4}};
  d.Old->Edit({{0, 0, "x\n"}});  // an edit above moves them
  int64_t v = d.expandV;
  d.ensure();
  EXPECT_EQ(d.revealed, (std::vector<lineSpan>{{3, 5}}));
  EXPECT_EQ(d.expandV, v + 1);
  // More edits than the change log keeps: the spans are dropped.
  for (int i = 0; i < 300; i++) d.Old->Edit({{0, 0, "y"}});
  d.ensure();
  EXPECT_TRUE(d.revealed.empty());
  // A new Old buffer starts with none.
  d.revealed = {{0, 1}};
  d.Old = NewBuffer("other");
  d.ensure();
  EXPECT_TRUE(d.revealed.empty());
}

TEST(DiffState, HunksOfSidesAndTheActiveHunk) {
  DiffState d;
  d.Old = NewBuffer("a\nb\nc\nd");
  d.New = NewBuffer("a\nB\nd");
  d.ensure();
  ASSERT_EQ(d.model.hunks, (std::vector<diff::Hunk>{{1, 3, 1, 2}}));
  d.sides[0] = {};
  d.sides[0].d = &d;
  d.sides[0].old = true;
  d.sides[1].d = &d;
  EXPECT_EQ(d.sides[0].hunkOf(2), 0);
  EXPECT_EQ(d.sides[0].hunkOf(3), -1);
  EXPECT_EQ(d.sides[1].hunkOf(1), 0);
  EXPECT_EQ(d.sides[1].hunkOf(2), -1);
  // No pointer and the new side unfocused: none.
  EXPECT_EQ(d.activeHunk(), -1);
  // The pointer on a pure deletion's line of the new side finds it through the model.
  d.New->Edit({{2, 3, "b"}});  // "a\nb\nd": old "c" deleted before new line 2
  d.ensure();
  ASSERT_EQ(d.model.hunks, (std::vector<diff::Hunk>{{2, 3, 2, 2}}));
  editor& nw = d.eds[1].controller();
  nw.pointerIn = true;
  nw.hoverLine = 2;
  EXPECT_EQ(d.activeHunk(), 0);
  // Out of range: nothing.
  d.Revert(5);
  d.Accept(-1);
  EXPECT_EQ(d.Old->String(), "a\nb\nc\nd");
}

TEST(DiffState, HunkTextsInTwoLanguages) {
  (void)l10n::Add(l10n::Translation("de"));  // as the application adds its languages; once is enough
  struct row {
    const char* locale;
    const char* revert;
    const char* keep;
    const char* one;
    const char* many;
    const char* line;
  };
  for (const row& r : std::vector<row>{
           {"", "Revert change", "Keep change", "1 unmodified line", "12 unmodified lines", "Line 12345"},
           {"de", "Änderung: Verwerfen", "Änderung: Behalten", "1 unveränderte Zeile", "12 unveränderte Zeilen",
            "Zeile 12345"},
       }) {
    l10n::Messages m{r.locale};
    EXPECT_EQ(m.HunkAction(m.Revert()), r.revert);
    EXPECT_EQ(m.HunkAction(m.Keep()), r.keep);
    EXPECT_EQ(m.UnmodifiedLines(1), r.one);
    EXPECT_EQ(m.UnmodifiedLines(12), r.many);
    EXPECT_EQ(m.Line(12345), r.line);  // no digit grouping
  }
}

// Both sides on screen, 800 × 300, the parts reporting their frames.
struct diffScreen {
  DiffState d;
  std::unique_ptr<ui::Tester> t;
  ui::Rect bar, button;
  std::vector<DiffLineRange> pressed;
  diffScreen(std::string_view was, std::string_view now, const std::function<void(DiffState&)>& setup = {}) {
    d.Old = NewBuffer(was);
    d.New = NewBuffer(now);
    d.Editable = true;
    d.HunkActions = true;
    d.Font = ui::Font{.Family = "mono", .Size = 20};
    for (State& st : d.eds) st.controller().view.sys = &fakeSystem();
    d.RenderHunkActions = [this](ui::Context& c, ui::Element e, DiffHunkActions& a) {
      bar = e.Bounds();
      DefaultHunkActions(c, e, a);
    };
    d.OnGutterButton = [this](DiffLineRange r) { pressed.push_back(r); };
    d.RenderGutterButton = [this](ui::Context& c, ui::Element e, DiffLineRange r) {
      button = e.Bounds();
      DefaultGutterButton(c, e, r);
    };
    if (setup) setup(d);
    t = std::make_unique<ui::Tester>([this](ui::Context& c) { DiffView(c, d).Size(800, 300); }, 800, 300,
                                     ui::TesterOptions{.Text = &fakeSystem()});
    t->Frame();
  }
};

TEST(DiffView, KeepFromTheHunkBarAndTheGutterButton) {
  // Every line stays shown once the texts are equal.
  diffScreen s("a\nb\nc\n", "a\nB\nc\n", [](DiffState& d) { d.ExpandUnchanged = true; });
  // The caret on the changed line of the new side makes its hunk active.
  s.t->Click(600, 45);
  s.t->Frame();
  s.t->Frame();
  ASSERT_EQ(s.d.activeHunk(), 0);
  ASSERT_GT(s.bar.W, 0);
  EXPECT_GT(s.bar.X, 400);  // over the new side, at its right
  // "Keep" is the second button: the old text takes the new line.
  s.t->Click(s.bar.X + s.bar.W - 8, s.bar.Y + s.bar.H / 2);
  s.t->Frame();
  EXPECT_EQ(s.d.Old->String(), "a\nB\nc\n");
  EXPECT_TRUE(s.d.model.hunks.empty());
  // The gutter button of the line under the pointer.
  platform::SurfaceEvent mv;
  mv.Kind = platform::SurfaceEventKind::PointerMove;
  mv.X = 410;
  mv.Y = 15;
  s.t->Send(mv);
  s.t->Frame();
  s.t->Frame();
  ASSERT_GT(s.button.W, 0);
  s.t->Click(s.button.X + 8, s.button.Y + 4);
  ASSERT_EQ(s.pressed.size(), 1u);
  EXPECT_EQ(s.pressed[0], (DiffLineRange{DiffSideNew, 0, 0}));
}

TEST(DiffView, RevertFromTheHunkBar) {
  diffScreen s("a\nb\nc\n", "a\nB\nc\n");
  s.t->Click(600, 45);
  s.t->Frame();
  s.t->Frame();
  ASSERT_GT(s.bar.W, 0);
  s.t->Click(s.bar.X + 8, s.bar.Y + s.bar.H / 2);
  s.t->Frame();
  EXPECT_EQ(s.d.New->String(), "a\nb\nc\n");
}

}  // namespace
}  // namespace vexo::editor
