/*
 * Checks the slider's number rules directly, then the widget through simulated keys. The widget
 * tests bind a local double to SliderBase inside a tester's build function, focus the slider with
 * Tab, send keys and compare that double. Comparisons are exact, so results must be the doubles
 * nearest the decimal values, not sums with rounding error.
 */
#include "vexo/ui/slider.h"

#include <gtest/gtest.h>

#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/input_fixture.h"
#include "vexo/ui/internal.h"

namespace vexo::ui {
namespace {

using namespace detail;
using platform::Key;
using testing::keyDown;
using testing::tester;

TEST(SliderRules, SnapAndDecimals) {
  // Steps count from lo, not from zero: 3.3 with lo 0.5 and step 1 is 2.8 steps up, rounds to 3
  // and gives 3.5.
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
  // A step of 0 expects 0.01 on this 0 to 1 range. PageUp moves a tenth of the range, but no less
  // than one step: 0.1 for step 0.01, 0.25 for step 0.25.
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
      if (node* n = el.resolve()) seen = {n->widget, n->role, n->accRange[2], n->step};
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
  // Left must decrease a vertical slider even right to left; if it increased as above, v would end
  // at 0.52.
  t->Send(keyDown(Key::Up));
  t->Send(keyDown(Key::Left));
  EXPECT_EQ(v, 0.5);  // up then left: back where it was
}

}  // namespace
}  // namespace vexo::ui
