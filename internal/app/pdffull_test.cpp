// The full-screen reader over the fake engine: opening fitted in the PDF's space, returning to
// the view it came from, the cameras kept in step, its input and keys, and view state that
// reaches the file only with the next real edit.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"
#include "internal/doc/file.h"
#include "vexo/pdf/fake_engine.h"

namespace plenith::app {
namespace {

using namespace testing;
using vexo::platform::Key;
using vexo::platform::ModCtrl;

vexo::pdf::fakeScript pages(std::vector<vexo::pdf::Size> sizes) {
  vexo::pdf::fakeScript s;
  s.pages.clear();
  for (auto z : sizes) s.pages.push_back({.size = z});
  return s;
}

// A canvas at zoom 1 with one PDF card whose sizes come from the fake engine, in a window
// 1000 by 800 that reports no title bar (the bar is 38 high).
struct reader {
  vexo::pdf::fakeOpener engine;
  prefsReset reset;
  view v{canvasOf({}, {5, 7, 1}), 1, 1000, 800};
  doc::ID card;

  explicit reader(std::vector<vexo::pdf::Size> sizes = {{612, 792}, {842, 595}})
      : engine(pages(std::move(sizes))) {
    // The worker's results wait, so that only this thread changes the App.
    v.host->hold = true;
    card = v.app->AddPDF("Paper.pdf", "%PDF-1.7 fake", 100, 100);
    v.t->Frame();
  }
  App& a() { return *v.app; }
  pdfFullState& full() { return a().pdf.full; }
  chrome::SheetCam& cam() { return full().view.cam; }
  doc::ID asset() { return v.ed().Doc->Node(card)->AssetID(); }
  void open(const doc::ID& id) {
    a().openPDFFull(id);
    v.t->Frame();
  }
};

TEST(PDFReader, OpensFittedInItsSpaceAndCloses) {
  reader r;
  ASSERT_FALSE(r.card.empty());
  r.v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  const doc::Camera before = r.v.ed().Cam();
  r.open(r.card);
  ASSERT_TRUE(r.a().pdfFullOpen());
  EXPECT_EQ(r.v.ed().Space, r.asset());
  EXPECT_TRUE(r.a().pdfReadingView());
  // Width fit of the 842-point layout, the first page under the inset.
  EXPECT_EQ(r.full().view.fit, pdfview::FitWidth);
  EXPECT_DOUBLE_EQ(r.cam().k, 920.0 / 842);
  EXPECT_DOUBLE_EQ(r.full().view.top, 38);
  EXPECT_NEAR(r.cam().y, -r.cam().gap() / r.cam().k, 1e-9);
  EXPECT_EQ(r.a().pdfCurrent(r.a().pdfFullNode()), 0);
  EXPECT_NE(accessNode(r.v, "Bar"), nullptr);
  EXPECT_NE(accessNode(r.v, "Back to Canvas"), nullptr);
  // Opening what is shown does nothing; an ID that is no PDF card neither.
  r.a().openPDFFull(doc::ID("nothing"));
  EXPECT_TRUE(r.a().pdfFullOpen());

  r.v.key(Key::Escape);
  EXPECT_FALSE(r.a().pdfFullOpen());
  EXPECT_TRUE(r.v.ed().Space.empty());
  EXPECT_EQ(r.v.ed().Sel, std::vector<doc::ID>{r.card});
  const doc::Camera after = r.v.ed().Cam();
  EXPECT_EQ(after.X, before.X);
  EXPECT_EQ(after.Z, before.Z);
}

TEST(PDFReader, EscapeNeverClosesThePrimaryCard) {
  reader r;
  r.v.ed().Doc->Primary = {.Node = r.card, .Kind = doc::Kind::PDF};
  r.a().OpenPrimary();
  r.v.t->Frame();
  ASSERT_TRUE(r.a().pdfFullOpen());
  r.a().pdf.tool = pdfToolPen;
  r.v.key(Key::Escape);  // puts the tool away
  EXPECT_EQ(r.a().pdf.tool, pdfToolSelect);
  EXPECT_TRUE(r.a().pdfFullOpen());
  r.v.key(Key::Escape);  // taken, yet the reader stays
  EXPECT_TRUE(r.a().pdfFullOpen());
}

TEST(PDFReader, EscapePutsAToolAwayBeforeClosing) {
  reader r;
  r.open(r.card);
  r.a().pdf.tool = pdfToolHighlight;
  r.v.key(Key::Escape);
  EXPECT_EQ(r.a().pdf.tool, pdfToolSelect);
  EXPECT_TRUE(r.a().pdfFullOpen());
  r.v.key(Key::Escape);
  EXPECT_FALSE(r.a().pdfFullOpen());
}

// A reader opened from a card on another reader's PDF canvas returns to that reader with its
// camera; closing that one returns to the canvas.
TEST(PDFReader, NestedReaderReturnsToItsParent) {
  reader r;
  r.open(r.card);
  r.a().pdfCanvasViewpoint(true);
  const doc::ID inner = r.a().AddPDF("Inner.pdf", "%PDF-1.7 inner", 2000, 100);
  ASSERT_FALSE(inner.empty());
  r.v.t->Frame();
  r.cam().y = 300;
  r.v.t->Frame();
  const chrome::SheetCam outer = r.cam();
  const doc::Camera outerSpace = r.v.ed().Cam();

  r.open(inner);
  ASSERT_EQ(r.full().id, inner);
  ASSERT_NE(r.full().parent, nullptr);
  EXPECT_EQ(r.a().fullBackDestination(), "PDF");
  r.a().closePDFFull();
  r.v.t->Frame();
  EXPECT_EQ(r.full().id, r.card);
  EXPECT_EQ(r.v.ed().Space, r.asset());
  EXPECT_EQ(r.v.ed().Sel, std::vector<doc::ID>{inner});
  EXPECT_DOUBLE_EQ(r.cam().y, outer.y);
  EXPECT_DOUBLE_EQ(r.cam().k, outer.k);
  EXPECT_DOUBLE_EQ(r.v.ed().Cam().Y, outerSpace.Y);

  r.a().closePDFFull();
  EXPECT_FALSE(r.a().pdfFullOpen());
  EXPECT_TRUE(r.v.ed().Space.empty());
}

// When the outer reader's card went meanwhile, closing returns to where it was opened from.
TEST(PDFReader, ParentWhoseCardWentIsSkipped) {
  reader r;
  r.open(r.card);
  r.a().pdfCanvasViewpoint(true);
  const doc::ID inner = r.a().AddPDF("Inner.pdf", "%PDF-1.7 inner", 2000, 100);
  r.open(inner);
  ASSERT_NE(r.full().parent, nullptr);
  r.v.ed().Doc->Remove(r.card);
  r.a().closePDFFull();
  EXPECT_FALSE(r.a().pdfFullOpen());
  EXPECT_TRUE(r.v.ed().Space.empty());
}

TEST(PDFReader, OpenedFromAFrameViewReturnsToIt) {
  reader r;
  const doc::ID frame = r.v.ed().AddFrame({0, 0, 1200, 900}, "Reading");
  r.v.t->Frame();
  r.a().openFrameFull(frame);
  r.v.t->Frame();
  ASSERT_TRUE(r.a().frameFullOpen());
  const doc::Camera framed = r.v.ed().Cam();
  r.open(r.card);
  ASSERT_TRUE(r.a().pdfFullOpen());
  EXPECT_FALSE(r.a().frameFullOpen());
  EXPECT_EQ(r.a().fullBackDestination(), "Frame");
  r.v.key(Key::Escape);
  EXPECT_FALSE(r.a().pdfFullOpen());
  ASSERT_TRUE(r.a().frameFullOpen());
  EXPECT_EQ(r.a().frameFull.id, frame);
  EXPECT_DOUBLE_EQ(r.v.ed().Cam().X, framed.X);
  EXPECT_DOUBLE_EQ(r.v.ed().Cam().Z, framed.Z);
  EXPECT_EQ(r.v.ed().Sel, std::vector<doc::ID>{r.card});
}

TEST(PDFReader, CamerasKeptInStep) {
  reader r;
  r.open(r.card);
  auto agree = [&] {
    const doc::Camera c = r.v.ed().Cam();
    EXPECT_NEAR(c.X, -r.cam().x, 1e-9);
    EXPECT_NEAR(c.Y, r.full().view.top / r.cam().k - r.cam().y, 1e-9);
    EXPECT_NEAR(c.Z, r.cam().k, 1e-9);
  };
  agree();
  // The reader moves: the space's camera follows.
  r.v.wheel(500, 400, 0, 300);
  r.v.t->Frame();
  agree();
  // A reveal moves the space's camera: the reader follows, its fitting ended by the new zoom.
  r.v.ed().SetCam({-10, -500, 1.5});
  r.v.t->Frame();
  EXPECT_DOUBLE_EQ(r.cam().k, 1.5);
  EXPECT_TRUE(r.full().view.fit.empty());
  agree();
  // Organizing and back: the reading view keeps where the canvas was until the user scrolls.
  r.a().pdfCanvasViewpoint(true);
  r.v.t->Frame();
  r.v.ed().SetCam({-10, 400, 1.5});  // above the first page
  r.v.t->Frame();
  r.a().pdfCanvasViewpoint(false);
  r.v.t->Frame();
  EXPECT_DOUBLE_EQ(r.v.ed().Cam().Y, 400);
  r.v.wheel(500, 400, 0, 10);
  r.v.t->Frame();
  EXPECT_NEAR(r.cam().y, -r.cam().gap() / r.cam().k, 1e-9);  // clamped again
}

TEST(PDFReader, WheelPinchPanAndKeys) {
  reader r({{612, 792}, {612, 792}, {612, 792}});
  r.open(r.card);
  const double k = r.cam().k;
  const double y0 = r.cam().y;
  r.v.wheel(500, 400, 0, 100);
  EXPECT_NEAR(r.cam().y, y0 + 100 / k, 1e-9);
  EXPECT_EQ(r.full().view.fit, pdfview::FitWidth);  // a plain scroll keeps the fit

  // Ctrl+wheel zooms about the pointer and ends the fit.
  auto under = [&](double x, double y) { return r.cam().fromScreen(x, y, r.full().view.top); };
  auto p0 = under(300, 500);
  r.v.wheel(300, 500, 0, -50, ModCtrl);
  EXPECT_NEAR(r.cam().k, k * std::exp(0.5), 1e-9);
  EXPECT_TRUE(r.full().view.fit.empty());
  auto p1 = under(300, 500);
  EXPECT_NEAR(p1.X, p0.X, 1e-6);
  EXPECT_NEAR(p1.Y, p0.Y, 1e-6);
  r.v.pinch(300, 500, 0.5);
  EXPECT_NEAR(r.cam().k, k * std::exp(0.5) * 0.5, 1e-9);

  // A middle-button drag pans even over a page (the narrow layout stays centred).
  const double y1 = r.cam().y;
  r.v.down(500, 400, 2);
  r.v.move(450, 300);
  r.v.up(450, 300, 2);
  EXPECT_NEAR(r.cam().y, y1 + 100 / r.cam().k, 1e-9);
  EXPECT_FALSE(r.full().panning);

  // Paging keys; Left on the first page is taken and does nothing.
  r.v.key(vexo::platform::KeyDigit(0), ModCtrl);
  r.v.t->Frame();
  EXPECT_EQ(r.full().view.fit, pdfview::FitWidth);  // refitted by the preference
  r.v.key(Key::Left);
  EXPECT_EQ(r.a().pdfCurrent(r.a().pdfFullNode()), 0);
  r.v.key(Key::Right);
  r.v.t->Frame();
  EXPECT_EQ(r.a().pdfCurrent(r.a().pdfFullNode()), 1);
  const double y2 = r.cam().y;
  r.v.key(Key::PageDown);
  EXPECT_NEAR(r.cam().y, y2 + 0.85 * (800 - 38) / r.cam().k, 1e-9);
  r.v.key(Key::Up);
  EXPECT_NEAR(r.cam().y, y2 + (0.85 * (800 - 38) - 60) / r.cam().k, 1e-9);
  const double k2 = r.cam().k;
  r.v.key(Key::Equals, ModCtrl);
  EXPECT_NEAR(r.cam().k, k2 * 1.25, 1e-9);
  EXPECT_TRUE(r.full().view.fit.empty());
}

TEST(PDFReader, ScrollbarDragAndPagePress) {
  reader r({{612, 792}, {612, 792}, {612, 792}, {612, 792}});
  r.open(r.card);
  auto [h, v] = r.a().pdfScrollbars();
  ASSERT_TRUE(v.Scrolls());
  EXPECT_FALSE(h.Scrolls());  // fitted to the width
  EXPECT_EQ(r.a().pdfScrollbarAt(995, 400), 2);
  // Pressing the track low down centres the thumb there.
  r.v.down(995, 700);
  EXPECT_EQ(r.full().scroll.scrollDrag, 2);
  r.v.up(995, 700);
  EXPECT_EQ(r.full().scroll.scrollDrag, 0);
  auto [h2, v2] = r.a().pdfScrollbars();
  auto [start, len] = v2.Thumb();
  EXPECT_NEAR(start + len / 2, 700, 1);
  // A secondary press on a page changes neither the page nor the selection.
  const int64_t page = r.a().pdfFullNode()->Page();
  r.v.down(500, 400, 1);
  r.v.up(500, 400, 1);
  EXPECT_EQ(r.a().pdfFullNode()->Page(), page);
}

// The PDF canvas's view and the page of Ctrl+0 are no edits: no undo step, no report of their
// own, and in the file with the next real edit.
TEST(PDFReader, ViewStateReachesTheFileWithTheNextSave) {
  reader r({{612, 792}, {612, 792}, {612, 792}});
  // The length of the history, undone and redone again.
  auto steps = [&] {
    int n = 0;
    for (; r.v.ed().CanUndo(); ++n) r.v.ed().Undo();
    for (int i = 0; i < n; ++i) r.v.ed().Redo();
    return n;
  };
  const int before = steps();
  r.open(r.card);
  const int changes = r.v.host->changes;
  r.v.key(Key::Right);
  r.v.key(Key::Right);
  r.v.t->Frame();
  r.v.key(vexo::platform::KeyDigit(0), ModCtrl);
  r.a().pdfCanvasViewpoint(true);
  r.v.t->Frame();
  EXPECT_EQ(r.v.host->changes, changes);
  EXPECT_EQ(r.a().pdfFullNode()->Page(), 2);
  const doc::Camera organizing = r.v.ed().Cam();
  r.a().closePDFFull();
  r.v.t->Frame();
  EXPECT_EQ(r.v.host->changes, changes);
  EXPECT_EQ(steps(), before);

  // The next real edit carries them.
  r.v.ed().Add(doc::Kind::Sticky, {0, 0});
  ASSERT_GT(r.v.host->changes, changes);
  auto bytes = doc::Write(*r.v.host->last);
  ASSERT_TRUE(bytes);
  auto back = doc::Read(*bytes);
  ASSERT_TRUE(back);
  const auto& rec = back->PDFCanvases.at(r.asset());
  EXPECT_EQ(rec.View, "organizing");
  EXPECT_DOUBLE_EQ(rec.Camera.Z, organizing.Z);
  EXPECT_EQ(back->Node(r.card)->Page(), 2);
}

}  // namespace
}  // namespace plenith::app
