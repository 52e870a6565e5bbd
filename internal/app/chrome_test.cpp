// The canvas chrome read from the tester's element and accessibility trees: the toolbar at
// each edge, the title bar's controls and title, and the frame-rate badge.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <set>

#include "internal/app/view_fixture_test.h"
#include "internal/chrome/chrome.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/text/fake_engine.h"

namespace plenith::app {
namespace {

using namespace std::chrono_literals;
using testing::canvasOf;
using testing::card;
using testing::view;

// The accessibility node with that label; null when none.
const vexo::platform::AccessNode* node(view& v, std::string_view label) {
  for (const auto& n : v.t->Host().access.Nodes) {
    if (n.Label == label) return &n;
  }
  return nullptr;
}

// Turns the tester's accessibility tree on and sets the title-bar area.
void open(view& v, vexo::ui::TitleBar bar = {}) {
  v.t->Host().bar = bar;
  v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  v.t->Frame();
}

using testing::prefsReset;

// The toolbar 16 in from its edge, below the title bar at the top; a vertical bar 40 wide.
TEST(ToolbarTest, Positions) {
  prefsReset reset;
  struct row {
    std::string at;
    float x, y;  // the bar's left and top edges; -1: centred
    bool vertical;
  };
  for (const row& r : std::vector<row>{{"bottom", -1, -1, false},
                                       {"", -1, -1, false},
                                       {"middle", -1, -1, false},
                                       {"top", -1, 16 + 38, false},
                                       {"left", 16, -1, true},
                                       {"right", 1000 - 16 - 40, -1, true}}) {
    SCOPED_TRACE(r.at);
    prefs::Current().ToolbarPosition = r.at;
    view v(canvasOf({}));
    open(v, {.Height = 38});
    vexo::ui::Rect b = v.app->toolbarHandle.Bounds(v.ctx);
    ASSERT_GT(b.W, 0);
    if (r.vertical) {
      EXPECT_EQ(b.W, 40);
      EXPECT_EQ(b.X, r.x);
      EXPECT_FLOAT_EQ(b.Y - (16 + 38), (700 - 16) - (b.Y + b.H));  // centred in its column
    } else {
      EXPECT_FLOAT_EQ(b.X - 16, (1000 - 16) - (b.X + b.W));
      EXPECT_EQ(b.Y, r.y >= 0 ? r.y : 700 - 16 - b.H);
    }
    const auto* bar = node(v, "Toolbar");
    ASSERT_NE(bar, nullptr);
  }
}

// In a low window a vertical bar scrolls within max(VH − top − 32, 32).
TEST(ToolbarTest, LowWindowScrolls) {
  prefsReset reset;
  prefs::Current().ToolbarPosition = "left";
  for (auto [h, want] : std::vector<std::pair<int64_t, float>>{{300, 300 - 38 - 32}, {100, 32}}) {
    view v(canvasOf({}), 1, 1000, h);
    open(v, {.Height = 38});
    EXPECT_EQ(v.app->toolbarHandle.Bounds(v.ctx).H, want) << h;
  }
}

// Every button carries its label as accessible name; code, diagram and formula buttons follow
// the card switches, and the buttons after them close up.
TEST(ToolbarTest, ButtonsAndBlockSwitches) {
  prefsReset reset;
  for (bool on : {true, false}) {
    prefs::Current().Blocks = {.Formula = on, .Code = on, .Diagram = on};
    view v(canvasOf({}));
    open(v);
    for (const char* label : {"Markdown", "Note", "Text (T)", "Picture", "PDF", "Mind Map",
                              "Notebook (B)", "Pen", "Frame (S)", "Connect (L)", "Hand (H)",
                              "Zoom out", "Zoom in", "Fit to view"}) {
      EXPECT_NE(node(v, label), nullptr) << label;
    }
    for (const char* label : {"Code", "Diagram", "Formula"}) {
      EXPECT_EQ(node(v, label) != nullptr, on) << label;
    }
    const auto *text = node(v, "Text (T)"), *next = node(v, on ? "Code" : "Picture");
    ASSERT_TRUE(text && next);
    EXPECT_FLOAT_EQ(next->Bounds.X, text->Bounds.X + text->Bounds.W + 1);
  }
}

// The bar buttons and the title bar's controls are reached with the Tab key.
TEST(ToolbarTest, KeyboardReachesTheControls) {
  view v(canvasOf({}));
  v.app->OnLibrary = [] {};
  v.app->OnSettings = [] {};
  open(v, {.Height = 38});
  std::set<std::string> reached;
  for (int i = 0; i < 40; ++i) {
    v.key(vexo::platform::Key::Tab);
    v.t->Frame();
    for (const auto& n : v.t->Host().access.Nodes) {
      if (n.ID == v.t->Host().access.Focus) reached.insert(n.Label);
    }
  }
  for (const char* label : {"Markdown", "Pen", "Hand (H)", "Fit to view", "Library", "Settings",
                            "Search"}) {
    EXPECT_TRUE(reached.contains(label)) << label;
  }
}

TEST(ToolbarTest, ZoomPercent) {
  for (auto [z, want] : std::vector<std::pair<double, int64_t>>{
           {1.005, 101}, {0.125, 13}, {1, 100}, {0, 100}, {-2, 100}, {2.5, 250}}) {
    EXPECT_EQ(zoomPercent(z), want) << z;
  }
}

// The tool buttons toggle; with the pen the toolbar gives way to the drawing panel.
TEST(ToolbarTest, ToolToggles) {
  view v(canvasOf({}));
  open(v);
  auto click = [&](std::string_view label) {
    const auto* n = node(v, label);
    ASSERT_NE(n, nullptr) << label;
    v.t->Click(n->Bounds.X + n->Bounds.W / 2, n->Bounds.Y + n->Bounds.H / 2);
    v.t->Frame();
  };
  click("Hand (H)");
  EXPECT_EQ(v.app->currentTool, toolHand);
  click("Hand (H)");
  EXPECT_EQ(v.app->currentTool, toolSelect);
  click("Frame (S)");
  EXPECT_EQ(v.app->currentTool, toolFrame);
  double z = v.ed().Cam().Z;
  click("Zoom in");
  EXPECT_GT(v.ed().Cam().Z, z);
  click("Pen");
  EXPECT_EQ(v.app->currentTool, toolPen);
  EXPECT_TRUE(v.app->inkMenu);
  EXPECT_FALSE(v.app->canvasToolbarVisible());
  EXPECT_EQ(node(v, "Toolbar"), nullptr);
  v.app->Preview = false;
  v.app->stopDrawing();
  v.t->Frame();
  EXPECT_NE(node(v, "Toolbar"), nullptr);
}

// The fit insets take the toolbar's real size at its edge.
TEST(ToolbarTest, FitInsets) {
  prefsReset reset;
  for (std::string at : {"bottom", "top", "left", "right"}) {
    prefs::Current().ToolbarPosition = at;
    view v(canvasOf({}));
    open(v, {.Height = 38});
    v.t->Frame();
    vexo::ui::Rect b = v.app->toolbarHandle.Bounds(v.ctx);
    editor::Insets in = v.ed().FitInsets;
    if (at == "bottom") {
      EXPECT_EQ(in.Bottom, b.H + 16);
    }
    if (at == "top") {
      EXPECT_EQ(in.Top, b.H + 16 + 38);
    }
    if (at == "left") {
      EXPECT_EQ(in.Left, 56);
    }
    if (at == "right") {
      EXPECT_EQ(in.Right, 56);
    }
  }
}


// Pen panels keep clear of the title bar and of a canvas toolbar on their side.
TEST(DockTest, PanelPlaces) {
  prefsReset reset;
  struct row {
    std::string pen, bar;
    bool drawing;
    char edge;    // the strip edge checked: l(eft), r(ight), t(op), b(ottom)
    float want;   // with toolbar height h added for the rows that say so
    bool plusBar;
  };
  for (const row& r : std::vector<row>{
           {"left", "left", false, 'l', 16 + 52, false},
           {"left", "left", true, 'l', 16, false},  // the pen hides the toolbar
           {"left", "bottom", false, 'l', 16, false},
           {"right", "right", false, 'r', 1000 - 16 - 52, false},
           {"bottom", "bottom", false, 'b', 700 - 16 - 12, true},
           {"bottom", "top", false, 'b', 700 - 16, false},
           {"top", "top", false, 't', 38 + 10 + 6 + 12, true},
           {"", "bottom", false, 't', 38 + 10, false},
           {"diagonal", "top", false, 't', 38 + 10, false},
       }) {
    SCOPED_TRACE(r.pen + " " + r.bar + (r.drawing ? " drawing" : ""));
    prefs::Current().PenToolbarPosition = r.pen;
    prefs::Current().ToolbarPosition = r.bar;
    view v(canvasOf({}));
    vexo::ui::Handle strip;
    v.extra = [&](vexo::ui::Context& c) {
      v.app->penPanel(c, c.Theme(), "Pen tools", &strip, false, [&] {
        for (int i = 0; i < 3; ++i) vexo::ui::Box(c).Size(24, 24);
      }, v.app->penToolsTop(c), 0);
    };
    if (r.drawing) v.app->draw(toolPen);
    open(v, {.Height = 38});
    v.t->Frame();
    vexo::ui::Rect b = strip.Bounds(v.ctx), bar = v.app->toolbarHandle.Bounds(v.ctx);
    float want = r.want;
    if (r.plusBar) want += (r.edge == 'b' ? -1 : 1) * bar.H;
    float got = r.edge == 'l' ? b.X : r.edge == 'r' ? b.X + b.W : r.edge == 't' ? b.Y : b.Y + b.H;
    EXPECT_EQ(got, want);
    EXPECT_EQ(r.edge == 'l' || r.edge == 'r' ? b.W : b.H, 40);
  }
}

// A column panel in a low viewport keeps at least 32 units and scrolls.
TEST(DockTest, LowColumn) {
  prefsReset reset;
  prefs::Current().PenToolbarPosition = "left";
  view v(canvasOf({}), 1, 1000, 150);
  vexo::ui::Handle strip;
  v.extra = [&](vexo::ui::Context& c) {
    v.app->penPanel(c, c.Theme(), "Pen tools", &strip, false, [&] {
      for (int i = 0; i < 6; ++i) vexo::ui::Box(c).Size(24, 24);
    }, 120, 0);
  };
  open(v);
  EXPECT_EQ(strip.Bounds(v.ctx).H, 32);
}

TEST(OpeningTest, Pose) {
  struct row {
    vexo::ui::Rect from;
    vexo::ui::Pose want;
  };
  for (const row& r : std::vector<row>{
           {{0, 0, 1000, 700}, {.X = 0, .Y = 0, .Scale = 1, .Fade = 0.85f}},
           {{100, 100, 10, 5}, {.X = -395, .Y = -247.5f, .Scale = 0.05f, .Fade = 0.85f}},
           {{500, 0, 250, 350}, {.X = 125, .Y = -175, .Scale = 0.5f, .Fade = 0.85f}},
           {{100, 100, 0, 50}, {}},
       }) {
    vexo::ui::Pose p = zoomPose(r.from, 1000, 700);
    EXPECT_EQ((std::array{p.X, p.Y, p.Scale, p.Rotate, p.Fade}),
              (std::array{r.want.X, r.want.Y, r.want.Scale, r.want.Rotate, r.want.Fade}))
        << r.from.X << " " << r.from.W;
  }
  EXPECT_EQ(zoomPose({0, 0, 10, 10}, 0, 700).Fade, 0);
}

// A Markdown card on the canvas opens from its rectangle with the canvas behind for 450 ms,
// which takes no input meanwhile; closing and reopening starts again.
TEST(OpeningTest, Backdrop) {
  auto md = card(doc::Kind::Markdown, 100, 100, 200, 100);
  auto other = card(doc::Kind::Sticky, 600, 400, 100, 100);
  view v(canvasOf({md, other}));
  open(v);
  v.app->md.id = md->ID;
  v.t->Frame();
  EXPECT_EQ(v.app->zoom.id, md->ID);
  EXPECT_EQ((std::array{v.app->zoom.from.X, v.app->zoom.from.Y, v.app->zoom.from.W}),
            (std::array<float, 3>{100, 100, 200}));
  EXPECT_TRUE(v.app->zoom.built);
  EXPECT_NE(node(v, "Canvas"), nullptr);
  v.ed().SelectNone();
  v.down(650, 450);
  v.up(650, 450);
  EXPECT_TRUE(v.ed().Sel.empty());
  v.t->Advance(kZoomBackdrop);
  EXPECT_EQ(node(v, "Canvas"), nullptr);
  for (int i = 0; i < 100 && v.t->FramePending(); ++i) {  // the spring comes to rest
    v.t->Advance(16ms);
    v.t->Frame();
  }
  // and then nothing keeps the window redrawing
  EXPECT_FALSE(v.t->FramePending());
  auto at = v.app->zoom.at;
  v.app->md.id = {};
  v.t->Frame();
  EXPECT_TRUE(v.app->zoom.id.empty());
  v.t->Advance(10ms);
  v.app->md.id = md->ID;
  v.t->Frame();
  EXPECT_EQ(v.app->zoom.id, md->ID);
  EXPECT_GT(v.app->zoom.at, at);
  EXPECT_NE(node(v, "Canvas"), nullptr);
}

// The opening's scale, frame by frame, follows the same spring computed by an independent
// implementation (tools/spring-oracle), from a card half the view's height and from a tiny one.
TEST(OpeningTest, SpringMatchesTheOutsideReference) {
  std::ifstream in(vexo::base::SourcePath("internal/app/testdata/opening_spring.txt"));
  ASSERT_TRUE(in) << "missing internal/app/testdata/opening_spring.txt";
  std::vector<std::pair<double, std::vector<std::pair<int, double>>>> cases;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    if (line.starts_with("from ")) {
      std::string word;
      double from = 0;
      ls >> word >> from;
      cases.push_back({from, {}});
    } else {
      int ms = 0;
      double scale = 0;
      ls >> ms >> scale;
      ASSERT_FALSE(cases.empty());
      cases.back().second.push_back({ms, scale});
    }
  }
  ASSERT_EQ(cases.size(), 2u);
  for (const auto& [from, samples] : cases) {
    SCOPED_TRACE(from);
    // A card whose height is `from` of the view's 700 opens at that scale.
    auto md = card(doc::Kind::Markdown, 100, 100, 1000 * from / 2, 700 * from, "Opening");
    view v(canvasOf({md}));
    open(v);
    v.app->md.id = md->ID;
    v.t->Frame();  // the card's pose
    v.t->Frame();  // and at once the spring towards the view
    auto start = v.t->Now();
    for (const auto& [ms, scale] : samples) {
      v.t->Advance(start + std::chrono::milliseconds(ms) - v.t->Now());
      v.t->Frame();
      // The full view, labelled with its card's text: the widest of the nodes that read so
      // (the card behind it and the paragraph inside it are narrower).
      const vexo::platform::AccessNode* full = nullptr;
      for (const auto& n : v.t->Host().access.Nodes) {
        if (n.Label == "Opening" && (!full || n.Bounds.W > full->Bounds.W)) full = &n;
      }
      ASSERT_NE(full, nullptr);
      EXPECT_NEAR(full->Bounds.W / 1000, scale, 1e-3) << ms << " ms";
    }
  }
}

// No pose and no backdrop for the document's primary card, a card of no width, or with
// animations off.
TEST(OpeningTest, NoAnimation) {
  for (std::string why : {"primary", "zero width", "still"}) {
    auto md = card(doc::Kind::Markdown, 100, 100, why == "zero width" ? 0 : 200, 100);
    auto c = canvasOf({md});
    if (why == "primary") c->Primary = {.Node = md->ID, .Kind = doc::Kind::Markdown};
    view v(c);
    v.app->Still = why == "still";
    open(v);
    v.app->md.id = md->ID;
    v.t->Frame();
    EXPECT_EQ(v.app->zoom.from.W, 0) << why;
    EXPECT_EQ(node(v, "Canvas"), nullptr) << why;
  }
}

struct titledHost : testing::fakeHost {
  std::string title;
  std::string Title() override { return title; }
};

// The title drops the canvas extension in any case, unless that is all it is.
// The bars' texts follow the system's text size while the program runs, and shrink back.
TEST(ToolbarTest, TextSizeFollowsTheSystem) {
  view v(canvasOf({}));
  open(v);
  auto bounds = [&](std::string_view label) {
    const vexo::platform::AccessNode* n = node(v, label);
    EXPECT_NE(n, nullptr) << label;
    return n ? n->Bounds : vexo::platform::RectF{};
  };
  auto zoom = bounds("100%");
  for (float scale : {2.0f, 1.0f}) {
    v.t->Host().prefs.TextScale = scale;
    v.t->SetDark(false);  // any preference notice reads the text size again
    auto now = bounds("100%");
    EXPECT_NEAR(now.W, zoom.W * scale, 1) << scale;
    EXPECT_NEAR(now.H, zoom.H * scale, 2) << scale;
  }
}

TEST(TitleBarTest, Title) {
  auto host = std::make_shared<titledHost>();
  auto a = New(host, canvasOf({}));
  for (auto [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"Plan.vellumor", "Plan"},
           {"Plan.VelLumor", "Plan"},
           {".vellumor", ".vellumor"},
           {"", "Canvas"},
           {"Plan.vellumor.txt", "Plan.vellumor.txt"}}) {
    host->title = in;
    EXPECT_EQ(a->title(), want) << in;
  }
  EXPECT_EQ(New({}, canvasOf({}))->title(), "Canvas");
}

