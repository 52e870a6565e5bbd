// The State and the controller core on the fake engine: a zero State, selections, diagnostics,
// two controllers and a host writer on one Buffer, a controller that fell out of the log,
// the selection history, caret geometry, reveal and the gutter.
#include "vexo/ui/editor/state.h"

#include <gtest/gtest.h>

#include <random>

#include "vexo/ui/editor/view_fixture_test.h"

namespace vexo::editor {
namespace {

// A State whose view shapes on the fake engine (ASCII advance 10 at size 20, rows 30 high).
void onFake(State& s) {
  s.Font = ui::Font{.Family = "mono", .Size = 20};
  s.controller().view.sys = &testing::fakeSystem();
}

TEST(State, AZeroStateIsAWorkingEditor) {
  State s;
  EXPECT_EQ(s.ScrollY(), 0);
  EXPECT_TRUE(s.Folded().empty());
  EXPECT_EQ(s.VisibleLines(), (std::pair<int64_t, int64_t>{0, 0}));
  onFake(s);
  EXPECT_EQ(s.Selections(), (std::vector<Selection>{{0, 0}}));
  ASSERT_TRUE(s.Buffer);
  EXPECT_EQ(s.Buffer->Len(), 0);
  EXPECT_EQ(s.LineTop(0), 0);
  EXPECT_EQ(s.controller().nextID, 1);
}

TEST(State, SetSelections) {
  State s;
  onFake(s);
  s.Buffer = NewBuffer("hello\nworld\nthird");
  s.SetSelections({{3, 99}});
  EXPECT_EQ(s.Selection(), (Selection{3, 17}));
  s.SetSelections(std::vector<Selection>{});
  EXPECT_EQ(s.Selection(), (Selection{3, 17}));
  s.SetSelections({{5, 5}, {1, 1}});
  EXPECT_EQ(s.Cursor(), 1);  // the last one is primary
  EXPECT_EQ(s.Selections().size(), 2u);
  s.SetSelections({{0, 4}, {2, 8}});
  EXPECT_EQ(s.Selections(), (std::vector<Selection>{{0, 8}}));
  EXPECT_EQ(s.SelectedText(), "hello\nwo");
  s.SetSelections({{1, 1}, {7, 7}});
  EXPECT_EQ(s.SelectedText(), "");
  s.GoTo({1000, 0});
  EXPECT_EQ(s.Cursor(), 17);
  EXPECT_EQ(s.controller().reveal, revealCentre);
  s.GoTo({1, 2});
  EXPECT_EQ(s.CursorPos(), (Pos{1, 2}));
}

TEST(State, OptionsAndFitContent) {
  State s;
  s.FitContent = true;
  EXPECT_FALSE(s.options().scrollPastEnd);
  EXPECT_EQ(s.options().minDigits, 3);
  s.FitContent = false;
  s.NoFolding = true;
  EXPECT_TRUE(s.options().scrollPastEnd);
  EXPECT_FALSE(s.options().folding);
}

TEST(State, SetDiagnosticsMapsFromTheirVersion) {
  State s;
  onFake(s);
  s.Buffer = NewBuffer("abcdefgh");
  uint64_t v0 = s.Buffer->Version();
  s.SetDiagnostics(v0, {{5, 6, SeverityWarning, "b", ""}, {0, 3, SeverityError, "a", ""}});
  EXPECT_EQ(s.Diagnostics()[0].Start, 0);  // sorted by start

  s.Buffer->Edit({{0, 0, "XY"}});
  s.SetDiagnostics(v0, {{0, 3, SeverityError, "a", ""}});
  ASSERT_EQ(s.Diagnostics().size(), 1u);
  EXPECT_EQ(s.Diagnostics()[0].Start, 2);
  EXPECT_EQ(s.Diagnostics()[0].End, 5);

  // Text inserted at the edges is not covered; the ones in effect move with edits.
  s.Buffer->Edit({{5, 5, "!"}, {2, 2, "?"}});
  s.Selections();
  EXPECT_EQ(s.Diagnostics()[0].Start, 3);
  EXPECT_EQ(s.Diagnostics()[0].End, 6);

  for (int i = 0; i < 300; i++) s.Buffer->Edit({{0, 0, "z"}});
  s.SetDiagnostics(v0, {{0, 1, SeverityHint, "stale", ""}});
  ASSERT_EQ(s.Diagnostics().size(), 1u);
  EXPECT_EQ(s.Diagnostics()[0].Message, "a");  // too old for the log: nothing changes
}

// Two editors and the host on one Buffer.
struct shared {
  std::shared_ptr<Buffer> buf = NewBuffer("");
  State a, b;
  explicit shared(std::string_view text) {
    buf->Reset(text);
    for (State* s : {&a, &b}) {
      onFake(*s);
      s->Buffer = buf;
    }
  }
};

TEST(Controller, OtherWritersMoveSelectionsWithTheBiasRules) {
  shared t("0123456789\nabcdefghij\n");
  t.a.Select(2, 5);
  t.b.Select(5, 5);
  int64_t idA = t.a.controller().primary().id;
  t.buf->Edit({{2, 2, "<"}, {5, 5, ">"}});  // the host, at both edges and at b's caret
  EXPECT_EQ(t.a.Selection(), (Selection{3, 6}));
  EXPECT_EQ(t.b.Selection(), (Selection{7, 7}));
  t.b.controller().complete.at = 7;
  // b writes; a catches up at its next call.
  t.buf->Edit({{0, 8, ""}});
  EXPECT_EQ(t.a.Selection(), (Selection{0, 0}));
  EXPECT_EQ(t.a.controller().primary().id, idA);
  EXPECT_EQ(t.b.Selection(), (Selection{0, 0}));
  EXPECT_EQ(t.b.controller().complete.at, 0);
}

TEST(Controller, FoldsAnchorsAndAutoClosersFollowLines) {
  std::string text;
  for (int i = 0; i < 40; i++) text += "line " + std::to_string(i) + "\n";
  shared t(text);
  t.a.Selections();
  editor& ed = t.a.controller();
  ed.folds = {{10, 15}, {20, 25}};
  ed.autoclosed = {{0, 8, ")"}};
  ed.anchorLine = 30;
  ed.marked = {{8, 8}};
  // Another writer deletes lines 19..26 and edits line 10's text.
  int64_t s19 = t.buf->Snapshot().LineStart(19), s27 = t.buf->Snapshot().LineStart(27);
  t.buf->Edit({{s19, s27, ""}});
  t.buf->Edit({{t.buf->Snapshot().LineStart(10), t.buf->Snapshot().LineStart(10), "x"}});
  t.buf->Edit({{8, 8, "()"}});
  t.a.Selections();
  EXPECT_EQ(ed.folds, (std::vector<fold>{{10, 15}}));
  EXPECT_EQ(ed.anchorLine, 22);
  EXPECT_EQ(ed.autoclosed[0].at, 10);
  EXPECT_EQ(ed.marked[0].Start, 8);  // a composition grows with text at its edges
  EXPECT_EQ(ed.marked[0].End, 10);
}

TEST(Controller, AViewOutOfTheLogCatchesUpByALineDiff) {
  std::string text;
  for (int i = 0; i < 50; i++) text += "row " + std::to_string(i) + "\n";
  shared t(text);
  t.a.SoftWrap = true;
  t.a.Selections();
  editor& ed = t.a.controller();
  ed.view.setWrap(true, 400);
  ed.view.measureWraps(0, int64_t{1} << 40);
  int64_t at = t.buf->Snapshot().LineStart(40);
  t.a.Select(at, at + 3);  // "row" of line 40
  ed.diags = {{at, at + 6, SeverityError, "x", ""}};
  // Another writer inserts a line at the top 300 times, more than the log keeps.
  for (int i = 0; i < 300; i++) t.b.Buffer->Edit({{0, 0, "new\n"}});
  Selection s = t.a.Selection();
  int64_t moved = t.buf->Snapshot().LineStart(340);
  EXPECT_EQ(s, (Selection{moved, moved + 3}));
  EXPECT_EQ(ed.view.version, t.buf->Version());
  EXPECT_EQ(ed.view.heights.wraps.known, 0);
  EXPECT_EQ(ed.diags[0].Start, moved);
}

TEST(Controller, ScrollAnchorKeepsTheTopLineInPlace) {
  std::string text;
  for (int i = 0; i < 100; i++) text += "l" + std::to_string(i) + "\n";
  shared t(text);
  t.a.Selections();
  editor& ed = t.a.controller();
  ed.viewH = 300;
  ed.setScroll(30 * 50 + 7);
  EXPECT_EQ(ed.anchorLine, 50);
  EXPECT_EQ(ed.anchorOff, 7);
  t.buf->Edit({{0, 0, "a\nb\nc\n"}});
  t.a.Selections();
  ed.restoreScroll();
  EXPECT_EQ(ed.anchorLine, 53);
  EXPECT_EQ(ed.scrollY, 30 * 53 + 7);
}

TEST(Controller, SetSelsAndItsHistory) {
  State s;
  onFake(s);
  s.Buffer = NewBuffer("some text here");
  s.Selections();
  editor& ed = s.controller();
  ed.autoclosed = {{0, 3, ")"}};
  ed.wholeWord = true;
  std::vector<sel> same = ed.sels;
  ed.setSels(same, revealNone);
  EXPECT_TRUE(ed.selUndo.empty());
  EXPECT_TRUE(ed.autoclosed.empty());
  EXPECT_FALSE(ed.wholeWord);
  for (int i = 0; i < 1025; i++) ed.setSels({{i % 7, i % 7, -1, ed.nextID++}}, revealKeep);
  EXPECT_EQ(ed.selUndo.size(), 1024u);
  EXPECT_EQ(ed.selUndo.front().sels[0].head, 0);  // the entry of i = 0's predecessor is gone
  EXPECT_EQ(ed.selUndo.front().sels[0].id, ed.nextID - 1025);
}

// The history is mapped when an entry is taken back; it must equal mapping every entry
// through every change as it happens, also when its bounds drop entries and join the maps
// of the edits between them.
TEST(Controller, LazySelectionHistoryEqualsEagerMapping) {
  for (bool small : {false, true}) {
    std::mt19937 rng(7);
    State s;
    onFake(s);
    s.Buffer = NewBuffer(std::string(200, 'x'));
    s.Selections();
    editor& ed = s.controller();
    if (small) {
      ed.selHistoryLimit = 40 * sizeof(sel);
      ed.replayLimit = 2048;
    }
    std::vector<std::vector<sel>> eager;
    auto pick = [&](int64_t n) { return static_cast<int64_t>(rng() % static_cast<uint64_t>(n + 1)); };
    auto held = [&] {
      int64_t n = 0;
      for (const auto& e : eager) n += static_cast<int64_t>(e.size() * sizeof(sel));
      return n;
    };
    for (int step = 0; step < 1500; step++) {
      int64_t len = s.Buffer->Len();
      if (rng() % 3 == 0) {
        eager.push_back(ed.sels);
        if (eager.size() > editor::kSelHistory) eager.erase(eager.begin());
        while (held() > ed.selHistoryLimit && eager.size() > 1) eager.erase(eager.begin());
        std::vector<sel> next;
        for (int64_t k = 1 + pick(2); k > 0; k--) next.push_back({pick(len), pick(len), -1, ed.nextID++});
        ed.setSels(next, revealNone);
      } else {
        std::vector<Edit> edits;
        for (int64_t k = 1 + pick(2), at = 0; k > 0 && at <= len; k--) {
          int64_t a = std::min(len, at + pick(len / 3)), b = std::min(len, a + pick(5));
          edits.push_back({a, b, std::string(static_cast<size_t>(pick(4)), 'y')});
          at = b + 1;
        }
        uint64_t before = ed.view.version;
        s.Buffer->Edit(edits);
        if (rng() % 50 == 0) {
          for (int k = 0; k < 260; k++) s.Buffer->Edit({{0, 0, "z"}});  // out of the log
        }
        // The eager path: every entry through every list the view replays.
        entries e = s.Buffer->entriesSince(before);
        rope::Text old = ed.view.text;
        s.Selections();
        auto eagerly = [&](const changeList& list) {
          for (auto& entry : eager) {
            for (sel& x : entry) x = mapSel(x, list);
          }
        };
        if (e.ok) {
          for (const logEntry& entry : e.list) eagerly(*entry.list);
        } else {
          eagerly(changesBetween(old, s.Buffer->Snapshot().Text()));
        }
      }
      ASSERT_EQ(ed.selUndo.size(), eager.size());
      if (small) {
        ASSERT_LE(ed.selHistoryBytes(), ed.selHistoryLimit + ed.replayLimit);
      }
      if (step % 100 != 99) continue;
      for (size_t i = 0; i < eager.size(); i++) ASSERT_EQ(ed.takeSels(ed.selUndo[i]), eager[i]) << step << " " << small;
    }
  }
}

// Thousands of carets moved and typed at many times: the history keeps within its bound, and
// undoing selections walks back through the newest of them as they moved with the edits.
TEST(Controller, SelectionHistoryOfManyCaretsIsBounded) {
  State s;
  onFake(s);
  std::string text;
  for (int i = 0; i < 2000; i++) text += "node = x;\n";
  s.Buffer = NewBuffer(text);
  std::vector<Selection> carets;
  for (int64_t i = 0; i < 2000; i++) carets.push_back({i * 10, i * 10 + 4});
  s.SetSelections(carets);
  editor& ed = s.controller();
  ed.selHistoryLimit = 1 << 20;
  ed.replayLimit = 512 << 10;
  std::vector<std::vector<sel>> seen;  // the selections before each move, moved with the text
  for (int i = 0; i < 60; i++) {
    uint64_t before = ed.view.version;
    seen.push_back(ed.sels);
    ASSERT_TRUE(ed.run(i % 3 == 0 ? CmdMoveRight : CmdMoveLeft));
    ed.insert(i % 2 ? "ab" : "c");
    if (i % 4 == 0) {
      ASSERT_TRUE(ed.run(CmdBackspace));
    }
    entries e = s.Buffer->entriesSince(before);
    ASSERT_TRUE(e.ok);
    for (const logEntry& l : e.list) {
      for (auto& x : seen) mapSels(x, *l.list);
    }
    ASSERT_LE(ed.selHistoryBytes(), ed.selHistoryLimit + ed.replayLimit) << i;
  }
  size_t n = ed.selUndo.size();
  EXPECT_GE(n, 8u);
  EXPECT_LT(n, 20u);
  for (size_t k = 0; k < n; k++) {
    ASSERT_TRUE(ed.run(CmdUndoSelection));
    std::vector<sel> want = seen[seen.size() - 1 - k];
    mergeSels(want);
    ASSERT_EQ(ed.sels, want) << k;
  }
  EXPECT_FALSE(ed.run(CmdUndoSelection));
  for (size_t k = 0; k < n; k++) ASSERT_TRUE(ed.run(CmdRedoSelection));
  EXPECT_FALSE(ed.run(CmdRedoSelection));
}

TEST(Controller, CaretsHitsAndVerticalMotionOnWrappedText) {
  State s;
  onFake(s);
  s.Buffer = NewBuffer("hello world\nab\n\nlast line");
  s.Selections();
  editor& ed = s.controller();
  ed.view.setWrap(true, 60);
  ed.view.measureWraps(0, int64_t{1} << 40);
  auto [r, ok] = ed.caretRect(8);  // "wo|rld", second row
  ASSERT_TRUE(ok);
  EXPECT_EQ(r.X, 20);
  EXPECT_EQ(r.Y, 30);
  EXPECT_EQ(ed.offsetAt(25, 35), 8);
  EXPECT_EQ(ed.offsetAt(500, 5), 5);  // past the first row's end: before its last character
  auto [down, goal] = ed.verticalMove(8, 1, -1);
  EXPECT_EQ(goal, 20);
  EXPECT_EQ(down, 14);  // "ab|"
  EXPECT_EQ(ed.verticalMove(14, 1, goal).first, 15);
  EXPECT_EQ(ed.verticalMove(20, 5, goal).first, s.Buffer->Len());
  EXPECT_EQ(ed.verticalMove(2, -1, -1).first, 0);
  ed.folds = {{1, 3}};
  ed.view.heights.setHidden(ed.hiddenSpans());
  EXPECT_FALSE(ed.caretRect(15).second);
  EXPECT_EQ(ed.verticalMove(13, 1, -1).first, s.Buffer->Len());
}

TEST(Controller, RevealLevels) {
  std::string text;
  for (int i = 0; i < 100; i++) text += "l\n";
  State s;
  onFake(s);
  s.Buffer = NewBuffer(text);
  s.Selections();
  editor& ed = s.controller();
  s.Select(2 * 50, 2 * 50);
  EXPECT_EQ(ed.reveal, revealKeep);
  ed.doReveal();  // no view height yet: waits
  EXPECT_EQ(ed.reveal, revealKeep);
  ed.viewH = 300;  // ten rows
  ed.r = {0, 0, 400, 300};
  ed.doReveal();
  EXPECT_EQ(ed.scrollY, 50 * 30 + 30 + 90 - 300);  // three lines of margin below
  s.GoTo({48, 0});
  ed.doReveal();
  EXPECT_EQ(ed.scrollY, 50 * 30 + 30 + 90 - 300);  // already in view: no scroll
  s.GoTo({90, 0});
  ed.doReveal();
  EXPECT_EQ(ed.scrollY, 90 * 30 - (300 - 30) / 2.0);
  ed.folds = {{80, 92}};
  ed.view.heights.setHidden(ed.hiddenSpans());
  ed.reveal = revealKeep;
  ed.doReveal();
  EXPECT_TRUE(ed.folds.empty());  // a caret in a fold unfolds it
}

TEST(Controller, GutterRoomForThreeDigitsAtLeast) {
  auto width = [](int lines) {
    State s;
    onFake(s);
    s.Buffer = NewBuffer(std::string(lines - 1, '\n'));
    s.Selections();
    return s.controller().gutterWidth();
  };
  // 10 × 3 + 15 numbers, 24 chevrons, 4 padding.
  EXPECT_EQ(width(9), 73);
  EXPECT_EQ(width(999), 73);
  EXPECT_EQ(width(1000), 83);
}

TEST(Controller, BindingCostsTheVisibleLinesNotTheFile) {
  std::string many;
  many.reserve(10 << 20);
  while (many.size() < (10u << 20)) many += "const value = compute(alpha, beta);\n";
  std::string single(10 << 20, 'w');
  for (const std::string* text : {&many, &single}) {
    State s;
    onFake(s);
    s.Buffer = NewBuffer(*text);
    s.Selections();
    editor& ed = s.controller();
    ed.viewH = 600;
    auto [first, last] = ed.visibleLines(0, 600);
    for (int64_t n = first; n <= last; n++) ed.view.line(n);
    EXPECT_EQ(ed.view.laidOut, last - first + 1);
    EXPECT_LE(ed.view.laidOut, 21);
  }
}

}  // namespace
}  // namespace vexo::editor

