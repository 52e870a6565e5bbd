// Box decorations, paths and ink painted by the painter and drawn by the software renderer,
// compared with the same decorations, paths and ink drawn by cairo (pictures made by
// tools/paint-oracle/generate.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <string>

#include "vexo/base/source_path.h"
#include "vexo/internal/raster/png_posix_test.h"
#include "vexo/internal/raster/raster.h"
#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/paint/ink_cases_test.h"
#include "vexo/ui/paint/paint_cases_test.h"
#include "vexo/ui/paint/paint_tree_test.h"
#include "vexo/ui/paint/path_cases_test.h"
#include "vexo/ui/path.h"

namespace vexo::ui {

using namespace detail;
namespace {

Color colorOf(uint32_t c) {
  return RGBA(uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
}

std::vector<GradientStop> stopsOf(const oracle::paintCase& c) {
  std::vector<GradientStop> out;
  for (int i = 0; i < c.nstops; ++i) out.push_back({colorOf(c.stops[i]), c.at[i]});
  return out;
}

// The case as an element, painted over opaque white; straight RGBA rows.
std::vector<uint8_t> paintCase(const oracle::paintCase& c, float k, int64_t& w, int64_t& h) {
  w = std::lround(oracle::caseW * k);
  h = std::lround(oracle::caseH * k);
  scene::Scene sc;
  sc.Reset(w, h, {255, 255, 255, 255});
  sc.Scale = k;
  Painter p;
  p.reset(nullptr, &sc, k, oracle::caseW, oracle::caseH);
  node n;
  n.x = c.x, n.y = c.y, n.w = c.w, n.h = c.h;
  std::copy(c.radii, c.radii + 4, n.radii.begin());
  std::copy(c.border, c.border + 4, n.editLs(&layoutStyle::border).begin());
  n.bg = colorOf(c.fill);
  n.borderC = colorOf(c.borderC);
  if (c.grad == oracle::gradLinear) {
    n.fill = fillLinear;
    n.paint.edit().grad = {.From = colorOf(c.fill), .To = colorOf(c.borderC), .Angle = c.angle};
    n.borderC = {};
  } else if (c.grad == oracle::gradStops) {
    n.fill = fillLinear;
    n.paint.edit().grad = {.Angle = c.angle, .Stops = stopsOf(c)};
  } else if (c.grad == oracle::gradRadial) {
    n.fill = fillRadial;
    n.paint.edit().grads = std::make_shared<gradients>();
    n.paint->grads->radial = {.Stops = stopsOf(c), .Center = {c.cx, c.cy}, .Radius = c.radius};
  }
  if (c.shadow) {
    n.paint.edit().shadows = {
        {.x = c.sx, .y = c.sy, .blur = c.blur, .spread = c.spread, .color = colorOf(c.shadowC)}};
  }
  p.element(&n);
  auto img = raster::NewImage(w, h);
  raster::Render(*img, sc);
  return img->RGBA();
}

// How far the two pictures differ: the largest channel difference, and the share of pixels
// with a channel off by more than 24 (edges anti-aliased a little differently).
struct Diff {
  int worst = 0;
  double off = 0;
};

Diff compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  Diff d;
  int64_t off = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    int m = 0;
    for (size_t j = 0; j < 3; ++j) m = std::max(m, std::abs(int(a[i + j]) - int(b[i + j])));
    d.worst = std::max(d.worst, m);
    if (m > 24) ++off;
  }
  d.off = double(off) / double(a.size() / 4);
  return d;
}

TEST(PaintOracle, BoxDecorationsMatchCairo) {
  const std::string dir = base::SourcePath("vexo/ui/testdata/oracle");
  for (const oracle::paintCase& c : oracle::cases) {
    for (float k : {1.0f, 1.5f}) {
      std::string file = dir + "/" + c.name + (k == 1 ? "@1" : "@1.5") + ".png";
      SCOPED_TRACE(file);
      int64_t w = 0, h = 0;
      std::vector<uint8_t> got = paintCase(c, k, w, h);
      raster::testing::Png want;
      ASSERT_TRUE(raster::testing::ReadPng(file, want)) << "run tools/paint-oracle/generate.sh";
      ASSERT_EQ(want.W, w);
      ASSERT_EQ(want.H, h);
      Diff d = compare(got, want.Pix);
      // Both draw the same geometry; only anti-aliased edges and the shadow's blur kernel
      // differ, by at most 29 on these pictures.
      EXPECT_LE(d.worst, 32);
      EXPECT_LE(d.off, 0.005);
    }
  }
}

Path pathOf(const oracle::pathCase& c) {
  Path p;
  for (int i = 0; i < c.n; ++i) {
    const float* v = c.ops[i].p;
    switch (c.ops[i].op) {
      case 0: p.MoveTo(v[0], v[1]); break;
      case 1: p.LineTo(v[0], v[1]); break;
      case 2: p.QuadTo(v[0], v[1], v[2], v[3]); break;
      case 3: p.CubeTo(v[0], v[1], v[2], v[3], v[4], v[5]); break;
      default: p.Close();
    }
  }
  p.Cap(c.cap).Join(c.join);
  if (c.miter > 0) p.MiterLimit(c.miter);
  if (c.ndash > 0) p.Dash(c.dashOffset, std::span<const float>(c.dash, size_t(c.ndash)));
  return p;
}

// Coverage differences between two rasterisers of one path: the mean over the picture's
// pixels, and the share of pixels off by more than a quarter of full coverage.
struct Coverage {
  double mean = 0, off = 0;
};

Coverage coverage(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  Coverage c;
  int64_t off = 0, n = int64_t(a.size() / 4);
  for (size_t i = 0; i < a.size(); i += 4) {
    int d = std::abs(int(a[i]) - int(b[i]));
    c.mean += d;
    if (d > 64) ++off;
  }
  c.mean /= double(n);
  c.off = double(off) / double(n);
  return c;
}

TEST(PaintOracle, PathsMatchCairo) {
  const std::string dir = base::SourcePath("vexo/ui/testdata/oracle");
  for (const oracle::pathCase& c : oracle::pathCases) {
    for (float k : {1.0f, 1.5f}) {
      std::string file = dir + "/path-" + c.name + (k == 1 ? "@1" : "@1.5") + ".png";
      SCOPED_TRACE(file);
      // A mask atlas of its own, which the masks of earlier tests have not filled.
      text::System sys([] { return std::make_unique<text::fakeEngine>(); });
      Tree t(&sys);
      node* root = t.add(nullptr, {0, 0, oracle::pathW, oracle::pathH});
      root->bg = RGB(255, 255, 255);
      Path path = pathOf(c);
      root->paint.edit().paintFn = [&](Painter& p, Rect) {
        if (c.width == 0) {
          p.FillPath(path, RGB(0, 0, 0));
        } else {
          p.StrokePath(path, c.width, RGB(0, 0, 0));
        }
      };
      const scene::Scene& sc = t.paint(root, oracle::pathW, oracle::pathH, k);
      auto img = raster::NewImage(sc.Width, sc.Height);
      raster::Render(*img, sc);
      raster::testing::Png want;
      ASSERT_TRUE(raster::testing::ReadPng(file, want)) << "run tools/paint-oracle/generate.sh";
      ASSERT_EQ(want.W, sc.Width);
      ASSERT_EQ(want.H, sc.Height);
      Coverage d = coverage(img->RGBA(), want.Pix);
      // Points and dash phases on quarter pixels and other curve tolerances move edges by a
      // fraction of a pixel: on these pictures the mean differs by at most 0.97 of 255, and
      // at most 0.1 % of the pixels by more than a quarter.
      EXPECT_LE(d.mean, 1.5);
      EXPECT_LE(d.off, 0.005);
    }
  }
}

// More ink than the largest mask atlas holds, in a window's frame: every stroke is drawn, the
// masks that found no room in the atlas from pages of the frame's own, and the window says so
// once.
TEST(PaintOracle, InkBeyondTheMaskAtlasMatchesCairo) {
  text::System own([] { return std::make_unique<text::fakeEngine>(); });
  std::vector<Path> strokes(oracle::inkStrokes);
  for (int i = 0; i < oracle::inkStrokes; ++i) {
    std::vector<float> pts = oracle::inkStroke(i);
    strokes[size_t(i)].MoveTo(pts[0], pts[1]);
    for (size_t k = 2; k < pts.size(); k += 2) strokes[size_t(i)].LineTo(pts[k], pts[k + 1]);
  }
  auto t = NewTester(
      [&](Context& c) {
        Box(c).Size(oracle::inkW, oracle::inkH).Background(RGB(255, 255, 255)).Draw([&](Painter& p, Rect) {
          for (const Path& s : strokes) {
            p.StrokePath(s, oracle::inkWidth, RGBA(0, 0, 0, oracle::inkAlpha));
          }
        });
      },
      int64_t(oracle::inkW), int64_t(oracle::inkH), {.Text = &own});
  int64_t runs = 0;
  for (const scene::Op& op : t->Scene().Ops) runs += op.Kind == scene::Kind::GlyphRun;
  EXPECT_EQ(runs, oracle::inkStrokes);
  RGBAImage got = t->Image();
  raster::testing::Png want;
  const std::string file = base::SourcePath("vexo/ui/testdata/oracle/ink-overflow@1.png");
  ASSERT_TRUE(raster::testing::ReadPng(file, want)) << "run tools/paint-oracle/generate.sh";
  ASSERT_EQ(want.W, got.W);
  ASSERT_EQ(want.H, got.H);
  Coverage d = coverage(got.Pix, want.Pix);
  // Points on quarter pixels move each stroke's edges by a fraction of a pixel.
  EXPECT_LE(d.mean, 3);
  EXPECT_LE(d.off, 0.005);
  t->Frame();
  ASSERT_EQ(t->Warnings().size(), 1u);
  EXPECT_EQ(t->Warnings()[0],
            "vexo: the mask atlas stayed full after 2 retries: the other masks are drawn from pages "
            "of their frame");
}

// What cairo cannot draw the same way (dashed borders, conic gradients, stripes, inset
// shadows, gradient borders) against committed pictures of the renderer's own; after an
// intended change run with VEXO_UPDATE_GOLDENS=1 and look at them.
TEST(PaintGolden, Decorations) {
  bool update = std::getenv("VEXO_UPDATE_GOLDENS") != nullptr;
  const std::string dir = base::SourcePath("vexo/ui/testdata/paint");
  std::vector<GradientStop> rainbow = {{RGB(230, 40, 40), 0}, {RGB(240, 200, 40), 0.33f},
                                       {RGB(40, 160, 220), 0.66f}, {RGB(230, 40, 40), 1}};
  for (float k : {1.0f, 1.5f}) {
    std::string file = dir + (k == 1 ? "/decorations@1.png" : "/decorations@1.5.png");
    SCOPED_TRACE(file);
    int64_t w = std::lround(240 * k), h = std::lround(120 * k);
    scene::Scene sc;
    sc.Reset(w, h, {255, 255, 255, 255});
    sc.Scale = k;
    Painter p;
    p.reset(nullptr, &sc, k, 240, 120);
    std::deque<node> nodes;
    auto box = [&](Rect r, Corners radius) -> node& {
      node& n = nodes.emplace_back();
      n.x = r.X, n.y = r.Y, n.w = r.W, n.h = r.H;
      n.radii = radius;
      return n;
    };
    node& dashed = box({8, 8, 64, 48}, {12, 0, 6, 20});
    dashed.editLs(&layoutStyle::border) = {1, 2, 3, 4};
    dashed.borderC = RGB(40, 40, 120);
    dashed.borderStyle = BorderDashed;
    dashed.bg = RGB(235, 240, 255);
    node& conic = box({88, 8, 64, 48}, {24, 24, 24, 24});
    conic.fill = fillConic;
    conic.paint.edit().grads = std::make_shared<gradients>();
    conic.paint->grads->conic = {.Stops = rainbow, .Angle = 30};
    node& stripes = box({168, 8, 64, 48}, {4, 4, 4, 4});
    stripes.fill = fillStripes;
    stripes.bg = RGB(250, 250, 240);
    stripes.paint.edit().stripes = {.c = RGB(200, 120, 40), .width = 3, .gap = 5, .angle = 45};
    node& inset = box({8, 64, 64, 48}, {10, 10, 10, 10});
    inset.bg = RGB(255, 255, 255);
    inset.editLs(&layoutStyle::border) = {2, 2, 2, 2};
    inset.borderC = RGB(120, 120, 120);
    inset.paint.edit().shadows = {{.x = 2, .y = 3, .blur = 6, .spread = 1, .color = RGBA(0, 0, 0, 120), .inset = true}};
    node& linearBorder = box({88, 64, 64, 48}, {8, 8, 8, 8});
    linearBorder.bg = RGB(250, 250, 250);
    linearBorder.editLs(&layoutStyle::border) = {3, 3, 3, 3};
    linearBorder.paint.edit().grads = std::make_shared<gradients>();
    linearBorder.paint->grads->border = borderLinearPaint;
    linearBorder.paint->grads->borderLinear = {.From = RGB(255, 0, 128), .To = RGB(0, 128, 255), .Angle = 90};
    node& conicBorder = box({168, 64, 64, 48}, {20, 20, 20, 20});
    conicBorder.editLs(&layoutStyle::border) = {4, 4, 4, 4};
    conicBorder.paint.edit().grads = std::make_shared<gradients>();
    conicBorder.paint->grads->border = borderConicPaint;
    conicBorder.paint->grads->borderConic = {.Stops = rainbow};
    for (node& n : nodes) p.element(&n);
    auto img = raster::NewImage(w, h);
    raster::Render(*img, sc);
    raster::testing::Png got{w, h, img->RGBA()};  // opaque: premultiplied is straight
    if (update) {
      ASSERT_TRUE(raster::testing::WritePng(file, got));
      continue;
    }
    raster::testing::Png want;
    ASSERT_TRUE(raster::testing::ReadPng(file, want)) << "missing golden; run with VEXO_UPDATE_GOLDENS=1";
    ASSERT_EQ(want.W, w);
    ASSERT_EQ(want.H, h);
    Diff d = compare(got.Pix, want.Pix);
    // Floating-point rounding between compilers only.
    EXPECT_LE(d.worst, 8);
  }
}

}  // namespace
}  // namespace vexo::ui
