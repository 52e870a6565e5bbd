// The grid view through the tester: columns, rows of cells, keys in two dimensions and
// type-ahead.
#include "vexo/ui/grid_view.h"

#include <gtest/gtest.h>

#include <map>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/scroll_core.h"

namespace vexo::ui {
namespace {

using platform::Key;
using testing::keyDown;

struct Grid {
  GridState g;
  int n = 10;
  float minWidth = 40;  // 4 columns in 200 with a gap of 8
  Direction dir = LeftToRight;
  int sel = 0;
  std::vector<std::string> labels;
  std::map<int, uint64_t> cells;
  std::unique_ptr<Tester> t;

  Grid() {
    g.Selected = &sel;
    t = coreNewTester(
        [this](Context& c) {
          cells.clear();
          Box(c).Fill().Direction(dir).Children([&] {
            GridView(c, &g, n, [&](int i) { cells[i] = Box(c).Grow(1).ID(); }, minWidth, 30)
                .Fill();
          });
        },
        200, 300, {.Text = &testing::fakeText()});
    t->Frame();
  }
  detail::state* cell(int i) { return t->runtime().existing(cells.at(i)); }
  std::pair<float, float> centre(int i) {
    detail::state* st = cell(i);
    return {st->x + st->w / 2, st->y + st->h / 2};
  }
  void send(platform::SurfaceEventKind kind, float x, float y) {
    t->Send(testing::pointer(kind, x, y));
    t->settle();
  }
  // Presses at a point, moves past the drag threshold and on to another, still pressed.
  void drag(std::pair<float, float> from, float x, float y) {
    send(platform::SurfaceEventKind::PointerMove, from.first, from.second);
    send(platform::SurfaceEventKind::PointerDown, from.first, from.second);
    send(platform::SurfaceEventKind::PointerMove, from.first + 6, from.second + 6);
    send(platform::SurfaceEventKind::PointerMove, x, y);
  }
  void focus() {
    detail::state* st = cell(0);
    t->Click(st->x + 2, st->y + 2);
  }
};

TEST(GridView, Columns) {
  struct {
    float minWidth;
    int cols;
  } cases[] = {{40, 4}, {208 / 3.5f - 8, 3}, {500, 1}};
  for (auto c : cases) {
    Grid g;
    g.minWidth = c.minWidth;
    g.t->Frame();
    g.t->Frame();
    EXPECT_EQ(g.g.cols, c.cols) << c.minWidth;
  }
  // A partial last row keeps the cell width of full rows.
  Grid g;
  ASSERT_EQ(g.g.cols, 4);
  EXPECT_EQ(g.cells.size(), 10u);
  EXPECT_EQ(g.cell(9)->w, g.cell(0)->w);
  EXPECT_EQ(g.cell(8)->y, g.cell(9)->y);
  EXPECT_GT(g.cell(8)->y, g.cell(4)->y);
}

TEST(GridView, KeysInTwoDimensions) {
  Grid g;
  g.sel = 2;
  g.t->Frame();
  g.focus();  // a click chooses the cell and focuses the grid
  ASSERT_EQ(g.sel, 0);
  ASSERT_TRUE(g.g.Focused(*g.t->runtime().pub));
  struct {
    Key key;
    int want;
  } steps[] = {{Key::Right, 1}, {Key::Down, 5}, {Key::Right, 6}, {Key::Down, 9},
               {Key::Down, 9}, {Key::Right, 9}, {Key::Up, 5},    {Key::Left, 4},
               {Key::End, 9},  {Key::Home, 0},  {Key::Left, 0}};
  for (auto s : steps) {
    g.t->Send(keyDown(s.key));
    EXPECT_EQ(g.sel, s.want) << int(s.key);
  }
  g.dir = RightToLeft;
  g.t->Frame();
  g.t->Send(keyDown(Key::Left));
  EXPECT_EQ(g.sel, 1);
}

TEST(GridView, TypeAhead) {
  Grid g;
  g.labels = {"Red", "green", "Rose", "ruby", "blue", "grey", "rust", "x", "y", "z"};
  g.g.Label = [&](int i) { return g.labels[size_t(i)]; };
  g.t->Frame();
  g.focus();
  auto letter = [](char ch) { return Key(int(Key::A) + (ch - 'a')); };
  g.t->Send(keyDown(letter('r')));  // the next item after the current one
  EXPECT_EQ(g.sel, 2);
  g.t->Send(keyDown(letter('u')));  // "ru": the current item first while typing a word
  EXPECT_EQ(g.sel, 3);
}

}  // namespace
}  // namespace vexo::ui

namespace vexo::ui {
namespace {

TEST(GridView, ReorderingByDragging) {
  // Four columns of cells 30 high; cell i's centre from the last layout.
  struct {
    const char* what;
    int from;
    int to;
    float dx;  // from the target cell's centre
    std::vector<int> items;
    int at;  // -1: no call
  } cases[] = {
      {"on its own leading half", 5, 5, -5, {}, -1},
      {"on its own trailing half", 5, 5, 5, {}, -1},
      {"on the trailing half of another", 0, 6, 5, {0}, 7},
      {"on the leading half of another", 7, 2, -5, {7}, 2},
  };
  for (const auto& c : cases) {
    Grid g;
    std::vector<std::pair<std::vector<int>, int>> calls;
    g.g.Reorder = [&](const std::vector<int>& items, int at) { calls.push_back({items, at}); };
    g.t->Frame();
    auto [x1, y1] = g.centre(c.to);
    g.drag(g.centre(c.from), x1 + c.dx, y1);
    g.send(platform::SurfaceEventKind::PointerUp, x1 + c.dx, y1);
    if (c.at < 0) {
      EXPECT_TRUE(calls.empty()) << c.what;
    } else {
      ASSERT_EQ(calls.size(), 1u) << c.what;
      EXPECT_EQ(calls[0].first, c.items) << c.what;
      EXPECT_EQ(calls[0].second, c.at) << c.what;
    }
  }
}

TEST(GridView, DroppingSelectedItemsBelowTheLastRow) {
  Grid g;
  KeySet sel;
  sel.set(1, true);
  sel.set(4, true);
  g.g.Selection = &sel;
  std::vector<std::pair<std::vector<int>, int>> calls;
  g.g.Reorder = [&](const std::vector<int>& items, int at) { calls.push_back({items, at}); };
  g.t->Frame();
  g.drag(g.centre(4), 100, 250);
  const auto& drag = g.t->runtime().scr.drag;
  ASSERT_TRUE(drag && drag->count);
  EXPECT_EQ(drag->count(drag->value), 2);  // the badge counts both selected items
  g.send(platform::SurfaceEventKind::PointerUp, 100, 250);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, (std::vector<int>{1, 4}));
  EXPECT_EQ(calls[0].second, 10);
}

}  // namespace
}  // namespace vexo::ui
