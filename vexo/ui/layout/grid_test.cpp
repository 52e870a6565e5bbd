/*
 * Checks grid layout by building small element trees, laying them out and comparing the resulting
 * rectangles or node state. Most tests go through layOut or checkLayout, where a builder pushes
 * elements into out and the rectangles are matched in that same order. The others drive a tester
 * frame by frame, because they look at what survives or changes between passes. Expected boxes
 * come from hand-worked tables, from running the same random items through both occupancy methods
 * of gridPlace, and from a data file parsed by readOracle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <vector>

#include "vexo/base/source_path.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/layout/layout_cases_test.h"

namespace vexo::ui {

using namespace detail;
namespace {

using testing::Build;
using testing::layOut;

// A grid container at the window's top-left, with items added by fn.
Build grid(std::function<Element(Context&)> box,
           std::function<void(Context&, std::vector<Element>&)> items) {
  // Captured by value, since the closure runs after grid has returned and its parameters are gone.
  // The items are added inside Children, which makes them the container's children.
  return [=](Context& c, std::vector<Element>& out) { box(c).Children([&] { items(c, out); }); };
}

Element sized(Context& c, float w, float h) { return Box(c).Size(w, h); }

using Case = testing::layoutCase;

TEST(Grid, PlacesAndSizes) {
  // Each case holds a name, a builder, the expected rectangles in push order and an optional flag
  // that turns the layout right to left. Elements that are not pushed have no expected rectangle.
  std::vector<Case> cases = {
      {"no explicit columns: one automatic column, every item in its own row",
       grid([](Context& c) { return Box(c).Grid().Width(100); },
            [](Context& c, auto& out) {
              // An empty track list still gives one automatic column, which stretches to 100. The
              // first item moves the cursor past that column, so the second wraps to the next row
              // at y 10.
              out.push_back(Box(c).Height(10));
              out.push_back(Box(c).Height(20));
            }),
       {{0, 0, 100, 10}, {0, 10, 100, 20}}},
      {"three equal columns, five items: two rows, widths ignore content",
       grid([](Context& c) { return Box(c).Grid().Columns(3).Width(320).GapX(10); },
            [](Context& c, auto& out) {
              // Two gaps leave 320 - 20 = 300, so each column is 100. The minimum width on the
              // first item must not disturb this, as fraction tracks ignore content when the width
              // is finite.
              for (int i = 0; i < 5; ++i) out.push_back(Box(c).Height(10).MinWidth(i == 0 ? 5 : 0));
            }),
       {{0, 0, 100, 10},
        {110, 0, 100, 10},
        {220, 0, 100, 10},
        {0, 10, 100, 10},
        {110, 10, 100, 10}}},
      {"a start line beyond the explicit columns widens the grid with automatic columns",
       grid(
           [](Context& c) {
             // Columns four and five are automatic: the fourth is empty and stays 0 wide, the
             // fifth takes 20, so the item starts at 10 + 10 + 10 = 30. Justifying to the start
             // matters, because otherwise both would also share the leftover width.
             return Box(c)
                 .Grid()
                 .Justify(AlignStart)
                 .ColumnTracks({FixedTrack(10), FixedTrack(10), FixedTrack(10)});
           },
           [](Context& c, auto& out) { out.push_back(sized(c, 20, 5).ColumnStart(5)); }),
       {{30, 0, 20, 5}}},
      {"a negative span runs to the end of the explicit columns",
       grid(
           [](Context& c) {
             return Box(c).Grid().ColumnTracks(
                 {FixedTrack(10), FixedTrack(20), FixedTrack(30), FixedTrack(40)});
           },
           [](Context& c, auto& out) {
             // Column 2 is index 1, so the span becomes 4 - 1 = 3 columns, 20 + 30 + 40 = 90 wide.
             out.push_back(Box(c).Height(5).ColumnStart(2).ColumnSpan(-1));
           }),
       {{10, 0, 90, 5}}},
      {"sparse placement: a two-column item skips the hole and later items do not fill it",
       grid(
           [](Context& c) {
             return Box(c).Grid().ColumnTracks({FixedTrack(10), FixedTrack(10), FixedTrack(10)});
           },
           [](Context& c, auto& out) {
             out.push_back(Box(c).Height(5).ColumnSpan(2));
             // The cursor stands at column index 2 and 2 + 2 exceeds 3, so this item wraps. The
             // third item continues after it at x 20 in the second row, and the hole in the first
             // row stays empty.
             out.push_back(Box(c).Height(5).ColumnSpan(2));
             out.push_back(Box(c).Height(5));
           }),
       {{0, 0, 20, 5}, {0, 5, 20, 5}, {20, 5, 10, 5}}},
      {"an explicit column left of the cursor goes one row down",
       grid(
           [](Context& c) {
             return Box(c).Grid().ColumnTracks({FixedTrack(10), FixedTrack(10), FixedTrack(10)});
           },
           [](Context& c, auto& out) {
             out.push_back(Box(c).Height(5).ColumnStart(3));
             // The cursor is at index 2 after the first item. Index 0 lies before it, so the row
             // advances even though that cell in the first row is free.
             out.push_back(Box(c).Height(5).ColumnStart(1));
           }),
       {{20, 0, 10, 5}, {0, 5, 10, 5}}},
      {"explicit rows and columns; an automatic column in an explicit row finds a free cell",
       grid(
           [](Context& c) {
             return Box(c).Grid().ColumnTracks({FixedTrack(10), FixedTrack(10)});
           },
           [](Context& c, auto& out) {
             out.push_back(Box(c).Height(5).RowStart(1).ColumnStart(1));
             // The fully explicit item is marked first, so the scan of row one finds column index
             // 0 taken and settles on index 1.
             out.push_back(Box(c).Height(5).RowStart(1));
             // Its height of 7 is split over two automatic rows of 3.5 each, below a first row of
             // 5.
             out.push_back(Box(c).Height(7).RowStart(2).RowSpan(2));
           }),
       {{0, 0, 10, 5}, {10, 0, 10, 5}, {0, 5, 10, 7}}},
      {"a single half fraction takes half the leftover",
       grid([](Context& c) { return Box(c).Grid().ColumnTracks({Fr(0.5f)}).Width(200); },
            [](Context& c, auto& out) { out.push_back(Box(c).Height(5)); }),
       {{0, 0, 100, 5}}},
      {"indefinite width: fractions 1 and 2 share the unit their items need",
       [](Context& c, std::vector<Element>& out) {
         Box(c).Row().AlignItems(AlignStart).Children([&] {
           // Children runs while the argument of the outer push_back is evaluated, so both items
           // enter out before the grid and the grid's rectangle is expected last.
           out.push_back(Box(c).Grid().ColumnTracks({Fr(1), Fr(2)}).Children([&] {
             // The first item needs a unit of 100 / 1 and the second one of 100 / 2. The larger
             // wins, so the columns are 100 and 200 and the grid is 300 wide.
             out.push_back(sized(c, 100, 5));
             out.push_back(sized(c, 100, 5));
           }));
         });
       },
       {{0, 0, 100, 5}, {100, 0, 100, 5}, {0, 0, 300, 5}}},
      {"automatic columns share the leftover unless justified to the start",
       [](Context& c, std::vector<Element>& out) {
         // The leftover 200 - 20 - 40 = 140 gives each column 70 more, so the second column starts
         // at 90.
         Box(c).Grid().ColumnTracks({AutoTrack(), AutoTrack()}).Width(200).Children([&] {
           out.push_back(sized(c, 20, 5).JustifySelf(AlignStart));
           out.push_back(sized(c, 40, 5).JustifySelf(AlignStart));
         });
         // Justified to the start, the columns keep their content widths of 20 and 40. The grid
         // sits below the first one, hence y 5.
         Box(c)
             .Grid()
             .ColumnTracks({AutoTrack(), AutoTrack()})
             .Width(200)
             .Justify(AlignStart)
             .Children([&] {
               out.push_back(sized(c, 20, 5));
               out.push_back(sized(c, 40, 5));
             });
       },
       {{0, 0, 20, 5}, {90, 0, 40, 5}, {0, 5, 20, 5}, {20, 5, 40, 5}}},
      {"auto margins push or centre; an oversized centred item overflows both sides",
       grid([](Context& c) { return Box(c).Grid().ColumnTracks({FixedTrack(100)}); },
            [](Context& c, auto& out) {
              // Margins run top, right, bottom, left. An automatic left margin takes all the free
              // 100 - 20 = 80, and two automatic side margins take 40 each.
              out.push_back(sized(c, 20, 5).Margin(0, 0, 0, Auto));
              out.push_back(sized(c, 20, 5).Margin(0, Auto, 0, Auto));
              // Free space is 100 - 140 = -40 here. Automatic margins never go below zero, so the
              // item starts at 0, while centre alignment below halves the negative space and
              // starts at -20.
              out.push_back(sized(c, 140, 5).Margin(0, Auto, 0, Auto));
              out.push_back(sized(c, 140, 5).JustifySelf(AlignCenter));
            }),
       {{80, 0, 20, 5}, {40, 5, 20, 5}, {0, 10, 140, 5}, {-20, 15, 140, 5}}},
      {"right to left: the first column is at the right edge",
       grid(
           [](Context& c) {
             // The 200 wide grid ends at x 400. The first column therefore starts at 400 - 30 =
             // 370 and the second at 370 - 50 = 320.
             return Box(c).Grid().ColumnTracks({FixedTrack(30), FixedTrack(50)}).Width(200);
           },
           [](Context& c, auto& out) {
             out.push_back(Box(c).Height(5));
             out.push_back(Box(c).Height(5));
           }),
       {{370, 0, 30, 5}, {320, 0, 50, 5}},
       true},
      {"hidden and out-of-flow children take no cell; start 0 means the first column",
       grid(
           [](Context& c) {
             return Box(c).Grid().ColumnTracks({FixedTrack(10), FixedTrack(10)});
           },
           [](Context& c, auto& out) {
             // Neither of these two enters the placement loop, so the first pushed item still gets
             // the first cell.
             Box(c).Size(5, 5).Hidden(true);
             Box(c).Size(5, 5).Absolute();
             out.push_back(Box(c).Height(5));
             // A start of 0 pins the item to the first column. Were it taken as automatic, the
             // item would land there too, so the setter test below checks the stored value itself.
             out.push_back(Box(c).Height(5).RowStart(2).ColumnStart(0));
           }),
       {{0, 0, 10, 5}, {0, 5, 10, 5}}},
      {"a two-row span grows its automatic rows evenly; the rows align to the end",
       grid(
           [](Context& c) {
             return Box(c)
                 .Grid()
                 .ColumnTracks({FixedTrack(10), FixedTrack(10)})
                 .Height(100)
                 .AlignContent(AlignEnd)
                 .AlignItems(AlignStart);
           },
           [](Context& c, auto& out) {
             out.push_back(sized(c, 10, 10));
             // This item covers both rows in the second column, so the third wraps to the first
             // column of row two. The rows come to 20 each, 40 in all, and end alignment in a
             // height of 100 starts them at 60 and 80.
             out.push_back(sized(c, 10, 30).RowSpan(2));
             out.push_back(sized(c, 10, 10));
           }),
       {{0, 60, 10, 10}, {10, 60, 10, 30}, {0, 80, 10, 10}}},
      {"items stretch to their area by default",
       grid([](Context& c) { return Box(c).Grid().ColumnTracks({FixedTrack(40)}).GridRows(0); },
            [](Context& c, auto& out) {
              // A grid inside a grid item: the outer area stretches it to 40, while its own fixed
              // column stays 10. Its child is pushed first, so the inner rectangle leads the
              // expected list.
              out.push_back(Box(c).Grid().ColumnTracks({FixedTrack(10)}).Children([&] {
                out.push_back(Box(c).Height(12));
              }));
            }),
       {{0, 0, 10, 12}, {0, 0, 40, 12}}},
  };
  testing::checkLayout(cases);
}

TEST(Grid, SettersStoreAndResetEveryPass) {
  struct seen {
    std::vector<Track> cols, rows;
    gridCell cell;
    bool grid = false;
    Align align = 0;
  } first, later;
  bool grid = true;
  auto t = NewTester(
      [&](Context& c) {
        // Row comes before Grid on purpose, so that the alignment it sets has to be cleared by the
        // later call. The start of -4 and the span of 70000 probe the ends of the accepted ranges.
        Element e = grid ? Box(c)
                               .Row()
                               .Grid()
                               .Columns(2)
                               .GridRows(3)
                               .ColumnStart(-4)
                               .RowStart(2)
                               .ColumnSpan(-1)
                               .RowSpan(70000)
                         : Box(c);
        // The node is read while building, before this pass is laid out, so the values are exactly
        // what the setters stored.
        node* n = e.lookup();
        (grid ? first : later) = {n->more->cols, n->more->rows, n->ls().cell, n->ls().grid, n->ls().align};
      },
      100, 100);
  t->Frame();
  EXPECT_EQ(first.cols, (std::vector<Track>{Fr(1), Fr(1)}));
  EXPECT_EQ(first.rows.size(), 3u);
  EXPECT_EQ(first.cell.col, 1);  // a start of 0 or less is the first line, not automatic
  EXPECT_EQ(first.cell.row, 2);
  EXPECT_EQ(first.cell.colSpan, -1);
  // Spans are capped at the 16-bit maximum: 70000 is stored as 32767 and does not wrap around.
  EXPECT_EQ(first.cell.rowSpan, INT16_MAX);
  EXPECT_TRUE(first.grid);
  EXPECT_EQ(first.align, AlignAuto);  // the row's centring is undone
  grid = false;
  // Only a captured variable changed, which the host cannot notice, so the rebuild has to be
  // requested.
  t->Host().invalidate();
  t->Frame();
  // The box is now built without grid setters and must not inherit the tracks of the previous
  // pass.
  EXPECT_TRUE(later.cols.empty());
  EXPECT_FALSE(later.grid);
}

TEST(Grid, ChangedTracksAreLaidOutAgain) {
  float width = 10, got = 0;
  auto t = NewTester(
      [&](Context& c) {
        Box(c).Grid().ColumnTracks({FixedTrack(width)}).Children([&] {
          Element e = Box(c).Height(5);
          // While building, the state still holds the width from an earlier frame, so a new width
          // is seen one frame late. That is why the test runs a third frame: the second lays out
          // at 30 and the third reads it.
          if (const state* st = e.lookup()->st) got = st->w;
        });
      },
      100, 100);
  t->Frame();
  width = 30;
  t->Host().invalidate();
  t->Frame();
  t->Host().invalidate();
  t->Frame();
  EXPECT_EQ(got, 30);
}

// Far-off lines switch placement from a cell table to the placed items themselves; both must
// place alike, and neither may cost memory by the lines' size.
TEST(Grid, FarLinesCostNoMemoryAndPlaceAlike) {
  std::vector<uint64_t> ids;
  auto t = NewTester(
      [&](Context& c) {
        Box(c).Grid().ColumnTracks({FixedTrack(10), FixedTrack(10)}).Children([&] {
          // The items span 30,000 columns and about as many rows, so a cell table would need some
          // 900 million cells, far above the limit of 65,536. Placement therefore compares against
          // the placed items, and the two automatic rows jump straight past the first item's last
          // row.
          ids = {Box(c).Height(30).RowSpan(30000).ColumnSpan(30000).RowStart(1).ID(),
                 Box(c).Height(5).ID(), Box(c).Height(5).ColumnStart(2).ID(),
                 Box(c).Size(4, 4).ColumnStart(30000).RowStart(30000).ID()};
        });
      },
      400, 300);
  t->Frame();
  auto at = [&](size_t i) -> const state& { return *t->runtime().existing(ids[i]); };
  // 30,000 columns and rows; the automatic items skip the rows the first item covers.
  EXPECT_GE(at(1).y, at(0).y + at(0).h - 0.05f);
  EXPECT_EQ(at(1).x, 0);
  EXPECT_EQ(at(2).y, at(1).y);
  EXPECT_EQ(at(2).x, 10);
  EXPECT_GT(at(3).x, 20);
  // The size is no use here, as the scratch list is truncated when layout ends. Capacity keeps the
  // peak, so it shows whether a huge table was ever allocated.
  EXPECT_LT(t->runtime().grid.occ.capacity(), size_t(1) << 20);

  // Random placements, alone (cell table) and with a far-off empty item (placed items).
  std::mt19937 rng(7);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  for (int round = 0; round < 150; ++round) {
    struct spec {
      int col, row, cs, rs, h;
    };
    std::vector<spec> items(size_t(1 + pick(12)));
    for (spec& s : items) s = {pick(3) ? 0 : 1 + pick(5), pick(3) ? 0 : 1 + pick(5),
                               1 + pick(2), 1 + pick(2), 1 + pick(9)};
    std::vector<Rect> got[2];
    for (int far = 0; far < 2; ++far) {
      got[far] = layOut(grid(
                            [](Context& c) {
                              return Box(c).Grid().ColumnTracks(
                                  {FixedTrack(10), FixedTrack(10), FixedTrack(10),
                                   FixedTrack(10), FixedTrack(10)});
                            },
                            [&](Context& c, auto& out) {
                              for (const spec& s : items) {
                                Element e = Box(c).Height(float(s.h)).ColumnSpan(s.cs).RowSpan(s.rs);
                                // The setter is skipped for 0, because calling it with 0 would fix
                                // the item to the first line.
                                if (s.col) e.ColumnStart(s.col);
                                if (s.row) e.RowStart(s.row);
                                out.push_back(e);
                              }
                              // Five columns by 20,000 rows make at least 100,000 cells, which
                              // exceeds the table limit and switches the method. The item has no
                              // height, adds no column and is not pushed, so both runs should
                              // return the same rectangles.
                              if (far) Box(c).Height(0).ColumnStart(1).RowStart(20000);
                            }),
                        false).rects;
    }
    // Equal sizes are asserted first, because the loop indexes both lists with the same k.
    ASSERT_EQ(got[0].size(), got[1].size());
    for (size_t k = 0; k < got[0].size(); ++k) {
      const Rect &a = got[0][k], &b = got[1][k];
      ASSERT_TRUE(a.X == b.X && a.W == b.W && std::abs(a.Y - b.Y) < 1e-4f && std::abs(a.H - b.H) < 1e-4f)
          << "round " << round << " item " << k << ": " << a.Y << " " << b.Y << " " << a.H << " " << b.H;
    }
  }
}

TEST(Grid, BaselineItemsShareTheRowBaseline) {
  std::vector<Rect> r = layOut(
      [](Context& c, std::vector<Element>& out) {
        // Both texts share one style, so the baselines differ only by the first item's top padding
        // of 20.
        Box(c)
            .Grid()
            .ColumnTracks({AutoTrack(), AutoTrack()})
            .AlignItems(AlignBaseline)
            .Children([&] {
              out.push_back(Box(c).Padding(20, 0, 0, 0).Children([&] { Text(c, "big"); }));
              out.push_back(Box(c).Children([&] { Text(c, "small"); }));
            });
      },
      false).rects;
  ASSERT_EQ(r.size(), 2u);
  // The second item moves down by the first one's top padding, and the row grows by it.
  EXPECT_EQ(r[0].Y, 0);
  // The second item is shifted by the row baseline minus its own, which is 20. Baseline items are
  // not stretched, so the first stays exactly 20 taller.
  EXPECT_EQ(r[1].Y, 20);
  EXPECT_EQ(r[0].H + 0, r[1].H + 20);
}

}  // namespace
}  // namespace vexo::ui

namespace vexo::ui {
namespace {

using namespace detail;

// One grid of the browser's expectations: container, tracks, items and the boxes it gave.
struct oracleGrid {
  // A negative size means the setter is not called, which leaves that dimension automatic. The
  // same holds for the sizes of an item.
  float w = -1, h = -1, gx = 0, gy = 0;
  int jc = 8, ac = 8, ji = 8, ai = 8, rtl = 0;
  std::vector<Track> cols, rows;
  struct item {
    float w = -1, h = -1;
    // Zero means unset for the starts and spans; the setters are called for positive values only.
    int col = 0, row = 0, cs = 0, rs = 0;
    std::array<float, 4> m{};
    int js = 8, as = 8;
  };
  std::vector<item> items;
  // The container's box comes first, followed by the items in order, matching the push order of
  // the test.
  std::vector<Rect> want;
};

// Each line starts with a tag. A grid line begins a record, the lines after it fill that record,
// and only an end line stores it, so a record cut off before its end is dropped. Lines with
// another tag are ignored.
std::vector<oracleGrid> readOracle() {
  std::ifstream in(base::SourcePath("vexo/ui/testdata/grid_expectations.txt"));
  std::vector<oracleGrid> grids;
  std::string line;
  oracleGrid g;
  auto tracks = [](std::istringstream& ss) {
    int n = 0;
    ss >> n;
    std::vector<Track> t;
    for (int i = 0; i < n; ++i) {
      // The kind is read as an int and then narrowed, because extracting into a uint8_t would read
      // one character, not a number.
      int k = 0;
      float v = 0;
      ss >> k >> v;
      t.push_back({uint8_t(k), v});
    }
    return t;
  };
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    std::string tag;
    ss >> tag;
    if (tag == "grid") {
      // Clears the items, tracks and expected boxes of the previous record, which would otherwise
      // pile up in g.
      g = {};
      ss >> g.w >> g.h >> g.gx >> g.gy >> g.jc >> g.ac >> g.ji >> g.ai >> g.rtl;
    } else if (tag == "cols") {
      g.cols = tracks(ss);
    } else if (tag == "rows") {
      g.rows = tracks(ss);
    } else if (tag == "item") {
      oracleGrid::item it;
      ss >> it.w >> it.h >> it.col >> it.row >> it.cs >> it.rs >> it.m[0] >> it.m[1] >> it.m[2] >>
          it.m[3] >> it.js >> it.as;
      g.items.push_back(it);
    } else if (tag == "want") {
      Rect r;
      ss >> r.X >> r.Y >> r.W >> r.H;
      g.want.push_back(r);
    } else if (tag == "end") {
      grids.push_back(g);
    }
  }
  return grids;
}

TEST(Grid, MatchesTheBrowserOnRandomGrids) {
  std::vector<oracleGrid> grids = readOracle();
  // A file that cannot be opened yields no records, and the loop below would then pass without
  // checking anything.
  ASSERT_GT(grids.size(), 100u);
  int failed = 0;
  for (size_t i = 0; i < grids.size(); ++i) {
    const oracleGrid& g = grids[i];
    std::vector<Rect> got = layOut(
        [&g](Context& c, std::vector<Element>& out) {
          Element box = Box(c)
                            .Grid()
                            .ColumnTracks(g.cols)
                            .RowTracks(g.rows)
                            .GapX(g.gx)
                            .GapY(g.gy)
                            .Justify(Align(g.jc))
                            .AlignContent(Align(g.ac))
                            .JustifyItems(Align(g.ji))
                            .AlignItems(Align(g.ai));
          if (g.w >= 0) box.Width(g.w);
          if (g.h >= 0) box.Height(g.h);
          // gridLayout takes its direction from the node, so the bit is set there directly.
          if (g.rtl) box.lookup()->dir |= dirRTL;
          // Pushed before Children runs, so the container precedes its items, unlike in the nested
          // cases above.
          out.push_back(box);
          box.Children([&] {
            for (const auto& it : g.items) {
              Element e = Box(c)
                              .Margin(it.m[0], it.m[1], it.m[2], it.m[3])
                              .JustifySelf(Align(it.js))
                              .AlignSelf(Align(it.as));
              if (it.w >= 0) e.Width(it.w);
              if (it.h >= 0) e.Height(it.h);
              // An automatic start has to leave the setter uncalled, as a 0 passed to it would
              // mean the first line.
              if (it.col > 0) e.ColumnStart(it.col);
              if (it.row > 0) e.RowStart(it.row);
              if (it.cs > 0) e.ColumnSpan(it.cs);
              if (it.rs > 0) e.RowSpan(it.rs);
              out.push_back(e);
            }
          });
        },
        false).rects;
    ASSERT_EQ(got.size(), g.want.size()) << "grid " << i;
    bool same = true;
    for (size_t k = 0; k < got.size(); ++k) {
      const Rect &a = got[k], &b = g.want[k];
      same = same && std::abs(a.X - b.X) < 0.07f && std::abs(a.Y - b.Y) < 0.07f &&
             std::abs(a.W - b.W) < 0.07f && std::abs(a.H - b.H) < 0.07f;
    }
    // The counter rises only on a mismatch. Details are printed for the first five, while later
    // ones still count towards the final check.
    if (!same && ++failed <= 5) {
      ADD_FAILURE() << "grid " << i << " (line group " << i + 1 << "): got "
                    << ::testing::PrintToString(got) << " want "
                    << ::testing::PrintToString(g.want);
    }
  }
  EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace vexo::ui