// The controls' places by the title-bar area, the buttons set and the frames present.
TEST(TitleBarTest, Geometry) {
  struct row {
    vexo::ui::TitleBar bar;
    bool library, settings, frames;
    titleLayout want;
  };
  for (const row& r : std::vector<row>{
           {{.Height = 38}, true, true, true,
            {.s = 28, .library = 12, .settings = 116, .frames = 152, .reserve = 204, .P = 204,
             .search = 28, .y = 5}},
           {{.Height = 30}, true, true, false,
            {.s = 20, .library = 12, .settings = 116, .frames = 144, .reserve = 144, .P = 144,
             .search = 20, .y = 5}},
           {{.Height = 38, .Left = 70, .Right = 140, .Top = 4}, false, false, false,
            {.s = 28, .library = 82, .settings = 82, .frames = 82, .reserve = 82, .P = 190,
             .search = 28, .y = 9}},
           {{.Height = 38}, false, true, true,
            {.s = 28, .library = 12, .settings = 12, .frames = 48, .reserve = 100, .P = 100,
             .search = 28, .y = 5}},
       }) {
    SCOPED_TRACE(::testing::Message() << r.bar.Height << " " << r.library << r.settings
                                      << r.frames);
    std::vector<std::shared_ptr<doc::Node>> nodes;
    if (r.frames) nodes.push_back(card(doc::Kind::Frame, 0, 0, 300, 200));
    view v(canvasOf(nodes));
    if (r.library) v.app->OnLibrary = [] {};
    if (r.settings) v.app->OnSettings = [] {};
    titleLayout g;
    v.extra = [&](vexo::ui::Context& c) { g = v.app->titleGeometry(c); };
    open(v, r.bar);
    EXPECT_EQ(g.s, r.want.s);
    EXPECT_EQ(g.library, r.want.library);
    EXPECT_EQ(g.settings, r.want.settings);
    EXPECT_EQ(g.frames, r.want.frames);
    EXPECT_EQ(g.reserve, r.want.reserve);
    EXPECT_EQ(g.P, r.want.P);
    EXPECT_EQ(g.search, r.want.search);
    EXPECT_EQ(g.y, r.want.y);
  }
}

