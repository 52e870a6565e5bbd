#include "vexo/plugins/glass/glass.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace vexo::glass {
namespace {

TEST(Pane, ResolvedParameters) {
  struct Case {
    const char* name;
    bool clear, dark;
    float size, scale, clarity;
    material want;  // blur, bezel, refraction, low, high, curve, saturation, rim checked
  } cases[] = {
      {"toolbar, light", false, false, 40, 1, 0,
       {.blur = 1.4f, .bezel = 20, .refraction = 32, .low = 0.541f, .high = 1, .curve = 1.2f, .saturation = 1, .rim = 0.35f}},
      {"toolbar, dark, scale 2", false, true, 40, 2, 0,
       {.blur = 2.8f, .bezel = 40, .refraction = 64, .low = 0.15f, .high = 0.51f, .curve = 2, .saturation = 2.2f, .rim = 0.35f}},
      {"50 units, clarity 0.5", false, false, 50, 1, 0.5f,
       {.blur = 1.75f, .bezel = 25, .refraction = 40, .low = 0.4455f, .high = 1, .curve = 1.2f, .saturation = 1, .rim = 0.425f}},
      {"400 units: clarity does nothing", false, false, 400, 1, 1,
       {.blur = 10, .bezel = 36, .refraction = 57.6f, .low = 0.541f, .high = 1, .curve = 1.2f, .saturation = 1, .rim = 0.35f}},
      {"clear at 1.5, light", true, false, 40, 1.5f, 0,
       {.blur = 1.5f, .bezel = 30, .refraction = 48, .low = 0.125f, .high = 1.082f, .curve = 1, .saturation = 1, .rim = 0.35f}},
      {"clear at 1.5, dark", true, true, 40, 1.5f, 0,
       {.blur = 1.5f, .bezel = 30, .refraction = 48, .low = 0.125f, .high = 1.082f, .curve = 1, .saturation = 1, .rim = 0.35f}},
      {"NaN clarity reads 0", false, false, 40, 1, NAN,
       {.blur = 1.4f, .bezel = 20, .refraction = 32, .low = 0.541f, .high = 1, .curve = 1.2f, .saturation = 1, .rim = 0.35f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    material m = paneMaterial(c.clear, c.dark, c.size, c.scale, c.clarity);
    EXPECT_NEAR(m.blur, c.want.blur, 1e-4);
    EXPECT_NEAR(m.bezel, c.want.bezel, 1e-4);
    EXPECT_NEAR(m.refraction, c.want.refraction, 1e-3);
    EXPECT_NEAR(m.low, c.want.low, 1e-4);
    EXPECT_NEAR(m.high, c.want.high, 1e-4);
    EXPECT_FLOAT_EQ(m.curve, c.want.curve);
    EXPECT_FLOAT_EQ(m.saturation, c.want.saturation);
    EXPECT_NEAR(m.rim, c.want.rim, 1e-4);
    EXPECT_EQ(m.rimWidth, 1);
    EXPECT_FLOAT_EQ(m.light, 1.5707964f);
  }
  // A pane smaller than its bezel, or of no size, keeps finite numbers.
  for (float s : {0.0f, -5.0f, NAN, INFINITY, 3.0f}) {
    material m = paneMaterial(false, false, s, 1, 0);
    for (float v : {m.blur, m.bezel, m.refraction, m.low, m.high, m.rim}) EXPECT_TRUE(std::isfinite(v)) << s;
    EXPECT_LE(m.bezel, std::isfinite(s) ? std::max(s, 0.0f) / 2 : 0.0f) << s;
  }
}

TEST(Pane, LensNormalAndTone) {
  EXPECT_NEAR(lens(0, 20), 1, 1e-5);
  EXPECT_EQ(lens(20, 20), 0);
  EXPECT_EQ(lens(30, 20), 0);
  EXPECT_EQ(lens(5, 0), 0);
  EXPECT_EQ(lens(-3, 20), lens(0, 20));
  float mid = lens(10, 20);
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 1);
  EXPECT_GT(lens(2, 20), lens(10, 20));  // falls inwards

  scene::Rect r{0, 0, 100, 40};
  std::array<float, 4> radii{10, 10, 10, 10};
  struct Case {
    float x, y, nx, ny;
  } cases[] = {
      {50, 1, 0, -1},  {50, 39, 0, 1}, {1, 20, -1, 0}, {99, 20, 1, 0},  // edges
      {50, 20, 0, 0},                                                    // the centre: sign(0) is 0
  };
  for (const Case& c : cases) {
    auto n = normal({c.x, c.y}, r, radii);
    EXPECT_NEAR(n[0], c.nx, 1e-5) << c.x << "," << c.y;
    EXPECT_NEAR(n[1], c.ny, 1e-5) << c.x << "," << c.y;
  }
  auto corner = normal({1, 1}, r, radii);  // widened corner circle: diagonal outwards
  EXPECT_NEAR(corner[0], -std::sqrt(0.5f), 1e-5);
  EXPECT_NEAR(corner[1], -std::sqrt(0.5f), 1e-5);

  // The tone: linear without a table for curve 1; the table runs from 0 to 1 otherwise.
  for (float curve : {1.0f, 1.2f, 2.0f}) {
    scene::EffectOp op;
    material m = paneMaterial(false, false, 40, 1, 0);
    m.curve = curve;
    op.Params = params(m);
    pixels px;
    px.Begin(op, {}, r, radii);
    auto black = px.tone(0, 0, 0), white = px.tone(1, 1, 1);
    EXPECT_NEAR(black[0], m.low, 1e-5) << curve;
    EXPECT_NEAR(white[0], std::min(m.high, 1.0f), 1e-5) << curve;
    float grey = px.tone(0.5f, 0.5f, 0.5f)[0];
    float want = m.low + (m.high - m.low) * (1 - std::pow(0.5f, curve));
    EXPECT_NEAR(grey, want, 1e-4) << curve;
  }
}

TEST(Pane, Strings) {
  EXPECT_EQ(Glass().String(), "glass");
  EXPECT_EQ(Glass(Clear, ui::Color{0x33, 0x66, 0x99, 0xff}, true, 0.5f).String(),
            "glass clear tint(#336699ff) interactive clarity(0.5)");
  Blur b;
  b.Radius = 12;
  EXPECT_EQ(b.String(), "blur(12)");
  ui::LinearGradient g;
  g.From = {0, 0, 0, 0};
  g.To = {0, 0, 0, 255};
  g.Angle = 180;
  b.Mask = g;
  EXPECT_EQ(b.String(), "blur(12) mask(0%→100% 180°)");
  ScrollEdge e;
  EXPECT_EQ(e.String(), "scroll-edge soft");
  e.Hard = e.Bottom = true;
  EXPECT_EQ(e.String(), "scroll-edge hard bottom");
}

// The pixels of the effect over a backdrop of one colour: toned, tinted, opaque, never NaN.
TEST(Pane, PixelsOverAPlainBackdrop) {
  scene::BackdropImage bd;
  bd.Area = {0, 0, 100, 40};
  bd.W = 100;
  bd.H = 40;
  bd.Pix.assign(size_t(100 * 40 * 4), 0.5f);
  for (size_t i = 3; i < bd.Pix.size(); i += 4) bd.Pix[i] = 1;
  scene::Rect r{0, 0, 100, 40};
  std::array<float, 4> radii{8, 8, 8, 8};
  material m = paneMaterial(false, false, 40, 1, 0);
  scene::EffectOp op;
  op.Params = params(m);
  pixels px;
  px.Begin(op, {}, r, radii);
  auto centre = px.Color(50, 20, &bd);
  auto toned = px.tone(0.5f, 0.5f, 0.5f);
  EXPECT_NEAR(centre[0], toned[0], 1e-5);  // deep inside: no lens, no rim
  EXPECT_EQ(centre[3], 1);
  // A tint of alpha 0.88 covers most of it.
  m.tint = {1, 0, 0, 0.88f};
  op.Params = params(m);
  px.Begin(op, {}, r, radii);
  auto red = px.Color(50, 20, &bd);
  EXPECT_NEAR(red[0], toned[0] + (1 - toned[0]) * 0.88f, 1e-5);
  EXPECT_NEAR(red[1], toned[1] * 0.12f, 1e-5);
  // Hostile parameters give finite pixels.
  for (float bad : {NAN, INFINITY, -INFINITY}) {
    material h = m;
    h.bezel = h.refraction = h.rimWidth = h.curve = bad;
    op.Params = params(h);
    px.Begin(op, {}, r, radii);
    for (float x : {0.5f, 2.0f, 50.0f})
      for (float v : px.Color(x, 1.5f, &bd)) EXPECT_TRUE(std::isfinite(v)) << bad << " at " << x;
  }
  // A row holding a NaN or an infinity in any lane draws as that row's neutral value.
  const std::array<std::array<float, 4>, 4> neutral = {{{0, 0, 0, 1}, {0, 0, 0, 0}, {0, 1, 1, 1}, {0, 1, 0, 0}}};
  m.rim = 0.5f;
  m.tint = {0.2f, 0.4f, 0.6f, 0.5f};
  for (size_t row = 0; row < neutral.size(); ++row) {
    auto want = params(m);
    want[row] = neutral[row];
    op.Params = want;
    px.Begin(op, {}, r, radii);
    std::array<std::array<float, 4>, 3> at = {px.Color(0.5f, 20, &bd), px.Color(3, 3, &bd), px.Color(50, 20, &bd)};
    for (size_t lane = 0; lane < 4; ++lane) {
      for (float bad : {NAN, INFINITY, -INFINITY}) {
        auto got = params(m);
        got[row][lane] = bad;
        op.Params = got;
        px.Begin(op, {}, r, radii);
        EXPECT_EQ(px.Color(0.5f, 20, &bd), at[0]) << "row " << row << " lane " << lane << ": " << bad;
        EXPECT_EQ(px.Color(3, 3, &bd), at[1]) << "row " << row << " lane " << lane << ": " << bad;
        EXPECT_EQ(px.Color(50, 20, &bd), at[2]) << "row " << row << " lane " << lane << ": " << bad;
      }
    }
  }
}

TEST(BlurLevels, Table) {
  struct Case {
    float a, b;
    std::vector<blurLevel> want;
  } cases[] = {
      {0, 0, {}},
      {8, 8, {{8, -1, 0}}},
      {0, 2, {{2, 0, 2}}},
      {0, 3, {{1.5f, 0, 1.5f}, {2.5981f, 1.5f, 3}}},
      {0, 20, {{1.25f, 0, 1.25f}, {2.1651f, 1.25f, 2.5f}, {4.3301f, 2.5f, 5}, {8.6603f, 5, 10}, {17.3205f, 10, 20}}},
      {5, 20, {{5, -1, 0}, {8.6603f, 5, 10}, {17.3205f, 10, 20}}},
      {NAN, NAN, {}},
      {0, 1e9f, {}},  // capped: checked below by its last band
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " to " << c.b);
    auto got = blurLevels(c.a, c.b);
    if (c.b > kMaxBlur) {
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got.back().hi, kMaxBlur);
      continue;
    }
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].blur, c.want[i].blur, 1e-3) << i;
      EXPECT_NEAR(got[i].lo, c.want[i].lo, 1e-5) << i;
      EXPECT_NEAR(got[i].hi, c.want[i].hi, 1e-5) << i;
    }
    // The sigmas add up to each band's end.
    float sum = 0;
    for (const blurLevel& l : got) {
      sum += l.blur * l.blur;
      if (l.lo >= 0) EXPECT_NEAR(std::sqrt(sum), l.hi, 1e-3);
    }
  }
}

