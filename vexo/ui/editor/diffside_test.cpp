#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>
#include <set>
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

TEST(DiffState, OperationsOnTheActiveSide) {
  // Hunks: b → B (old 1, new 1) and e → E F (old 4, new 4 … 5). No view was built.
  DiffState d;
  d.Old = NewBuffer("a\nb\nc\nd\ne");
  d.New = NewBuffer("a\nB\nc\nd\nE\nF");
  EXPECT_EQ(d.Hunks(), (std::vector<DiffHunk>{{1, 2, 1, 2}, {4, 5, 4, 6}}));
  EXPECT_EQ(d.Stats(), (DiffStats{.Hunks = 2, .Added = 3, .Removed = 2}));
  struct row {
    const char* name;
    DiffLayout layout;
    bool oldActive;
    DiffSide side;
    Pos at;  // the caret after GoToHunk(1)
  };
  for (const row& r : std::vector<row>{
           {"new side", DiffSideBySide, false, DiffSideNew, {4, 0}},
           {"old side", DiffSideBySide, true, DiffSideOld, {4, 0}},
           {"unified: always the new side", DiffUnified, true, DiffSideNew, {4, 0}},
       }) {
    d.Layout = r.layout;
    d.oldActive = r.oldActive;
    EXPECT_EQ(d.ActiveSide(), r.side) << r.name;
    ASSERT_TRUE(d.GoToHunk(1)) << r.name;
    EXPECT_EQ(d.CursorPos(), r.at) << r.name;
    EXPECT_EQ(d.Cursor(), 8) << r.name;
    EXPECT_EQ(d.CurrentHunk(), 1) << r.name;
    // The side's hunk commands use the view's hunks, wrapping around.
    EXPECT_TRUE(d.Run(CmdNextHunk)) << r.name;
    EXPECT_EQ(d.CursorPos(), (Pos{1, 0})) << r.name;
    EXPECT_EQ(d.CurrentHunk(), 0) << r.name;
    EXPECT_TRUE(d.Run(CmdMoveDocEnd)) << r.name;
    EXPECT_EQ(d.CurrentHunk(), 1) << r.name;
    EXPECT_TRUE(d.Run(CmdMoveDocStart)) << r.name;
    EXPECT_EQ(d.CurrentHunk(), -1) << r.name;
  }
  d.Layout = DiffSideBySide;
  d.oldActive = false;
  EXPECT_FALSE(d.GoToHunk(2));
  EXPECT_FALSE(d.GoToHunk(-1));
  d.Find("E");
  EXPECT_EQ(d.eds[1].Selection(), (Selection{8, 9}));
  EXPECT_EQ(d.eds[1].FindMatches(), (std::pair<int64_t, int64_t>{1, 0}));
  // The new side is read-only unless Editable: its revert command refuses.
  EXPECT_FALSE(d.Run(CmdRevertHunk));
  d.Editable = true;
  d.GoToHunk(0);
  EXPECT_TRUE(d.Run(CmdRevertHunk));
  EXPECT_EQ(d.New->String(), "a\nb\nc\nd\nE\nF");
  EXPECT_EQ(d.Stats(), (DiffStats{.Hunks = 1, .Added = 2, .Removed = 1}));
  // Two empty texts.
  DiffState e;
  EXPECT_EQ(e.Stats(), DiffStats{});
  EXPECT_EQ(e.CurrentHunk(), -1);
  EXPECT_FALSE(e.GoToHunk(0));
  EXPECT_EQ(e.CursorPos(), (Pos{0, 0}));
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
    const char* up;
    const char* all;
    const char* expand;
    const char* side;
  };
  for (const row& r : std::vector<row>{
           {"", "Revert change", "Keep change", "1 unmodified line", "12 unmodified lines", "Line 12345", "Expand up",
            "Expand all", "Expand 12 unmodified lines", "Old text"},
           {"de", "Änderung: Verwerfen", "Änderung: Behalten", "1 unveränderte Zeile", "12 unveränderte Zeilen",
            "Zeile 12345", "Nach oben erweitern", "Alles einblenden", "12 unveränderte Zeilen einblenden", "Alter Text"},
       }) {
    l10n::Messages m{r.locale};
    EXPECT_EQ(m.HunkAction(m.Revert()), r.revert);
    EXPECT_EQ(m.HunkAction(m.Keep()), r.keep);
    EXPECT_EQ(m.UnmodifiedLines(1), r.one);
    EXPECT_EQ(m.UnmodifiedLines(12), r.many);
    EXPECT_EQ(m.Line(12345), r.line);  // no digit grouping
    EXPECT_EQ(m.ExpandUp(), r.up);
    EXPECT_EQ(m.ExpandAll(), r.all);
    EXPECT_EQ(m.Expand(m.UnmodifiedLines(12)), r.expand);
    EXPECT_EQ(m.OldText(), r.side);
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

TEST(DiffView, UnifiedHunkBarSitsOnTheRemovedLines) {
  diffScreen s("a\nb\nc\n", "a\nB\nc\n", [](DiffState& d) {
    d.Layout = DiffUnified;
    d.ExpandUnchanged = true;
  });
  s.t->Frame();
  // Rows: a, −b (30 … 60), +B (60 … 90), c: the caret on B makes the hunk active.
  s.t->Click(400, 75);
  s.t->Frame();
  s.t->Frame();
  ASSERT_EQ(s.d.activeHunk(), 0);
  ASSERT_GT(s.bar.W, 0);
  EXPECT_EQ(s.bar.Y, 32);
}

struct annotationBox {
  DiffSide side;
  int64_t line;
  float y;
  friend bool operator==(const annotationBox&, const annotationBox&) = default;
};

TEST(DiffView, AnnotationsMakeRoomOnBothLayouts) {
  using box = annotationBox;
  for (DiffLayout layout : {DiffSideBySide, DiffUnified}) {
    std::vector<box> boxes;
    diffScreen s("a\nb\nc", "a\nB\nc", [&](DiffState& d) {
      d.Layout = layout;
      d.ExpandUnchanged = true;
      d.HunkActions = false;
      if (layout == DiffSideBySide) {
        d.Annotations = {{DiffSideOld, 0, 20, "x"}, {DiffSideNew, 1, 10, "y"}};
      } else {
        d.Annotations = {{DiffSideOld, 1, 20, "x"}, {DiffSideOld, 2, 10, "y"}};
      }
      d.RenderAnnotation = [&](ui::Context& c, const DiffAnnotation& a) {
        boxes.push_back({a.Side, a.Line, ui::Box(c).Fill().Bounds().Y});
      };
    });
    s.t->Frame();
    boxes.clear();
    s.t->Frame();
    editor& en = s.d.eds[1].controller();
    if (layout == DiffSideBySide) {
      // Old: a, [20], b, [10 level with B's], c. New: a, [20 level with a's], B, [10], c.
      editor& eo = s.d.eds[0].controller();
      EXPECT_EQ(eo.view.heights.geometry(1).textTop, 50);
      EXPECT_EQ(en.view.heights.geometry(1).textTop, 50);
      EXPECT_EQ(eo.view.heights.geometry(2).textTop, 90);
      EXPECT_EQ(en.view.heights.geometry(2).textTop, 90);
      EXPECT_EQ(boxes, (std::vector<box>{{DiffSideOld, 0, 30}, {DiffSideNew, 1, 80}}));
    } else {
      // a, −b with its 20 inside the block, +B, c with the old line's 10 under it.
      EXPECT_EQ(en.view.heights.geometry(1).textTop, 80);
      EXPECT_EQ(en.view.heights.geometry(2).textTop, 110);
      EXPECT_EQ(boxes, (std::vector<box>{{DiffSideOld, 1, 60}, {DiffSideOld, 2, 140}}));
    }
  }
}

std::string numbered(int64_t n, const std::function<std::string(int64_t)>& line) {
  std::string s;
  for (int64_t i = 0; i < n; i++) s += (i ? "\n" : "") + line(i);
  return s;
}

platform::SurfaceEvent pointerAt(platform::SurfaceEventKind kind, float x, float y, platform::Modifiers mods = 0) {
  platform::SurfaceEvent ev;
  ev.Kind = kind;
  ev.X = x;
  ev.Y = y;
  ev.Clicks = 1;
  ev.Mods = mods;
  return ev;
}

bool hasFillAt(const std::vector<base::Rect>& fills, float x, float y) {
  return std::any_of(fills.begin(), fills.end(), [&](const base::Rect& r) { return r.X == x && r.Y == y; });
}

TEST(DiffView, UnifiedLayoutCollapsesPaintsAndExpands) {
  auto old = [](int64_t i) { return "line " + std::to_string(i); };
  std::string was = numbered(20, old);
  std::string now = numbered(20, [&](int64_t i) { return i == 0 ? std::string("next 0") : i == 19 ? std::string("line 91") : old(i); });
  ui::Rect sep;
  std::vector<DiffLineRange> picked;
  diffScreen s(was, now, [&](DiffState& d) {
    d.Layout = DiffUnified;
    d.ContextLines = 2;
    d.ExpansionLines = 5;
    d.HunkActions = false;
    d.LineSelection = true;
    d.OnLineSelection = [&](DiffLineRange r) { picked.push_back(r); };
    d.RenderSeparator = [&](ui::Context& c, ui::Element e, DiffSeparator& p) {
      sep = e.Bounds();
      DefaultSeparator(c, e, p);
    };
  });
  s.t->Frame();
  editor& ed = s.d.eds[1].controller();
  // Rows: −0 +0 =1 =2 …14 =17 =18 −19 +19, 30 px each.
  heights& h = ed.view.heights;
  EXPECT_EQ(h.geometry(0).textTop, 30);
  EXPECT_EQ(h.geometry(2).textTop, 90);
  EXPECT_TRUE(h.geometry(5).hidden);
  EXPECT_EQ(h.geometry(17).textTop, 150);
  EXPECT_EQ(h.geometry(19).textTop, 240);
  EXPECT_EQ(sep.Y, 120);
  EXPECT_EQ(sep.X, ed.gutterW);
  // Removed lines on red, added ones on green, each changed word marked in its side's colour.
  const Theme& th = ed.theme;
  const scene::Scene& sc = s.t->Scene();
  float gw = ed.gutterW;
  std::vector<base::Rect> removed = testing::fillsOf(sc, th.Deleted.Alpha(0.15f));
  std::vector<base::Rect> added = testing::fillsOf(sc, th.Added.Alpha(0.15f));
  EXPECT_TRUE(hasFillAt(removed, gw, 0) && hasFillAt(removed, gw, 210)) << removed.size();
  EXPECT_TRUE(hasFillAt(added, gw, 30) && hasFillAt(added, gw, 240)) << added.size();
  float tx = ed.textX;
  std::vector<base::Rect> oldWords = testing::fillsOf(sc, th.Deleted.Alpha(0.22f));
  std::vector<base::Rect> newWords = testing::fillsOf(sc, th.Added.Alpha(0.22f));
  ASSERT_EQ(oldWords.size(), 2u);
  ASSERT_EQ(newWords.size(), 2u);
  EXPECT_EQ(oldWords[0].X, tx);  // "line"
  EXPECT_EQ(oldWords[0].W, 40);
  EXPECT_EQ(newWords[1].X, tx + 50);  // "91"
  EXPECT_EQ(newWords[1].Y, 240);
  // A press in the gutter of a removed line picks that old line.
  s.t->Click(5, 225);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], (DiffLineRange{DiffSideOld, 19, 19}));
  // Expanding down shows the 5 lines under the change above; 9 stay collapsed.
  float sp = 4;
  s.t->Click(sep.X + sp + 10, sep.Y + sep.H / 2);
  s.t->Frame();
  s.t->Frame();
  ASSERT_EQ(s.d.gapList.size(), 1u);
  EXPECT_EQ(s.d.gapList[0].hideA, 8);
  EXPECT_EQ(s.d.gapList[0].hidden, 9);
  EXPECT_FALSE(h.geometry(7).hidden);
  // One step would show all: the separator offers only its count, which expands everything.
  s.d.ExpansionLines = 20;
  s.t->Frame();
  s.t->Frame();
  s.t->Click(sep.X + sp + 10, sep.Y + sep.H / 2);
  s.t->Frame();
  s.t->Frame();
  EXPECT_TRUE(s.d.gapList.empty());
  EXPECT_FALSE(h.geometry(12).hidden);
}