// The buttons stand at their places with their names, run their functions, and none is
// built without a title-bar area.
TEST(TitleBarTest, ControlsAndNoBar) {
  view v(canvasOf({}));
  int library = 0, settings = 0;
  v.app->OnLibrary = [&] { ++library; };
  v.app->OnSettings = [&] { ++settings; };
  open(v, {.Height = 38});
  const auto *back = node(v, "Library"), *gear = node(v, "Settings");
  ASSERT_TRUE(back && gear && node(v, "Title bar") && node(v, "Search"));
  EXPECT_EQ(back->Bounds.X, 12);
  EXPECT_EQ(back->Bounds.Y, 5);
  EXPECT_EQ(back->Bounds.H, 28);
  EXPECT_EQ((std::array{gear->Bounds.X, gear->Bounds.Y, gear->Bounds.W, gear->Bounds.H}),
            (std::array<double, 4>{116, 5, 28, 28}));
  v.t->Click(back->Bounds.X + 5, back->Bounds.Y + 5);
  v.t->Click(gear->Bounds.X + 5, gear->Bounds.Y + 5);
  EXPECT_EQ(library, 1);
  EXPECT_EQ(settings, 1);
  open(v, {});
  for (const char* label : {"Title bar", "Library", "Settings", "Search"}) {
    EXPECT_EQ(node(v, label), nullptr) << label;
  }
}

