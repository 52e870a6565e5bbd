// PDF cards over the real engine and a real document (texlive's source2e.pdf, 5.8 MB, several
// hundred pages): the first page at the card's width, tiles that join without seams, and the
// page-number field going to page 200.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "internal/app/app.h"
#include "internal/app/pdf_fixture_test.h"
#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace plenith::app {
namespace {

using testing::settle;
using testing::workerHost;

constexpr const char* kSource2e = "/usr/share/doc/texlive-doc/latex/base/source2e.pdf";

struct realView {
  explicit realView(doc::Camera cam, double cardWidth, int64_t w = 1000, int64_t h = 700) {
    auto bytes = vexo::base::ReadFile(kSource2e);
    EXPECT_TRUE(bytes);
    auto c = std::make_shared<doc::Canvas>(doc::New());
    c->Camera = cam;
    app = New(host, c);
    node = app->AddPDF("source2e.pdf", *bytes, 0, 0);
    EXPECT_FALSE(node.empty());
    doc::Node* n = app->Editor().Node(node);
    n->W = cardWidth;
    n->H = cardWidth * 792 / 612;
    t = vexo::ui::NewTester([a = app](vexo::ui::Context& ctx) { a->View(ctx); }, w, h);
  }
  ~realView() { testing::closeApp(*app); }
  // Frames until the worker has nothing left to do for them.
  void settled() {
    for (int i = 0; i < 6; i++) {
      t->Frame();
      settle(*app, *host);
    }
    t->Frame();
  }
  std::shared_ptr<workerHost> host = std::make_shared<workerHost>();
  std::shared_ptr<App> app;
  std::unique_ptr<vexo::ui::Tester> t;
  doc::ID node;
};

int gray(std::array<uint8_t, 4> p) { return (int(p[0]) + int(p[1]) + int(p[2])) / 3; }

// The first page shows at the card's width: a 420-unit card draws the 512-pixel image, and
// the page's title is ink on white.
TEST(PDFReal, FirstPageAtTheCardsWidth) {
  realView v({40, 20, 1}, 420);
  v.settled();
  std::shared_ptr<pdfDoc> d = v.app->pdfOf(v.app->Editor().Node(v.node)->AssetID());
  ASSERT_TRUE(d->doc);
  EXPECT_GT(d->pages(), 200);
  EXPECT_TRUE(v.app->pdf.images.contains({v.app->Editor().Node(v.node)->AssetID(), 0, 512, -1, -1}));
  const auto img = v.t->Image();
  int dark = 0, light = 0;
  for (int64_t y = 30; y < 560; y += 2) {
    for (int64_t x = 50; x < 450; x += 2) {
      (gray(img.At(x, y)) < 128 ? dark : light)++;
    }
  }
  EXPECT_GT(dark, 100);           // text
  EXPECT_GT(light, dark * 10);    // on a white page
}

// At a tiled width the tiles join without seams: shown one pixel per page pixel across the
// corner where four tiles meet, the screen matches a whole-page render of the same width,
// one pixel of tolerance at the tiles' edges.
TEST(PDFReal, TilesJoinWithoutSeams) {
  // Page pixel (x, y) at screen (x - 2572, y - 3746): the view's centre on tile corner (3, 4)
  // of page 1 (0-based), which has text there.
  realView v({-2572, -3746, 1}, 4096);
  ASSERT_TRUE(v.app->Editor().SetPage(v.node, 1));
  v.settled();
  std::shared_ptr<pdfDoc> d = v.app->pdfOf(v.app->Editor().Node(v.node)->AssetID());
  ASSERT_TRUE(d->doc);
  const vexo::pdf::Size size = d->pageSize(1);
  auto whole = d->doc->Render(1, 4096 / size.W, {2572, 3746, 3572, 4446});
  ASSERT_TRUE(whole);
  const auto img = v.t->Image();
  int64_t differ = 0, inked = 0;
  // Above the canvas toolbar.
  for (int64_t y = 0; y < 630; y++) {
    for (int64_t x = 0; x < 1000; x++) {
      const int64_t px = x + 2572, py = y + 3746;
      const bool edge = std::abs(px % 1024) <= 1 || px % 1024 == 1023 || py % 1024 <= 1 ||
                        py % 1024 == 1023;
      const int s = gray(img.At(x, y));
      if (s < 128) inked++;
      bool near = false;
      for (int64_t dy = edge ? -1 : 0; dy <= (edge ? 1 : 0) && !near; dy++) {
        for (int64_t dx = edge ? -1 : 0; dx <= (edge ? 1 : 0) && !near; dx++) {
          const int64_t wx = std::clamp<int64_t>(x + dx, 0, whole->Width - 1);
          const int64_t wy = std::clamp<int64_t>(y + dy, 0, whole->Height - 1);
          const uint8_t* p = &whole->Pix[size_t(wy * whole->Stride + wx * 4)];
          near = std::abs((int(p[0]) + int(p[1]) + int(p[2])) / 3 - s) <= 8;
        }
      }
      if (!near) differ++;
    }
  }
  EXPECT_GT(inked, 500);  // the corner has text to show a seam in
  EXPECT_EQ(differ, 0);
}

// The page-number field of the selected card goes to page 200.
TEST(PDFReal, FieldJumpsToPage200) {
  realView v({40, 20, 1}, 420);
  v.app->Editor().Sel = {v.node};
  v.t->Send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  v.settled();
  const int64_t pages = v.app->pdfOf(v.app->Editor().Node(v.node)->AssetID())->pages();
  const std::string label = "Page 1 of " + std::to_string(pages);
  const vexo::platform::AccessNode* b = nullptr;
  for (const auto& n : v.t->Host().access.Nodes) {
    if (n.Label == label) b = &n;
  }
  ASSERT_TRUE(b) << label;
  v.t->Click(b->Bounds.X + b->Bounds.W / 2, b->Bounds.Y + b->Bounds.H / 2);
  v.t->Frame();
  v.t->Send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = "2000"});
  // Keys the field takes are not the canvas's: Backspace takes the last digit, not the card.
  v.t->Send({.Kind = vexo::platform::SurfaceEventKind::KeyDown, .Key = vexo::platform::Key::Backspace});
  v.t->Send({.Kind = vexo::platform::SurfaceEventKind::KeyUp, .Key = vexo::platform::Key::Backspace});
  ASSERT_TRUE(v.app->Editor().Node(v.node));
  v.t->Send({.Kind = vexo::platform::SurfaceEventKind::KeyDown, .Key = vexo::platform::Key::Enter});
  v.t->Send({.Kind = vexo::platform::SurfaceEventKind::KeyUp, .Key = vexo::platform::Key::Enter});
  v.settled();
  EXPECT_EQ(v.app->Editor().Node(v.node)->Page(), 199);
  EXPECT_TRUE(v.app->pdf.images.contains({v.app->Editor().Node(v.node)->AssetID(), 199, 512, -1, -1}));
}