TEST(BlurOps, MaskedBlurTrimsSquareElementsOnly) {
  ui::LinearGradient g;
  g.From = {0, 0, 0, 0};
  g.To = {0, 0, 0, 255};
  g.Angle = 180;
  auto line = maskLine({0, 0, 200, 100}, g);
  EXPECT_NEAR(line[0], 100, 1e-4);
  EXPECT_NEAR(line[1], 0, 1e-4);
  EXPECT_NEAR(line[2], 100, 1e-4);
  EXPECT_NEAR(line[3], 100, 1e-4);
  struct Op {
    scene::Rect r;
    float sigma;
  };
  for (bool square : {true, false}) {
    std::vector<Op> ops;
    blurOps(square, g, [&](const scene::Rect& r, float s, const auto&) { ops.push_back({r, s}); },
            0, 0, 200, 100, 20);
    ASSERT_EQ(ops.size(), 5u);
    const float sigmas[] = {1.25f, 2.1651f, 4.3301f, 8.6603f, 17.3205f};
    const scene::Rect rects[] = {{0, 0, 200, 100}, {0, 6, 200, 94}, {0, 12, 200, 88}, {0, 25, 200, 75}, {0, 50, 200, 50}};
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_NEAR(ops[i].sigma, sigmas[i], 1e-3) << i;
      scene::Rect want = square ? rects[i] : scene::Rect{0, 0, 200, 100};
      EXPECT_EQ(ops[i].r.X, want.X) << i;
      EXPECT_EQ(ops[i].r.Y, want.Y) << i;
      EXPECT_EQ(ops[i].r.W, want.W) << i;
      EXPECT_EQ(ops[i].r.H, want.H) << i;
    }
  }
  // No mask: one op over the whole element.
  int n = 0;
  blurOps(true, std::nullopt, [&](const scene::Rect& r, float s, const auto& rows) {
    ++n;
    EXPECT_EQ(s, 8);
    EXPECT_EQ(rows[0], (std::array<float, 4>{}));
    EXPECT_EQ(rows[1], (std::array<float, 4>{8, 8, -1, 0}));
    EXPECT_EQ(r.W, 10);
  }, 0, 0, 10, 10, 8);
  EXPECT_EQ(n, 1);
  for (float bad : {0.0f, -1.0f, NAN})
    blurOps(true, std::nullopt, [&](const auto&, float, const auto&) { ADD_FAILURE() << bad; }, 0, 0, 10, 10, bad);

  // Start and End both 0.5: a line half a pixel long across the middle.
  g.Start = g.End = 0.5f;
  line = maskLine({0, 0, 200, 100}, g);
  EXPECT_NEAR(line[1], 50, 1e-4);
  EXPECT_NEAR(line[3], 50.5f, 1e-4);
  // The end weaker than the start: most blur at the start.
  blurPixels px;
  scene::EffectOp op;
  op.Params = {{{100, 0, 100, 100}, {20, 0, 10, 20}, {}, {}, {}}};
  px.Begin(op, {}, {}, {});
  EXPECT_EQ(px.weight(100, 0), 1);
  EXPECT_EQ(px.weight(100, 100), 0);
}