// The fit rule with exact widths from the scripted text engine: 6.5 units a character at 13
// points. A title wider than W − 2P counts as W − 2P.
TEST(TitleBarTest, CenteredTitleFits) {
  struct row {
    std::string text;
    double w, p, left, right;
    bool want;
  };
  std::string long200(200, 'x');
  std::vector<row> rows = {
      {"Plan", 1000, 200, 100, 900, true},    // 26 wide, 487 … 513
      {"Plan", 1000, 200, 480, 900, false},   // 487 < 480 + 8
      {"Plan", 1000, 200, 479, 521, true},    // exactly 8 on both sides
      {"Plan", 1000, 200, 479, 520, false},
      {long200, 1000, 200, 192, 808, true},   // counts as 600: 200 … 800
      {long200, 1000, 200, 193, 808, false},
      {long200, 1000, 200, 192, 807, false},
      {"", 1000, 200, 0, 1000, false},
      {"Plan", 300, 150, 0, 300, false},      // no room at all
  };
  std::vector<bool> got;
  auto t = vexo::ui::NewTester(
      [&](vexo::ui::Context& c) {
        got.clear();
        for (const row& r : rows) {
          got.push_back(chrome::centeredTitleFits(c, r.text, r.w, r.p, r.left, r.right));
        }
      },
      100, 100, {.Text = &vexo::text::fakeText()});
  t->Frame();
  ASSERT_EQ(got.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(got[i], rows[i].want) << i;
}

TEST(TitleBarTest, SearchWidth) {
  EXPECT_EQ(chrome::titleSearchWidth(false, 0, 28), 28);
  EXPECT_EQ(chrome::titleSearchWidth(false, 100, 28), 100);
  EXPECT_EQ(chrome::titleSearchWidth(true, 0, 28), 240);
  EXPECT_EQ(chrome::titleSearchWidth(true, 300, 28), 300);
}

// Opening the search field reserves 240 units, which hides a title that no longer clears it.
TEST(TitleBarTest, OpenSearchHidesTitle) {
  auto host = std::make_shared<titledHost>();
  host->title = std::string(20, 'x');  // 130 wide
  view v(canvasOf({}), 1, 600, 400, {.Text = &vexo::text::fakeText()});
  v.app = New(host, canvasOf({}));
  v.t = vexo::ui::NewTester([&](vexo::ui::Context& c) { v.app->View(c); }, 600, 400,
                            {.Text = &vexo::text::fakeText()});
  open(v, {.Height = 38});
  EXPECT_NE(node(v, host->title), nullptr);
  const auto* search = node(v, "Search");
  ASSERT_NE(search, nullptr);
  v.t->Click(search->Bounds.X + 5, search->Bounds.Y + 5);
  v.t->Frame();
  EXPECT_TRUE(v.app->search.open);
  EXPECT_EQ(node(v, host->title), nullptr);
}

// With the real text engine, long titles in Latin, CJK and Arabic are either not drawn or
// drawn clear of the controls.
TEST(TitleBarTest, RealTitlesNeverOverlapControls) {
  auto host = std::make_shared<titledHost>();
  int drawn = 0;
  for (std::string title :
       {std::string("Quarterly planning notes for the research group and its partners"),
        std::string("研究グループとそのパートナーのための四半期計画メモ研究グループ"),
        std::string("ملاحظات التخطيط الفصلية لمجموعة البحث وشركائها في المشروع الكبير")}) {
    host->title = title;
    for (int64_t w : {640, 900, 1400}) {
      auto a = New(host, canvasOf({}));
      a->OnLibrary = [] {};
      a->OnSettings = [] {};
      auto t = vexo::ui::NewTester([&](vexo::ui::Context& c) { a->View(c); }, w, 500);
      t->Host().bar = {.Height = 38, .Right = 120};
      t->Send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
      t->Frame();
      const vexo::platform::AccessNode *shown = nullptr, *gear = nullptr, *search = nullptr;
      for (const auto& n : t->Host().access.Nodes) {
        if (n.Label == title) shown = &n;
        if (n.Label == "Settings") gear = &n;
        if (n.Label == "Search") search = &n;
      }
      ASSERT_TRUE(gear && search);
      if (!shown) continue;
      ++drawn;
      SCOPED_TRACE(::testing::Message() << title << " " << w);
      EXPECT_GE(shown->Bounds.X, gear->Bounds.X + gear->Bounds.W + 8);
      EXPECT_LE(shown->Bounds.X + shown->Bounds.W, search->Bounds.X - 8);
    }
  }
  EXPECT_GE(drawn, 3);
}

// The badge reads "— FPS" at first, a whole rate after 500 ms of redraws, and "— FPS" again
// through its one delayed paint 2.001 s after the last frame; then the window stays idle.
TEST(FpsTest, Badge) {
  view v(canvasOf({}));
  v.app->Dev = true;
  open(v);
  EXPECT_NE(node(v, "FPS"), nullptr);
  EXPECT_EQ(v.app->fps.labelText(), "— FPS");
  for (int i = 0; i < 40; ++i) {
    v.t->Advance(16ms);
    v.t->Frame();
  }
  EXPECT_GT(v.app->fps.value, 0);
  EXPECT_TRUE(std::regex_match(v.app->fps.labelText(), std::regex("[0-9]+ FPS")))
      << v.app->fps.labelText();
  EXPECT_TRUE(v.app->fps.label.starts_with(v.app->fps.labelText())) << v.app->fps.label;
  v.t->Advance(2001ms);
  EXPECT_TRUE(v.app->fps.label.starts_with("— FPS")) << v.app->fps.label;
  uint64_t frames = v.t->Frames();
  v.t->Advance(30s);
  EXPECT_EQ(v.t->Frames(), frames);
  EXPECT_FALSE(v.t->FramePending());
}

// The badge names what drew the last frame.
TEST(FpsTest, RendererLabel) {
  for (auto [path, label] : std::vector<std::pair<std::string, std::string>>{
           {"drawn on the GPU: 3 batches", "GPU"},
           {"drawn on the GPU", "GPU"},
           {"drawn by the GPU renderer in software", "WARP"},
           {"drawn in memory", "CPU"},
           {"not shown", ""},
           {"", ""}}) {
    EXPECT_EQ(rendererLabel(path), label) << path;
  }
}

// No badge outside development runs, in a cover preview or with animations off.
TEST(FpsTest, Hidden) {
  for (auto [dev, preview, still] : std::vector<std::array<bool, 3>>{
           {false, false, false}, {true, true, false}, {true, false, true}}) {
    view v(canvasOf({}));
    v.app->Dev = dev;
    v.app->Preview = preview;
    v.app->Still = still;
    open(v);
    EXPECT_EQ(node(v, "FPS"), nullptr) << dev << preview << still;
  }
}

TEST(FpsTest, Counting) {
  using Time = vexo::base::Clock::Time;
  auto at = [](std::chrono::milliseconds ms) { return Time{} + 1h + ms; };
  fpsCounter f;
  f.sample(at(0ms));
  for (int i = 1; i <= 30; ++i) f.sample(at(i * 20ms));
  EXPECT_DOUBLE_EQ(f.value, 50);  // 25 frames in 500 ms, then 5 more
  EXPECT_EQ(f.frames, 5);
  f.sample(at(600ms));  // the same frame twice
  EXPECT_EQ(f.frames, 5);
  f.sample(at(590ms));  // time going back restarts
  EXPECT_EQ(f.value, 0);
  EXPECT_EQ(f.frames, 0);
  EXPECT_EQ(f.start, at(590ms));
  f.sample(at(610ms));
  f.sample(at(2612ms));  // a pause over 2 s restarts
  EXPECT_EQ(f.frames, 0);
  EXPECT_EQ(f.start, at(2612ms));
}

}  // namespace
}  // namespace plenith::app
