// Wheel and pinch zoom bursts under the tester's clock, and the fit insets.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "internal/app/view_fixture_test.h"
#include "internal/prefs/prefs.h"

namespace plenith::app {
namespace {

using namespace std::chrono_literals;
using testing::canvasOf;
using testing::card;
using testing::view;

// Whether z is a whole power of 2^(1/48): its mantissa m in [0.5, 1) is then 2^(-k/48) for a
// k in 0..48, exactly 0.5 at an octave boundary.
bool onStep(double z) {
  int e = 0;
  double m = std::frexp(z, &e);
  double k = -48 * std::log2(m);
  return std::abs(k - std::round(k)) < 1e-9 && m >= 0.5 && m < 1;
}

double clampZoom(double z) { return std::max(0.1, std::min(8.0, z)); }

struct zoomEvent {
  std::chrono::milliseconds after;  // since the previous event
  double factor;                    // a pinch scale, or for a wheel e^(-0.01 DY)
  bool wheel = false;
  double dy = 0;
};

// A burst shows whole steps after its first event and settles on the factors applied in turn
// 90 ms after its last event; events more than 90 ms apart start a new burst.
TEST(ZoomTest, Bursts) {
  struct row {
    const char* name;
    std::vector<zoomEvent> events;
    std::vector<bool> exactAfter;  // whether the zoom shown after each event is exact
  };
  std::vector<row> rows = {
      {"Ctrl and the wheel down", {{0ms, 0, true, 100}}, {true}},
      {"Ctrl and the wheel up", {{0ms, 0, true, -100}}, {true}},
      {"a pinch series", {{0ms, 1.1}, {10ms, 1.2}, {10ms, 0.9}, {10ms, 1.3}},
       {true, false, false, false}},
      {"89 ms apart continues", {{0ms, 1.5}, {89ms, 1.5}}, {true, false}},
      {"91 ms apart starts anew", {{0ms, 1.5}, {91ms, 1.5}}, {true, true}},
      {"out to the limit", {{0ms, 0.3}, {5ms, 0.3}, {5ms, 0.3}, {5ms, 3}},
       {true, false, false, false}},
      {"in to the limit", {{0ms, 4}, {5ms, 4}, {5ms, 0.5}}, {true, false, false}},
      {"an octave", {{0ms, 0.5}, {5ms, 0.5}}, {true, false}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    view v(canvasOf({card(doc::Kind::Sticky, 100, 100, 200, 200)}));
    double want = 1;
    doc::Camera settled = v.ed().Cam();
    for (size_t i = 0; i < r.events.size(); ++i) {
      const zoomEvent& e = r.events[i];
      v.t->Advance(e.after);
      // A burst that settled meanwhile left its exact zoom.
      if (e.after > 90ms) {
        EXPECT_EQ(v.ed().Cam().Z, want);
      }
      // A pinch's scale arrives as a float.
      double f = e.wheel ? std::exp(-0.01 * e.dy) : double(float(e.factor));
      if (e.wheel) {
        v.wheel(500, 400, 0, e.dy, vexo::platform::ModCtrl);
      } else {
        v.pinch(500, 400, float(e.factor));
      }
      want = clampZoom(want * f);
      double z = v.ed().Cam().Z;
      if (r.exactAfter[i]) {
        EXPECT_EQ(z, want) << i;
      } else {
        EXPECT_TRUE(onStep(z)) << i << ": " << z;
        EXPECT_LE(std::abs(std::log2(z / want)), 1.0 / 96 + 1e-12) << i;
      }
    }
    v.t->Advance(89ms);
    if (!r.exactAfter.back() && !onStep(want)) {
      EXPECT_NE(v.ed().Cam().Z, want);
    }
    v.t->Advance(1ms);
    v.t->Frame();
    doc::Camera cam = v.ed().Cam();
    EXPECT_EQ(cam.Z, want);
    // The canvas point under the pointer stayed there.
    editor::Vec p = v.ed().ToPage({500, 400});
    editor::Vec before{500 / settled.Z - settled.X, 400 / settled.Z - settled.Y};
    EXPECT_NEAR(p.X, before.X, 1e-6);
    EXPECT_NEAR(p.Y, before.Y, 1e-6);
    EXPECT_TRUE(v.app->canvasZoom.document.expired());
  }
}

// A pan by the wheel during a burst: the next zoom event starts a new burst from the moved
// camera, shown exactly.
TEST(ZoomTest, PanDuringABurst) {
  view v(canvasOf({card(doc::Kind::Sticky, 100, 100, 200, 200)}));
  v.pinch(500, 400, 1.3);
  v.pinch(500, 400, 1.3);
  ASSERT_TRUE(onStep(v.ed().Cam().Z));
  double shown = v.ed().Cam().Z;
  v.wheel(500, 400, 0, 50);
  v.pinch(500, 400, 1.1);
  double f = double(1.1f);
  EXPECT_EQ(v.ed().Cam().Z, clampZoom(shown * f));
  v.t->Advance(90ms);
  EXPECT_EQ(v.ed().Cam().Z, clampZoom(shown * f));
}

// While a card is edited, while drawing or during a gesture the zoom is applied exactly at
// once and no burst is left behind; a press ends a running burst.
TEST(ZoomTest, ExactOutsideTheMainCanvas) {
  auto a = card(doc::Kind::Sticky, 100, 100, 200, 200);
  for (const char* mode : {"editing", "drawing", "moving"}) {
    SCOPED_TRACE(mode);
    view v(canvasOf({a}));
    if (mode == std::string("editing")) v.app->edit(a->ID);
    if (mode == std::string("drawing")) v.app->draw(toolPen);
    if (mode == std::string("moving")) v.down(150, 150);
    v.pinch(500, 400, 1.3);
    v.pinch(500, 400, 1.3);
    double f = double(1.3f);
    EXPECT_EQ(v.ed().Cam().Z, clampZoom(f * f));
    EXPECT_TRUE(v.app->canvasZoom.document.expired());
  }
  view v(canvasOf({a}));
  v.pinch(500, 400, 1.3);
  EXPECT_FALSE(v.app->canvasZoom.document.expired());
  v.down(800, 600);
  EXPECT_TRUE(v.app->canvasZoom.document.expired());
}

// Factors that are not finite and above 0, and wheel deltas so large that the factor is, change
// nothing; no number that is not finite ever reaches the camera.
TEST(ZoomTest, BadFactorsChangeNothing) {
  double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  view v(canvasOf({card(doc::Kind::Sticky, 100, 100, 200, 200)}, {3, 4, 1.5}));
  for (double s : {0.0, -1.0, nan, inf, -inf}) v.pinch(500, 400, s);
  for (double dy : {1e6, -1e6, 1e300, nan}) v.wheel(500, 400, 0, dy, vexo::platform::ModCtrl);
  v.t->Advance(100ms);
  doc::Camera cam = v.ed().Cam();
  EXPECT_EQ(cam.X, 3);
  EXPECT_EQ(cam.Y, 4);
  EXPECT_EQ(cam.Z, 1.5);
  for (double d : {nan, inf, 3e38, 3e38, 3e38}) v.wheel(500, 400, d, d);
  cam = v.ed().Cam();
  EXPECT_TRUE(std::isfinite(cam.X) && std::isfinite(cam.Y) && std::isfinite(cam.Z));
  EXPECT_EQ(cam.Z, 1.5);
}

TEST(ZoomTest, HorizontalToolHeight) {
  EXPECT_EQ(horizontalToolHeight(300, 44), 44);
  EXPECT_EQ(horizontalToolHeight(300, 0), 40);
  EXPECT_EQ(horizontalToolHeight(30, 44), 40);
}

// The fit insets: the title bar at the top, and a drawing tools' strip by where it docks.
TEST(ZoomTest, FitInsets) {
  struct row {
    const char* position;
    float w, h;  // the strip's laid-out size
    editor::Insets want;
  };
  for (const row& r : std::vector<row>{
           {"left", 40, 200, {86, 30, 0, 0}},
           {"right", 40, 200, {0, 30, 86, 0}},
           {"left", 200, 40, {70 + 16, 30, 0, 0}},
           {"top", 200, 40, {0, 30 + 10 + 70, 0, 0}},
           {"bottom", 200, 90, {0, 30, 0, 16 + 90}},
       }) {
    SCOPED_TRACE(::testing::Message() << r.position << " " << r.w << "×" << r.h);
    prefs::Current().PenToolbarPosition = r.position;
    view v(canvasOf({}));
    v.t->Host().bar = {.Height = 30};
    vexo::ui::Handle strip;
    editor::Insets in;
    v.extra = [&](vexo::ui::Context& c) {
      vexo::ui::Box(c).Absolute().Left(0).Top(100).Width(r.w).Height(r.h).Bind(strip);
      in = {.Top = 30};
      v.app->reservePenTools(c, in, strip);
    };
    // The pen tools show while drawing, when the canvas toolbar makes way for them.
    v.app->draw(toolPen);
    v.t->Frame();
    v.t->Frame();
    EXPECT_EQ(in.Left, r.want.Left);
    EXPECT_EQ(in.Top, r.want.Top);
    EXPECT_EQ(in.Right, r.want.Right);
    EXPECT_EQ(in.Bottom, r.want.Bottom);
  }
  prefs::Current() = {};
}

// The ink tools panel, docked at the top and lower than 70, reserves 70 below the title bar
// while drawing; a cover preview reserves nothing.
TEST(ZoomTest, InkToolsInsets) {
  view v(canvasOf({}));
  v.t->Host().bar = {.Height = 30};
  v.app->draw(toolPen);
  v.t->Frame();
  v.t->Frame();
  EXPECT_EQ(v.ed().FitInsets.Top, 30 + 10 + 70);
  EXPECT_EQ(v.ed().FitInsets.Bottom, 0);
  v.app->Preview = true;
  v.t->Frame();
  EXPECT_EQ(v.ed().FitInsets.Top, 0);
}

}  // namespace
}  // namespace plenith::app
