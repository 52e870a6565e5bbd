// Excerpts on the PDF canvas with excerpt cards the tests make: their place beside the passage,
// the moves from the main canvas, copies back to it, the scroll to an excerpt, and the
// reader's gestures left for a canvas tool.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "internal/app/fixture_test.h"
#include "internal/app/view_fixture_test.h"
#include "vexo/pdf/fake_engine.h"

namespace plenith::app {
namespace {

using namespace testing;

// A reader open on the PDF canvas of a 5-page PDF (612 by 792, one 842 wide).
struct excerpts {
  vexo::pdf::fakeOpener engine{[] {
    vexo::pdf::fakeScript s;
    s.pages.assign(5, {});
    s.pages[1].size = {842, 595};
    return s;
  }()};
  prefsReset reset;
  view v{canvasOf({}, {0, 0, 1}), 1, 1000, 800};
  doc::ID card, asset;

  excerpts() {
    card = v.app->AddPDF("Paper.pdf", "%PDF-1.7 fake", 100, 100);
    asset = v.ed().Doc->Node(card)->AssetID();
    v.t->Frame();
    v.app->openPDFFull(card);
    v.t->Frame();
    v.t->Frame();
  }
  App& a() { return *v.app; }
  const pdfview::Sheets& sheets() { return a().pdfSheets(v.ed().Doc->Node(card)); }
  std::shared_ptr<doc::Node> excerpt(int64_t page, double rectY, doc::ID of = {}) {
    auto n = testing::card(doc::Kind::Markdown, 0, 0, 360, 240, "passage");
    doc::PDFSource src;
    src.Asset = of.empty() ? asset : of;
    src.Page = page;
    src.Rects = {{72, rectY, 200, 20}};
    n->Set().Source = std::make_shared<const doc::PDFSource>(src);
    return n;
  }
  // A card put straight onto the PDF canvas (or the main canvas with an empty space).
  std::shared_ptr<doc::Node> put(doc::Kind k, double x, double y, double w, double h,
                                 doc::ID space) {
    auto n = testing::card(std::move(k), x, y, w, h);
    n->Set().Space = space;
    v.ed().Doc->Add(n);
    v.ed().ClearScope();
    return n;
  }
};

TEST(PDFExcerpts, Placement) {
  excerpts e;
  ASSERT_TRUE(e.a().pdfCanvasActive());
  const pdfview::Sheets& s = e.sheets();
  ASSERT_EQ(s.boxes.size(), 5u);
  EXPECT_DOUBLE_EQ(s.w, 842);
  const double x = 842 + 48, y2 = s.boxes[2].Y + 100;
  const doc::ID first = e.a().addPDFCanvasExcerpt(e.card, e.excerpt(2, 100), nullptr);
  const doc::Node* f = e.v.ed().Doc->Node(first);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Space(), e.asset);
  EXPECT_DOUBLE_EQ(f->X, x);
  EXPECT_DOUBLE_EQ(f->Y, y2);
  EXPECT_DOUBLE_EQ(f->W, 360);
  // The same passage again: 24 below the first card; ink and frames never push.
  e.put(doc::Kind::Ink, x, y2 + 240 + 24, 300, 300, e.asset);
  e.put(doc::Kind::Frame, x - 10, y2 + 200, 600, 900, e.asset);
  const doc::ID second = e.a().addPDFCanvasExcerpt(e.card, e.excerpt(2, 100), nullptr);
  EXPECT_DOUBLE_EQ(e.v.ed().Doc->Node(second)->Y, y2 + 240 + 24);
  EXPECT_EQ(undoSteps(e.v.ed()), 3) << "adding the PDF, then one step per excerpt";
}

TEST(PDFExcerpts, Sizes) {
  excerpts e;
  const double y3 = e.sheets().boxes[3].Y + 50;
  struct row {
    int64_t pw, ph;     // the picture, 0 for a text excerpt
    int64_t page;
    double obstacle;    // the top of a card below the start, relative to it; 0 for none
    double wantW, wantY;
  } rows[] = {
      {0, 0, 3, 0, 360, y3},
      {1000, 500, 3, 0, 480, y3},
      {200, 100, 3, 0, 160, y3},
      // placed as 272 high: a card 12 below that bottom is clear, 11 below is not
      {1000, 500, 3, 272 + 12 + 0.5, 480, y3},
      {1000, 500, 3, 272 + 11, 480, y3 + 272 + 11 + 100 + 24},
      {0, 0, 9, 0, 360, 0},  // a page outside the document: from y = 0
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.pw << " " << r.page << " " << r.obstacle);
    doc::PDFSource src = *e.excerpt(r.page, 50)->Source();
    doc::Asset pic{.ID = doc::NewAssetID(), .Mime = "image/png", .W = r.pw, .H = r.ph};
    std::shared_ptr<doc::Node> block;
    if (r.obstacle > 0) block = e.put(doc::Kind::Markdown, 842 + 48, y3 + r.obstacle, 200, 100, e.asset);
    const auto at = e.a().pdfExcerptBox(src, r.pw > 0 ? &pic : nullptr, nullptr);
    EXPECT_DOUBLE_EQ(at.x, 842 + 48);
    EXPECT_DOUBLE_EQ(at.w, r.wantW);
    EXPECT_DOUBLE_EQ(at.y, r.wantY);
    if (block) {
      e.v.ed().Doc->Remove(block->ID);
      e.v.ed().ClearScope();
    }
  }
}