// The scroll edge's ops: a soft gradient, or a blur op and a hairline carrying the same ink at
// every scale.
TEST(ScrollEdges, SoftAndHard) {
  ScrollEdge edge;
  auto view = [&](ui::Context& c) {
    ui::Box(c).Size(100, 40).Material(std::make_shared<ScrollEdge>(edge));
  };
  {
    ui::Tester t(view, 120, 60);
    t.Frame();
    const scene::Scene& s = t.Scene();
    bool gradient = false;
    for (const scene::Op& op : s.Ops) gradient = gradient || (op.Kind == scene::Kind::Fill && op.Paint == scene::Paint::Linear);
    EXPECT_TRUE(gradient);
  }
  edge.Hard = true;
  for (bool dark : {false, true}) {
    for (float k : {1.0f, 2.0f, 3.0f}) {
      SCOPED_TRACE(testing::Message() << "dark " << dark << " scale " << k);
      ui::Tester t(view, 120, 60);
      t.SetScale(k);
      t.SetDark(dark);
      t.Frame();
      const scene::Scene& s = t.Scene();
      const scene::Op* fx = nullptr;
      const scene::Op* line = nullptr;
      for (const scene::Op& op : s.Ops) {
        if (op.Kind == scene::Kind::Effect) fx = &op;
        else if (fx && op.Kind == scene::Kind::Fill) line = &op;
      }
      ASSERT_TRUE(fx);
      ASSERT_TRUE(line);
      const scene::EffectOp& eo = s.Effects[size_t(fx->Start)];
      EXPECT_EQ(eo.Effect, blurEffect());
      EXPECT_NEAR(eo.Blur, 6.4f * k, 1e-4);
      uint8_t want = dark ? (k == 1 ? 9 : 18) : (k == 1 ? 13 : 26);
      EXPECT_EQ(line->Color.A, want);
      if (k <= 2) EXPECT_EQ(line->Rect.H, 1);  // one pixel: a unit, then half a unit
    }
  }
}

}  // namespace
}  // namespace vexo::glass

