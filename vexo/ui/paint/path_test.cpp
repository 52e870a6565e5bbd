#include "vexo/ui/path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>

#include "vexo/base/error.h"
#include "vexo/internal/raster/raster.h"
#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/stroke.h"

namespace vexo::ui {

using namespace detail;
namespace {

using text::fakeText;

// Paints fn into a window and reads back the path masks it drew.
struct pixelCanvas {
  Headless host;
  engine e{[](Context&) {}, &host, &fakeText()};
  node root;

  void paint(const std::function<void(Painter&)>& fn, float w = 200, float h = 200, float scale = 1) {
    root = node{};
    root.w = w, root.h = h;
    root.paint.edit().paintAfterFn = [&](Painter& p, Rect) { fn(p); };
    setInk(&root, 0, 0, w, h);
    e.c.root = &root;
    e.painted = {w, h, scale};
    e.paint();
    // As the frame loop does: make room in the atlas and paint again.
    for (int i = 0; i < 8 && fakeText().Full(); i++) {
      fakeText().MakeRoom();
      e.paint();
    }
  }
  const auto& glyphs() const { return e.scene->Glyphs; }
  // Coverage of glyph i, row by row.
  std::vector<uint8_t> mask(size_t i) const {
    const scene::Glyph& g = e.scene->Glyphs[i];
    const scene::Atlas& a = *e.scene->MaskAtlas;
    std::vector<uint8_t> out;
    for (int64_t y = 0; y < g.VH; y++)
      for (int64_t x = 0; x < g.UW; x++) out.push_back(a.Pix[size_t((g.V + y) * a.W + g.U + x)]);
    return out;
  }
  // Covered area, in pixels, of everything drawn (one mask expected).
  double area() const {
    double sum = 0;
    for (size_t i = 0; i < glyphs().size(); i++)
      for (uint8_t c : mask(i)) sum += c / 255.0;
    return sum;
  }
};

TEST(Path, DashPatterns) {
  struct Case {
    std::vector<float> in;
    std::vector<float> want;
  };
  const Case cases[] = {
      {{3}, {3, 3}},
      {{1, 2, 3}, {1, 2, 3, 1, 2, 3}},
      {{2, 1}, {2, 1}},
      {{1, -1}, {}},  // negative: solid
      {{-1, NAN}, {}},  // examination stops at the negative value
      {{}, {}},
      {{0, 0}, {}},
  };
  for (const Case& c : cases) {
    Path p;
    p.Dash(1.5f, c.in);
    EXPECT_EQ(p.dash, c.want) << c.in.size();
    EXPECT_EQ(p.dashOffset, 1.5f);
  }
}

TEST(Path, NonFiniteStyleValuesStopTheProgram) {
  const struct {
    std::function<void(Path&)> call;
    const char* message;
  } cases[] = {
      {[](Path& p) { p.MiterLimit(NAN); }, "ui: miter limit values must be finite"},
      {[](Path& p) { p.MiterLimit(INFINITY); }, "ui: miter limit values must be finite"},
      {[](Path& p) { p.Dash(NAN, {1}); }, "ui: dash values must be finite"},
      {[](Path& p) { p.Dash(0, {1, INFINITY}); }, "ui: dash values must be finite"},
      {[](Path& p) { p.Trim(0, NAN); }, "ui: trim values must be finite"},
      {[](Path& p) { p.Trim(-INFINITY, 1); }, "ui: trim values must be finite"},
  };
  for (const auto& c : cases) {
    Path p;
    EXPECT_EQ(base::CatchFatal([&] { c.call(p); }), std::optional<std::string>(c.message));
  }
  Path p;
  EXPECT_EQ(p.MiterLimit(0.5f).miter, 1);
  p.Trim(-2, 3);
  EXPECT_EQ(p.trim, (std::array<float, 2>{0, 1}));
}

TEST(Path, BoundsCountControlPointsAndResetKeepsNothingElse) {
  Path p;
  EXPECT_EQ(p.Bounds(), Rect{});
  p.MoveTo(1, 2).CubeTo(-5, 0, 10, 20, 3, 4).Close().Cap(ButtCap).Join(MiterJoin).Dash(1, {2});
  EXPECT_EQ(p.Bounds(), (Rect{-5, 0, 15, 20}));
  p.Reset();
  EXPECT_TRUE(p.cmds.empty());
  EXPECT_EQ(p.cap, RoundCap);
  EXPECT_EQ(p.join, RoundJoin);
  EXPECT_TRUE(p.dash.empty());
  EXPECT_FALSE(p.trimmed);
}

TEST(Path, Flattening) {
  flatPath f;
  // Only moves, and lone points, make no polygon.
  flatten(Path().MoveTo(1, 1).MoveTo(2, 2).LineTo(2, 2).MoveTo(5, 5), 1, f);
  EXPECT_EQ(f.len(), 1u);  // the move-line pair is a (zero-length) polygon
  flatten(Path().MoveTo(1, 1).MoveTo(5, 5).Close(), 1, f);
  EXPECT_EQ(f.len(), 0u);
  // A long cubic has 64 segments, a tiny one 2; the scale applies to points.
  flatten(Path().MoveTo(0, 0).CubeTo(5000, 0, 5000, 0, 10000, 0), 1, f);
  EXPECT_EQ(f.pts.size(), 65u);
  flatten(Path().MoveTo(0, 0).QuadTo(0.1f, 0, 0.2f, 0), 1, f);
  EXPECT_EQ(f.pts.size(), 3u);
  flatten(Path().MoveTo(1, 2).LineTo(3, 4), 2, f);
  EXPECT_EQ(f.pts[1], (Point{6, 8}));
  // Close returns to the first point; the next segment starts a polygon at its own end.
  flatten(Path().MoveTo(0, 0).LineTo(10, 0).LineTo(10, 10).Close().LineTo(20, 20).LineTo(30, 20), 1, f);
  ASSERT_EQ(f.len(), 2u);
  EXPECT_TRUE(f.closed[0]);
  EXPECT_FALSE(f.closed[1]);
  EXPECT_EQ(f.pts[size_t(f.starts[1])], (Point{20, 20}));
  // Dashes scale and every polygon starts at the offset.
  flatten(Path().Dash(1, {2}).MoveTo(0, 0).LineTo(1, 0).MoveTo(0, 1).LineTo(1, 1), 2, f);
  EXPECT_EQ(f.dash, (std::vector<float>{4, 4}));
  EXPECT_EQ(f.period, 8);
  EXPECT_EQ(f.phase, (std::vector<float>{2, 2}));
  EXPECT_EQ(curveSteps({0, 0}, {0, 0}, {0, 0}, {NAN, 0}), 2);
}

TEST(Path, Trimming) {
  flatPath f;
  Path square = Path().MoveTo(0, 0).LineTo(10, 0).LineTo(10, 10).LineTo(0, 10).Close();
  // Reversed fractions keep nothing.
  flatten(Path(square).Trim(0.75f, 0.25f), 1, f);
  EXPECT_EQ(f.len(), 0u);
  EXPECT_EQ(f.kept, 0);
  // All of a closed path comes back as one open piece around the ring.
  flatten(Path(square).Trim(0, 1), 1, f);
  ASSERT_EQ(f.len(), 1u);
  EXPECT_FALSE(f.closed[0]);
  EXPECT_EQ(f.pts.front(), (Point{0, 0}));
  EXPECT_EQ(f.pts.back(), (Point{0, 0}));
  EXPECT_EQ(f.pts.size(), 5u);
  EXPECT_EQ(f.kept, 40);
  // A middle range across two subpaths makes two pieces.
  flatten(Path().MoveTo(0, 0).LineTo(10, 0).MoveTo(0, 5).LineTo(10, 5).Trim(0.25f, 0.75f), 1, f);
  ASSERT_EQ(f.len(), 2u);
  EXPECT_EQ(f.pts[0], (Point{5, 0}));
  EXPECT_EQ(f.pts[1], (Point{10, 0}));
  EXPECT_EQ(f.pts[2], (Point{0, 5}));
  EXPECT_EQ(f.pts[3], (Point{5, 5}));
  EXPECT_EQ(f.kept, 10);
  EXPECT_EQ(f.capFade(20), 0.5f);
  // Dash phases follow the untrimmed path.
  flatten(Path().MoveTo(0, 0).LineTo(10, 0).Dash(1, {3}).Trim(0.5f, 1), 1, f);
  EXPECT_EQ(f.phase, (std::vector<float>{6}));
}

TEST(Path, DashLookupAndPhaseSnapping) {
  flatPath f;
  f.dash = {2, 0, 3, 1};
  f.period = 6;
  const struct {
    float s;
    size_t index;
    float left;
  } cases[] = {{0, 0, 2}, {1.5f, 0, 0.5f}, {2, 1, 0}, {2.5f, 2, 2.5f}, {5.5f, 3, 0.5f}, {6, 0, 2}, {-1, 3, 1}, {13, 0, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(f.dashAt(c.s), std::make_pair(c.index, c.left)) << c.s;
  }
  f.phase = {-0.2f, 7.13f, 6, -0.1f};
  f.snapDashPhases();
  EXPECT_EQ(f.phase, (std::vector<float>{5.75f, 1.25f, 0, 0}));
  EXPECT_FALSE(std::signbit(f.phase[3]));
}

TEST(Path, StrokeReach) {
  flatPath f;
  flatten(Path().MoveTo(0, 0).LineTo(10, 0).LineTo(10, 10), 1, f);
  EXPECT_EQ(f.reach(2), 2);
  f.cap = SquareCap;
  EXPECT_FLOAT_EQ(f.reach(2), 2 * 1.4142135f);
  f.join = MiterJoin;
  EXPECT_FLOAT_EQ(mitredReach(f), float(std::sqrt(2.0) * 1.001));
  f.miter = 1.2f;  // a right angle is then bevelled
  EXPECT_FLOAT_EQ(mitredReach(f), 1.001f);
  f.cap = ButtCap;
  EXPECT_FLOAT_EQ(f.reach(2), 2.002f);
}

TEST(PathPaint, CircleIsOneMaskAtItsBounds) {
  pixelCanvas c;
  c.paint([](Painter& p) {
    p.Transform(scene::Translation(50, 50), 0, 0, [&] { p.FillPath(Path().Circle(0, 0, 10), RGB(255, 0, 0)); });
  });
  ASSERT_EQ(c.glyphs().size(), 1u);
  const scene::Glyph& g = c.glyphs()[0];
  EXPECT_EQ(g.X, -10);
  EXPECT_EQ(g.Y, -10);
  EXPECT_EQ(g.W, 21);
  EXPECT_EQ(g.H, 21);
  // 32 chords a little inside the circle, their ends snapped to quarter pixels.
  EXPECT_NEAR(c.area(), 16 * 100 * std::sin(std::numbers::pi / 16), 2);
  ASSERT_EQ(c.e.scene->Ops.size(), 1u);
  EXPECT_EQ(c.e.scene->Ops[0].Kind, scene::Kind::GlyphRun);
}

TEST(PathPaint, MasksAreReusedForWholePixelMoves) {
  pixelCanvas c;
  auto cells = [&](std::array<float, 3> xs) {
    c.paint([&](Painter& p) {
      for (float x : xs) p.FillPath(Path().Circle(x, 30, 7.3f), RGB(0, 0, 0));
    });
    std::vector<std::pair<uint16_t, uint16_t>> out;
    for (const scene::Glyph& g : c.glyphs()) out.push_back({g.U, g.V});
    return out;
  };
  auto uv = cells({20.1f, 41.1f, 60.35f});
  ASSERT_EQ(uv.size(), 3u);
  EXPECT_EQ(uv[0], uv[1]);
  EXPECT_NE(uv[0], uv[2]);
}

// Areas of strokes of width 4 (half width 2) against their exact values.
TEST(PathPaint, StrokeAreas) {
  const double pi = std::numbers::pi;
  const struct {
    const char* name;
    Path path;
    double area;
  } cases[] = {
      {"butt", Path().Cap(ButtCap).MoveTo(20, 20).LineTo(60, 20), 160},
      {"round", Path().MoveTo(20, 20).LineTo(60, 20), 160 + 4 * pi},
      {"square", Path().Cap(SquareCap).MoveTo(20, 20).LineTo(60, 20), 176},
      // A right angle: two bars overlapping in 2 x 2, and at the outer corner a square, a
      // triangle or a quarter disc.
      {"miter", Path().Cap(ButtCap).Join(MiterJoin).MoveTo(20, 20).LineTo(60, 20).LineTo(60, 60), 316 + 4},
      {"bevel", Path().Cap(ButtCap).Join(BevelJoin).MoveTo(20, 20).LineTo(60, 20).LineTo(60, 60), 316 + 2},
      {"round join", Path().Cap(ButtCap).MoveTo(20, 20).LineTo(60, 20).LineTo(60, 60), 316 + pi},
      {"miter over limit", Path().Cap(ButtCap).Join(MiterJoin).MiterLimit(1.2f).MoveTo(20, 20).LineTo(60, 20).LineTo(60, 60), 318},
      {"ring", Path().MoveTo(20, 20).LineTo(60, 20).LineTo(60, 60).LineTo(20, 60).Close(), 44 * 44 - 36 * 36 - 4 * (4 - pi)},
      {"ring mitred", Path().Join(MiterJoin).MoveTo(20, 20).LineTo(60, 20).LineTo(60, 60).LineTo(20, 60).Close(), 44 * 44 - 36 * 36},
      // 3 on, 3 off over 40: dashes at 0, 6, ... 36 (the last cut to 4 long... to 40).
      {"dash 3", Path().Cap(ButtCap).Dash(0, {3}).MoveTo(20, 20).LineTo(60, 20), 4 * (6 * 3 + 3)},
      {"dash 1 -1", Path().Cap(ButtCap).Dash(0, {1, -1}).MoveTo(20, 20).LineTo(60, 20), 160},
      {"dash offset only", Path().Cap(ButtCap).Dash(2, {}).MoveTo(20, 20).LineTo(60, 20), 160},
      {"dash phase", Path().Cap(ButtCap).Dash(4, {4, 4}).MoveTo(20, 20).LineTo(60, 20), 4 * 20},
      {"dot round", Path().MoveTo(20, 20).LineTo(20, 20), 4 * pi},
      {"dot butt", Path().Cap(ButtCap).MoveTo(20, 20).LineTo(20, 20), 0},
      {"trim", Path().Cap(ButtCap).MoveTo(20, 20).LineTo(60, 20).Trim(0.25f, 0.5f), 40},
  };
  for (const auto& k : cases) {
    pixelCanvas c;
    c.paint([&](Painter& p) { p.StrokePath(k.path, 4, RGB(0, 0, 0)); });
    EXPECT_NEAR(c.area(), k.area, 0.3) << k.name;
  }
}

// The text system's contrast and gamma are for glyphs of text: a path's edge pixel shows its
// own coverage, in any colour, while a glyph of the same coverage keeps the adjustment.
TEST(PathPaint, EdgesBlendTheirCoverageWhileTextKeepsItsContrast) {
  text::fakeScript script;
  // A default Windows desktop's grey text rendering: gamma 1.8, contrast 1.
  script.params = {scene::GammaRatios(1.8f), 1, 0.5f};
  // Every glyph is one pixel of a quarter's coverage.
  script.image = [](const text::Font&, uint32_t, float) {
    return text::bitmap{.left = 0, .top = -1, .w = 1, .h = 1, .pix = {64}};
  };
  text::System sys([script] { return std::make_unique<text::fakeEngine>(script); });
  for (Color c : {RGB(128, 128, 128), RGB(20, 90, 200)}) {
    SCOPED_TRACE(::testing::Message() << int(c.R) << "," << int(c.G) << "," << int(c.B));
    Headless host;
    engine e{[](Context&) {}, &host, &sys};
    node root;
    root.w = 40, root.h = 20;
    root.bg = RGB(255, 255, 255);
    root.paint.edit().paintFn = [&](Painter& p, Rect) {
      Path square;  // column 2 is a quarter covered
      square.MoveTo(2.75f, 2).LineTo(8, 2).LineTo(8, 8).LineTo(2.75f, 8).Close();
      p.FillPath(square, c);
      p.Text(20, 4, "a", 10, c);
    };
    setInk(&root, 0, 0, 40, 20);
    e.c.root = &root;
    e.painted = {40, 20, 1};
    e.paint();
    const scene::Scene& sc = *e.scene;
    ASSERT_FALSE(sc.Glyphs.empty());
    const scene::Glyph& glyph = sc.Glyphs[sc.Glyphs.size() - 1];
    auto img = raster::NewImage(sc.Width, sc.Height);
    raster::Render(*img, sc);
    std::vector<uint8_t> px = img->RGBA();
    // The coverage a pixel shows, from its green channel over white.
    auto shown = [&](int64_t x, int64_t y) {
      return (255.0 - px[size_t((y * sc.Width + x) * 4 + 1)]) / (255.0 - c.G);
    };
    EXPECT_NEAR(shown(2, 5), 0.25, 0.01);
    EXPECT_NEAR(shown(3, 5), 1, 0.01);
    // The glyph's quarter is drawn heavier (0.42 in mid-grey).
    EXPECT_GT(shown(int64_t(std::lround(glyph.X)), int64_t(std::lround(glyph.Y))), 0.3);
  }
}

TEST(PathPaint, TrimmedRoundCapsFadeBelowOneWidth) {
  pixelCanvas c;
  c.paint([](Painter& p) { p.StrokePath(Path().MoveTo(0, 10).LineTo(100, 10).Trim(0.5f, 0.51f), 4, RGBA(0, 0, 0, 200)); });
  ASSERT_EQ(c.glyphs().size(), 1u);
  EXPECT_EQ(c.glyphs()[0].Color.A, 50);
}

TEST(PathPaint, NothingForEmptyOrUnboundedPaths) {
  const struct {
    const char* name;
    std::function<void(Painter&)> draw;
  } cases[] = {
      {"empty", [](Painter& p) { p.FillPath(Path(), RGB(0, 0, 0)); }},
      {"moves", [](Painter& p) { p.FillPath(Path().MoveTo(1, 1).MoveTo(3, 3), RGB(0, 0, 0)); }},
      {"nan", [](Painter& p) { p.FillPath(Path().MoveTo(1, 1).LineTo(NAN, 3).LineTo(5, 5), RGB(0, 0, 0)); }},
      {"infinite", [](Painter& p) { p.StrokePath(Path().MoveTo(1, 1).LineTo(INFINITY, 3), 2, RGB(0, 0, 0)); }},
      {"too wide", [](Painter& p) { p.FillPath(Path().MoveTo(0, 0).LineTo(5e6f, 0).LineTo(0, 5), RGB(0, 0, 0)); }},
      {"no width", [](Painter& p) { p.StrokePath(Path().MoveTo(1, 1).LineTo(9, 9), 0, RGB(0, 0, 0)); }},
      {"nan width", [](Painter& p) { p.StrokePath(Path().MoveTo(1, 1).LineTo(9, 9), NAN, RGB(0, 0, 0)); }},
  };
  for (const auto& k : cases) {
    pixelCanvas c;
    c.paint(k.draw);
    EXPECT_TRUE(c.glyphs().empty()) << k.name;
    EXPECT_TRUE(c.e.scene->Ops.empty()) << k.name;
  }
}

TEST(PathPaint, LargeFillsDrawOnlyTheTilesInView) {
  pixelCanvas c;
  // A 10,000 pixel square whose middle fills the window: interior tiles share one full mask.
  c.paint([](Painter& p) {
    p.FillPath(Path().MoveTo(-4500, -4500).LineTo(5500, -4500).LineTo(5500, 5500).LineTo(-4500, 5500).Close(),
               RGB(0, 0, 0));
  }, 1000, 1000);
  ASSERT_FALSE(c.glyphs().empty());
  EXPECT_LE(c.glyphs().size(), 9u);
  for (const scene::Glyph& g : c.glyphs()) {
    EXPECT_EQ(g.W, 511);
    EXPECT_EQ(g.U, c.glyphs()[0].U);
    EXPECT_EQ(g.V, c.glyphs()[0].V);
    EXPECT_LT(g.X, 1000);
    EXPECT_GT(g.X + g.W, 0);
    EXPECT_LT(g.Y, 1000);
    EXPECT_GT(g.Y + g.H, 0);
  }
}

// A tiled triangle whose long side crosses the window: tiles it crosses get masks, the tile
// wholly inside is solid and those beyond it get nothing.
TEST(PathPaint, TiledFillsSkipTheTilesOutside) {
  pixelCanvas c;
  c.paint([](Painter& p) {
    p.FillPath(Path().MoveTo(-2000, -2000).LineTo(2500, -2000).LineTo(-2000, 2500).Close(), RGB(0, 0, 0));
  }, 1600, 1600);
  // Tile (j, i) from the path's corner; the long side runs along j + i = 4500 / 511 - 1.
  std::map<std::pair<int, int>, bool> solid;
  for (size_t k = 0; k < c.glyphs().size(); k++) {
    const scene::Glyph& g = c.glyphs()[k];
    std::vector<uint8_t> m = c.mask(k);
    solid[{int(g.X + 2000) / 511, int(g.Y + 2000) / 511}] = std::count(m.begin(), m.end(), 255) == int64_t(m.size());
  }
  std::map<std::pair<int, int>, bool> want = {{{3, 3}, true},   {{4, 3}, false}, {{3, 4}, false},
                                              {{5, 3}, false},  {{4, 4}, false}, {{3, 5}, false}};
  EXPECT_EQ(solid, want);
}

// Tiles of a path too large for one mask put together give the mask of the whole path.
TEST(PathPaint, TilesEqualTheUntiledMask) {
  const int64_t W = 1200, H = 700;
  // At 10,000 pixels across, the stroke's flat top differs on one row by up to 7 levels.
  const struct {
    float r, width;
    int tolerance;
  } cases[] = {{2600, 0, 1}, {2600, 9, 1}, {5000, 0, 1}, {5000, 9, 8}};
  for (const auto [r, width, tolerance] : cases) {
    SCOPED_TRACE(::testing::Message() << r << " " << width);
    Path p = Path().Circle(600, 100 + r, r).MoveTo(100, 100).LineTo(1100, 650).LineTo(150, 600).Close();
    pixelCanvas c;
    c.paint([&](Painter& q) { width > 0 ? q.StrokePath(p, width, RGB(0, 0, 0)) : q.FillPath(p, RGB(0, 0, 0)); },
            float(W), float(H));
    ASSERT_GT(c.glyphs().size(), 4u);
    std::vector<uint8_t> got(size_t(W * H));
    for (size_t i = 0; i < c.glyphs().size(); i++) {
      const scene::Glyph& g = c.glyphs()[i];
      std::vector<uint8_t> m = c.mask(i);
      for (int64_t y = 0; y < g.H; y++)
        for (int64_t x = 0; x < g.W; x++) {
          int64_t X = int64_t(g.X) + x, Y = int64_t(g.Y) + y;
          if (X >= 0 && X < W && Y >= 0 && Y < H) got[size_t(Y * W + X)] = m[size_t(y * int64_t(g.W) + x)];
        }
    }
    // The same polygons, snapped as drawing snaps them, swept over the window at once.
    flatPath f;
    flatten(p, 1, f);
    float hw = width / 2, minX = 1e9f, minY = 1e9f;
    for (Point q : f.pts) minX = std::min(minX, q.X), minY = std::min(minY, q.Y);
    float x0 = std::floor(minX - hw), y0 = std::floor(minY - hw);
    for (Point& q : f.pts)
      q = {float(std::round(4.0 * (q.X - x0)) / 4 + x0), float(std::round(4.0 * (q.Y - y0)) / 4 + y0)};
    vec::Sweep sw;
    sw.Reset(W, H);
    strokeBufs bufs;
    width > 0 ? strokeInto(sw, bufs, f, hw, 0, 0) : fillInto(sw, f, 0, 0);
    std::vector<uint8_t> want(size_t(W * H));
    sw.Mask(want, W, false);
    EXPECT_GT(std::count(want.begin(), want.end(), 255), 5000);
    int64_t off = 0;
    for (size_t i = 0; i < want.size(); i++) off += std::abs(int(want[i]) - int(got[i])) > tolerance;
    EXPECT_EQ(off, 0);
  }
}

TEST(Polyline, BreaksAtNonFinitePointsAndDropsLonePoints) {
  const double pi = std::numbers::pi;
  const struct {
    const char* name;
    std::vector<Point> pts;
    float width;
    double area;
  } cases[] = {
      {"one line", {{20, 20}, {60, 20}}, 4, 160 + 4 * pi},
      // Two strokes: a joined one would add the segment (60, 20)-(80, 20).
      {"split", {{20, 20}, {60, 20}, {NAN, 0}, {80, 20}, {120, 20}}, 4, 2 * (160 + 4 * pi)},
      {"lone point dropped", {{20, 20}, {60, 20}, {INFINITY, 1}, {90, 90}, {NAN, NAN}}, 4, 160 + 4 * pi},
      {"one point", {{20, 20}}, 4, 0},
      {"all non-finite", {{NAN, 1}, {2, INFINITY}}, 4, 0},
      {"no width", {{20, 20}, {60, 20}}, 0, 0},
      {"negative width", {{20, 20}, {60, 20}}, -2, 0},
      {"nan width", {{20, 20}, {60, 20}}, NAN, 0},
      {"infinite once scaled", {{20, 20}, {60, 20}}, 3e38f, 0},
  };
  for (const auto& k : cases) {
    pixelCanvas c;
    c.paint([&](Painter& p) { p.StrokePolyline(k.pts, k.width, RGB(0, 0, 0)); }, 200, 200, 2);
    EXPECT_NEAR(c.area() / 4, k.area, 0.5) << k.name;
    EXPECT_LE(c.e.scene->Ops.size(), 1u) << k.name;
  }
  pixelCanvas c;
  c.paint([&](Painter& p) { p.StrokePolyline(std::vector<Point>{{1, 1}, {9, 9}}, 2, RGBA(0, 0, 0, 0)); });
  EXPECT_TRUE(c.e.scene->Ops.empty());
}

TEST(Polyline, CapsulesPerSegment) {
  flatPath f;
  f.pts = {{0, 0}, {10, 0}, {10, 0}, {10, 20}, {NAN, 0}};
  f.starts = {0};
  f.closed = {false};
  std::vector<scene::Op> ops;
  capsules(f, 4, RGB(1, 2, 3), 0, {}, ops);
  ASSERT_EQ(ops.size(), 3u);  // the non-finite segment is skipped
  // Along x from the origin: no transform at all.
  EXPECT_FALSE(ops[0].Transform.Set);
  EXPECT_EQ(ops[0].Rect, (scene::Rect{-2, -2, 14, 4}));
  EXPECT_EQ(ops[0].Radii, (scene::Radii{2, 2, 2, 2}));
  // A repeated point is a disc of the width there.
  EXPECT_EQ(ops[1].Rect, (scene::Rect{-2, -2, 4, 4}));
  EXPECT_EQ(ops[1].Transform.Point(0, 0), std::make_pair(10.0f, 0.0f));
  // Turned to run down from (10, 0).
  EXPECT_EQ(ops[2].Rect, (scene::Rect{-2, -2, 24, 4}));
  auto [x, y] = ops[2].Transform.Point(20, 0);
  EXPECT_NEAR(x, 10, 1e-5);
  EXPECT_NEAR(y, 20, 1e-5);
}

}  // namespace
}  // namespace vexo::ui