TEST(PDFExcerpts, MoveFromMainAndCopyBack) {
  excerpts e;
  auto mine = e.excerpt(1, 40);
  mine->W = 300;
  mine->H = 180;
  auto other = e.excerpt(1, 40, doc::NewAssetID());
  e.v.ed().Doc->Nodes.push_back(mine);
  e.v.ed().Doc->Nodes.push_back(other);
  e.v.ed().ClearScope();
  e.a().movePDFExcerptsFromMain();
  EXPECT_EQ(mine->Space(), e.asset);
  EXPECT_DOUBLE_EQ(mine->X, 842 + 48);
  EXPECT_DOUBLE_EQ(mine->Y, e.sheets().boxes[1].Y + 40);
  EXPECT_DOUBLE_EQ(mine->W, 300);
  EXPECT_DOUBLE_EQ(mine->H, 180);
  EXPECT_TRUE(other->Space().empty()) << "an excerpt of another PDF stays";
  EXPECT_FALSE(e.a().pdfReadingView()) << "the organizing view shows the moved excerpts";

  // Copying a frame takes its member and the connection between them, not the one outside.
  auto frame = e.put(doc::Kind::Frame, 2000, 0, 400, 400, e.asset);
  auto member = e.put(doc::Kind::Markdown, 2050, 50, 100, 100, e.asset);
  auto outside = e.put(doc::Kind::Markdown, 3000, 0, 100, 100, e.asset);
  auto link = [&](const doc::ID& a, const doc::ID& b) {
    auto c = std::make_shared<doc::Connection>();
    c->ID = doc::NewID();
    c->From.Node = a;
    c->To.Node = b;
    e.v.ed().Doc->Connections.push_back(c);
  };
  link(frame->ID, member->ID);
  link(member->ID, outside->ID);
  e.v.ed().ClearScope();
  const size_t nodes = e.v.ed().Doc->Nodes.size(), links = e.v.ed().Doc->Connections.size();
  e.v.ed().Select({frame->ID});
  e.a().copyPDFSelectionToMain();
  ASSERT_EQ(e.v.ed().Doc->Nodes.size(), nodes + 2);
  ASSERT_EQ(e.v.ed().Doc->Connections.size(), links + 1);
  const doc::Node* r = e.v.ed().Doc->Node(e.card);
  const auto& copyFrame = e.v.ed().Doc->Nodes[1];  // after the original, frames leading
  EXPECT_TRUE(copyFrame->Space().empty());
  EXPECT_NE(copyFrame->ID, frame->ID);
  EXPECT_DOUBLE_EQ(copyFrame->X, r->X + r->W + 48);
  EXPECT_DOUBLE_EQ(copyFrame->Y, r->Y);
  // One step: a single undo takes the copies and their connection away.
  e.v.ed().Undo();
  EXPECT_EQ(e.v.ed().Doc->Nodes.size(), nodes);
  EXPECT_EQ(e.v.ed().Doc->Connections.size(), links);

  // Not for the document's primary card.
  e.v.ed().Doc->Primary.Node = e.card;
  e.v.ed().Select({frame->ID});
  const size_t before = e.v.ed().Doc->Nodes.size();
  e.a().copyPDFSelectionToMain();
  EXPECT_EQ(e.v.ed().Doc->Nodes.size(), before);
}

TEST(PDFExcerpts, RevealAndStopReading) {
  excerpts e;
  const doc::ID id = e.a().addPDFCanvasExcerpt(e.card, e.excerpt(4, 300), nullptr);
  const doc::Node* n = e.v.ed().Doc->Node(id);
  ASSERT_NE(n, nullptr);
  e.a().revealPDFCanvasExcerpt(*n);
  const doc::Camera cam = e.v.ed().Cam();
  const pdfview::Sheets& s = e.sheets();
  const editor::Box b = e.v.ed().Box(id);
  // The union of the card and its passage (x from 72, the passage's top above the card's).
  const double ux = s.boxes[4].X + 72, uy = s.boxes[4].Y + 300;
  const double uw = b.Right() - ux, uh = std::max(b.Bottom(), uy + 20) - uy;
  const double top = e.a().pdf.full.view.top;
  const double z = std::min({1.0, (1000 - 96) / uw, (800 - top - 96) / uh});
  EXPECT_NEAR(cam.Z, z, 1e-9);
  EXPECT_NEAR(cam.X, 1000 / (2 * z) - (ux + uw / 2), 1e-6);
  EXPECT_NEAR(cam.Y, (800 + top) / (2 * z) - (uy + uh / 2), 1e-6);
  e.a().pdf.sel = {3, 9};
  e.a().pdf.selecting = true;
  e.a().stopReadingForCanvasTool();
  EXPECT_EQ(e.a().pdf.sel, (std::pair<int64_t, int64_t>{0, 0}));
  EXPECT_FALSE(e.a().pdf.selecting);
  EXPECT_TRUE(e.a().pdfFullOpen()) << "reading goes on";
}

}  // namespace
}  // namespace plenith::app