namespace vexo::glass {
namespace {

// Vertical stripes 16 pixels wide, black and white, under an element blurred by Radius; the
// software renderer's result against one Gaussian of the total sigma in double precision.
double stripesBlurred(double x, double sigma) {
  double sum = 0, total = 0;
  int reach = int(std::ceil(4 * sigma));
  for (int d = -reach; d <= reach; ++d) {
    double w = std::exp(-double(d * d) / (2 * sigma * sigma));
    double px = std::floor(x) + d;
    double v = (int(std::floor(px / 16)) % 2 == 0) ? 0 : 1;
    sum += w * v;
    total += w;
  }
  return sum / total;
}

// The element spans x 0 to 600 of a 640-pixel window.
int worstAgainstGaussian(std::shared_ptr<ui::Material> m, double sigma, int x0, int x1) {
  auto view = [&](ui::Context& c) {
    ui::Box(c).Size(640, 120).Draw([](ui::Painter& p, ui::Rect r) {
      for (float x = 0; x < r.W; x += 32) p.Fill({x + 16, 0, 16, r.H}, ui::Color{255, 255, 255, 255});
    }).Background(ui::Color{0, 0, 0, 255}).Children([&] {
      ui::Box(c).Absolute().Left(0).Top(20).Size(600, 80).Material(m);
    });
  };
  ui::Tester t(view, 640, 120);
  t.Frame();
  ui::RGBAImage img = t.Image();
  int worst = 0;
  for (int x = x0; x < x1; ++x) {
    double want = stripesBlurred(x + 0.5, sigma) * 255;
    int got = img.At(x, 60)[0];
    worst = std::max(worst, int(std::abs(got - want) + 0.5));
  }
  return worst;
}

TEST(BlurComposition, LevelsAddUpToOneGaussian) {
  auto uniform = std::make_shared<Blur>();
  uniform->Radius = 6;
  EXPECT_LE(worstAgainstGaussian(uniform, 6, 40, 260), 2);
  // A mask from none to 20 along x, ending halfway: past its end every level is at full
  // weight, and the levels' sigmas compose to 20 (checked beyond the reach of all levels, 101
  // pixels, from where that starts and from the element's end).
  auto masked = std::make_shared<Blur>();
  masked->Radius = 20;
  ui::LinearGradient g;
  g.From = {0, 0, 0, 0};
  g.To = {0, 0, 0, 255};
  g.Angle = 90;
  g.End = 0.5f;
  masked->Mask = g;
  EXPECT_LE(worstAgainstGaussian(masked, 20, 410, 490), 2);
}

}  // namespace
}  // namespace vexo::glass

