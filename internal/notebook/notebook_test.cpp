// The notebook view's geometry as tables: the fitted camera, the sheet under a point, showing
// a sheet, the overview's choice and pick, the scrollbars' content, and the visible sheets.
#include "internal/notebook/notebook.h"

#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace plenith::notebook {
namespace {

// The sheets are separate objects with the same ruling, so a notebook of 500 differs from one of 5
// in nothing but its sheet count.
doc::Node notebookOf(int sheets, const std::string& paper = "a4", int64_t page = 0) {
  doc::Node n;
  n.ID = doc::ID("nb");
  n.Kind = doc::Kind::Notebook;
  auto& s = n.Set();
  s.Paper = paper;
  s.Page = page;
  std::vector<std::shared_ptr<const doc::Sheet>> list;
  for (int i = 0; i < sheets; ++i) {
    auto sh = std::make_shared<doc::Sheet>();
    sh->Ruling = "lined";
    list.push_back(sh);
  }
  s.Sheets = doc::List<std::shared_ptr<const doc::Sheet>>(list);
  return n;
}

TEST(NotebookViewTest, PlacedCamera) {
  struct row {
    double width;
    bool tools;
    double k;
  };
  // A4 is 794 wide, and the expected zooms leave 80 units of the view's width free: 1280 would
  // give 1200 / 794 = 1.51 and is capped at 1.1, 600 gives 520 / 794 = 0.65, and 200 would give
  // 0.15 and is raised to 0.2.
  for (const row& r : std::vector<row>{{1280, true, 1.1}, {1280, false, 1.1},
                                       {600, true, 520.0 / 794}, {200, true, 0.2}}) {
    SCOPED_TRACE(r.width);
    notebookState s;
    s.cam.tools = r.tools;
    doc::Node n = notebookOf(5, "a4", 2);
    placeNotebook(s, n, {r.width, 900}, 38);
    EXPECT_NEAR(s.cam.k, r.k, 1e-12);
    EXPECT_TRUE(s.cam.placed);
    // Sheet 2's top lies the inset below the bar.
    EXPECT_NEAR(s.cam.toScreen(0, 2 * 1155, 38).Y, 38 + (r.tools ? 64 : 24), 1e-9);
  }
}

TEST(NotebookViewTest, SheetUnderAPoint) {
  notebookState s;
  // With zoom 1 and the camera at the origin, window points differ from stack points by the bar's
  // 38 alone.
  s.cam = {.x = 0, .y = 0, .k = 1, .placed = true};
  doc::Node n = notebookOf(3);
  struct row {
    double x, y;  // stack units (top 0)
    int64_t index;
  };
  // The paper's edges count as hits, so y = 1123 is still sheet 0; 1124 to 1154 lie in the 32-unit
  // gap, and 1155 starts sheet 1. At 3 * 1155 + 10 a fourth sheet would begin, but the notebook
  // has three.
  for (const row& r : std::vector<row>{{0, 0, 0},
                                       {794, 1123, 0},
                                       {400, 1124, -1},
                                       {400, 1154, -1},
                                       {400, 1155, 1},
                                       {-0.5, 500, -1},
                                       {794.5, 500, -1},
                                       {400, 3 * 1155 + 10, -1},
                                       {400, -1, -1},
                                       {10, 2 * 1155 + 7, 2}}) {
    SCOPED_TRACE(testing::Message() << r.x << ", " << r.y);
    sheetHit h = sheetAt(s, n, r.x, r.y + 38, 38);
    EXPECT_EQ(h.index, r.index);
    // x is checked on misses too, since the point is filled in even when the index is -1.
    EXPECT_NEAR(h.x, r.x, 1e-9);
  }
  // y counts from the top of the sheet that was hit, not from the top of the stack: 2317 - 2310 =
  // 7.
  EXPECT_NEAR(sheetAt(s, n, 10, 38 + 2 * 1155 + 7, 38).y, 7, 1e-9);
}

TEST(NotebookViewTest, ShowSheetAndCurrentSheet) {
  doc::Node n = notebookOf(10);
  notebookState s;
  s.cam = {.x = 0, .y = 1155 - 24, .k = 1, .placed = true, .tools = false};
  // Sheet 1 fits wholly in a 1300-high view: nothing moves.
  showSheet(s, n, 1, 1300);
  EXPECT_EQ(s.cam.y, 1155 - 24);
  // Its bottom hidden in a 900-high view: its top comes 24 under the bar.
  s.cam.y = 1000;
  // Sheet 1 ends at 1155 + 1123 = 2278, while a view starting at 1000 ends before 1900.
  showSheet(s, n, 1, 900);
  EXPECT_EQ(s.cam.y, 1155 - 24);
  s.cam.tools = true;
  showSheet(s, n, 5, 900);
  // With the tools shown the inset grows from 24 to 64, so the camera stops at 5775 - 64 = 5711.
  EXPECT_EQ(s.cam.y, 5 * 1155 - 64);
  const double y = s.cam.y;
  showSheet(s, n, -1, 900);
  EXPECT_EQ(s.cam.y, y);
  // The fourth sheet under the middle of the view.
  s.cam.y = 3 * 1155 + 100 - (900 - 38) / 2.0;
  // The middle lies (900 - 38) / 2 = 431 below the camera, here at 3565, which is 100 units into
  // sheet 3.
  EXPECT_EQ(currentSheet(s, n, 900), 3);
  // Far outside the stack the answer stays at the last or the first sheet, not an index that does
  // not exist.
  s.cam.y = 1e9;
  EXPECT_EQ(currentSheet(s, n, 900), 9);
  s.cam.y = -1e9;
  EXPECT_EQ(currentSheet(s, n, 900), 0);
}

TEST(NotebookViewTest, OverviewChoiceAndPick) {
  doc::Node n = notebookOf(40);
  notebookState s;
  // This puts the middle of the view 100 units into sheet 12, the page the overview must start
  // from.
  s.cam = {.x = 0, .y = 12 * 1155 + 100 - (900 - 38) / 2.0, .k = 1, .placed = true,
           .tools = true};
  s.settings = true;
  openNotebookOverview(s, n, {1280, 900});
  EXPECT_TRUE(s.overview.overview);
  EXPECT_FALSE(s.settings);
  EXPECT_EQ(s.overview.overviewPage, 12);
  EXPECT_EQ(s.overview.overviewPage / 4, 3);  // the row centred with 4 columns
  s.cam.k = 0.5;
  // The inset is in window pixels, so it is divided by the zoom: at 0.5 the 64 pixels take 128
  // stack units, giving 5775 - 128 = 5647.
  EXPECT_EQ(overviewPick(s, n, 5), 5 * 1155 - 64 / 0.5);
  s.cam.tools = false;
  EXPECT_EQ(overviewPick(s, n, 5), 5 * 1155 - 24 / 0.5);
  struct aspect {
    const char* paper;
    double want;
  };
  for (const aspect& a : {aspect{"letter", 1056.0 / 816}, aspect{"a4", 1123.0 / 794}}) {
    auto [w, h] = cards::paperSize(a.paper);
    EXPECT_EQ(h / w, a.want);
  }
}

TEST(NotebookViewTest, Scrollbars) {
  doc::Node n = notebookOf(3);
  notebookState s;
  s.cam = {.x = 0, .y = 0, .k = 1, .placed = true};
  // Three pitches of 1155 make 3465, and the tail adds 80.
  EXPECT_EQ(stackSize(n, 1), std::make_pair(794.0, 3545.0));
  auto [h, v] = notebookScrollbars(s, &n, {1280, 900});
  EXPECT_TRUE(v.Scrolls());
  for (double k : {0.0, -1.0}) {
    s.cam.k = k;
    auto [h0, v0] = notebookScrollbars(s, &n, {1280, 900});
    EXPECT_FALSE(h0.Scrolls());
    EXPECT_FALSE(v0.Scrolls());
  }
  s.cam.k = 1;
  auto [h1, v1] = notebookScrollbars(s, nullptr, {1280, 900});
  EXPECT_FALSE(v1.Scrolls());
}

// Only the sheets that meet the view are painted: one paper fill each.
TEST(NotebookViewTest, PaintsOnlyVisibleSheets) {
  // The draw callback holds these by reference, so they are declared ahead of the tester and
  // outlast it.
  ink::notebookInkCache sheets;
  ink::inkShapeCache shapes;
  ink::inkPaintBuffers buffers;
  for (int count : {5, 500}) {
    SCOPED_TRACE(count);
    doc::Node n = notebookOf(count);
    notebookState s;
    // The view starts at 2910 and is at most 900 high, so it meets sheet 2 (2310 to 3433) and
    // sheet 3 (3465 to 4588) but neither sheet 1, which ends at 2278, nor sheet 4, which starts at
    // 4620.
    s.cam = {.x = -100, .y = 2 * 1155 + 600, .k = 1, .placed = true};
    vexo::ui::Tester t(
        [&](vexo::ui::Context& c) {
          c.Key("view");
          vexo::ui::Box(c).Fill().Draw([&](vexo::ui::Painter& p, vexo::ui::Rect r) {
            paintNotebook(p, {sheets, shapes, buffers}, s, n, r, 38, nullptr, false);
          });
        },
        1000, 900);
    t.Frame();
    int papers = 0;
    for (const auto& op : t.Scene().Ops) {
      // At zoom 1 a paper fill has exactly the A4 size, so size and white together tell it from
      // the other fills.
      papers += op.Kind == vexo::scene::Kind::Fill && op.Rect.W == 794 && op.Rect.H == 1123 &&
                op.Color.R == 255 && op.Color.G == 255 && op.Color.B == 255;
    }
    EXPECT_EQ(papers, 2);  // sheets 2 and 3
  }
}

}  // namespace
}  // namespace plenith::notebook
