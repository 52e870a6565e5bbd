/*
 * Checks the value parsers directly, and computeStyle through a small element built from a list of
 * declarations. Each parser gets accepted spellings, compared within a tolerance where division is
 * involved, and texts it must refuse or replace by a default. The expected values double as worked
 * examples of the conversions.
 */
#include "vexo/internal/svg/style.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vexo/internal/svg/dom.h"

namespace vexo::svg::detail {
namespace {

TEST(Color, Forms) {
  const rgba red{1, 0, 0, 1};
  // Spellings of one colour across hex, functions and names, including a trailing ICC part and
  // outer spaces.
  for (const char* t : {"RED", "#F00", "#FF0000", "rgb(100%, 0%, 0%)", "rgb(255 0 0)", "hsl(0, 100%, 50%)",
                        "hsl(0deg 100% 50%)", "red icc-color(x, 1)", " red "}) {
    rgba c;
    ASSERT_TRUE(parseColor(t, c)) << t;
    EXPECT_NEAR(c.r, 1, 1e-12) << t;
    EXPECT_NEAR(c.g, 0, 1e-12) << t;
    EXPECT_NEAR(c.a, 1, 1e-12) << t;
    (void)red;
  }
  // Alpha in each syntax; hex 80 is 128, hence 128 / 255 and not exactly 0.5.
  for (auto [t, a] : {std::pair<const char*, double>{"#ff000080", 128 / 255.0}, {"rgb(255 0 0 / 50%)", 0.5},
                      {"rgba(255,0,0,0.5)", 0.5}, {"hsla(0, 100%, 50%, 50%)", 0.5}}) {
    rgba c;
    ASSERT_TRUE(parseColor(t, c)) << t;
    EXPECT_NEAR(c.r, 1, 1e-12) << t;
    EXPECT_NEAR(c.a, a, 1e-12) << t;
  }
  rgba cyan;
  ASSERT_TRUE(parseColor("hsl(0.5turn 100% 50%)", cyan));
  EXPECT_NEAR(cyan.r, 0, 1e-12);
  EXPECT_NEAR(cyan.g, 1, 1e-12);
  EXPECT_NEAR(cyan.b, 1, 1e-12);
  rgba c;
  // Covers wrong digit counts, missing percent signs, too few arguments, an unknown function and a
  // second slash.
  for (const char* bad : {"hsl(0, 100, 50)", "#12345", "#123456789", "", "notacolor", "rgb(1,2)", "foo(1,2,3)",
                          "rgb(1 2 3 / 4 / 5)", "#ggg"}) {
    EXPECT_FALSE(parseColor(bad, c)) << bad;
  }
  ASSERT_TRUE(parseColor("transparent", c));
  EXPECT_EQ(c, (rgba{0, 0, 0, 0}));
  ASSERT_TRUE(parseColor("rebeccapurple", c));
  EXPECT_NEAR(c.r, 0x66 / 255.0, 1e-12);
}

TEST(Paint, References) {
  paintSpec p;
  ASSERT_TRUE(parsePaint("url(#g) red", p));
  EXPECT_EQ(p.kind, paintRef);
  EXPECT_EQ(p.id, "g");
  EXPECT_EQ(p.fallback, paintColor);
  EXPECT_EQ(p.color, (rgba{1, 0, 0, 1}));
  ASSERT_TRUE(parsePaint("url( '#a b' )", p));
  EXPECT_EQ(p.id, "a b");
  // A reference may not serve as a fallback, and an id needs its '#'.
  EXPECT_FALSE(parsePaint("url(#g) url(#h)", p));
  EXPECT_FALSE(parsePaint("url(g)", p));
  ASSERT_TRUE(parsePaint("CurrentColor", p));
  EXPECT_EQ(p.kind, paintCurrent);
}

TEST(Length, Units) {
  struct Case {
    const char* t;
    double px;
  } cases[] = {{"1in", 96}, {"1q", 96 / 101.6}, {"2em", 32}, {"3ex", 24}, {"10%", 30}, {"3pt", 4},
               {"1pc", 16}, {"2.54cm", 96}, {"25.4mm", 96}, {"5PX", 5}, {" 7 ", 7}};
  // The reference of 300 matters only to "10%", which becomes 30.
  for (auto c : cases) {
    double v;
    ASSERT_TRUE(parseLength(c.t, 300, v)) << c.t;
    EXPECT_NEAR(v, c.px, 1e-9) << c.t;
  }
  double v;
  for (const char* bad : {"10 px", "px", "5furlongs", ""}) EXPECT_FALSE(parseLength(bad, 300, v)) << bad;
  // An odd list is doubled, while negative, all-zero and "none" lists come back empty.
  EXPECT_EQ(parseDashes("5", 1), (std::vector<double>{5, 5}));
  EXPECT_TRUE(parseDashes("5, -1", 1).empty());
  EXPECT_TRUE(parseDashes("0 0", 1).empty());
  EXPECT_TRUE(parseDashes("none", 1).empty());
  EXPECT_EQ(parseDashes("1,2 3", 1), (std::vector<double>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(parseOpacity("150%", 0.3), 1);
  EXPECT_EQ(parseOpacity("x", 0.3), 0.3);
  EXPECT_EQ(parseOpacity("-2", 0.3), 0);
}

TEST(Aspect, Words) {
  // The wrong case is ignored, which leaves the centred default.
  aspect a = parseAspect("xmidymid");
  EXPECT_FALSE(a.none);
  EXPECT_EQ(a.ax, 0.5);
  a = parseAspect("defer xMaxYMin slice");
  EXPECT_EQ(a.ax, 1);
  EXPECT_EQ(a.ay, 0);
  EXPECT_TRUE(a.slice);
  EXPECT_TRUE(parseAspect("none").none);
  box b;
  EXPECT_TRUE(parseViewBox("0,0 24 24", b));
  EXPECT_FALSE(parseViewBox("0 0 0 24", b));
  EXPECT_FALSE(parseViewBox("0 0 24", b));
  // Slice takes the scale 10 over 5, and the surplus height of 100 is shifted out at the top
  // because ay is 1.
  matrix m = viewBoxTransform(false, true, {0, 0, 10, 20}, 0, 1, 100, 100);
  EXPECT_EQ(m, (matrix{10, 0, 0, 10, 0, -100}));
}

// An element whose props are its own declarations, in order.
struct styled {
  elem e;
  explicit styled(std::vector<decl> ds) {
    e.own = std::move(ds);
    // The pointers refer into e.own, so they are taken after the move, and own must not grow
    // afterwards.
    for (auto& d : e.own) e.props.push_back(&d);
  }
};

TEST(ComputeStyle, Properties) {
  style parent;
  parent.strokeWidth = 3;
  parent.clipPath = "c";
  parent.color = {0, 1, 0, 1};
  parent.colorSet = true;
  // Mostly refused values: width, opacity and miter limit must keep what they had, and "None" does
  // not hide because the comparison is exact.
  styled s({{"stroke-width", "-1"}, {"display", "None"}, {"opacity", "nope"}, {"color", "blue"},
            {"paint-order", "normal stroke"}, {"stroke-linejoin", "arcs"}, {"stroke-miterlimit", "0.5"}});
  style c = computeStyle(s.e, parent, 300, 150);
  EXPECT_EQ(c.strokeWidth, 3);
  EXPECT_TRUE(c.display);
  EXPECT_EQ(c.opacity, 1);
  EXPECT_TRUE(c.clipPath.empty());  // not inherited
  EXPECT_EQ(c.color, (rgba{0, 0, 1, 1}));
  EXPECT_TRUE(c.strokeFirst);
  EXPECT_EQ(c.join, 0);
  EXPECT_EQ(c.miterLimit, 4);

  // "inherit" copies the unset colour flag along with the colour, and the bad dash list must clear
  // the parent's dashes.
  styled pct({{"stroke-width", "10%"}, {"color", "inherit"}, {"stroke-dasharray", "bad"}});
  style base;
  base.dashes = {1, 1};
  style d = computeStyle(pct.e, base, 300, 150);
  // 10% of the diagonal 237.17 for a 300 by 150 viewport.
  EXPECT_NEAR(d.strokeWidth, 23.717, 1e-3);
  EXPECT_FALSE(d.colorSet);
  EXPECT_TRUE(d.dashes.empty());
}

}  // namespace
}  // namespace vexo::svg::detail
