/*
 * Checks transforms at three levels: the algebra of the constructors and Then, the mapping between
 * local and window points in a committed frame, and the queries an element answers inside a view.
 * Two tables and a random round trip go through build, which applies callbacks to a parent and its
 * child and runs one frame. They then look up the child's state by id, which works after that
 * frame, and compare points, hover chains and hit lists with expected values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/transform_seams.h"

namespace vexo::ui {

using namespace detail;
namespace {

// Identity arguments must leave the transform unset, and whole turns are removed, so 360 degrees
// counts as identity and 540 equals -180. With y pointing down, a quarter turn maps (1, 0) to (0,
// 1), which gives the matrix 0, 1, -1, 0.
TEST(Transform, Constructors) {
  EXPECT_FALSE(Translation(0, 0).set());
  EXPECT_FALSE(Scaling(1, 1).set());
  EXPECT_FALSE(Skewing(0, 0).set());
  EXPECT_FALSE(Rotation(360).set());
  EXPECT_EQ(Rotation(90).flat(), scene::Matrix(0, 1, -1, 0, 0, 0));
  EXPECT_EQ(Rotation(540), Rotation(-180));
  EXPECT_EQ(Rotation(-90).flat(), scene::Matrix(0, -1, 1, 0, 0, 0));
  // Composition applies in call order: scale, then move by the unscaled distance.
  EXPECT_EQ(Scaling(2, 2).Then(Translation(10, 0)).flat(), scene::Matrix(2, 0, 0, 2, 10, 0));
  // A 3D result stays 3D even when it is the identity.
  EXPECT_TRUE(RotationY(30).Then(RotationY(-30)).is3D());
  EXPECT_FALSE(RotationY(30).Then(RotationY(-30)).flat().Set);
  EXPECT_TRUE(RotationY(180).facesAway());
  EXPECT_FALSE(RotationY(90).facesAway());
  EXPECT_FALSE(Scaling(-1, 1).facesAway());  // a mirror is not a back face

  // In the last row both factors are finite, but 3e38 squared exceeds the float range, so the
  // check has to cover composed results as well as arguments.
  const std::pair<const char*, std::function<void()>> panics[] = {
      {"ui: Perspective's distance must be positive", [] { Perspective(0); }},
      {"ui: transform values must be finite", [] { Translation(NAN, 0); }},
      {"ui: transform values must be finite", [] { Rotation(INFINITY); }},
      {"ui: transform values must be finite", [] { Scaling(3e38f, 1).Then(Scaling(3e38f, 1)); }},
  };
  for (const auto& [msg, fn] : panics) EXPECT_EQ(base::CatchFatal(fn), msg);
}

// One element of 100 x 100 at (50, 40) under a parent, with the given transforms; the checks
// run against the committed frame.
struct scene1 {
  std::function<void(Element)> parent = [](Element) {};
  std::function<void(Element)> child = [](Element) {};
};

struct built {
  std::unique_ptr<Tester> t;
  uint64_t parentID = 0, childID = 0;
  Element child;  // valid only inside the view
  state* st() { return t->runtime().existing(childID); }
};

// The ids are written while the view runs, so Frame comes before the return. The scene is captured
// by copy because the view outlives the caller's temporary.
built build(const scene1& s) {
  built b;
  b.t = NewTester(
      [&b, s](Context& c) {
        Element p = Box(c).Absolute().Left(50).Top(40).Size(100, 100);
        s.parent(p);
        p.Children([&] {
          Element ch = Box(c).Size(100, 100).Focusable();
          ch.lookup()->flags |= flagClicks;
          s.child(ch);
          b.childID = ch.ID();
        });
        b.parentID = p.ID();
      },
      400, 300);
  b.t->Frame();
  return b;
}

TEST(Transform, PlacementAboutTheOrigin) {
  struct Case {
    const char* name;
    std::function<void(Element)> child;
    Point corner;  // where the child's top-left corner goes
  };
  // The untransformed child covers (50, 40) to (150, 140), centred on (100, 90). Doubling puts its
  // corner at (0, -10), and the later move of 10 is not doubled, giving (10, -10). The quarter
  // turn takes the corner's offset (-50, -50) to (50, -50), hence (150, 40).
  const Case cases[] = {
      {"scale then translate, about the centre",
       [](Element e) { e.Scale(2, 2).Translate(10, 0); },
       {50 - 50 + 10, 40 - 50}},
      {"origin at the top-left keeps the corner",
       [](Element e) { e.TransformOrigin(0, 0).Scale(2, 2); },
       {50, 40}},
      {"quarter turn about the centre", [](Element e) { e.Rotate(90); }, {150, 40}},
  };
  for (const Case& k : cases) {
    built b = build({.child = k.child});
    state* st = b.st();
    ASSERT_NE(st, nullptr);
    Point p = toWindowPoint(*st, 0, 0);
    EXPECT_NEAR(p.X, k.corner.X, 1e-4) << k.name;
    EXPECT_NEAR(p.Y, k.corner.Y, 1e-4) << k.name;
  }
}

TEST(Transform, GeometryRoundTrips) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> angle(-180, 180), scale(0.3f, 3), move(-50, 50), unit(0, 1);
  for (int i = 0; i < 200; ++i) {
    bool threeD = i % 2 == 1;
    float a = angle(rng), sx = scale(rng), sy = scale(rng), dx = move(rng), dy = move(rng);
    // Turns within 60 degrees stay clear of edge-on, where the projection collapses to a line, and
    // a distance of 300 to 800 lies beyond the depth the scaled box reaches.
    float ry = angle(rng) / 3, d = 300 + 500 * unit(rng);
    built b = build({
        .parent = [&](Element e) { e.Rotate(a).Translate(dx, dy); },
        .child =
            [&](Element e) {
              e.Scale(sx, sy).Skew(angle(rng) / 6, 0);
              if (threeD) e.RotateY(ry).Perspective(d);
            },
    });
    state* st = b.st();
    ASSERT_NE(st, nullptr);
    for (int k = 0; k < 5; ++k) {
      float x = 100 * unit(rng), y = 100 * unit(rng);
      Point w = toWindowPoint(*st, x, y);
      auto back = toLocalPoint(*st, w.X, w.Y);
      ASSERT_TRUE(back.has_value());
      // The committed world is single precision; the maps themselves run in double.
      EXPECT_NEAR(back->X, x, 2e-3) << i;
      EXPECT_NEAR(back->Y, y, 2e-3) << i;
    }
  }
}

TEST(Transform, HitTestsAndVisibility) {
  struct Case {
    const char* name;
    scene1 s;
    Point at;
    // Expects the child at the head of the hover chain, while visible expects it in the hit list
    // and invertible expects a local point. The three are separate: a child turned away is not
    // hit, yet its points still map back.
    bool hit;
    bool visible = true;
    bool invertible = true;
  };
  // With a radius of 40 the parent's corner arc is centred on (90, 80). The point (52, 42) is 38
  // away on both axes, about 53.7 in all, so the clip cuts it, while (100, 42) lies under the
  // straight top edge.
  const Case cases[] = {
      {"plain", {}, {60, 50}, true},
      {"outside the window is never hit",
       {.parent = [](Element e) { e.Translate(-100, 0); }},
       {-10, 50},
       false},
      {"a zero scale cannot be inverted: no hit, no local point",
       {.child = [](Element e) { e.Scale(0, 1); }},
       {100, 90},
       false,
       true,
       false},
      {"inside the box but outside the parent's rounded clip corner",
       {.parent = [](Element e) { e.Clip().Radius(40); }},
       {52, 42},
       false},
      {"inside the parent's rounded clip, away from the corner",
       {.parent = [](Element e) { e.Clip().Radius(40); }},
       {100, 42},
       true},
      {"the element's own rounded corner does not cut its hit area",
       {.child = [](Element e) { e.Radius(40); }},
       {52, 42},
       true},
      {"turned away with back faces hidden: invisible, unhittable",
       {.child = [](Element e) { e.RotateY(180).BackfaceHidden(); }},
       {100, 90},
       false,
       false},
      {"a quarter turn about Y is edge-on, not turned away",
       {.child = [](Element e) { e.RotateY(90).BackfaceHidden(); }},
       {100, 90},
       false,
       true},
  };
  for (const Case& k : cases) {
    built b = build(k.s);
    state* st = b.st();
    ASSERT_NE(st, nullptr) << k.name;
    engine& e = b.t->runtime();
    std::vector<uint64_t> chain = e.hoverChain(k.at.X, k.at.Y);
    EXPECT_EQ(!chain.empty() && chain[0] == b.childID, k.hit) << k.name;
    EXPECT_EQ(toLocalPoint(*st, k.at.X, k.at.Y).has_value(), k.invertible) << k.name;
    bool inHits = std::any_of(e.hits.begin(), e.hits.end(),
                              [&](const engine::hit& h) { return h.st == st->self; });
    EXPECT_EQ(inHits, k.visible) << k.name;
    if (!k.visible) {
      EXPECT_EQ(st->vw * st->vh, 0) << k.name;
    }
  }
}

TEST(Transform, ElementQueriesReadTheCommittedFrame) {
  Rect bounds, layoutBounds;
  Point local, window;
  bool ok = false, deadOK = true;
  Element kept;
  auto t = NewTester(
      [&](Context& c) {
        Element e = Box(c).Absolute().Left(10).Top(20).Size(40, 20).Rotate(90);
        bounds = e.Bounds();
        layoutBounds = e.LayoutBounds();
        window = e.LocalToWindow(0, 0);
        local = e.WindowToLocal(window.X, window.Y, ok);
        kept = e;
      },
      200, 200);
  // The queries read the frame committed before the running pass, so the first Frame supplies the
  // geometry and the second, after the invalidation, fills the variables checked here.
  t->Frame();
  t->Host().invalidate();
  t->Frame();
  EXPECT_EQ(layoutBounds, (Rect{10, 20, 40, 20}));
  // The centre is (30, 30). A quarter turn makes the 40 by 20 box 20 by 40 around it, starting at
  // (20, 10), and carries the top-left corner to (40, 10).
  EXPECT_EQ(bounds, (Rect{20, 10, 20, 40}));
  EXPECT_NEAR(window.X, 40, 1e-4);
  EXPECT_NEAR(window.Y, 10, 1e-4);
  EXPECT_TRUE(ok);
  EXPECT_NEAR(local.X, 0, 1e-4);
  EXPECT_NEAR(local.Y, 0, 1e-4);
  // A handle of an earlier pass answers zeros.
  EXPECT_EQ(kept.WindowToLocal(1, 1, deadOK), (Point{}));
  EXPECT_FALSE(deadOK);
  EXPECT_EQ(kept.Bounds(), (Rect{}));
}

}  // namespace
}  // namespace vexo::ui
