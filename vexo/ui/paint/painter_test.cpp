// The painter's ops read back from the scene: snapping, visibility, box decoration, gradient
// geometry, shadows, frame requests and the public drawing methods.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"

namespace vexo::ui {

using namespace detail;
namespace {

using namespace std::chrono_literals;

using text::fakeText;

// A painter over a scene of its own, at a scale, on a window of 200 x 100.
struct Paint {
  // The order of these members matters: the engine is built with the host's address, and the
  // painter reference is bound to the engine's own painter.
  Headless host;
  engine e{[](Context&) {}, &host, &fakeText()};
  scene::Scene sc;
  Painter& p = e.painter;
  explicit Paint(float k = 1) { p.reset(&e, &sc, k, 200, 100); }
  const scene::Op& only() {
    // This check doesn't stop the test, so with an empty scene a static blank op is returned
    // instead of reading past the end; the comparisons that follow then fail in the usual way.
    EXPECT_EQ(sc.Ops.size(), 1u);
    static const scene::Op none;
    return sc.Ops.empty() ? none : sc.Ops[0];
  }
};

void expectRect(const scene::Rect& got, const scene::Rect& want) {
  EXPECT_FLOAT_EQ(got.X, want.X);
  EXPECT_FLOAT_EQ(got.Y, want.Y);
  EXPECT_FLOAT_EQ(got.W, want.W);
  EXPECT_FLOAT_EQ(got.H, want.H);
}

TEST(Painter, SnapPutsEdgesOnWholePixels) {
  struct Case {
    float k;
    Rect in, want;
  } cases[] = {
      {1, {0.3f, 0.3f, 0.4f, 0.4f}, {0, 0, 1, 1}},   // far edges 0.7 go to 1
      {1, {0.2f, 0, 0.2f, 1}, {0, 0, 0, 1}},         // both edges go to 0
      {1.5f, {1, 1, 1, 1}, {2, 2, 1, 1}},            // 1.5 goes to 2, 3 stays 3
      {1, {-0.5f, 2.5f, 1, 1}, {-1, 3, 2, 1}},       // halves away from zero
      {2, {10.25f, 0, 0.5f, 3.3f}, {21, 0, 1, 7}},
  };
  for (const Case& c : cases) {
    Paint t(c.k);
    SCOPED_TRACE(::testing::Message() << c.k << " " << c.in.X << "," << c.in.Y);
    expectRect(t.p.snap(c.in), c.want);
  }
}

TEST(Painter, VisibleHonoursTheMarginStrictly) {
  Paint t;
  // Narrower than the window, so the expected values follow from this clip and not from the one
  // set by reset.
  t.p.clip = {0, 0, 100, 100};
  EXPECT_TRUE(t.p.visible(103, 10, 10, 10, 4));   // 3 outside
  EXPECT_FALSE(t.p.visible(104, 10, 10, 10, 4));  // 4 outside
  // The right edge is at -14 + 10 = -4, and the margin of 4 brings it to exactly 0, which only
  // touches the clip. At -13 it reaches 1.
  EXPECT_FALSE(t.p.visible(-14, 10, 10, 10, 4));
  EXPECT_TRUE(t.p.visible(-13, 10, 10, 10, 4));
  // Under a transform the moved bounds count.
  t.p.transform = scene::Translation(150, 0);
  EXPECT_FALSE(t.p.visible(0, 0, 10, 10, 0));
}

TEST(Painter, BorderWidthsAreWholeDevicePixelsAndNeverThinnerThanOne) {
  struct Case {
    float k, w, want;
  } cases[] = {{1, 0.3f, 1}, {1.5f, 0.3f, 1}, {1, 1.5f, 2}, {1.5f, 1, 2}, {2, 1.25f, 3},
               {1, 0, 0}, {1, -2, -2}};
  for (const Case& c : cases) {
    Paint t(c.k);
    EXPECT_EQ(t.p.borders({c.w, 0, 0, 0})[0], c.want) << c.k << " " << c.w;
  }
}

// These shapes are all made from plain fills, so each leaves a single op. A slanted line from (0,
// 0) to (10, 3) comes out flat, because its longer side decides the direction.
TEST(Painter, LinesFocusRingsAndStrokes) {
  Color c = RGB(1, 2, 3);
  struct Case {
    const char* name;
    std::function<void(Painter&)> draw;
    scene::Rect rect;
    float border;
    float radius;
  } cases[] = {
      {"flat line", [&](Painter& p) { p.Line(0, 0, 10, 3, 2, c); }, {0, -1, 10, 2}, 0, 0},
      {"upright line", [&](Painter& p) { p.Line(5, 0, 5, 8, 1, c); }, {4.5f, 0, 1, 8}, 0, 0},
      {"focus ring", [&](Painter& p) { p.FocusRing({10, 10, 20, 20}, {}); }, {7, 7, 26, 26}, 2, 3},
      {"stroke", [&](Painter& p) { p.Stroke({1, 2, 3, 4}, c, 5, 0.4f); }, {1, 2, 3, 4}, 1, 5},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    Paint t(1);
    cs.draw(t.p);
    const scene::Op& op = t.only();
    // The snapped line (0, -1, 10, 2) stays; (4.5, 0, 1, 8) becomes (5, 0, 1, 8) once snapped.
    scene::Rect want = t.p.snap(cs.rect.X, cs.rect.Y, cs.rect.W, cs.rect.H);
    expectRect(op.Rect, want);
    EXPECT_EQ(op.Border[0], cs.border);
    EXPECT_EQ(op.Radii[2], cs.radius);
    // An op with a border here is an outline, and what lies inside it must stay visible.
    if (cs.border > 0) {
      EXPECT_EQ(op.Color.A, 0);
    }
  }
  Paint t;
  // Dashes are a mark on the op of an ordinary stroke, set after it has been added.
  t.p.StrokeDashed({0, 0, 10, 10}, c, 0, 1);
  EXPECT_TRUE(t.only().Dashed);
}

// The angle is measured from straight up and grows clockwise: 0 runs upwards, 90 to the right, 180
// down. The four numbers are the start and end points of the line; with Start 0.25 and End 0.75 on
// a width of 100 they lie at x = 25 and x = 75.
TEST(Painter, LinearGradientGeometry) {
  struct Case {
    const char* name;
    Rect box;
    LinearGradient g;
    std::array<float, 4> want;
    scene::Paint paint;
  } cases[] = {
      {"90 degrees", {0, 0, 100, 40}, {.Angle = 90}, {0, 20, 100, 20}, scene::Paint::Linear},
      {"45 degrees", {0, 0, 100, 100}, {.Angle = 45}, {0, 100, 100, 0}, scene::Paint::Linear},
      {"0 runs upwards", {0, 0, 100, 40}, {.Angle = 0}, {50, 40, 50, 0}, scene::Paint::Linear},
      {"part of the line", {0, 0, 100, 40}, {.Angle = 90, .Start = 0.25f, .End = 0.75f},
       {25, 20, 75, 20}, scene::Paint::Linear},
      {"an empty span gets half a pixel", {0, 0, 100, 40}, {.Angle = 90, .Start = 0.5f, .End = 0.5f},
       {50, 20, 50.5f, 20}, scene::Paint::Linear},
      {"oklab", {0, 0, 100, 40}, {.Angle = 90, .Oklab = true}, {0, 20, 100, 20}, scene::Paint::LinearOklab},
      {"stops", {0, 0, 100, 40}, {.Angle = 180, .Stops = {{RGB(1, 1, 1), 0}, {RGB(2, 2, 2), 1}}},
       {50, 0, 50, 40}, scene::Paint::LinearStops},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paint t;
    t.p.FillGradient(c.box, c.g);
    const scene::Op& op = t.only();
    // The kind of paint follows from the gradient's fields: a list of stops and the Oklab flag
    // each select another one.
    EXPECT_EQ(op.Paint, c.paint);
    // Compared with a tolerance because the points come from a sine and a cosine.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(op.Gradient[size_t(i)], c.want[size_t(i)], 1e-4) << i;
  }
}

// Too many stops are cut off at the end, not thinned out, and positions that are out of order are
// raised to the highest one before them.
TEST(Painter, StopsAreCappedAndNeverGoBack) {
  Paint t;
  LinearGradient g;
  for (int i = 0; i < 40; ++i) g.Stops.push_back({RGB(uint8_t(i), 0, 0), float(i) / 39});
  t.p.FillGradient({0, 0, 10, 10}, g);
  EXPECT_EQ(t.only().Stops, (std::array<int32_t, 2>{0, 32}));
  // The red channel holds the index of each stop, so 31 as the last one proves that the first 32
  // were kept.
  EXPECT_EQ(t.sc.Stops.back().Color.R, 31);

  Paint u;
  // 0.4 lies behind 0.6 and is raised to it. NaN has no order at all and must also take the
  // previous position, or it would spread into later comparisons.
  std::vector<GradientStop> st = {{RGB(0, 0, 0), 0}, {RGB(0, 0, 0), 0.6f}, {RGB(0, 0, 0), 0.4f},
                                  {RGB(0, 0, 0), NAN}, {RGB(0, 0, 0), 1}};
  u.p.stops(st);
  std::vector<float> at;
  for (const scene::Stop& s : u.sc.Stops) at.push_back(s.At);
  EXPECT_EQ(at, (std::vector<float>{0, 0.6f, 0.6f, 0.6f, 1}));
}

// Centres are given as fractions of the box and default to its middle, (50, 20) here. Without a
// radius the gradient reaches the farthest corner: the root of 50 * 50 + 20 * 20 is about 53.85.
TEST(Painter, ConicAndRadialCentresAndReach) {
  Paint t;
  std::vector<GradientStop> st = {{RGB(0, 0, 0), 0}, {RGB(255, 255, 255), 1}};
  t.p.FillConicGradient({0, 0, 100, 40}, {.Stops = st, .Angle = 90});
  t.p.FillRadialGradient({0, 0, 100, 40}, {.Stops = st});
  t.p.FillRadialGradient({0, 0, 100, 40}, {.Stops = st, .Center = {0.25f, 1}, .Radius = 10, .Oklab = true});
  t.p.FillRadialGradient({0, 0, 100, 40}, {.Stops = st, .Radius = 0.1f});
  ASSERT_EQ(t.sc.Ops.size(), 4u);
  const auto& o = t.sc.Ops;
  EXPECT_EQ(o[0].Paint, scene::Paint::ConicStops);
  EXPECT_FLOAT_EQ(o[0].Gradient[0], 50);
  EXPECT_FLOAT_EQ(o[0].Gradient[1], 20);
  EXPECT_NEAR(o[0].Gradient[2], std::numbers::pi / 2, 1e-6);
  EXPECT_EQ(o[1].Paint, scene::Paint::RadialStops);
  EXPECT_NEAR(o[1].Gradient[2], 53.8516f, 1e-3);  // the farthest corner
  EXPECT_EQ(o[2].Paint, scene::Paint::RadialStopsOklab);
  // A quarter of the width of 100 is 25, and the full height is 40, so this centre lies on the
  // bottom edge.
  EXPECT_FLOAT_EQ(o[2].Gradient[0], 25);
  EXPECT_FLOAT_EQ(o[2].Gradient[1], 40);
  EXPECT_FLOAT_EQ(o[2].Gradient[2], 10);
  EXPECT_FLOAT_EQ(o[3].Gradient[2], 0.5f);  // never below half a pixel
  // The gradients append their stops to one list in the scene, two each, and the op holds the
  // range as start and end: the fourth one starts at 6.
  EXPECT_EQ(o[3].Stops, (std::array<int32_t, 2>{6, 8}));
}

// Three shadows are asked for, at a scale of 2. The expected values are in device pixels, so each
// length is doubled after offset and spread are applied.
TEST(Painter, Shadows) {
  Paint t(2);
  // Radii that would go negative stop at 0; radii of 0 stay 0.
  t.p.shadow({10, 10, 20, 20}, {4, 0, 4, 4}, 1, 2, 3, -4, RGB(0, 0, 0));
  // A spread beyond half the box leaves an empty hole.
  t.p.insetShadow({0, 0, 20, 10}, {2, 2, 2, 2}, {}, 0, 0, 1, 11, RGB(0, 0, 0));
  // Nothing is left inside borders as wide as the box.
  t.p.insetShadow({0, 0, 20, 10}, {}, {5, 0, 5, 0}, 0, 0, 1, 0, RGB(0, 0, 0));
  // The third shadow is missing: top and bottom borders of 5 use up the height of 10, so there is
  // no inner area to darken.
  ASSERT_EQ(t.sc.Ops.size(), 2u);
  const scene::Op& out = t.sc.Ops[0];
  EXPECT_EQ(out.Kind, scene::Kind::Shadow);
  // A spread of -4 shrinks the box on each side: x = 10 + 1 + 4 = 15, y = 10 + 2 + 4 = 16 and 20 -
  // 8 = 12 wide, doubled to 30, 32 and 24. The radius of 4 shrinks to 0 along with it.
  expectRect(out.Rect, {30, 32, 24, 24});
  EXPECT_EQ(out.Radii, (scene::Radii{0, 0, 0, 0}));
  // Cast is the box that throws the shadow, without offset or spread, and its radii keep their
  // full size.
  expectRect(out.Cast, {20, 20, 40, 40});
  EXPECT_EQ(out.CastRadii, (scene::Radii{8, 0, 8, 8}));
  EXPECT_FLOAT_EQ(out.Blur, 6);
  const scene::Op& in = t.sc.Ops[1];
  EXPECT_TRUE(in.Inset);
  // A spread of 11 takes 22 from a width of 20. The size stops at 0 instead of turning negative,
  // and the op is kept, because the whole inside is then in shadow.
  EXPECT_EQ(in.Rect.W, 0);
  EXPECT_EQ(in.Rect.H, 0);
  expectRect(in.Cast, {0, 0, 40, 20});
}

// A node with a box and decoration, outside any build pass.
node boxNode(Rect r) {
  node n;
  n.x = r.X, n.y = r.Y, n.w = r.W, n.h = r.H;
  return n;
}

// A background and a plain border share one op, and what is transparent adds none. A gradient
// border needs an op of its own, since one op has room for one paint.
TEST(Painter, BackgroundsAndBorders) {
  struct Case {
    const char* name;
    std::function<void(node&)> set;
    std::vector<std::pair<scene::Color, scene::Color>> ops;  // fill and border colour per op
    bool borderPaint;
  } cases[] = {
      {"transparent, no border", [](node&) {}, {}, false},
      {"transparent border", [](node& n) { n.editLs(&layoutStyle::border) = {1, 1, 1, 1}; }, {}, false},
      {"only a border", [](node& n) { n.editLs(&layoutStyle::border) = {1, 0, 0, 0}; n.borderC = RGB(9, 9, 9); },
       {{{}, {9, 9, 9, 255}}}, false},
      {"colour and border in one op",
       [](node& n) { n.bg = RGB(1, 1, 1); n.editLs(&layoutStyle::border) = {1, 1, 1, 1}; n.borderC = RGB(9, 9, 9); },
       {{{1, 1, 1, 255}, {9, 9, 9, 255}}}, false},
      {"gradient border after the fill",
       [](node& n) {
         n.bg = RGB(1, 1, 1);
         n.editLs(&layoutStyle::border) = {2, 2, 2, 2};
         // The gradients sit behind a pointer that starts out empty, so they have to be made
         // before their fields are set.
         n.paint.edit().grads = std::make_shared<gradients>();
         n.paint->grads->border = borderLinearPaint;
         n.paint->grads->borderLinear = {.From = RGB(255, 0, 0), .To = RGB(0, 0, 255)};
       },
       {{{1, 1, 1, 255}, {}}, {{}, {255, 255, 255, 255}}}, true},
      {"material with a border", [](node& n) {
         n.fill = fillMaterial;
         n.editLs(&layoutStyle::border) = {1, 1, 1, 1};
         n.borderC = RGB(9, 9, 9);
       }, {{{}, {9, 9, 9, 255}}}, false},
      {"invisible stripes", [](node& n) { n.fill = fillStripes; }, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paint t;
    node n = boxNode({0, 0, 10, 10});
    c.set(n);
    // The flag asks for the border together with the background; the border can also be drawn by a
    // later call of its own.
    t.p.background(&n, true, {0, 0, 10, 10});
    ASSERT_EQ(t.sc.Ops.size(), c.ops.size());
    for (size_t i = 0; i < c.ops.size(); ++i) {
      EXPECT_EQ(t.sc.Ops[i].Color, c.ops[i].first) << i;
      EXPECT_EQ(t.sc.Ops[i].BorderColor, c.ops[i].second) << i;
    }
    if (c.borderPaint) {
      const scene::Op& b = t.sc.Ops.back();
      EXPECT_TRUE(b.BorderPaint);
      EXPECT_EQ(b.Paint, scene::Paint::LinearStops);  // two stops made from From and To
      // The gradient was given as From and To, so the stops counted here were made by the painter
      // for the border.
      EXPECT_EQ(b.Stops[1] - b.Stops[0], 2);
    }
  }
}

// A shape whose edges snap together covers no pixel and adds no op; one a pixel wide does.
TEST(Painter, FillsThatSnapToNoPixelAddNoOp) {
  // What counts is whether the edges round to different pixels, not how thin the shape is. From
  // 0.1 to 0.4 both edges go to 0 and nothing is drawn; from 0.4 to 0.7 they go to 0 and 1, so the
  // same height of 0.3 fills a pixel.
  Color c = RGB(1, 2, 3);
  struct Case {
    const char* name;
    float k;
    std::function<void(Painter&)> draw;
    size_t ops;
  } cases[] = {
      {"thin bar", 1, [&](Painter& p) { p.Fill({0, 0.1f, 20, 0.3f}, c, 0.15f); }, 0},
      {"thin bar over a pixel's middle", 1, [&](Painter& p) { p.Fill({0, 0.4f, 20, 0.3f}, c); }, 1},
      {"narrow bar", 1, [&](Painter& p) { p.Fill({3.6f, 0, 0.3f, 9}, c); }, 0},
      {"narrow at twice the scale", 2, [&](Painter& p) { p.Fill({3.6f, 0, 0.3f, 9}, c); }, 1},
      {"thin stroke", 1, [&](Painter& p) { p.Stroke({0, 0.1f, 20, 0.2f}, c, 0, 1); }, 0},
      {"thin line", 1, [&](Painter& p) { p.Line(0, 0.1f, 10, 0.1f, 0.2f, c); }, 0},
      {"negative size", 1, [&](Painter& p) { p.Fill({10, 10, -4, 4}, c); }, 0},
      {"thin gradient", 1,
       [&](Painter& p) { p.FillGradient({0, 0.1f, 20, 0.3f}, {.From = c, .To = RGB(9, 9, 9)}); }, 0},
      {"thin gradient over a pixel's middle", 1,
       [&](Painter& p) { p.FillGradient({0, 0.4f, 20, 0.3f}, {.From = c, .To = RGB(9, 9, 9)}); }, 1},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    Paint t(cs.k);
    cs.draw(t.p);
    EXPECT_EQ(t.sc.Ops.size(), cs.ops);
  }
  // An element's background and border, drawn together or the border late.
  for (float h : {0.3f, 1.0f}) {
    // From 0.1, a height of 0.3 ends at 0.4 and covers no pixel, while a height of 1 ends at 1.1
    // and covers one.
    SCOPED_TRACE(h);
    Paint t;
    node n = boxNode({0, 0.1f, 10, h});
    n.bg = RGB(1, 1, 1);
    n.editLs(&layoutStyle::border) = {1, 1, 1, 1};
    n.borderC = RGB(9, 9, 9);
    t.p.background(&n, true, {0, 0.1f, 10, h});
    t.p.border(&n, {0, 0.1f, 10, h});
    // With a height of 1 both calls leave their op: the background with its border, then the
    // border alone. With 0.3 neither does.
    EXPECT_EQ(t.sc.Ops.size(), h < 1 ? 0u : 2u);
  }
}

// The first two numbers are the direction of the stripes, (0, 1) for 90 degrees. Widths far too
// small or negative are given on purpose, as the op must not carry them on.
TEST(Painter, Stripes) {
  Paint t;
  node n = boxNode({0, 0, 10, 10});
  n.fill = fillStripes;
  n.paint.edit().stripes = {.c = RGB(1, 2, 3), .width = 0.2f, .gap = -3, .angle = 90};
  n.bg = RGB(4, 5, 6);
  t.p.background(&n, true, {0, 0, 10, 10});
  const scene::Op& op = t.only();
  EXPECT_EQ(op.Paint, scene::Paint::Stripes);
  EXPECT_NEAR(op.Gradient[0], 0, 1e-6);
  EXPECT_NEAR(op.Gradient[1], 1, 1e-6);
  EXPECT_EQ(op.Gradient[2], 0.5f);  // never below half a pixel
  EXPECT_EQ(op.Gradient[3], 0.5f);  // a negative gap is none
  EXPECT_EQ(op.Color, (scene::Color{1, 2, 3, 255}));
  // The stripes take the main colour and the element's background becomes the second one, so a
  // single op paints both and no fill lies beneath.
  EXPECT_EQ(op.Color2, (scene::Color{4, 5, 6, 255}));
}

TEST(Painter, WideColoursAreRegistered) {
  Paint t;
  Color w = RGB(255, 0, 0);
  // A red of 1.2, above the ordinary range of 0 to 1, stored as a whole number of wideUnit steps.
  // The plain 8-bit colour beside it can't hold such a value.
  w.wide.v = {int16_t(1.2f * wideUnit), 0, 0};
  t.p.Fill({0, 0, 1, 1}, RGB(1, 1, 1));
  t.p.Stroke({0, 0, 1, 1}, w, 0, 1);
  EXPECT_EQ(t.sc.Ops[0].Wide, 0);
  // The op's index counts from 1 so that 0 can mean no wide colour; number 1 is therefore entry 0
  // of the scene's list.
  ASSERT_EQ(t.sc.Ops[1].Wide, 1);
  // A stroke has no fill colour, so the entry marks the border alone as wide.
  EXPECT_EQ(t.sc.Wide[0].Set, scene::WideBorder);
  EXPECT_NEAR(t.sc.Wide[0].Border[0], 1.2f, 1e-3);
}

TEST(Painter, FrameRequests) {
  Paint t;
  // The clock is moved off Time{}, which stands for no deadline, so the expected 11 s can't be
  // mistaken for it.
  t.e.c.now = Time{} + 10s;
  t.p.AnimationFrameRate(30);
  t.p.AnimationFrameRate(60);
  // The lower rate comes last, to show that a later request can't slow down an earlier one; the
  // three delays check the same for the earliest deadline.
  t.p.AnimationFrameRate(30);
  EXPECT_EQ(t.e.repaintRate, 60);
  t.p.After(2s);
  t.p.After(1s);
  t.p.After(3s);
  EXPECT_EQ(t.e.repaintAt, Time{} + 11s);
  EXPECT_TRUE(t.e.untracked);  // asked outside a custom drawing

  Paint u;
  // Set by hand in place of a real custom drawing, so the request must be noted on the painter and
  // not as untracked on the engine.
  u.p.drawing = true;
  u.p.AnimationFrame();
  EXPECT_TRUE(u.p.asked);
  EXPECT_FALSE(u.e.untracked);
  EXPECT_TRUE(u.e.repaintFull);
}

// The drawing callbacks look at the painter's state from inside, and the checks after them make
// sure that it was put back.
TEST(Painter, ClipAndTransformRestore) {
  Paint t;
  scene::Affine inside;
  Rect clipInside;
  t.p.Transform({}, 5, 5, [&] { inside = t.p.transform; });
  EXPECT_FALSE(inside.Set);  // an unset transform changes nothing
  t.p.Transform(scene::Rotation(90), 10, 0, [&] { inside = t.p.transform; });
  auto [x, y] = inside.Point(10, 0);  // the origin stays put
  EXPECT_NEAR(x, 10, 1e-4);
  EXPECT_NEAR(y, 0, 1e-4);
  // (10, 5) lies 5 below the origin at (10, 0). A clockwise quarter turn takes below to the left,
  // so the point ends up at (5, 0).
  std::tie(x, y) = inside.Point(10, 5);
  EXPECT_NEAR(x, 5, 1e-4);
  EXPECT_NEAR(y, 0, 1e-4);
  t.p.Transform(scene::Translation(10, 0), 0, 0, [&] {
    // The radius of 2 matters: a square clip with nothing drawn in it would be left out, and the
    // ops checked below would be missing.
    t.p.Clip({0, 0, 10, 10}, 2, [&] { clipInside = t.p.clip; });
  });
  EXPECT_FALSE(t.p.transform.Set);
  expectRect(clipInside, {10, 0, 10, 10});  // the clip follows the transform's bounds
  expectRect(t.p.clip, {0, 0, 200, 100});
  ASSERT_EQ(t.sc.Ops.size(), 2u);
  EXPECT_EQ(t.sc.Ops[0].Kind, scene::Kind::PushClip);
  EXPECT_EQ(t.sc.Ops[0].Radii[0], 2);
  EXPECT_TRUE(t.sc.Ops[0].Transform.Set);
  EXPECT_EQ(t.sc.Ops[1].Kind, scene::Kind::PopClip);
}

// A square clip on whole pixels around plain fills inside it takes no pixel from them and is
// left out; anything it may cut keeps it.
// A grid is one op whose cells are, field for field, the fills it stands for, at any scale and
// wherever the coordinates fall between pixels; under a transform it is those fills.
TEST(Painter, GridCellsAreTheFillsTheyStandFor) {
  // The fractions are chosen to round both ways, with one negative value, so a grid that rounds
  // sizes or steps instead of edges gives different cells.
  const std::vector<float> xs = {0.3f, 24.7f, 49.1f, 73.5f}, ys = {-0.4f, 30.55f, 61.5f};
  const Color c = RGBA(20, 30, 40, 200);
  for (float k : {1.0f, 1.25f, 1.5f, 2.0f}) {
    SCOPED_TRACE(k);
    Paint grid(k), each(k);
    grid.p.FillGrid(xs, ys, 2, 2.5f, c, 1);
    // Rows outside and columns inside: the cells are compared by position in the list, so this has
    // to be the order in which the grid hands them out.
    for (float y : ys) {
      for (float x : xs) each.p.Fill({x, y, 2, 2.5f}, c, 1);
    }
    ASSERT_EQ(grid.sc.Ops.size(), 1u);
    std::vector<scene::Op> cells;
    scene::CellGrid::Of(grid.sc, grid.sc.Ops[0])
        .Each(grid.sc.Ops[0], scene::CellGrid::Everywhere,
              [&](const scene::Op& cell) { cells.push_back(cell); });
    ASSERT_EQ(cells.size(), each.sc.Ops.size());
    for (size_t i = 0; i < cells.size(); ++i) EXPECT_TRUE(cells[i] == each.sc.Ops[i]) << i;
    // Cells outside the rectangle asked for are passed by.
    int met = 0;
    // The area is in device pixels, hence the factor k. It spans 30 to 50 across and 0 to 10 down
    // in units, which meets the column at 49.1 and the row at -0.4, and so a single cell.
    scene::CellGrid::Of(grid.sc, grid.sc.Ops[0])
        .Each(grid.sc.Ops[0], {30 * k, 0, 20 * k, 10 * k}, [&](const scene::Op&) { ++met; });
    EXPECT_EQ(met, 1);
  }
  Paint turned;
  turned.p.Transform(scene::Rotation(10), 0, 0, [&] { turned.p.FillGrid(xs, ys, 2, 2, c); });
  // Under a rotation the grid falls back to one fill per cell, 4 * 3 = 12 here.
  EXPECT_EQ(turned.sc.Ops.size(), xs.size() * ys.size());
  for (const scene::Op& op : turned.sc.Ops) EXPECT_EQ(op.Kind, scene::Kind::Fill);
  Paint none;
  // No columns means no cells, whatever the rows are; an op for an empty grid must not be left in
  // the scene.
  none.p.FillGrid({}, ys, 2, 2, c);
  EXPECT_TRUE(none.sc.Ops.empty());
}

// The clip stays if it has round corners, or if it holds something other than an untransformed
// fill within its edges. Sharing an edge is allowed: the stroke in the first case has exactly the
// clip's rectangle.
TEST(Painter, ClipIsLeftOutWhereItTakesNoPixel) {
  struct Case {
    const char* name;
    float k, radius;
    Rect clip;
    std::function<void(Painter&)> draw;
    bool kept;
  } cases[] = {
      {"fills inside", 1, 0, {10, 10, 50, 40},
       [](Painter& p) {
         p.Fill({12, 12, 20, 3.4f}, RGBA(0, 0, 0, 50), 1.7f);
         p.Stroke({10, 10, 50, 40}, RGBA(9, 9, 9, 255), 4, 1);
       },
       false},
      {"nothing drawn", 1, 0, {10, 10, 50, 40}, [](Painter&) {}, false},
      // Snapped at 1.5 the fill's far edge lands on the clip's.
      {"fills inside at a scale", 1.5f, 0, {10.1f, 10.1f, 50, 40},
       [](Painter& p) { p.Fill({11, 11, 49.1f, 39}, RGBA(0, 0, 0, 255)); }, false},
      {"a fill past an edge", 1, 0, {10, 10, 50, 40},
       [](Painter& p) { p.Fill({12, 12, 20, 40}, RGBA(0, 0, 0, 255)); }, true},
      {"rounded clip", 1, 3, {10, 10, 50, 40},
       [](Painter& p) { p.Fill({12, 12, 20, 3}, RGBA(0, 0, 0, 255)); }, true},
      {"a shadow", 1, 0, {10, 10, 50, 40},
       [](Painter& p) { p.Shadow({20, 20, 10, 10}, 0, 0, 0, 6, 0, RGBA(0, 0, 0, 99)); }, true},
      {"text", 1, 0, {10, 10, 50, 40},
       [](Painter& p) { p.Text(12, 30, "ab", 12, RGBA(0, 0, 0, 255)); }, true},
      {"turned", 1, 0, {10, 10, 50, 40},
       [](Painter& p) {
         // The turned fill would fit inside the clip, but its rectangle is stored without the
         // transform and says nothing about where it lands.
         p.Transform(scene::Rotation(10), 0, 0, [&] { p.Fill({30, 20, 2, 2}, RGBA(0, 0, 0, 255)); });
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paint t(c.k);
    // This fill and the one after the clip stand on both sides of it, so removing the wrong op, or
    // one too many, would show in the first or last colour.
    t.p.Fill({0, 0, 5, 5}, RGBA(1, 2, 3, 255));
    t.p.Clip(c.clip, c.radius, [&] { c.draw(t.p); });
    t.p.Fill({0, 0, 6, 6}, RGBA(4, 5, 6, 255));
    int clips = 0;
    for (const scene::Op& op : t.sc.Ops) {
      // Counts pushes and pops together: 2 means a complete pair, and 1 would be a push without
      // its pop or the reverse.
      clips += op.Kind == scene::Kind::PushClip || op.Kind == scene::Kind::PopClip;
    }
    EXPECT_EQ(clips, c.kept ? 2 : 0);
    if (!c.kept) {
      // What the clip held stays where it was, between the ops around it.
      EXPECT_EQ(t.sc.Ops.front().Color, RGBA(1, 2, 3, 255).scene());
      EXPECT_EQ(t.sc.Ops.back().Color, RGBA(4, 5, 6, 255).scene());
    }
    // The painter's own clip has to be restored in both cases, also when the ops for it were taken
    // out again.
    expectRect(t.p.clip, {0, 0, 200, 100});
  }
}

// An empty source rectangle means the whole picture. Flipping starts at the far edge and gives a
// negative size: the part from 10 to 30, upside down, becomes y = 30 with a height of -20.
TEST(Painter, ImageRegions) {
  auto img = scene::NewImageRGBA(100, 50);
  struct Case {
    const char* name;
    Rect src;
    ImageOptions o;
    scene::Rect want;
  } cases[] = {
      {"whole", {}, {}, {0, 0, 100, 50}},
      {"mirrored", {}, {.FlipX = true}, {100, 0, -100, 50}},
      {"part, upside down", {10, 10, 20, 20}, {.FlipY = true}, {10, 30, 20, -20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paint t;
    t.p.ImageRegion(img, c.src, {0.3f, 0, 10, 10}, c.o);
    const scene::Op& op = t.only();
    EXPECT_EQ(op.Src, c.want);
    // Without a transform the target is snapped: 0.3 goes to 0 and 10.3 to 10.
    EXPECT_EQ(op.Rect, (scene::Rect{0, 0, 10, 10}));
    // A transparent colour marks an untinted picture; a tint puts its own colour there, as checked
    // below.
    EXPECT_EQ(op.Color.A, 0);
  }
  Paint t;
  t.p.ImageRegion(img, {}, {0, 0, 10, 10}, {.Tint = RGB(1, 2, 3)});
  EXPECT_EQ(t.only().Color, (scene::Color{1, 2, 3, 255}));
  // Snapping in the element's own space would make a slowly moving picture jump, so under a
  // transform the 0.3 is kept as it is.
  t.p.transform = scene::Translation(0.5f, 0);
  t.p.ImageRegion(img, {}, {0.3f, 0, 10, 10});  // moves smoothly under a transform
  EXPECT_FLOAT_EQ(t.sc.Ops.back().Rect.X, 0.3f);
  // Three ways to draw nothing: a picture without width, a target beyond the window's 200 units,
  // and no picture at all.
  Paint u;
  u.p.ImageRegion(scene::NewImageRGBA(0, 5), {}, {0, 0, 10, 10});
  u.p.ImageRegion(img, {}, {300, 0, 10, 10});  // outside the clip
  u.p.Image(nullptr, {0, 0, 10, 10}, FitContain);
  EXPECT_TRUE(u.sc.Ops.empty());
}

TEST(Painter, Rotate) {
  rotated r = rotate(10, 20, 90);
  // The argument is an offset from the centre and the result is a place: (5, 0) turned becomes (0,
  // 5), and adding (10, 20) gives (10, 25).
  Point p = r(5, 0);  // clockwise on screen: right turns to down
  EXPECT_NEAR(p.X, 10, 1e-5);
  EXPECT_NEAR(p.Y, 25, 1e-5);
}

}  // namespace
}  // namespace vexo::ui
