// Box painting set through the element API, checked in the painted scene: each setter reaches
// the painter, calls take effect in call order, and unsafe numbers never reach it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/painter.h"

namespace vexo::ui {

using namespace detail;
namespace {

using OpKind = scene::Kind;
using P = scene::Paint;

// Paints one 40x20 box styled by set and returns the frame's ops.
std::vector<scene::Op> paintBox(const std::function<void(Element)>& set) {
  // The callback builds the box each time a frame runs, so set is applied during Frame() and not
  // here.
  auto t = NewTester([&](Context& c) { set(Box(c).Size(40, 20)); }, 100, 100);
  t->Frame();
  // Without the root's own background.
  const std::vector<scene::Op>& ops = t->Scene().Ops;
  // This expectation does not stop the function, so the next line still has to handle an empty
  // list: begin() + 1 on it would be undefined.
  EXPECT_FALSE(ops.empty());
  // Returns a copy because the scene belongs to the tester, which is destroyed on return.
  return ops.empty() ? ops : std::vector<scene::Op>(ops.begin() + 1, ops.end());
}

// Gives the first match in paint order, or null. The pointer refers into ops and is valid only as
// long as that vector. Inset defaults to false, so a search for a shadow finds a drop shadow
// unless asked otherwise.
const scene::Op* find(const std::vector<scene::Op>& ops, OpKind k, bool inset = false) {
  for (const scene::Op& op : ops) {
    if (op.Kind == k && op.Inset == inset) return &op;
  }
  return nullptr;
}

// Tests for NaN and infinity only; a finite value that is out of range passes. Of the border
// widths just the first is looked at.
bool finiteOp(const scene::Op& op) {
  for (float v : {op.Rect.X, op.Rect.Y, op.Rect.W, op.Rect.H, op.Blur, op.Gradient[0],
                  op.Gradient[1], op.Gradient[2], op.Gradient[3], op.Border[0], op.Radii[0],
                  op.Radii[1], op.Radii[2], op.Radii[3], op.Opacity}) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// These must stay above stops, which copies them: globals in one source file are initialised in
// the order they are written.
const Color red = RGB(200, 0, 0), blue = RGB(0, 0, 200);
const std::vector<GradientStop> stops = {{red, 0}, {blue, 1}};

// Each row pairs a setter chain with a check on the resulting ops. Rows that set two fills pin
// down which call wins.
TEST(ElementStyle, SettersReachThePaintedScene) {
  struct Case {
    const char* name;
    std::function<void(Element)> set;
    std::function<bool(const std::vector<scene::Op>&)> ok;
  };
  // May return null, so the checks test the result before reading it; a missing fill then fails
  // its row instead of crashing the run.
  auto fill = [](const std::vector<scene::Op>& ops) { return find(ops, OpKind::Fill); };
  const Case cases[] = {
      {"colour", [](Element e) { e.Background(red); },
       [&](auto& o) { return fill(o) && fill(o)->Paint == P::Solid && fill(o)->Color == red.scene(); }},
      {"two-colour gradient", [](Element e) { e.Gradient(red, blue, 90); },
       [&](auto& o) { return fill(o) && fill(o)->Paint == P::Linear; }},
      {"colour after a gradient replaces it",
       [](Element e) { e.Gradient(red, blue, 90).Background(red); },
       [&](auto& o) { return fill(o) && fill(o)->Paint == P::Solid; }},
      {"gradient after a colour wins", [](Element e) { e.Background(red).Gradient(red, blue, 0); },
       [&](auto& o) { return fill(o) && fill(o)->Paint == P::Linear; }},
      {"colour keeps stripes over it", [](Element e) { e.Stripes(red, 4, 4, 45).Background(blue); },
       [&](auto& o) {
         // Stripes stay the paint kind when a colour is set after them, and that colour arrives as
         // Color2, behind the stripes.
         return fill(o) && fill(o)->Paint == P::Stripes && fill(o)->Color2 == blue.scene();
       }},
      {"conic", [](Element e) { e.ConicGradient({.Stops = stops}); },
       [&](auto& o) { return fill(o) && fill(o)->Paint == P::ConicStops; }},
      {"radial in oklab", [](Element e) { e.RadialGradient({.Stops = stops, .Oklab = true}); },
       [&](auto& o) { return fill(o) && fill(o)->Paint == P::RadialStopsOklab; }},
      {"border", [](Element e) { e.Border(2, red); },
       [&](auto& o) {
         // The width must reach all four sides. The order of the array shows in the start border
         // row further down, where the left side is the last entry.
         return fill(o) && fill(o)->Border == std::array<float, 4>{2, 2, 2, 2} &&
                fill(o)->BorderColor == red.scene() && !fill(o)->Dashed;
       }},
      {"dashed border", [](Element e) { e.Border(1, red).BorderStyle(BorderDashed); },
       [&](auto& o) { return fill(o) && fill(o)->Dashed; }},
      {"border gradient without a colour",
       [](Element e) { e.BorderWidth(3).BorderLinearGradient({.From = red, .To = blue}); },
       [&](auto& o) { return fill(o) && fill(o)->BorderPaint && fill(o)->Border[0] == 3; }},
      {"start border is the left one", [](Element e) { e.BorderStartWidth(2).BorderColor(red); },
       [&](auto& o) { return fill(o) && fill(o)->Border == std::array<float, 4>{0, 0, 0, 2}; }},
      {"drop shadow before the fill, inset after",
       [](Element e) { e.Background(red).Shadow(1, 2, 3, 0, blue).InsetShadow(0, 0, 2, 0, blue); },
       [&](auto& o) {
         // The size is checked first because the three ops are then read by index. Their positions
         // are the point here: drop shadow, fill, inset shadow.
         return o.size() >= 3 && o[0].Kind == OpKind::Shadow && !o[0].Inset && o[0].Blur > 0 &&
                o[1].Kind == OpKind::Fill && o[2].Kind == OpKind::Shadow && o[2].Inset;
       }},
      {"half opacity", [](Element e) { e.Background(red).Opacity(0.5f); },
       [&](auto& o) {
         // Opacity may be folded into the colour or carried by the op, and either is accepted. An
         // alpha of 255 at half opacity is about 128, well below the limit of 200.
         return fill(o) && (fill(o)->Color.A < 200 || (fill(o)->Opacity > 0 && fill(o)->Opacity < 1));
       }},
      {"no opacity paints nothing", [](Element e) { e.Background(red).Opacity(-0.2f); },
       [&](auto& o) { return fill(o) == nullptr; }},
      {"corners", [](Element e) { e.Background(red).Radius(1, 2, 3, 4); },
       [&](auto& o) { return fill(o) && fill(o)->Radii[0] > 0 && fill(o)->Radii[3] > fill(o)->Radii[0]; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The vector from paintBox lives until the end of this statement, which keeps the pointers
    // from find valid while the check runs.
    EXPECT_TRUE(c.ok(paintBox(c.set)));
  }
}

TEST(ElementStyle, UnsafeNumbersNeverReachThePainter) {
  // Covers NaN, both infinities, negative radii and all-zero stripes, through the setters that
  // repair their input.
  const std::function<void(Element)> sets[] = {
      [](Element e) { e.Border(NAN, red); },
      [](Element e) { e.Border(INFINITY, red); },
      [](Element e) { e.Background(red).Radius(-5.0f); },
      [](Element e) { e.Background(red).Radius(NAN, INFINITY, -INFINITY, 1); },
      [](Element e) { e.Shadow(NAN, INFINITY, INFINITY, -INFINITY, blue); },
      [](Element e) { e.InsetShadow(1, 1, NAN, NAN, blue).Background(red); },
      [](Element e) { e.Stripes(red, NAN, INFINITY, NAN); },
      [](Element e) { e.Stripes(red, 0, 0, 0); },
      [](Element e) { e.Gradient(red, blue, NAN); },
      [](Element e) { e.LinearGradient({.Start = NAN, .End = INFINITY, .Stops = {{red, NAN}, {blue, INFINITY}}}); },
      [](Element e) { e.RadialGradient({.Stops = stops, .Center = {NAN, INFINITY}, .Radius = NAN}); },
      [](Element e) { e.ConicGradient({.Stops = stops, .Center = {INFINITY, 0}, .Angle = INFINITY}); },
      [](Element e) { e.Background(red).Opacity(NAN); },
  };
  for (size_t i = 0; i < std::size(sets); i++) {
    SCOPED_TRACE(i);
    // Looks only at ops that were painted, so a set that paints nothing passes.
    for (const scene::Op& op : paintBox(sets[i])) EXPECT_TRUE(finiteOp(op));
  }
}

// Values that only show in the stored fields.
TEST(ElementStyle, StoredValues) {
  auto t = NewTester(
      [](Context& c) {
        // Nodes are read inside the build callback, right after the setters ran, so these are the
        // stored values and not what painting makes of them.
        node& a = *Box(c).Opacity(1.5f).lookup();
        EXPECT_EQ(a.opacity, 1);
        // One chain covers both limits: opacity -0.2 is raised to 0 and the huge but finite blur
        // is cut to at most 1000.
        node& b = *Box(c).Opacity(-0.2f).Shadow(0, 0, 1e30f, 0, red).lookup();
        EXPECT_EQ(b.opacity, 0);
        EXPECT_LE(b.paint->shadows.at(0).blur, 1000);
        // The second call is ignored because the first has already set the flag, so the width
        // stays 2.
        node& d = *Box(c).Dividers(2, red).Dividers(5, blue).lookup();
        EXPECT_EQ(d.paint->divide.width, 2);
        // Width 0 and a fully transparent colour are each refused, which leaves the flag clear.
        node& e = *Box(c).Dividers(0, red).Dividers(3, RGBA(0, 0, 0, 0)).lookup();
        EXPECT_FALSE(e.flags & flagDividers);
      },
      100, 100);
  // Runs the callback above, where the expectations are.
  t->Frame();
}

}  // namespace
}  // namespace vexo::ui
