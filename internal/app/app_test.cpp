#include "internal/app/app.h"

#include <gtest/gtest.h>

#include <atomic>

#include "internal/app/fixture_test.h"
#include "internal/app/view_fixture_test.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/task.h"
#include "vexo/pdf/fake_engine.h"
#include "vexo/ui/api.h"

namespace plenith::app {
namespace {

using testing::card;
using vexo::ui::RGB;

struct titledPlanHost : Host {
  void Changed(const doc::Canvas&) override { ++changes; }
  std::string Title() override { return "Plan"; }
  void Update(std::function<void()> fn) override { fn(); }
  std::shared_ptr<vexo::window::Window> Window() override { return nullptr; }
  int changes = 0;
};

using testing::canvasOf;

std::unique_ptr<vexo::ui::Tester> tester(const std::shared_ptr<App>& a, int64_t w = 800,
                                         int64_t h = 600) {
  auto t = vexo::ui::NewTester([a](vexo::ui::Context& c) { a->View(c); }, w, h);
  t->Frame();
  return t;
}

// Whether the scene fills exactly rect r (device pixels) with colour c.
// The scene's fills, a grid's cells each as the fill it stands for.
std::vector<vexo::scene::Op> fillsOf(const vexo::scene::Scene& s) {
  std::vector<vexo::scene::Op> out;
  for (const auto& op : s.Ops) {
    if (op.Kind == vexo::scene::Kind::Fill) out.push_back(op);
    vexo::scene::CellGrid::Of(s, op).Each(op, vexo::scene::CellGrid::Everywhere,
                                          [&](const vexo::scene::Op& c) { out.push_back(c); });
  }
  return out;
}

bool fills(const vexo::scene::Scene& s, vexo::scene::Rect r, vexo::ui::Color c) {
  for (const auto& op : fillsOf(s)) {
    if (op.Rect == r && op.Color.R == c.R && op.Color.G == c.G && op.Color.B == c.B &&
        op.Color.A == c.A) {
      return true;
    }
  }
  return false;
}

TEST(AppTest, GridSpacing) {
  for (auto [z, want] : std::vector<std::pair<double, double>>{
           {1, 24}, {0.84, 24}, {0.83, 48}, {0.5, 48}, {0.1, 384}, {8, 24}}) {
    EXPECT_EQ(App::gridSpacing(z), want) << z;
  }
}

// The dots sit on multiples of the spacing under the camera, 2 × 2 with their centre on the
// grid point, in the border colour faded to 0.8; with the grid switched off none is drawn.
TEST(AppTest, GridDotsWhereTheSpacingPutsThem) {
  for (bool on : {true, false}) {
    prefs::Current().Grid = on;
    // Camera (-10, 6) at zoom 0.5: spacing 48; the grid point (48, 48) lies at
    // ((48 - 10) × 0.5, (48 + 6) × 0.5) = (19, 27) on screen.
    auto a = New({}, canvasOf({card(doc::Kind::Text, 400, 400, 100, 40)}, {-10, 6, 0.5}));
    auto t = tester(a);
    vexo::ui::Color dot = vexo::ui::LightTheme().Border.Alpha(0.8f);
    EXPECT_EQ(fills(t->Scene(), {18, 26, 2, 2}, dot), on);
    EXPECT_EQ(fills(t->Scene(), {42, 26, 2, 2}, dot), on);    // (96, 48)
    EXPECT_FALSE(fills(t->Scene(), {30, 26, 2, 2}, dot));     // (72, 48): off the grid
  }
  prefs::Current() = {};
}

// Far out on the canvas, where adding the spacing no longer moves a coordinate, the grid still
// ends, with no more dots than the view holds.
TEST(AppTest, GridFarFromTheOrigin) {
  for (double at : {1e6, 3e20, -4e38}) {
    auto a = New({}, canvasOf({card(doc::Kind::Text, 0, 0, 100, 40)}, {at, at, 1}));
    auto t = tester(a);
    size_t dots = 0;
    for (const auto& op : fillsOf(t->Scene())) dots += op.Rect.W == 2;
    EXPECT_LE(dots, size_t((800 / 24 + 2) * (600 / 24 + 2))) << at;
  }
}

// A new, empty canvas shows its origin 80 units in; a canvas with a card, or with its camera
// moved, keeps its camera.
TEST(AppTest, FirstPlacement) {
  struct row {
    const char* name;
    std::shared_ptr<doc::Canvas> c;
    doc::Camera want;
  };
  for (const auto& r : std::vector<row>{
           {"empty", canvasOf({}), {80, 80, 1}},
           {"empty, moved", canvasOf({}, {5, 0, 2}), {5, 0, 2}},
           {"with a card", canvasOf({card(doc::Kind::Sticky, 0, 0, 200, 200)}), {0, 0, 1}},
       }) {
    SCOPED_TRACE(r.name);
    auto a = New({}, r.c);
    auto t = tester(a, 1280, 820);
    doc::Camera cam = a->Editor().Cam();
    EXPECT_EQ(cam.X, r.want.X);
    EXPECT_EQ(cam.Y, r.want.Y);
    EXPECT_EQ(cam.Z, r.want.Z);
    EXPECT_EQ(a->Editor().VW, 1280);
    EXPECT_EQ(a->Editor().VH, 820);
  }
}

// The card box: a sticky note in its fill, an ordinary card in the theme's colour with a
// border, the selection ring in the accent colour, and the text of the cards on them.
TEST(AppTest, CardsAreDrawnWithTheirBoxAndText) {
  auto sticky = card(doc::Kind::Sticky, 100, 100, 200, 200, "Buy milk");
  auto md = card(doc::Kind::Markdown, 400, 100, 300, 240, "# Plan");
  auto pic = card(doc::Kind::Picture, 100, 400, 200, 100);
  auto a = New({}, canvasOf({sticky, md, pic}));
  a->Editor().Select({sticky->ID});
  auto t = tester(a);
  vexo::ui::RGBAImage img = t->Image();
  auto px = [&](int x, int y) {
    auto p = img.At(x, y);
    return RGB(p[0], p[1], p[2]);
  };
  EXPECT_EQ(px(200, 290), RGB(255, 236, 160));
  EXPECT_EQ(px(690, 330), vexo::ui::LightTheme().Background);
  // The ring lies on the sticky note's edge.
  EXPECT_EQ(px(100, 200).R, vexo::ui::LightTheme().Accent.R);
  // Dark text in the Markdown card's first line.
  int dark = 0;
  for (int y = 116; y < 150; ++y) {
    for (int x = 416; x < 520; ++x) dark += px(x, y).R < 100;
  }
  EXPECT_GT(dark, 20);
  EXPECT_EQ(a->handles.size(), 3u);
}

// Far out, a fixed card under 60 pixels wide is a bare box: no shadow, no text.
TEST(AppTest, TinyCardsHaveNoShadow) {
  for (auto [z, shadow] : std::vector<std::pair<double, bool>>{{1, true}, {0.16, false}}) {
    auto code = card(doc::Kind::Code, 100, 100, 300, 240, "x");
    auto a = New({}, canvasOf({code}, {0, 0, z}));
    auto t = tester(a);
    bool shadowed = false;
    // The bars at the window's edges cast their own shadows; only the card's area counts.
    for (const auto& op : t->Scene().Ops) {
      shadowed = shadowed || (op.Kind == vexo::scene::Kind::Shadow && op.Rect.Y < 400 * z + 20 &&
                              op.Rect.Y > 40);
    }
    EXPECT_EQ(shadowed, shadow) << z;
  }
}

// Cards far outside the view are not built; a Markdown card is built only when it shows.
TEST(AppTest, CardsOutsideTheViewAreNotBuilt) {
  auto near = card(doc::Kind::Sticky, 900, 100, 200, 200);     // 100 right of an 800 view
  auto far = card(doc::Kind::Sticky, 1100, 100, 200, 200);     // 300 right
  auto mdNear = card(doc::Kind::Markdown, 810, 400, 200, 100);  // 10 right
  auto mdIn = card(doc::Kind::Markdown, 790, 400, 200, 100);
  auto a = New({}, canvasOf({near, far, mdNear, mdIn}));
  auto t = tester(a);
  EXPECT_TRUE(a->handles.contains(near->ID));
  EXPECT_FALSE(a->handles.contains(far->ID));
  EXPECT_FALSE(a->handles.contains(mdNear->ID));
  EXPECT_TRUE(a->handles.contains(mdIn->ID));
}

// A card without a stored height takes its laid-out height one frame later.
TEST(AppTest, MeasureWritesTheLaidOutHeight) {
  auto label = card(doc::Kind::Text, 0, 0, 240, 0, "one\ntwo\nthree");
  auto fixed = card(doc::Kind::Sticky, 300, 0, 200, 200, "x");
  auto a = New({}, canvasOf({label, fixed}, {10, 10, 2}));
  auto t = tester(a);
  t->Frame();
  // Three lines at 14 units: more than the least card height, well under four lines' worth.
  EXPECT_GT(label->Height, 3 * 14);
  EXPECT_LT(label->Height, 4 * 14 * 1.65);
  // A card with a stored height measures its content in its scroll container: 34 + one line.
  EXPECT_NEAR(fixed->Height, 34 + 14 * 1.65, 1e-3);
}

// The handles of cards that left the current space (deleted, or a space entered) are dropped.
TEST(AppTest, HandlesOfCardsOutsideTheSpaceArePruned) {
  auto one = card(doc::Kind::Sticky, 0, 0, 200, 200);
  auto two = card(doc::Kind::Sticky, 300, 0, 200, 200);
  auto a = New({}, canvasOf({one, two}));
  auto t = tester(a);
  ASSERT_EQ(a->handles.size(), 2u);
  a->Editor().Remove({one->ID});
  t->Frame();
  EXPECT_EQ(a->handles.size(), 1u);
  EXPECT_TRUE(a->handles.contains(two->ID));
  a->Editor().EnterSpace(doc::ID("a:0000000000000001"));
  t->Frame();
  EXPECT_TRUE(a->handles.empty());
}

// After Close the view builds nothing and changes nothing.
TEST(AppTest, ViewAfterCloseDoesNothing) {
  auto a = New({}, canvasOf({card(doc::Kind::Sticky, 0, 0, 200, 200)}));
  auto t = tester(a);
  a->Close();
  a->Close();
  double laid = a->laidAt;
  a->Editor().VW = 1;
  t->Frame();
  EXPECT_EQ(a->laidAt, laid);
  EXPECT_EQ(a->Editor().VW, 1);
  EXPECT_TRUE(a->Closed());
}

// A drawing tool clears the selection and shows the drawing tools; stopping goes back to the
// select tool.
TEST(AppTest, DrawingTools) {
  auto sticky = card(doc::Kind::Sticky, 0, 0, 200, 200);
  auto a = New({}, canvasOf({sticky}));
  a->Editor().Select({sticky->ID});
  a->draw(toolPen);
  EXPECT_TRUE(a->drawing());
  EXPECT_TRUE(a->inkMenu);
  EXPECT_TRUE(a->Editor().Sel.empty());
  a->stopDrawing();
  EXPECT_FALSE(a->drawing());
  EXPECT_FALSE(a->inkMenu);
  EXPECT_EQ(a->currentTool, toolSelect);
}

// Committed changes reach the host.
TEST(AppTest, ChangesReachTheHost) {
  auto host = std::make_shared<titledPlanHost>();
  auto a = New(host, nullptr);
  EXPECT_EQ(a->Editor().Doc->Version, 8);
  a->Editor().Add(doc::Kind::Sticky, {0, 0});
  EXPECT_EQ(host->changes, 1);
}

// Documents of the scripted engine, counted by their closes.
std::vector<std::shared_ptr<vexo::pdf::Document>> fakeDocs(size_t n) {
  std::vector<std::shared_ptr<vexo::pdf::Document>> docs;
  for (size_t i = 0; i < n; i++) docs.push_back(*vexo::pdf::Open("%PDF-1.7"));
  return docs;
}

// Every PDF document is closed exactly once: by Close when it was tracked before, by trackPDF
// when it arrives after, and by releasePDF whether tracked or not.
TEST(AppTest, PDFDocumentsCloseOnce) {
  vexo::pdf::fakeOpener fake;
  auto a = New({}, nullptr);
  auto docs = fakeDocs(4);
  EXPECT_TRUE(a->trackPDF(docs[0]));
  EXPECT_TRUE(a->trackPDF(docs[1]));
  a->releasePDF(docs[1]);
  a->releasePDF(docs[2]);
  a->Close();
  a->Close();
  EXPECT_FALSE(a->trackPDF(docs[3]));
  a->pdf.released.wait();
  EXPECT_EQ(fake.calls().closes, 4);
}

// A worker that keeps opening documents while the window closes: each is closed once.
TEST(AppTest, PDFDocumentsOpenedWhileClosingCloseOnce) {
  vexo::pdf::fakeOpener fake;
  auto a = New({}, nullptr);
  auto docs = fakeDocs(2000);
  std::atomic<size_t> tracked = 0;
  ASSERT_TRUE(vexo::base::Go([&] {
    for (const auto& d : docs) {
      (void)a->trackPDF(d);
      ++tracked;
    }
  }));
  while (tracked < docs.size() / 2) std::this_thread::yield();
  a->Close();
  while (tracked < docs.size()) std::this_thread::yield();
  a->pdf.released.wait();
  EXPECT_EQ(fake.calls().closes, 2000);
}

}  // namespace
}  // namespace plenith::app
