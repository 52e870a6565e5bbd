/*
 * Drives the gutter diff through an editor and its commands, and the diff model directly on pairs
 * of buffers. The gutter tests share a fixture that holds a state and its base; after an edit or a
 * changed setting it is synced again before signs are read. The model tests do this by hand: set,
 * update, change a buffer, update, compare. Expected hunks give the old range, then the new one,
 * each as first line and end, from 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/diffside.h"
#include "vexo/ui/editor/diffmodel_check_test.h"
#include "vexo/ui/editor/screen_fixture_test.h"
#include "vexo/ui/editor/state.h"

namespace vexo::editor {
namespace {

// An editor whose gutter diff runs against a base, brought up to date as a build does.
struct gutterDiff {
  State st;
  std::shared_ptr<Buffer> base;
  gutterDiff(std::string_view was, std::string_view now) : base(NewBuffer(was)) {
    st.Buffer = NewBuffer(now);
    st.DiffBase = base;
    sync();
  }
  editor& ed() { return st.controller(); }
  // The order matters: ensure runs first, then the editor gets the state's options, then the diff
  // is synced from them. Tests call this again after changing DiffBase or ReadOnly, which the
  // editor takes from those options.
  void sync() {
    st.ensure();
    editor& e = ed();
    e.o = st.options();
    e.syncGitDiff();
  }
  std::vector<int> statuses() {
    std::vector<int> out;
    for (int64_t n = 0; n < ed().view.text.LineCount(); n++) out.push_back(ed().git->status(n));
    return out;
  }
  void caretOnLine(int64_t line) {
    int64_t at = st.Buffer->Snapshot().LineStart(line);
    st.Select(at, at);
  }
};

TEST(GutterDiff, StatusesAndRevertOfTheEdgeCases) {
  struct row {
    const char* name;
    const char* base;
    const char* now;
    std::vector<int> status;
    int64_t caretLine;  // where revertHunk runs
  };
  // A deletion has no new line of its own: taking b out of a, b, c puts sign 3 on c, which moved
  // up, while taking out the last line c puts it on b. An empty text still counts as one line, so
  // "all removed" has one sign.
  for (const row& r : std::vector<row>{
           {"equal", "a\nb\nc", "a\nb\nc", {0, 0, 0}, -1},
           {"appended", "a\nb", "a\nb\nc", {0, 0, 1}, 2},
           {"last deleted", "a\nb\nc", "a\nb", {0, 3}, 1},
           {"changed", "a\nb\nc", "a\nB\nc", {0, 2, 0}, 1},
           {"deleted inside", "a\nb\nc", "a\nc", {0, 3}, 1},
           {"empty line replaced", "a\n\nc", "a\nx\nc", {0, 2, 0}, 1},
           {"all removed", "a\nb", "", {3}, 0},
           {"all new", "", "a\nb", {1, 1}, 0},
       }) {
    gutterDiff g(r.base, r.now);
    ASSERT_TRUE(g.ed().git) << r.name;
    EXPECT_EQ(g.statuses(), r.status) << r.name;
    if (r.caretLine < 0) continue;
    g.caretOnLine(r.caretLine);
    ASSERT_TRUE(g.ed().run(CmdRevertHunk)) << r.name;
    EXPECT_EQ(g.st.Buffer->String(), r.base) << r.name;
    g.ed().undo(false);
    EXPECT_EQ(g.st.Buffer->String(), r.now) << r.name;  // one undo step
  }
}

TEST(GutterDiff, NoHunksForTheSameBufferAndReadOnlyRefusesRevert) {
  gutterDiff g("a\nb", "a\nc");
  g.st.DiffBase = g.st.Buffer;
  g.sync();
  EXPECT_TRUE(g.ed().git->d.hunks.empty());
  g.st.DiffBase = g.base;
  g.st.ReadOnly = true;
  g.sync();
  g.caretOnLine(1);
  EXPECT_EQ(g.statuses(), (std::vector<int>{0, 2}));
  EXPECT_FALSE(g.ed().run(CmdRevertHunk));
  // A diff side of a diff view has no gutter diff.
  diffSide side;
  // Set on the editor itself and followed by syncGitDiff alone: the fixture's sync would overwrite
  // o with the state's options and lose the decor.
  g.ed().o.decor = &side;
  g.ed().syncGitDiff();
  EXPECT_FALSE(g.ed().git);
}

TEST(GutterDiff, NextAndPreviousWrapAround) {
  gutterDiff g("0\n1\n2\n3\n4\n5\n6", "0\nX\n2\n3\n4\nY\n6");
  g.caretOnLine(3);
  auto line = [&] { return g.st.CursorPos().Line; };
  ASSERT_TRUE(g.ed().run(CmdNextHunk));
  EXPECT_EQ(line(), 5);
  ASSERT_TRUE(g.ed().run(CmdNextHunk));
  EXPECT_EQ(line(), 1);  // wrapped
  ASSERT_TRUE(g.ed().run(CmdPreviousHunk));
  EXPECT_EQ(line(), 5);  // wrapped back
  ASSERT_TRUE(g.ed().run(CmdPreviousHunk));
  EXPECT_EQ(line(), 1);
}

TEST(GutterDiff, AnInsertionIntoEqualLinesIsShownWhereItWasTyped) {
  gutterDiff g("x\nx\nx\n", "x\nx\nx\n");
  g.st.Buffer->Edit({{0, 0, "x\n"}});
  g.sync();
  // Four equal lines against three: a sign on any one x would be a correct diff, so this pins it
  // to the edit at offset 0. The fifth entry is the empty line after the last newline.
  EXPECT_EQ(g.statuses(), (std::vector<int>{1, 0, 0, 0, 0}));
}

TEST(DiffModel, RevertThenAcceptRoundTrip) {
  auto oldBuf = NewBuffer("a\nb\nc\nd\n"), newBuf = NewBuffer("a\nB\nc\nd\ne\n");
  diffModel m;
  m.set(oldBuf, newBuf);
  ASSERT_TRUE(m.update());
  ASSERT_EQ(m.hunks.size(), 2u);
  // The change of b is hunk 0 and the added e is hunk 1. An update has to follow before the next
  // index is used, since hunks describe the texts of the last update.
  m.accept(1);  // the old text takes "e"
  m.update();
  ASSERT_EQ(m.hunks.size(), 1u);
  EXPECT_EQ(oldBuf->String(), "a\nb\nc\nd\ne\n");
  m.revert(0);  // the new text takes "b" back
  m.update();
  EXPECT_TRUE(m.hunks.empty());
  EXPECT_EQ(newBuf->String(), oldBuf->String());
  m.revert(7);  // out of range: nothing
  EXPECT_FALSE(m.update());
}

TEST(DiffModel, TypingReDiffsAWindowAndALargeWindowGoesFull) {
  std::string text;
  for (int i = 0; i < 30'000; i++) text += "line " + std::to_string(i) + "\n";
  auto oldBuf = NewBuffer(text), newBuf = NewBuffer(text);
  diffModel m;
  m.set(oldBuf, newBuf);
  m.update();
  newBuf->Edit({{0, 0, "top\n"}});
  int64_t mid = newBuf->Snapshot().LineStart(15'000);
  newBuf->Edit({{mid, mid + 4, "LINE"}});
  uint64_t v = m.version;
  ASSERT_TRUE(m.update());
  EXPECT_EQ(m.version, v + 1);
  EXPECT_EQ(m.hunks, (std::vector<diff::Hunk>{{0, 0, 0, 1}, {14'999, 15'000, 15'000, 15'001}}));
  testing::expectValidHunks(m);
  // Two edits 25,000 lines apart in one update: the window would pass 20,000 lines.
  newBuf->Edit({{0, 4, ""}});
  // With "top" gone, old and new line numbers agree again, so each hunk expected below has the
  // same range on both sides.
  int64_t late = newBuf->Snapshot().LineStart(29'000);
  newBuf->Edit({{late, late, "x"}});
  ASSERT_TRUE(m.update());
  EXPECT_EQ(m.hunks, (std::vector<diff::Hunk>{{14'999, 15'000, 14'999, 15'000}, {29'000, 29'001, 29'000, 29'001}}));
  testing::expectValidHunks(m);
}

TEST(DiffModel, QueriesOfLinesAndSpans) {
  auto oldBuf = NewBuffer("a\nb\nc\nd"), newBuf = NewBuffer("a\nX\nc");
  diffModel m;
  m.set(oldBuf, newBuf);
  m.update();
  // The second hunk has B0 = 3 in a new text of three lines, so no new line has that number.
  ASSERT_EQ(m.hunks, (std::vector<diff::Hunk>{{1, 2, 1, 2}, {3, 4, 3, 3}}));
  EXPECT_EQ(m.hunkAtNew(0), -1);
  EXPECT_EQ(m.hunkAtNew(1), 0);
  EXPECT_EQ(m.hunkAtNew(2), 1);  // the deletion past the end shows on the last line
  EXPECT_EQ(m.pastEnd(), 1);
  EXPECT_EQ(m.hunksTouching(0, 0), (std::vector<int64_t>{}));
  EXPECT_EQ(m.hunksTouching(0, 2), (std::vector<int64_t>{0, 1}));
}

}  // namespace
}  // namespace vexo::editor

namespace vexo::editor {
namespace {

TEST(GutterDiff, SignsAndOverviewMarkersArePainted) {
  testing::liveEditor s("a\nB\nc\nd\n");
  s.st.DiffBase = NewBuffer("a\nb\nc\nd\ne\n");
  s.move(200, 100);  // the pointer in: the overview strip shows
  s.t->Frame();
  editor& ed = s.ed();
  ASSERT_TRUE(ed.git);
  const Theme& th = ed.theme;
  std::vector<base::Rect> modified = testing::fillsOf(s.t->Scene(), th.Modified);
  ASSERT_EQ(modified.size(), 2u);  // the sign of line 1 and its overview marker
  EXPECT_LT(modified[0].X, ed.gutterW);
  EXPECT_NEAR(modified[0].Y, ed.view.lineHeight, 1);
  EXPECT_GT(modified[1].X, 400 - 11);
  // The deletion after the last line: a marker on the overview strip, a triangle in the gutter.
  EXPECT_EQ(testing::fillsOf(s.t->Scene(), th.Deleted).size(), 1u);
}

}  // namespace
}  // namespace vexo::editor