TEST(DiffView, FindShowsACollapsedLine) {
  auto line = [](int64_t i) { return "l" + std::to_string(i); };
  diffScreen s(numbered(60, [&](int64_t i) { return i == 30 ? std::string("needle") : line(i); }),
               numbered(60, [&](int64_t i) { return i == 0 ? std::string("x") : line(i); }),
               [](DiffState& d) { d.HunkActions = false; });
  s.t->Frame();
  ASSERT_EQ(s.d.model.hunks, (std::vector<diff::Hunk>{{0, 1, 0, 1}, {30, 31, 30, 31}}));
  editor& eo = s.d.eds[0].controller();
  editor& en = s.d.eds[1].controller();
  ASSERT_TRUE(eo.view.heights.geometry(20).hidden);
  s.d.oldActive = true;
  s.d.Find("l45");
  for (int i = 0; i < 4; i++) s.t->Frame();
  // The line and its context are shown and scrolled to, on both sides at once.
  EXPECT_FALSE(eo.view.heights.geometry(42).hidden);
  EXPECT_FALSE(en.view.heights.geometry(48).hidden);
  EXPECT_TRUE(eo.view.heights.geometry(41).hidden);
  EXPECT_TRUE(en.view.heights.geometry(49).hidden);
  double top = eo.view.heights.geometry(45).textTop;
  EXPECT_GE(top, eo.scrollY);
  EXPECT_LE(top + 30, eo.scrollY + 300);
  EXPECT_GT(eo.scrollY, 0);
  EXPECT_EQ(en.scrollY, eo.scrollY);
  EXPECT_EQ(s.d.CursorPos(), (Pos{45, 3}));
}

