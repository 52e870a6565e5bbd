// Drag selection across the rows of a list, its scroll near the list's edges, and the column
// block of cell selection in table lists.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/lists/internal.h"

namespace vexo::ui {
namespace {

using K = platform::SurfaceEventKind;
using platform::Key;
using platform::ModCtrl;
using platform::ModShift;
using testing::keyDown;
using testing::pointer;

// A drag-selecting list of rows 20 high whose top edge lies 100 below the window's.
struct dragList {
  ListState s;
  KeySet sel;
  int n = 100;
  float height = 200;
  std::map<int, uint64_t> built;
  std::unique_ptr<Tester> t;

  explicit dragList(float h = 200) : height(h) {
    s.Selection = &sel;
    s.DragSelect = true;
    t = coreNewTester(
        [this](Context& c) {
          built.clear();
          Column(c).Fill().Children([&] {
            Box(c).Height(100).Shrink(0);
            List(c, &s, n, [&](int i) { built[i] = Box(c).Height(20).ID(); })
                .Height(height)
                .Shrink(0);
          });
        },
        200, 400, {.Text = &testing::fakeText()});
    t->Frame();
  }
  float yOf(int row) { return testing::boxOf(*t, built.at(row)).value().Y + 10; }
  void send(K kind, float y, platform::Modifiers mods = 0, float x = 50) {
    platform::SurfaceEvent ev = pointer(kind, x, y);
    ev.Mods = mods;
    t->Send(ev);
    t->settle();
  }
  // Presses at a window y on a row and moves sideways past the drag threshold.
  void grab(float y, platform::Modifiers mods = 0) {
    send(K::PointerMove, y, mods);
    send(K::PointerDown, y, mods);
    send(K::PointerMove, y, mods, 56);
  }
  std::set<int> chosen() const {
    std::set<int> r;
    for (int i = 0; i < n; ++i) {
      if (sel.has(i)) r.insert(i);
    }
    return r;
  }
  detail::state* list() {
    for (auto& [id, st] : t->runtime().states) {
      if (st->shownList == &s) return st;
    }
    return nullptr;
  }
};

std::set<int> range(int lo, int hi) {
  std::set<int> r;
  for (int i = lo; i <= hi; ++i) r.insert(i);
  return r;
}

TEST(DragSelect, SelectsTheRowsBetweenPressAndPointer) {
  struct {
    const char* what;
    std::set<int> before;
    platform::Modifiers mods;
    std::vector<int> path;  // rows the pointer visits after the press on row 3
    std::set<int> after;
  } cases[] = {
      {"down to row 7", {}, 0, {7}, range(3, 7)},
      {"and back to row 5", {}, 0, {7, 5}, range(3, 5)},
      {"earlier rows go", {0}, 0, {7}, range(3, 7)},
      {"Ctrl at the press keeps earlier rows", {0}, ModCtrl, {7, 5}, {0, 3, 4, 5}},
      {"up past the top row of the view", {}, 0, {0}, range(0, 3)},
  };
  for (const auto& c : cases) {
    dragList l;
    for (int r : c.before) l.sel.set(r, true);
    l.grab(l.yOf(3), c.mods);
    EXPECT_TRUE(l.s.DragSelecting()) << c.what;
    float y = 0;
    for (int r : c.path) {
      y = l.yOf(r);
      l.send(K::PointerMove, y, c.mods);
    }
    l.send(K::PointerUp, y, c.mods);
    EXPECT_EQ(l.chosen(), c.after) << c.what;
    EXPECT_FALSE(l.s.DragSelecting()) << c.what;
  }
}

TEST(DragSelect, APressThatStaysSelectsNothingByDragging) {
  dragList l;
  float y = l.yOf(3);
  l.send(K::PointerMove, y);
  l.send(K::PointerDown, y);
  l.send(K::PointerMove, y + 2);
  EXPECT_FALSE(l.s.DragSelecting());
  l.send(K::PointerUp, y + 2);
  EXPECT_EQ(l.chosen(), std::set<int>{3});
}

// The scroll step grows with the distance into the edge zone (32, or half a short list), up
// to 32 a frame.
TEST(DragSelect, ScrollsNearTheEdges) {
  struct {
    float height, at;  // the pointer's y in the list
    float step;
  } cases[] = {
      {200, -10, -21}, {200, -80, -32}, {200, 100, 0}, {200, 195, 13.5f}, {40, 15, -2.5f},
  };
  for (const auto& c : cases) {
    dragList l(c.height);
    l.s.ScrollTo(50, AlignStart);
    l.t->Frame();
    l.grab(100 + c.height / 2);  // where the list does not scroll by itself
    ASSERT_TRUE(l.s.DragSelecting()) << c.height << " " << c.at;
    l.t->runtime().surfaceEvent(pointer(K::PointerMove, 50, 100 + c.at));  // no frame yet
    detail::state* st = l.list();
    float y0 = st->scrollY;
    detail::scrollDragSelect(l.t->runtime());
    EXPECT_FLOAT_EQ(st->scrollY - y0, c.step) << c.height << " " << c.at;
  }
}

// A table list of ten rows with the visible columns (row header, A, B, C).
struct table {
  ListState s;
  KeySet sel;
  std::unique_ptr<Tester> t;

