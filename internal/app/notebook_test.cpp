// Notebook cards and the notebook view in the App: New Notebook from the preferences, the
// card face's thresholds, opening and closing (the sheet in view becomes the card's page), and
// the view's pen, pan and zoom with their undo steps.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"
#include "vexo/internal/platform/menu.h"

namespace plenith::app {

std::string shownMenu(const vexo::platform::Menu& m);

namespace {

using namespace testing;
using vexo::platform::Key;
using vexo::platform::ModCtrl;

std::shared_ptr<doc::Node> notebookCard(int sheets, double w = 300) {
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::ID("n:0000000000000001");
  n->Kind = doc::Kind::Notebook;
  n->X = 100;
  n->Y = 50;
  n->W = w;
  n->H = w * 1123 / 794;
  n->Text = "";
  n->Set().Paper = "a4";
  std::vector<std::shared_ptr<const doc::Sheet>> list;
  for (int i = 0; i < sheets; ++i) {
    auto s = std::make_shared<doc::Sheet>();
    s->Ruling = "lined";
    list.push_back(s);
  }
  n->Set().Sheets = doc::List<std::shared_ptr<const doc::Sheet>>(list);
  return n;
}

const doc::Node& only(view& v) { return *v.ed().Doc->Nodes.front(); }

TEST(NotebookCardTest, NewNotebookFollowsThePreferences) {
  struct row {
    const char* paper;
    const char* ruling;
    double spacing;
    const char* paperWant;
    const char* rulingWant;
  };
  for (const row& r : std::vector<row>{{"a4", "lined", 0, "a4", "lined"},
                                       {"letter", "grid", 40, "letter", "grid"},
                                       {"a4", "dots", 0, "a4", "dots"},
                                       {"a4", "blank", 0, "a4", ""},
                                       {"A5", "lined", 0, "a4", "lined"}}) {
    SCOPED_TRACE(std::string(r.paper) + " " + r.ruling);
    prefsReset reset;
    prefs::Preferences p;
    p.NotebookPaper = r.paper;
    p.NotebookRuling = r.ruling;
    p.NotebookSpacing = r.spacing;
    prefs::Current() = p;
    view v(canvasOf({}));
    v.app->NewBlock(doc::Kind::Notebook);
    ASSERT_EQ(v.ed().Doc->Nodes.size(), 1u);
    const doc::Node& n = only(v);
    EXPECT_EQ(n.Kind, doc::Kind::Notebook);
    EXPECT_EQ(n.Text, "Notebook");
    EXPECT_EQ(n.Paper(), r.paperWant);
    ASSERT_EQ(n.Sheets().size(), 1u);
    EXPECT_EQ(n.Sheets()[0]->Ruling, r.rulingWant);
    EXPECT_EQ(n.Sheets()[0]->Spacing, r.spacing);
    EXPECT_EQ(v.ed().Sel, std::vector<doc::ID>{n.ID});
    EXPECT_EQ(undoSteps(v.ed()), 1);
  }
}

// 60 screen units ask for the expand button, 80 show the title, 150 the page bar.
TEST(NotebookCardTest, FaceThresholds) {
  struct row {
    double zoom;  // the card is 300 wide
    bool expand, title, bar;
  };
  for (const row& r : std::vector<row>{{0.19, false, false, false},
                                       {0.25, true, false, false},
                                       {0.3, true, true, false},
                                       {0.55, true, true, true}}) {
    SCOPED_TRACE(r.zoom);
    view v(canvasOf({notebookCard(2)}, {0, 0, r.zoom}));
    v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
    v.ed().Select({only(v).ID});
    v.t->Frame();
    EXPECT_EQ(accessNode(v, "Open Notebook") != nullptr, r.expand);
    EXPECT_EQ(accessNode(v, "Notebook") != nullptr, r.title);
    EXPECT_EQ(accessNode(v, "Pages") != nullptr, r.bar);
  }
  // A title of spaces reads "Notebook"; a real one is trimmed.
  auto named = notebookCard(1);
  named->Text = "  Physics  ";
  view v(canvasOf({named}, {0, 0, 1}));
  v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  v.t->Frame();
  EXPECT_NE(accessNode(v, "Physics"), nullptr);
}

struct openView {
  prefsReset reset;
  view v{canvasOf({notebookCard(6)}, {0, 0, 1}), 1, 1000, 700};
  doc::ID id = doc::ID("n:0000000000000001");
  App& a() { return *v.app; }
  notebook::notebookState& nb() { return a().nb; }
  const doc::Node& node() { return *v.ed().Doc->Node(id); }
  void open() {
    v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
    a().openNotebook(id);
    v.t->Frame();
    // The view zooms out of the card first.
    for (int i = 0; i < 60; ++i) v.t->Advance(std::chrono::milliseconds(16));
  }
};

TEST(NotebookViewAppTest, OpensFittedAndClosesOnTheSheetInView) {
  openView o;
  o.open();
  ASSERT_TRUE(o.a().notebookOpen());
  EXPECT_EQ(o.a().OpenNotebook(), o.id);
  EXPECT_DOUBLE_EQ(o.nb().cam.k, 1.1);
  EXPECT_TRUE(o.nb().cam.placed);
  EXPECT_NE(accessNode(o.v, "Back to Canvas"), nullptr);
  // The fourth sheet under the middle of the view.
  o.nb().cam.y = 3 * 1155 + 200 - (700 - 38) / (2 * 1.1);
  o.v.t->Frame();
  o.a().closeNotebook();
  EXPECT_FALSE(o.a().notebookOpen());
  EXPECT_EQ(o.node().Page(), 3);
  EXPECT_EQ(o.v.ed().Sel, std::vector<doc::ID>{o.id});
  // Closed before any frame of the view: the page stays.
  o.a().openNotebook(o.id);
  o.a().closeNotebook();
  EXPECT_EQ(o.node().Page(), 3);
  // Opening what is no notebook does nothing.
  o.a().openNotebook(doc::ID("nothing"));
  EXPECT_FALSE(o.a().notebookOpen());
  // Escape closes the view.
  o.open();
  o.v.key(Key::Escape);
  EXPECT_FALSE(o.a().notebookOpen());
}

TEST(NotebookViewAppTest, PenStrokesStayOnTheirSheet) {
  openView o;
  o.open();
  auto& cam = o.nb().cam;
  // A tap stores a dot: two points 0.01 apart.
  auto at = cam.toScreen(300, 400, o.nb().top);
  o.v.down(at.X, at.Y);
  o.v.up(at.X, at.Y);
  ASSERT_EQ(o.node().Sheets()[0]->Ink.size(), 1u);
  const auto& dot = o.node().Sheets()[0]->Ink[0]->Points;
  ASSERT_EQ(dot.size(), 4u);
  EXPECT_NEAR(dot[2] - dot[0], 0.01, 1e-4);
  // A stroke that runs on past the sheet's bottom into the next sheet stays on sheet 0.
  cam.y = 900;
  o.v.t->Frame();
  auto from = cam.toScreen(200, 1000, o.nb().top);
  o.v.down(from.X, from.Y);
  for (double y = 1000; y <= 1300; y += 20) {
    auto p = cam.toScreen(220, y, o.nb().top);
    o.v.move(p.X, p.Y);
  }
  auto to = cam.toScreen(220, 1300, o.nb().top);
  o.v.up(to.X, to.Y);
  ASSERT_EQ(o.node().Sheets()[0]->Ink.size(), 2u);
  EXPECT_TRUE(o.node().Sheets()[1]->Ink.empty());
  const auto& pts = o.node().Sheets()[0]->Ink[1]->Points;
  EXPECT_GT(pts[pts.size() - 1], 1123);
  EXPECT_EQ(undoSteps(o.v.ed()), 2);
}

TEST(NotebookViewAppTest, PanAndZoom) {
  openView o;
  o.open();
  auto& cam = o.nb().cam;
  // A press in the gap between sheets pans instead of drawing.
  cam.y = 900;
  o.v.t->Frame();
  const double y0 = cam.y;
  auto gap = cam.toScreen(400, 1123 + 16, o.nb().top);
  o.v.down(gap.X, gap.Y);
  o.v.move(gap.X, gap.Y - 100);
  o.v.up(gap.X, gap.Y - 100);
  EXPECT_NEAR(cam.y, y0 + 100 / cam.k, 1e-9);
  // The middle button pans over a sheet too.
  auto on = cam.toScreen(400, 1155 + 500, o.nb().top);
  o.v.down(on.X, on.Y, 2);
  o.v.move(on.X, on.Y - 50);
  o.v.up(on.X, on.Y - 50, 2);
  for (const auto& s : o.node().Sheets()) EXPECT_TRUE(s->Ink.empty());
  // Ctrl+wheel zooms by e^(-DY / 100), within 0.15 … 5.
  const double k = cam.k;
  o.v.wheel(500, 400, 0, 100, ModCtrl);
  EXPECT_NEAR(cam.k, k * std::exp(-1.0), 1e-9);
  for (int i = 0; i < 10; ++i) o.v.wheel(500, 400, 0, 100, ModCtrl);
  EXPECT_DOUBLE_EQ(cam.k, 0.15);
  for (int i = 0; i < 10; ++i) o.v.wheel(500, 400, 0, -100, ModCtrl);
  EXPECT_DOUBLE_EQ(cam.k, 5);
}

TEST(NotebookViewAppTest, AddPageAndFit) {
  openView o;
  o.open();
  o.a().addSheet(0);
  EXPECT_EQ(o.node().Sheets().size(), 7u);
  // Sheet 1 was wholly in view? Either way its top is now no lower than the inset.
  EXPECT_LE(o.nb().cam.toScreen(0, 1155, o.nb().top).Y, o.nb().top + 700);
  o.a().showSheet(5);
  EXPECT_NEAR(o.nb().cam.toScreen(0, 5 * 1155, o.nb().top).Y, o.nb().top + o.nb().cam.gap(),
              1e-9);
  o.v.t->Frame();
  o.a().fitNotebook();
  EXPECT_FALSE(o.nb().cam.placed);
  o.v.t->Frame();
  EXPECT_TRUE(o.nb().cam.placed);
  EXPECT_EQ(undoSteps(o.v.ed()), 1);
}

// The entry of the shown menu (or its submenu) with that label.
int64_t menuItem(const vexo::platform::Menu& m, const std::string& label) {
  for (const auto& it : m.Items) {
    if (it->Label == label) return it->ID;
    if (it->Submenu) {
      if (int64_t id = menuItem(*it->Submenu, label)) return id;
    }
  }
  return 0;
}

TEST(NotebookMenuTest, PagesAndStyle) {
  struct row {
    int sheets;
    std::string ruling;
    double spacing;
    std::string want;
  };
  for (const row& r : std::vector<row>{
           {1, "lined", 0,
            "Add Page After Duplicate Page -Delete Page | Notebook Settings[*Lined Grid Dotted "
            "Blank | Narrow Lines *Standard Lines Wide Lines]"},
           {2, "grid", 0,
            "Add Page After Duplicate Page Delete Page | Notebook Settings[Lined *Grid Dotted "
            "Blank | *Narrow Lines Standard Lines Wide Lines]"},
           {2, "dots", 40,
            "Add Page After Duplicate Page Delete Page | Notebook Settings[Lined Grid *Dotted "
            "Blank | Narrow Lines Standard Lines *Wide Lines]"},
           {1, "", 0,
            "Add Page After Duplicate Page -Delete Page | Notebook Settings[Lined Grid Dotted "
            "*Blank]"}}) {
    SCOPED_TRACE(r.ruling);
    auto card = notebookCard(r.sheets);
    std::vector<std::shared_ptr<const doc::Sheet>> sheets;
    for (const auto& sh : card->Sheets()) {
      auto c = std::make_shared<doc::Sheet>(*sh);
      c->Ruling = r.ruling;
      c->Spacing = r.spacing;
      sheets.push_back(c);
    }
    card->Set().Sheets = doc::List<std::shared_ptr<const doc::Sheet>>(sheets);
    prefsReset reset;
    view v(canvasOf({card}, {0, 0, 1}), 1, 1000, 700);
    v.app->openNotebook(card->ID);
    v.t->Frame();
    for (int i = 0; i < 60; ++i) v.t->Advance(std::chrono::milliseconds(16));
    auto at = v.app->nb.cam.toScreen(400, 300, v.app->nb.top);
    v.down(at.X, at.Y, 1);
    v.up(at.X, at.Y, 1);
    ASSERT_NE(v.t->Host().menu, nullptr);
    EXPECT_EQ(shownMenu(*v.t->Host().menu), r.want);
  }
}

TEST(NotebookMenuTest, ChoicesActOnTheSheetUnderThePointer) {
  openView o;
  o.open();
  auto& cam = o.nb().cam;
  cam.y = 1155 - 100;
  o.v.t->Frame();
  auto choose = [&](double sx, double sy, const std::string& label) {
    auto at = cam.toScreen(sx, sy, o.nb().top);
    o.v.down(at.X, at.Y, 1);
    o.v.up(at.X, at.Y, 1);
    ASSERT_NE(o.v.t->Host().menu, nullptr);
    int64_t id = menuItem(*o.v.t->Host().menu, label);
    ASSERT_NE(id, 0) << label;
    o.v.t->Host().chosen(id);
    o.v.t->Frame();
  };
  const auto second = o.node().Sheets()[1];
  // Sheet 1 under the pointer goes.
  choose(400, 1155 + 300, "Delete Page");
  EXPECT_EQ(o.node().Sheets().size(), 5u);
  EXPECT_NE(o.node().Sheets()[1], second);
  // In the gap the sheet in view is meant.
  const int64_t inView = notebook::currentSheet(o.nb(), o.node(), o.v.ed().VH);
  const auto viewed = o.node().Sheets()[size_t(inView)];
  choose(400, 2 * 1155 - 16, "Duplicate Page");
  EXPECT_EQ(o.node().Sheets().size(), 6u);
  EXPECT_EQ(o.node().Sheets()[size_t(inView) + 1]->Ink.size(), viewed->Ink.size());
  // "Wide" stores 40 on every sheet; a new ruling keeps it.
  choose(400, 1155 + 300, "Wide Lines");
  for (const auto& sh : o.node().Sheets()) EXPECT_EQ(sh->Spacing, 40);
  choose(400, 1155 + 300, "Grid");
  for (const auto& sh : o.node().Sheets()) {
    EXPECT_EQ(sh->Ruling, "grid");
    EXPECT_EQ(sh->Spacing, 40);
  }
}

// An eraser drag across two sheets edits both in one undo step.
TEST(NotebookViewAppTest, EraserAcrossTwoSheets) {
  openView o;
  o.open();
  auto& cam = o.nb().cam;
  cam.y = 900;
  o.v.t->Frame();
  auto draw = [&](double x0, double y0, double x1, double y1) {
    auto a = cam.toScreen(x0, y0, o.nb().top), b = cam.toScreen(x1, y1, o.nb().top);
    o.v.down(a.X, a.Y);
    for (int i = 1; i <= 10; ++i) {
      o.v.move(a.X + (b.X - a.X) * i / 10, a.Y + (b.Y - a.Y) * i / 10);
    }
    o.v.up(b.X, b.Y);
  };
  draw(100, 1050, 600, 1050);
  draw(100, 1155 + 30, 600, 1155 + 30);
  ASSERT_EQ(o.node().Sheets()[0]->Ink.size(), 1u);
  ASSERT_EQ(o.node().Sheets()[1]->Ink.size(), 1u);
  o.v.key(vexo::platform::KeyLetter('E'));
  EXPECT_EQ(o.nb().tool, 1);
  // The eraser runs down across both strokes and the gap between the sheets.
  draw(350, 1000, 350, 1155 + 80);
  EXPECT_TRUE(o.node().Sheets()[0]->Ink.empty());
  EXPECT_TRUE(o.node().Sheets()[1]->Ink.empty());
  o.v.ed().Undo();
  EXPECT_EQ(o.node().Sheets()[0]->Ink.size(), 1u);
  EXPECT_EQ(o.node().Sheets()[1]->Ink.size(), 1u);
  // Cursors: hidden over a sheet with the eraser, default in the gap; the pen's crosshair.
  auto on = cam.toScreen(300, 1155 + 300, o.nb().top);
  auto gap = cam.toScreen(300, 1155 - 16, o.nb().top);
  EXPECT_EQ(o.a().notebookCursor(on.X, on.Y), 22);
  EXPECT_EQ(o.a().notebookCursor(gap.X, gap.Y), 0);
  o.v.key(vexo::platform::KeyLetter('P'));
  EXPECT_EQ(o.a().notebookCursor(gap.X, gap.Y), 9);
  EXPECT_EQ(o.a().notebookCursor(o.v.ed().VW - 3, 400), 0);  // the vertical scrollbar
}

TEST(NotebookViewAppTest, TitleAndEscape) {
  struct row {
    std::string typed, stored;
  };
  for (const row& r : std::vector<row>{{"   ", "Notebook"}, {" Notes ", " Notes "}}) {
    SCOPED_TRACE(r.typed);
    openView o;
    o.open();
    o.nb().title = o.node().Text;
    o.nb().titling = true;
    o.nb().titleFocus = true;
    o.v.ed().StartEditing(o.id);
    o.v.t->Frame();
    o.nb().title = r.typed;
    o.v.t->Frame();
    // The first Escape leaves the title, the next closes the view.
    o.v.key(Key::Escape);
    EXPECT_FALSE(o.nb().titling);
    EXPECT_TRUE(o.a().notebookOpen());
    EXPECT_EQ(o.node().Text, r.stored);
    o.v.key(Key::Escape);
    EXPECT_FALSE(o.a().notebookOpen());
  }
  // A notebook that is the document's primary card opens into the view and stays on Escape.
  auto card = notebookCard(2);
  auto c = canvasOf({card}, {0, 0, 1});
  c->Primary = {card->ID, card->Kind, 0, {}};
  view v(c);
  v.app->OpenPrimary();
  v.t->Frame();
  for (int i = 0; i < 60; ++i) v.t->Advance(std::chrono::milliseconds(16));
  ASSERT_TRUE(v.app->notebookOpen());
  v.key(Key::Escape);
  EXPECT_TRUE(v.app->notebookOpen());
}

// "Add Page" below the last sheet shows only while its row lies between 40 above the bar's
// edge and the view's bottom, and adds a last sheet.
TEST(NotebookViewAppTest, AddPageRowAndAVanishedCard) {
  openView o;
  o.open();
  auto& cam = o.nb().cam;
  EXPECT_EQ(accessNode(o.v, "Add Page"), nullptr);  // sheet 0 in view of six
  cam.y = 6 * 1155 - 400;
  o.v.t->Frame();
  const auto* b = accessNode(o.v, "Add Page");
  ASSERT_NE(b, nullptr);
  EXPECT_NEAR(b->Bounds.Y, (6 * 1155 + 4 - cam.y) * cam.k + o.nb().top, 1);
  o.v.t->Click(b->Bounds.X + b->Bounds.W / 2, b->Bounds.Y + b->Bounds.H / 2);
  o.v.t->Frame();
  EXPECT_EQ(o.node().Sheets().size(), 7u);
  // An undo that removes the card closes the view in the next frame.
  prefsReset reset;
  view v(canvasOf({}));
  v.app->NewBlock(doc::Kind::Notebook);
  v.app->openNotebook(v.ed().Doc->Nodes.front()->ID);
  v.t->Frame();
  ASSERT_TRUE(v.app->notebookOpen());
  v.ed().Undo();
  v.t->Frame();
  EXPECT_FALSE(v.app->notebookOpen());
}

// The settings popover: the checked ruling and spacing, no spacing for blank paper, a choice
// stored on every sheet, and its width in a narrow window.
TEST(NotebookSettingsTest, StyleAndSpacing) {
  struct row {
    std::string ruling;
    std::string checkedSpacing;  // empty: no spacing section
  };
  for (const row& r : std::vector<row>{{"lined", "Standard"}, {"grid", "Narrow"},
                                       {"dots", "Narrow"}, {"", ""}}) {
    SCOPED_TRACE(r.ruling);
    auto card = notebookCard(2);
    std::vector<std::shared_ptr<const doc::Sheet>> sheets;
    for (const auto& sh : card->Sheets()) {
      auto c = std::make_shared<doc::Sheet>(*sh);
      c->Ruling = r.ruling;
      sheets.push_back(c);
    }
    card->Set().Sheets = doc::List<std::shared_ptr<const doc::Sheet>>(sheets);
    prefsReset reset;
    view v(canvasOf({card}, {0, 0, 1}), 1, 1000, 700);
    v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
    v.app->openNotebook(card->ID);
    v.t->Frame();
    for (int i = 0; i < 60; ++i) v.t->Advance(std::chrono::milliseconds(16));
    v.app->nb.settings = true;
    v.t->Frame();
    v.t->Frame();
    ASSERT_NE(accessNode(v, "Page style"), nullptr);
    EXPECT_EQ(accessNode(v, "Line spacing") != nullptr, !r.checkedSpacing.empty());
    for (const char* name : {"Narrow", "Standard", "Wide"}) {
      const auto* n = accessNode(v, name);
      if (r.checkedSpacing.empty()) {
        EXPECT_EQ(n, nullptr);
        continue;
      }
      ASSERT_NE(n, nullptr) << name;
      EXPECT_EQ((n->States & vexo::platform::AccessChecked) != 0, r.checkedSpacing == name) << name;
    }
    if (r.ruling != "lined") continue;
    // "Wide" stores 40 on every sheet; "Grid" afterwards keeps it.
    const auto* wide = accessNode(v, "Wide");
    v.t->Click(wide->Bounds.X + 10, wide->Bounds.Y + wide->Bounds.H / 2);
    v.t->Frame();
    for (const auto& sh : v.ed().Doc->Node(card->ID)->Sheets()) EXPECT_EQ(sh->Spacing, 40);
    const auto* grid = accessNode(v, "Grid");
    ASSERT_NE(grid, nullptr);
    v.t->Click(grid->Bounds.X + 10, grid->Bounds.Y + grid->Bounds.H / 2);
    v.t->Frame();
    for (const auto& sh : v.ed().Doc->Node(card->ID)->Sheets()) {
      EXPECT_EQ(sh->Ruling, "grid");
      EXPECT_EQ(sh->Spacing, 40);
    }
    // The first press in the view only closes the popover.
    ASSERT_TRUE(v.app->nb.settings);
    auto on = v.app->nb.cam.toScreen(300, 500, v.app->nb.top);
    v.down(on.X, on.Y);
    v.up(on.X, on.Y);
    EXPECT_FALSE(v.app->nb.settings);
    for (const auto& sh : v.ed().Doc->Node(card->ID)->Sheets()) EXPECT_TRUE(sh->Ink.empty());
  }
}

}  // namespace
}  // namespace plenith::app