TEST(DiffView, UnifiedRemovedLinesWrap) {
  std::string wide;
  for (int i = 0; i < 40; i++) wide += "word ";
  std::vector<float> boxes;
  diffScreen s("keep\n" + wide + "\nend", "keep\nshort\nend", [&](DiffState& d) {
    d.Layout = DiffUnified;
    d.Wrap = true;
    d.ExpandUnchanged = true;
    d.HunkActions = false;
    d.Annotations = {{DiffSideOld, 1, 10, "x"}};
    d.RenderAnnotation = [&](ui::Context& c, const DiffAnnotation&) { boxes.push_back(ui::Box(c).Fill().Bounds().Y); };
  });
  for (int i = 0; i < 3; i++) s.t->Frame();
  boxes.clear();
  s.t->Frame();
  editor& ed = s.d.eds[1].controller();
  int64_t rows = s.d.oldView->heights.wraps.rows(1);
  ASSERT_GE(rows, 3);  // 200 characters of 10 px in about 750
  // keep, the removed line's rows and its annotation, short, end.
  EXPECT_EQ(ed.view.heights.geometry(1).textTop, 30 + 30 * rows + 10);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], 30 + 30 * rows);
  // Its colour spans every row, and every row's words are painted.
  std::vector<base::Rect> removed = testing::fillsOf(s.t->Scene(), ed.theme.Deleted.Alpha(0.15f));
  ASSERT_FALSE(removed.empty());
  EXPECT_EQ(removed[0].Y, 30);
  EXPECT_EQ(removed[0].H, 30 * rows);
  std::set<float> glyphRows;
  const scene::Scene& sc = s.t->Scene();
  for (const scene::Op& op : sc.Ops) {
    if (op.Kind != scene::Kind::GlyphRun) continue;
    for (int32_t i = op.Start; i < op.End; i++) {
      const scene::Glyph& g = sc.Glyphs[static_cast<size_t>(i)];
      if (g.X > ed.textX && g.Y >= 30 && g.Y < 30 + 30 * rows) glyphRows.insert(std::floor((g.Y - 30) / 30));
    }
  }
  EXPECT_EQ(static_cast<int64_t>(glyphRows.size()), rows);
}