  table() {
    s.Selection = &sel;
    s.CellSelect = true;
    t = coreNewTester(
        [this](Context& c) {
          detail::engine& rt = *c.runtime();
          Element l = Box(c).Fill();
          ++rt.building;
          detail::buildListOf(c, l.resolve(), s, 10, [&](int) { Box(c).Height(20); },
                              detail::listTable);
          rt.endBuild();
          s.core().tableCols = {{"#", 0, true, 0}, {"A", 1}, {"B", 2}, {"C", 3}};
        },
        200, 300, {.Text = &testing::fakeText()});
    t->Frame();
    t->Click(50, 50);  // row 2 becomes the current row and the list takes the focus
  }
  void key(Key k, platform::Modifiers mods = 0) {
    t->Send(keyDown(k, mods));
    t->settle();
  }
  std::set<int> chosen() const {
    std::set<int> r;
    for (int i = 0; i < 10; ++i) {
      if (sel.has(i)) r.insert(i);
    }
    return r;
  }
};

TEST(CellSelect, KeysMoveAndGrowTheColumnBlock) {
  using cols = std::vector<std::string>;
  struct press {
    Key key;
    platform::Modifiers mods;
  };
  struct {
    const char* what;
    ColumnRange start;
    std::vector<press> keys;
    cols selected;
    std::string cursor;
    std::set<int> rows;
  } cases[] = {
      {"Left never lands on the row header", {"A", "A"}, {{Key::Left, 0}}, {"A"}, "A", {2}},
      {"Shift+Right twice grows the block",
       {"A", "A"},
       {{Key::Right, ModShift}, {Key::Right, ModShift}},
       {"A", "B", "C"},
       "C",
       {1, 2}},
      {"a plain Left then collapses it",
       {"A", "A"},
       {{Key::Right, ModShift}, {Key::Right, ModShift}, {Key::Left, 0}},
       {"B"},
       "B",
       {2}},
      {"Right on the last column collapses and chooses the row",
       {"C", "A"},
       {{Key::Right, 0}},
       {"C"},
       "C",
       {2}},
      {"Down keeps the cursor's column alone", {"C", "A"}, {{Key::Down, 0}}, {"C"}, "C", {3}},
      {"Ctrl+A selects every column", {"B", "B"}, {{Key::A, ModCtrl}}, {"A", "B", "C"}, "B",
       range(0, 9)},
  };
  for (const auto& c : cases) {
    table tb;
    tb.sel.set(1, true);
    tb.s.Cells = c.start;
    for (const press& p : c.keys) tb.key(p.key, p.mods);
    EXPECT_EQ(tb.s.SelectedColumns(), c.selected) << c.what;
    EXPECT_EQ(tb.s.Cells.Cursor, c.cursor) << c.what;
    EXPECT_EQ(tb.chosen(), c.rows) << c.what;
  }
}

TEST(CellSelect, WhichCellsAreSelected) {
  table tb;
  tb.sel.set(2, true);
  // Columns are the caller's indices: 0 the row header, 1 to 3 the columns A to C.
  tb.s.Cells = {"B", "A"};
  EXPECT_TRUE(tb.s.CellSelected(2, 1));
  EXPECT_TRUE(tb.s.CellSelected(2, 2));
  EXPECT_FALSE(tb.s.CellSelected(2, 3));
  EXPECT_FALSE(tb.s.CellSelected(2, 0));  // a row header only with All
  EXPECT_FALSE(tb.s.CellSelected(3, 1));  // the row is not chosen
  EXPECT_FALSE(tb.s.CellSelected(2, 9));  // no such column
  tb.s.Cells.All = true;
  EXPECT_TRUE(tb.s.CellSelected(2, 0));
  EXPECT_EQ(tb.s.SelectedColumns(), (std::vector<std::string>{"A", "B", "C"}));
  // An anchor that names a hidden column makes the block empty.
  tb.s.Cells = {"A", "Z"};
  EXPECT_TRUE(tb.s.SelectedColumns().empty());
  EXPECT_FALSE(tb.s.CellSelected(2, 1));
  // Without cell selection a chosen row is chosen in every column.
  tb.s.CellSelect = false;
  EXPECT_TRUE(tb.s.CellSelected(2, 3));

  tb.s.CellSelect = true;
  tb.s.SelectColumns("C", "B");
  EXPECT_EQ(tb.chosen(), range(0, 9));
  EXPECT_EQ(tb.s.SelectedColumns(), (std::vector<std::string>{"B", "C"}));
}

}  // namespace
}  // namespace vexo::ui
