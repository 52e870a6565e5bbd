// The page overview: its geometry table, the arrow keys' steps, and the panel in a test view
// (virtualised cells, Escape, Enter, the empty list, the close button, the reveal).
#include "internal/chrome/overview.h"

#include <set>

#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/headless.h"

namespace plenith::chrome {
namespace {

namespace ui = vexo::ui;
using vexo::platform::Key;
using SK = vexo::platform::SurfaceEventKind;

TEST(PageOverview, Geometry) {
  struct row {
    double VW, aspect;
    int64_t cols;
    double cw, ch;
  } rows[] = {
      {600, 1.3, 3, 548.0 / 3, 16 + 1.3 * (548.0 / 3 - 16) + 26},
      {378, 1.3, 2, 168, 16 + 1.3 * 152 + 26},  // exactly two minimum cells
      {377.9, 1.3, 1, 345.9, 16 + 1.3 * 329.9 + 26},
      {200, 2, 1, 168, 16 + 2 * 152 + 26},
      {1000, 1.4142, 5, (968 - 40) / 5.0, 16 + 1.4142 * ((968 - 40) / 5.0 - 16) + 26},
  };
  for (const row& r : rows) {
    overviewGeometry g = pageOverviewGeometry(r.VW, r.aspect);
    EXPECT_EQ(g.cols, r.cols) << r.VW;
    EXPECT_NEAR(g.cw, r.cw, 1e-9) << r.VW;
    EXPECT_NEAR(g.ch, r.ch, 1e-9) << r.VW;
  }
  overviewGeometry g = pageOverviewGeometry(600, 1.3);
  EXPECT_NEAR(g.cw, 182.7, 0.05);
  EXPECT_NEAR(g.ch, 258.7, 0.05);
}

TEST(PageOverview, Steps) {
  struct row {
    int64_t sel, n, cols;
    Key key;
    int64_t want;
  } rows[] = {
      {0, 10, 3, Key::Right, 1},  {9, 10, 3, Key::Right, 9},  {0, 10, 3, Key::Left, 0},
      {4, 10, 3, Key::Left, 3},   {7, 10, 3, Key::Down, 9},   // last row: the last page
      {8, 10, 3, Key::Down, 9},   {2, 10, 3, Key::Up, 0},     // first row: the first page
      {5, 10, 3, Key::Up, 2},     {0, 0, 3, Key::Down, 0},    // nothing listed
      {-1, 0, 3, Key::Right, -1}, {3, 10, 3, Key::Enter, 3},
  };
  for (const row& r : rows) {
    EXPECT_EQ(pageOverviewStep(r.sel, r.n, r.cols, r.key), r.want)
        << r.sel << " " << r.n << " " << int(r.key);
  }
}

// An overview over pages listed in `pages`, 600 wide, cells that count their builds.
struct overviewView {
  pageOverviewState s;
  std::vector<int64_t> pages;
  std::vector<int64_t> jumped;
  std::set<int64_t> built;
  int64_t clickPage = -1;  // the cell that reports a click in the next build
  std::unique_ptr<ui::Tester> t;

  explicit overviewView(int64_t n) {
    for (int64_t i = 0; i < n; ++i) pages.push_back(i);
    t = ui::coreNewTester([this](ui::Context& c) { build(c); }, 600, 800,
                          {.Text = &ui::testing::fakeText()});
    t->Send({.Kind = SK::AccessConnected});
  }
  void build(ui::Context& c) {
    pageOverview(c, c.Theme(), s,
                 {.label = "PDF page overview",
                  .pages = pages,
                  .aspect = 1.3,
                  .jump = [this](int64_t p) { jumped.push_back(p); },
                  .cell =
                      [this, &c](int64_t p) {
                        built.insert(p);
                        ui::Box(c).Grow(1);
                        if (p != clickPage) return false;
                        clickPage = -1;
                        return true;
                      },
                  .viewWidth = 600,
                  .still = true});
  }
  void key(Key k) {
    t->Send(ui::testing::keyDown(k));
    t->Frame();
  }
  bool shows(std::string_view label) {
    for (const auto& n : t->Host().access.Nodes) {
      if (n.Label == label) return true;
    }
    return false;
  }
};

TEST(PageOverview, BuildsOnlyVisibleCellsAndMoves) {
  overviewView v(600);
  v.t->Frame();
  EXPECT_TRUE(v.built.empty());  // closed: nothing
  EXPECT_FALSE(v.shows("PDF page overview"));
  openPageOverview(v.s, 300, v.pages);
  v.t->Frame();
  v.built.clear();
  v.t->Frame();
  EXPECT_TRUE(v.s.overviewBuilt);
  EXPECT_TRUE(v.shows("PDF page overview"));
  EXPECT_FALSE(v.built.empty());
  EXPECT_LT(v.built.size(), 40u);
  EXPECT_TRUE(v.built.count(300)) << "the current page's row is in view";
  EXPECT_FALSE(v.built.count(0));
  v.key(Key::Right);
  EXPECT_EQ(v.s.overviewPage, 301);
  v.key(Key::Down);
  EXPECT_EQ(v.s.overviewPage, 304);
  v.key(Key::Up);
  v.key(Key::Left);
  EXPECT_EQ(v.s.overviewPage, 300);
  v.key(Key::Enter);
  EXPECT_EQ(v.jumped, std::vector<int64_t>{300});
  EXPECT_FALSE(v.s.overview);
  v.t->Frame();
  EXPECT_FALSE(v.shows("PDF page overview"));
}

TEST(PageOverview, FilterEscapeAndClick) {
  overviewView v(12);
  openPageOverview(v.s, 5, v.pages);
  v.t->Frame();
  // The selected page drops out of the list: the first listed page is selected.
  v.pages = {2, 7, 9};
  v.t->Frame();
  EXPECT_EQ(v.s.overviewPage, 2);
  v.key(Key::Right);
  EXPECT_EQ(v.s.overviewPage, 7);
  // Nothing listed: the empty text, and Enter and the arrows do nothing.
  v.pages.clear();
  v.t->Frame();
  EXPECT_EQ(v.s.overviewPage, -1);
  EXPECT_TRUE(v.shows("No matching pages"));
  v.key(Key::Down);
  v.key(Key::Enter);
  EXPECT_EQ(v.s.overviewPage, -1);
  EXPECT_TRUE(v.jumped.empty());
  EXPECT_TRUE(v.s.overview);
  v.key(Key::Escape);
  EXPECT_FALSE(v.s.overview);
  // A click in a cell jumps to its page and closes.
  v.pages = {0, 1, 2, 3};
  openPageOverview(v.s, 1, v.pages);
  v.t->Frame();
  v.clickPage = 3;
  v.t->Frame();
  EXPECT_EQ(v.jumped, std::vector<int64_t>{3});
  EXPECT_FALSE(v.s.overview);
}

}  // namespace
}  // namespace plenith::chrome