namespace vexo::editor {
namespace {

TEST(State, ShowHoverCollectsTheDiagnosticsAtItsStart) {
  State s;
  onFake(s);
  s.Buffer = NewBuffer("abcdefghij");
  s.SetDiagnostics(s.Buffer->Version(), {{2, 2, SeverityInfo, "empty", ""},
                                         {1, 4, SeverityError, "wide", ""},
                                         {5, 6, SeverityHint, "after", ""}});
  s.ShowHover(3, 4, "doc", nullptr);
  hover& h = s.controller().hover;
  ASSERT_EQ(h.diags.size(), 2u);  // an empty one counts one byte
  EXPECT_EQ(h.diags[0].Message, "wide");  // sorted by start
  s.ShowHover(5, 6, "again", nullptr);
  EXPECT_EQ(h.diags.size(), 2u);  // a list already present stays
  EXPECT_EQ(h.text, "again");
  s.Buffer->Edit({{0, 0, "x"}});
  s.Selections();
  EXPECT_FALSE(s.controller().hover.shown);  // an edit closes it
}

TEST(Controller, SharedScrollClampsToTheLargestLimit) {
  State a, b;
  for (State* s : {&a, &b}) onFake(*s);
  a.Buffer = NewBuffer(std::string(99, '\n'));
  b.Buffer = NewBuffer(std::string(9, '\n'));
  a.Selections();
  b.Selections();
  sharedScroll group;
  group.eds = {&a.controller(), &b.controller()};
  for (State* s : {&a, &b}) s->controller().viewH = 300;
  group.set(1e9);
  EXPECT_EQ(group.y, 100 * 30 - 30);  // scrolling past the end: one row stays
  EXPECT_EQ(b.ScrollY(), group.y);
}

}  // namespace
}  // namespace vexo::editor