TEST(DiffView, KeysScrollBothSides) {
  auto line = [](int64_t i) { return "l" + std::to_string(i); };
  diffScreen s(numbered(100, line), numbered(100, [&](int64_t i) { return i == 50 ? std::string("x") : line(i); }),
               [](DiffState& d) {
                 d.ExpandUnchanged = true;
                 d.HunkActions = false;
               });
  editor& eo = s.d.eds[0].controller();
  editor& en = s.d.eds[1].controller();
  auto key = [&](platform::Key k, platform::Modifiers mods = 0) {
    platform::SurfaceEvent ev;
    ev.Kind = platform::SurfaceEventKind::KeyDown;
    ev.Key = ev.PhysicalKey = k;
    ev.Mods = mods;
    s.t->Send(ev);
    s.t->Frame();
    s.t->Frame();
  };
  struct row {
    const char* name;
    size_t side;
    platform::Key key;
    platform::Modifiers mods;
  };
  for (const row& r : std::vector<row>{
           {"page down on the new side", 1, platform::Key::PageDown, 0},
           {"caret to the end of the new side", 1, platform::Key::End, platform::ModCtrl},
           {"caret to the start of the old side", 0, platform::Key::Home, platform::ModCtrl},
           {"page down on the old side", 0, platform::Key::PageDown, 0},
           {"lines down on the old side", 0, platform::Key::Down, 0},
       }) {
    editor& ed = r.side == 0 ? eo : en;
    if (!ed.focused) {
      s.t->Click(r.side == 0 ? 200 : 600, 15);
      s.t->Frame();
    }
    double before = ed.scrollY;
    ASSERT_TRUE(ed.focused) << r.name;
    key(r.key, r.mods);
    for (int i = 0; i < 8 && r.key == platform::Key::Down; i++) key(r.key);
    int64_t caret = ed.view.text.LineOf(ed.primary().head);
    double top = ed.view.heights.geometry(caret).textTop;
    EXPECT_NE(ed.scrollY, before) << r.name;
    EXPECT_GE(top, ed.scrollY) << r.name;
    EXPECT_LE(top + 30, ed.scrollY + 300) << r.name;
    EXPECT_EQ(eo.scrollY, en.scrollY) << r.name;
  }
  // A scroll command through the state moves both too.
  double y = en.scrollY;
  s.d.oldActive = false;
  EXPECT_TRUE(s.d.Run(CmdScrollLineDown));
  s.t->Frame();
  EXPECT_EQ(en.scrollY, y + 30);
  EXPECT_EQ(eo.scrollY, y + 30);
}

