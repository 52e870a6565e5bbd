#include "vexo/ui/slider.h"

#include <gtest/gtest.h>

#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {
namespace {

using namespace detail;
using platform::Key;
using testing::keyDown;
using testing::tester;

TEST(SliderRules, SnapAndDecimals) {
  struct row {
    double v, lo, hi, step, want;
  } rows[] = {
      {0.7, 0, 1, 0.25, 0.75},
      {1, 0, 1, 0.4, 0.8},  // three steps pass the maximum: one back
      {3.3, 0.5, 10, 1, 3.5},
      {0.1 + 0.2, 0, 1, 0.1, 0.3},
      {0.37, 0, 1, 0, 0.37},
      {5e-324 * 3, 0, 1, 5e-324, 5e-324 * 3},  // a denormal step rounds nothing away
      {1e300, 0, 1e300, 1e-300, 1e300},        // a step count beyond any integer keeps v
  };
  for (const row& r : rows) EXPECT_EQ(snapValue(r.v, r.lo, r.hi, r.step), r.want) << r.v;
  struct dec {
    double x;
    int want;
  } decs[] = {{0.25, 2}, {0.1, 1}, {1.5, 1}, {10, 0}, {2.5e-05, 6}, {-0.125, 3}, {1e300, 0}};
  for (const dec& d : decs) EXPECT_EQ(decimals(d.x), d.want) << d.x;
}

TEST(SliderBase, KeysPagesAndAccessibility) {
  struct row {
    double step;
    Key key;
    double from, want;
  } rows[] = {
      {0, Key::Right, 0, 0.01},   {0, Key::PageUp, 0, 0.1},     {0.25, Key::PageUp, 0, 0.25},
      {0.25, Key::End, 0, 1},     {0.01, Key::PageUp, 0, 0.1},  {0.1, Key::Right, 0.2, 0.3},
  };
  for (const row& r : rows) {
    double v = r.from;
    struct {
      std::string widget;
      uint8_t role = 0;
      double now = 0, step = 0;
    } seen;
    auto t = tester([&](Context& c) {
      Element el = SliderBase(c, v, 0, 1).Absolute().Size(100, 10);
      if (r.step > 0) el.Step(r.step);
      if (node* n = el.resolve()) {
        seen = {n->behave->widget, n->role, n->acc->accRange[2], n->acc->step};
      }
    });
    t->Frame();  // the step counts from the next build
    t->Send(keyDown(Key::Tab));
    t->Send(keyDown(r.key));
    EXPECT_EQ(v, r.want) << r.step << " " << int(r.key);
    EXPECT_EQ(seen.widget, "SliderBase");
    EXPECT_EQ(seen.role, RoleSlider);
    EXPECT_EQ(seen.now, v);
    EXPECT_EQ(seen.step, r.step > 0 ? r.step : 0.01);
  }
}

TEST(SliderBase, VerticalKeepsUpAsIncreaseRightToLeft) {
  double h = 0.5, v = 0.5;
  auto t = tester([&](Context& c) {
    Box(c).Direction(RightToLeft).Children([&] {
      SliderBase(c, h, 0, 1).Size(100, 10);
      SliderBase(c, v, 0, 1).Size(10, 100).Vertical();
    });
  });
  t->Frame();
  t->Send(keyDown(Key::Tab));
  t->Send(keyDown(Key::Left));
  EXPECT_EQ(h, 0.51);  // right to left: Left increases
  t->Send(keyDown(Key::Tab));
  t->Send(keyDown(Key::Up));
  t->Send(keyDown(Key::Left));
  EXPECT_EQ(v, 0.5);  // up then left: back where it was
}

TEST(Slider, TicksHeightAndDragThroughTheKnobTravel) {
  struct row {
    double lo, hi, step;
    int ticks;
    float height;  // in units of 4
  } rows[] = {
      {0, 60, 1, 61, 7}, {0, 60, 0.5, 0, 5},  // 121 ticks are too many: none, and 5 units
      {0, 1, 0, 0, 5},   {0, 1, 0.25, 5, 7},  {1, 1, 0.5, 0, 5},
      {0, 1e300, 1e-300, 0, 5},  // a count beyond any integer draws none
  };
  for (const row& r : rows) {
    EXPECT_EQ(sliderTicks(r.lo, r.hi, r.step), r.ticks) << r.hi << " " << r.step;
    double v = r.lo;
    Rect box;
    auto t = tester(
        [&](Context& c) { box = Slider(c, v, r.lo, r.hi, r.step).Width(100).Bounds(); });
    t->Frame();
    EXPECT_EQ(box.H, r.height * 4) << r.hi << " " << r.step;
  }
  // The knob's centre travels from 10 to 90 in a 100-wide slider: the padding is half a knob.
  double v = 0;
  auto t = tester([&](Context& c) { Slider(c, v, 0, 1).Width(100).Step(0.125); });
  t->Frame();
  for (auto [x, want] : {std::pair{10.0f, 0.0}, {90.0f, 1.0}, {50.0f, 0.5}, {20.0f, 0.125}}) {
    using K = platform::SurfaceEventKind;
    t->Send(testing::pointer(K::PointerMove, x, 5));
    t->Send(testing::pointer(K::PointerDown, x, 5));
    t->Send(testing::pointer(K::PointerUp, x, 5));
    EXPECT_EQ(v, want) << x;
  }
}

// The knob at rest is an opaque 5 x 4 unit pill; held, it grows by 35 % over 150 ms into a
// clear ring over a faint halo, and it settles back once released.
TEST(Slider, KnobLiftsWhileHeld) {
  double v = 0.5;
  auto t = tester([&](Context& c) { Slider(c, v, 0, 1).Width(100); });
  t->Frame();
  auto filled = [&](Color c) {
    std::vector<base::Rect> out;
    for (const scene::Op& op : t->Scene().Ops) {
      // Small ones only: the window's background may share the face's white.
      if (op.Kind == scene::Kind::Fill && op.Color == c.scene() && op.Rect.W < 40) {
        out.push_back(op.Rect);
      }
    }
    return out;
  };
  Color face{255, 255, 255, 255}, halo = Color{255, 255, 255, 255}.Alpha(0.1f);
  auto rest = filled(face);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(std::pair(rest[0].W, rest[0].H), std::pair(20.0f, 16.0f));
  EXPECT_FLOAT_EQ(rest[0].X + rest[0].W / 2, 50);  // the middle of the travel from 10 to 90
  EXPECT_TRUE(filled(halo).empty());
  using K = platform::SurfaceEventKind;
  t->Send(testing::pointer(K::PointerMove, 50, 10));
  t->Send(testing::pointer(K::PointerDown, 50, 10));
  // Animation frames come at the display's pace: each step asks for one.
  t->Advance(std::chrono::milliseconds(150));
  t->Frame();
  auto held = filled(halo);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_NEAR(held[0].W, 27, 1);  // 20 x 16 grown by 35 %, on whole pixels
  EXPECT_NEAR(held[0].H, 21.6f, 1);
  EXPECT_TRUE(filled(face).empty());  // no face: a clear ring
  t->Send(testing::pointer(K::PointerUp, 50, 10));
  t->Advance(std::chrono::milliseconds(150));
  t->Frame();
  EXPECT_EQ(filled(face).size(), 1u);
  EXPECT_TRUE(filled(halo).empty());
}

TEST(Slider, StyledStaysHorizontalAndNamesItselfForStep) {
  double v = 0.5;
  std::string widget;
  auto t = tester([&](Context& c) {
    Element el = Slider(c, v, 0, 1).Width(100).Vertical();
    widget = el.resolve() ? el.resolve()->behave->widget : "";
  });
  t->Frame();
  EXPECT_EQ(widget, "Slider");
  t->Send(keyDown(Key::Tab));
  t->Send(keyDown(Key::Up));
  EXPECT_EQ(v, 0.51);
  t->Send(keyDown(Key::Right));  // Vertical is ignored: Right still increases
  EXPECT_EQ(v, 0.52);
}

}  // namespace
}  // namespace vexo::ui