namespace vexo::glass {
namespace {

// The software renderer runs the pane's effect: over black and white stripes the light pane's
// interior lies within its tone's [low, high], the stripes pressed into it.
TEST(Pane, DrawnByTheSoftwareRenderer) {
  auto view = [](ui::Context& c) {
    ui::Box(c).Size(200, 100).Draw([](ui::Painter& p, ui::Rect r) {
      for (float x = 0; x < r.W; x += 16) p.Fill({x + 8, 0, 8, r.H}, ui::Color{255, 255, 255, 255});
    }).Background(ui::Color{0, 0, 0, 255}).Children([&] {
      ui::Box(c).Absolute().Left(20).Top(20).Size(160, 60).Radius(12).Material(std::make_shared<Glass>());
    });
  };
  ui::Tester t(view, 200, 100);
  t.Frame();
  ui::RGBAImage img = t.Image();
  int lo = 255, hi = 0;
  for (int y = 45; y < 55; ++y)
    for (int x = 60; x < 140; ++x) {
      auto px = img.At(x, y);
      EXPECT_EQ(px[3], 255);
      lo = std::min<int>(lo, px[0]);
      hi = std::max<int>(hi, px[0]);
    }
  EXPECT_GE(lo, int(0.541f * 255) - 2);
  EXPECT_LT(lo, hi);  // the stripes still show through
  EXPECT_EQ(img.At(5, 50)[0], 0);  // outside the pane: the black stripe as drawn
}

}  // namespace
}  // namespace vexo::glass