TEST(DiffView, SidesStayLevelScrollTogetherAndSelectLines) {
  auto line = [](int64_t i) { return "l" + std::to_string(i); };
  std::string was = numbered(60, line);
  std::string now = numbered(62, [&](int64_t i) {
    if (i >= 10 && i < 14) return std::string("new ") + std::to_string(i);
    return line(i < 10 ? i : i - 2);
  });
  std::vector<DiffLineRange> picked;
  diffScreen s(was, now, [&](DiffState& d) {
    d.ExpandUnchanged = true;
    d.LineSelection = true;
    d.OnLineSelection = [&](DiffLineRange r) { picked.push_back(r); };
  });
  s.t->Frame();
  ASSERT_EQ(s.d.model.hunks, (std::vector<diff::Hunk>{{10, 12, 10, 14}}));
  editor& eo = s.d.eds[0].controller();
  editor& en = s.d.eds[1].controller();
  // The old side's two lines get a filler of two more under them.
  EXPECT_EQ(eo.view.heights.geometry(12).textTop, 420);
  EXPECT_EQ(en.view.heights.geometry(14).textTop, 420);
  EXPECT_EQ(eo.view.heights.total(), en.view.heights.total());
  // A wheel over either side scrolls both.
  platform::SurfaceEvent wheel = pointerAt(platform::SurfaceEventKind::Scroll, 200, 150);
  wheel.DY = 100;
  s.t->Send(wheel);
  s.t->Frame();
  EXPECT_EQ(eo.scrollY, 100);
  EXPECT_EQ(en.scrollY, 100);
  wheel.X = 600;
  s.t->Send(wheel);
  s.t->Frame();
  EXPECT_EQ(eo.scrollY, 200);
  EXPECT_EQ(en.scrollY, 200);
  // A press in the new side's gutter selects its line; with Shift it extends the range.
  s.t->Click(402, 75);  // 75 + 200 scrolled: line 9
  s.t->Send(pointerAt(platform::SurfaceEventKind::PointerDown, 402, 135, platform::ModShift));
  s.t->Send(pointerAt(platform::SurfaceEventKind::PointerUp, 402, 135, platform::ModShift));
  s.t->Frame();
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0], (DiffLineRange{DiffSideNew, 9, 9}));
  EXPECT_EQ(picked[1], (DiffLineRange{DiffSideNew, 9, 11}));
  EXPECT_EQ(s.d.SelectedLines(), (DiffLineRange{DiffSideNew, 9, 11}));
  std::vector<base::Rect> gutter = testing::fillsOf(s.t->Scene(), en.theme.Selection);
  EXPECT_TRUE(hasFillAt(gutter, 400, 70)) << gutter.size();  // line 9: 270 − 200
  // The caret stayed where it was: the presses went to the selection of lines.
  EXPECT_EQ(en.sels.size(), 1u);
  EXPECT_EQ(en.primary().head, 0);
}

}  // namespace
}  // namespace vexo::editor
