// Draggable elements driven by scripted pointer events on the tester's clock: axes, rigid and
// rubber-banded bounds, flings with and without snapping, catching, reduced motion, clicks.
#include <gtest/gtest.h>

#include <cmath>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"

namespace vexo::ui {

using namespace detail;
using namespace std::chrono_literals;
namespace {

using K = platform::SurfaceEventKind;

// A 50 x 50 draggable at the top left of a 400 x 300 parent.
struct dragField {
  DraggableOptions opts;
  Point off, shown;
  bool dragging = false;
  int clicks = 0;
  uint64_t id = 0;
  std::unique_ptr<Tester> t;

  void pointer(K kind, float x, float y) {
    platform::SurfaceEvent ev;
    ev.Kind = kind;
    ev.X = x;
    ev.Y = y;
    ev.Clicks = 1;
    t->Send(ev);
  }
  // Presses at (x, y), moves by (dx, dy) in steps of 10 ms and releases there.
  void drag(float x, float y, float dx, float dy, int steps = 1, bool release = true) {
    pointer(K::PointerMove, x, y);
    pointer(K::PointerDown, x, y);
    for (int i = 1; i <= steps; ++i) {
      t->Advance(10ms);
      pointer(K::PointerMove, x + dx * float(i) / float(steps), y + dy * float(i) / float(steps));
    }
    if (release) pointer(K::PointerUp, x + dx, y + dy);
  }
  dragRec& rec() { return *t->runtime().existing(id)->drg; }
  // Moves the clock and runs the frames the settling asks for.
  void step(std::chrono::nanoseconds d) {
    t->Advance(d);
    if (t->FramePending()) t->settle();
  }
};

std::unique_ptr<dragField> makeField(DraggableOptions o, bool reduced = false) {
  auto f = std::make_unique<dragField>();
  dragField* p = f.get();
  f->opts = std::move(o);
  f->t = coreNewTester(
      [p](Context& c) {
        Box(c).Size(400, 300).Children([&] {
          Element el = Box(c).Size(50, 50).Draggable(&p->off, p->opts);
          p->id = el.ID();
          p->shown = el.DragOffset();
          p->dragging = el.Dragging();
          if (el.Clicked()) ++p->clicks;
        });
      },
      400, 300, {.Text = &testing::fakeText()});
  f->t->Host().prefs.ReduceMotion = reduced;
  f->t->runtime().prefsKnown = false;
  f->t->Frame();
  return f;
}

TEST(Draggable, FollowsThePointerAlongItsAxesAndBounds) {
  struct row {
    const char* name;
    DraggableOptions o;
    float dx, dy;
    Point want;
  } rows[] = {
      {"both axes", {}, 30, 20, {30, 20}},
      {"horizontal keeps y", {.Axis = Horizontal}, 30, 20, {30, 0}},
      {"vertical keeps x", {.Axis = Vertical}, 30, 20, {0, 20}},
      {"rigid bounds hold", {.Axis = Horizontal, .Bounds = Rect{0, 0, 100, 0}, .Rigid = true},
       150, 0, {100, 0}},
      // 400 x (1 - 1 / (0.55 x 100 / 400 + 1)) beyond the end, the parent's width the limit
      {"rubber band", {.Axis = Horizontal, .Bounds = Rect{0, 0, 100, 0}}, 200, 0,
       {100 + 400 * (1 - 1 / (0.55f * 100 / 400 + 1)), 0}},
  };
  for (const row& r : rows) {
    auto f = makeField(r.o);
    f->drag(10, 10, r.dx, r.dy, 1, false);
    EXPECT_NEAR(f->off.X, r.want.X, 1e-3) << r.name;
    EXPECT_NEAR(f->off.Y, r.want.Y, 1e-3) << r.name;
    EXPECT_NEAR(f->shown.X, r.want.X, 1e-3) << r.name;
    EXPECT_TRUE(f->dragging) << r.name;
  }
}

TEST(Draggable, ReleaseSettlesInsideTheBoundsAndIsNoClick) {
  auto f = makeField({.Axis = Horizontal, .Bounds = Rect{0, 0, 100, 0}});
  f->drag(10, 10, 200, 0);
  EXPECT_EQ(f->off.X, 100);  // the offset holds the target at once
  EXPECT_GT(f->shown.X, 100);  // the element springs back to it
  f->step(2s);
  EXPECT_FLOAT_EQ(f->shown.X, 100);
  EXPECT_FALSE(f->dragging);
  EXPECT_EQ(f->clicks, 0);
  f->drag(110, 10, 3, 0);  // 3 units: still a click
  EXPECT_EQ(f->clicks, 1);
  EXPECT_EQ(f->off.X, 100);
}

// A fling inside the bounds without Snap stops where it was let go; with a Snap to multiples of
// 100 a fling at 1000 a second from 30 projects to 529 and settles at 500, starting at 1000.
TEST(Draggable, FlingsProjectAndSnap) {
  auto plain = makeField({.Bounds = Rect{0, 0, 1000, 0}});
  plain->drag(10, 10, 30, 0, 3);
  EXPECT_EQ(plain->off.X, 30);
  EXPECT_FALSE(plain->rec().ch[0].active());

  auto snap = makeField({.Axis = Horizontal,
                         .Snap = [](Point p) { return Point{std::round(p.X / 100) * 100, p.Y}; }});
  snap->drag(10, 10, 30, 0, 3);
  EXPECT_EQ(snap->off.X, 500);
  EXPECT_FLOAT_EQ(float(snap->rec().ch[0].velocity), 1000);
  snap->step(3s);
  EXPECT_FLOAT_EQ(snap->shown.X, 500);

  EXPECT_EQ(flingVelocity(20000, 0).X, 8000);
  Point v = flingVelocity(-12000, 16000);  // a speed of 20000
  EXPECT_FLOAT_EQ(v.X, -4800);
  EXPECT_FLOAT_EQ(v.Y, 6400);
  EXPECT_EQ(flingVelocity(NAN, 1).X, 0);
}

TEST(Draggable, APressWhileSettlingCatchesIt) {
  auto f = makeField({.Axis = Horizontal,
                      .Snap = [](Point p) { return Point{std::round(p.X / 100) * 100, p.Y}; }});
  f->drag(10, 10, 30, 0, 3);
  f->step(50ms);
  float caught = f->shown.X;
  ASSERT_GT(caught, 30);
  ASSERT_LT(caught, 500);
  f->pointer(K::PointerMove, caught + 10, 10);
  f->pointer(K::PointerDown, caught + 10, 10);
  EXPECT_FLOAT_EQ(f->off.X, caught);  // stopped where it was caught
  f->pointer(K::PointerUp, caught + 10, 10);
  f->step(3s);
  EXPECT_EQ(f->off.X, std::round(caught / 100) * 100);  // released still: snapped, no velocity
  EXPECT_FLOAT_EQ(f->shown.X, f->off.X);
}

TEST(Draggable, ReducedMotionJumpsAndProgrammaticChangesAreClamped) {
  auto f = makeField({.Axis = Horizontal, .Bounds = Rect{0, 0, 100, 0}}, true);
  f->drag(10, 10, 200, 0);
  EXPECT_EQ(f->shown.X, 100);  // no spring back

  auto g = makeField({.Axis = Horizontal, .Bounds = Rect{0, 0, 100, 0}});
  g->off = {250, 0};
  g->t->Frame();
  EXPECT_EQ(g->off.X, 100);
  EXPECT_LT(g->shown.X, 100);  // animates there
  g->step(2s);
  EXPECT_FLOAT_EQ(g->shown.X, 100);
}

TEST(Draggable, GlidesThroughRepaintsAndAsksForAFrameWhenItSettles) {
  Point off;
  int builds = 0;
  auto t = coreNewTester(
      [&](Context& c) {
        ++builds;
        Box(c).Size(400, 300).Children([&] {
          Box(c).Size(50, 50).Draggable(&off, {.Animation = tween(100ms, Linear)});
        });
      },
      400, 300, {.Text = &testing::fakeText()});
  t->Frame();
  engine& e = t->runtime();
  auto worldX = [&] {
    node* n = e.c.root->first->first;
    return n->world.Set ? n->world.X : 0.0f;
  };
  auto repaint = [&](std::chrono::nanoseconds d) {
    t->Advance(d);
    e.frameAt = t->Now();
    e.repaintFrame(400, 300, 1);
  };
  off = {80, 0};
  t->Frame();
  int built = builds;
  EXPECT_EQ(worldX(), 0);
  EXPECT_TRUE(e.repainting);
  repaint(50ms);
  EXPECT_EQ(builds, built);
  EXPECT_FLOAT_EQ(worldX(), 40);
  EXPECT_TRUE(e.repainting);
  EXPECT_FALSE(e.animating) << "gliding needs no rebuild";
  repaint(60ms);
  EXPECT_FLOAT_EQ(worldX(), 80);
  EXPECT_TRUE(e.animating) << "one full frame where it came to rest";
  EXPECT_FALSE(e.repainting);
}

TEST(Draggable, InvalidOptionsStopTheProgram) {
  struct row {
    DraggableOptions o;
    Point off;
    const char* want;
  } rows[] = {
      {{.Axis = 4}, {}, "ui: Draggable's Axis must be Horizontal, Vertical or both"},
      {{.Bounds = Rect{0, 0, NAN, 0}}, {}, "ui: drag bounds values must be finite"},
      {{.Bounds = Rect{0, 0, -1, 0}}, {}, "ui: Draggable's Bounds must not have a negative size"},
      {{.Animation = {.Duration = -1ms}}, {}, "ui: animation durations must not be negative"},
      {{}, {INFINITY, 0}, "ui: drag offset values must be finite"},
  };
  for (const row& r : rows) {
    std::optional<std::string> got;
    auto t = testing::tester([&](Context& c) {
      Point off = r.off;
      got = base::CatchFatal([&] { Box(c).Draggable(&off, r.o); });
    });
    t->Frame();
    EXPECT_EQ(got.value_or("(none)"), r.want);
  }
}

}  // namespace
}  // namespace vexo::ui