// A host that opens nothing outside but records what it was asked to open.
struct shellRecorder : workerHost, shellHost {
  vexo::base::Result<> OpenPath(const std::string& path) override {
    std::lock_guard l(mu);
    opened.push_back(path);
    return {};
  }
  vexo::base::Result<> OpenExternal(const std::string&) override { return {}; }
  std::vector<std::string> paths() {
    std::lock_guard l(mu);
    return opened;
  }
  std::mutex mu;  // guards opened
  std::vector<std::string> opened;
};

// A card's PDF opened outside is written, readable by its owner alone, into a folder of its
// own under the asset's cleaned base name, and that file is handed to the shell.
TEST(PDFReal, OpenedOutside) {
  auto bytes = vexo::base::ReadFile(vexo::base::SourcePath("vexo/pdf/testdata/cairo.pdf"));
  ASSERT_TRUE(bytes);
  auto host = std::make_shared<shellRecorder>();
  auto a = New(host, std::make_shared<doc::Canvas>(doc::New()));
  const doc::ID id = a->AddPDF("../../Reports/Q3.PDF", *bytes, 0, 0);
  ASSERT_FALSE(id.empty());
  a->openPDFOutside(id);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (host->paths().empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
  ASSERT_EQ(host->paths().size(), 1u);
  const std::string path = host->paths()[0];
  const std::filesystem::path p(path);
  EXPECT_EQ(p.filename(), "Q3.pdf");
  EXPECT_TRUE(p.parent_path().filename().string().starts_with("plenith-pdf-"));
  EXPECT_EQ(p.parent_path().parent_path(), std::filesystem::path(vexo::base::TempDir()));
  EXPECT_EQ(vexo::base::ReadFile(path).value(), *bytes);
  EXPECT_EQ(vexo::base::Stat(path)->Mode & 0777, 0600u);
  (void)vexo::base::RemoveAll(p.parent_path().string());
  a->Close();
}

// The full-screen reader over the real document: the wheel down to page 50, Ctrl+wheel, a
// pinch, the organizing view and back, a press that turns the card to the page under it, and
// closing back to the canvas camera it left.
TEST(PDFReal, ReaderRoundTrip) {
  using vexo::platform::SurfaceEventKind;
  realView v({40, 20, 1}, 300, 1000, 800);
  v.settled();
  App& a = *v.app;
  const doc::Camera before = a.Editor().Cam();
  auto wheel = [&](double dy, vexo::platform::Modifiers mods = 0) {
    v.t->Send({.Kind = SurfaceEventKind::PointerMove, .X = 500, .Y = 400, .Mods = mods});
    v.t->Send({.Kind = SurfaceEventKind::Scroll, .X = 500, .Y = 400, .DY = dy, .Mods = mods});
  };
  a.openPDFFull(v.node);
  v.settled();
  ASSERT_TRUE(a.pdfFullOpen());
  const doc::Node* card = a.pdfFullNode();
  ASSERT_GT(a.pdfSheets(card).boxes.size(), 60u);
  for (int i = 0; i < 1000 && a.pdfCurrent(card) < 50; ++i) wheel(400);
  ASSERT_EQ(a.pdfCurrent(card), 50);
  v.settled();

  const double k = a.pdf.full.view.cam.k;
  wheel(-40, vexo::platform::ModCtrl);
  EXPECT_NEAR(a.pdf.full.view.cam.k, k * std::exp(0.4), 1e-9);
  v.t->Send({.Kind = SurfaceEventKind::Pinch, .X = 500, .Y = 400, .Scale = 0.8});
  EXPECT_NEAR(a.pdf.full.view.cam.k, k * std::exp(0.4) * 0.8, 1e-6);  // a float scale
  const int64_t page = a.pdfCurrent(card);
  EXPECT_NEAR(double(page), 50, 1);

  a.pdfCanvasViewpoint(true);
  v.settled();
  EXPECT_FALSE(a.pdfReadingView());
  a.pdfCanvasViewpoint(false);
  v.settled();
  EXPECT_EQ(a.pdfCurrent(card), page);

  // A press on the page in view turns the card to it.
  v.t->Send({.Kind = SurfaceEventKind::PointerMove, .X = 500, .Y = 420});
  v.t->Send({.Kind = SurfaceEventKind::PointerDown, .X = 500, .Y = 420, .Button = 0, .Clicks = 1});
  v.t->Send({.Kind = SurfaceEventKind::PointerUp, .X = 500, .Y = 420, .Button = 0, .Clicks = 1});
  EXPECT_EQ(card->Page(), a.pdfPageAt(card, 500, 420));

  v.t->Send({.Kind = SurfaceEventKind::KeyDown, .Key = vexo::platform::Key::Escape});
  v.t->Send({.Kind = SurfaceEventKind::KeyUp, .Key = vexo::platform::Key::Escape});
  v.settled();
  EXPECT_FALSE(a.pdfFullOpen());
  const doc::Camera after = a.Editor().Cam();
  EXPECT_EQ(after.X, before.X);
  EXPECT_EQ(after.Y, before.Y);
  EXPECT_EQ(after.Z, before.Z);
  EXPECT_EQ(a.Editor().Node(v.node)->Page(), page);
}

}  // namespace
}  // namespace plenith::app
