// Reading positions over the fake engine and the tester's clock: the 500 ms pause before the
// settings file is written, the zooms a stored position may have, and one position per card.
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"
#include "vexo/pdf/fake_engine.h"

namespace plenith::app {
namespace {

using namespace testing;
using namespace std::chrono_literals;

struct positions {
  vexo::pdf::fakeOpener engine{[] {
    vexo::pdf::fakeScript s;
    s.pages.assign(20, {});
    return s;
  }()};
  prefsReset reset;
  view v{canvasOf({}, {0, 0, 1}), 1, 1000, 800};
  doc::ID card;
  int writes = 0;

  positions() {
    card = v.app->AddPDF("Paper.pdf", "%PDF-1.7 fake", 100, 100);
    v.app->writePreferences = [this] { ++writes; };
    v.t->Frame();
  }
  App& a() { return *v.app; }
  chrome::SheetCam& cam() { return a().pdf.full.view.cam; }
  void open(const doc::ID& id) {
    a().openPDFFull(id);
    v.t->Frame();
    v.t->Frame();
  }
};

TEST(PDFPositions, WrittenOnce500msAfterScrollingPauses) {
  positions p;
  p.open(p.card);
  ASSERT_TRUE(p.a().pdfFullOpen());
  p.v.t->Advance(1s);
  p.writes = 0;
  for (int i = 0; i < 10; ++i) {
    p.v.wheel(500, 400, 0, 40);
    p.v.t->Frame();
    p.v.t->Advance(100ms);
  }
  EXPECT_EQ(p.writes, 0) << "the reader kept moving";
  const prefs::PDFPosition& kept = prefs::Current().PDFPositions.at(std::string(p.card.str()));
  EXPECT_DOUBLE_EQ(kept.Y, p.cam().y) << "memory follows every frame";
  p.v.t->Advance(350ms);
  EXPECT_EQ(p.writes, 0);
  p.v.t->Advance(100ms);
  EXPECT_EQ(p.writes, 1);
  p.v.t->Advance(2s);
  EXPECT_EQ(p.writes, 1);
  // Leaving with nothing moved since writes nothing.
  p.a().closePDFFull();
  EXPECT_EQ(p.writes, 1);
  // A change just before the window closes is written by the close.
  p.open(p.card);
  EXPECT_DOUBLE_EQ(p.cam().y, kept.Y) << "reopened where it was";
  p.v.wheel(500, 400, 0, 40);
  p.v.t->Frame();
  p.a().SaveReadingState();
  EXPECT_EQ(p.writes, 2);
}

TEST(PDFPositions, RestoreChecksTheZoom) {
  struct row {
    double zoom;
    bool restored;
  } rows[] = {{0.1, true},   {8, true}, {0.09, false}, {8.01, false},
              {0, false},    {std::numeric_limits<double>::quiet_NaN(), false}};
  for (const row& r : rows) {
    positions p;
    prefs::Current().PDFPositions[std::string(p.card.str())] = {12, 34, r.zoom};
    p.open(p.card);
    if (r.restored) {
      EXPECT_DOUBLE_EQ(p.cam().k, r.zoom);
      // Narrow content is centred by the clamp; at zoom 8 the place stays as stored.
      if (r.zoom == 8) {
        EXPECT_DOUBLE_EQ(p.cam().x, 12);
        EXPECT_DOUBLE_EQ(p.cam().y, 34);
      }
      EXPECT_TRUE(p.a().pdf.full.view.fit.empty());
    } else {
      EXPECT_EQ(p.a().pdf.full.view.fit, pdfview::FitWidth) << r.zoom;
    }
  }
  positions p;
  prefs::Current().PDFPositions[std::string(p.card.str())] = {
      std::numeric_limits<double>::infinity(), 0, 1};
  p.open(p.card);
  EXPECT_EQ(p.a().pdf.full.view.fit, pdfview::FitWidth);
}

TEST(PDFPositions, OnePerCard) {
  positions p;
  const doc::ID other = p.a().AddPDF("Paper.pdf", "%PDF-1.7 fake", 900, 100);
  ASSERT_FALSE(other.empty());
  p.open(p.card);
  p.v.wheel(500, 400, 0, 200);
  p.v.t->Frame();
  const double y = p.cam().y;
  p.a().closePDFFull();
  p.v.t->Frame();
  p.open(other);
  EXPECT_NE(p.cam().y, y);
  p.a().closePDFFull();
  p.v.t->Frame();
  p.open(p.card);
  EXPECT_DOUBLE_EQ(p.cam().y, y);
  EXPECT_EQ(prefs::Current().PDFPositions.size(), 2u);
}

}  // namespace
}  // namespace plenith::app
