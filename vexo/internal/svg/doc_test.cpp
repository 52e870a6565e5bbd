#include "vexo/internal/svg/doc.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "vexo/internal/svg/render.h"

namespace vexo::svg {
namespace {

struct Image {
  int64_t w, h;
  std::vector<uint8_t> px;
  Image(int64_t w, int64_t h) : w(w), h(h), px(size_t(w * h * 4), 0) {}
  Target target() { return {px.data(), w * 4, {0, 0, w, h}}; }
  const uint8_t* at(int64_t x, int64_t y) const { return &px[size_t((y * w + x) * 4)]; }
};

Doc parse(std::string_view s) {
  auto d = Parse(s);
  EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().Message());
  return d ? *d : Doc{};
}

Image draw(std::string_view svg, int64_t w, int64_t h, scene::Color c = {0, 0, 0, 255}, bool stretch = false) {
  Image img(w, h);
  parse(svg).Draw(img.target(), c, stretch);
  return img;
}

constexpr const char* kIcon =
    "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24' viewBox='0 0 24 24' fill='none' "
    "stroke='currentColor' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'>"
    "<path d='M3 12a9 9 0 1 0 18 0a9 9 0 1 0-18 0'/><line x1='12' y1='8' x2='12' y2='12'/>"
    "<rect x='3' y='3' width='18' height='18' rx='2' ry='2'/><circle cx='12' cy='16' r='1' fill='currentColor'/>"
    "<polyline points='8 2 12 6 16 2'/></svg>";

TEST(Doc, IconInTheCallersColour) {
  Doc d = parse(kIcon);
  EXPECT_EQ(d.Size(), (std::pair<double, double>{24, 24}));
  EXPECT_TRUE(d.UsesCurrentColor());
  Image red(24, 24), blue(24, 24);
  d.Draw(red.target(), {255, 0, 0, 255}, false);
  d.Draw(blue.target(), {0, 0, 255, 255}, false);
  // The rectangle's left edge at x = 3 is stroked 2 wide: pixels 2 and 3 of a middle row.
  EXPECT_EQ(red.at(2, 10)[3], 255);
  EXPECT_EQ(red.at(2, 10)[0], 255);
  EXPECT_EQ(blue.at(2, 10)[2], 255);
  EXPECT_EQ(red.at(5, 10)[3], 0);
  // The filled dot at (12, 16).
  EXPECT_EQ(red.at(12, 16)[3], 255);
}

TEST(Doc, FittingAndStretching) {
  const char* sq = "<svg viewBox='0 0 10 10' preserveAspectRatio='xMinYMax slice'><rect y='5' width='10' height='5'/></svg>";
  // Slice into 20 x 10: scale 2 covers, aligned to the bottom: the view box's lower half,
  // which the rect fills, fills the destination.
  Image s = draw(sq, 20, 10);
  EXPECT_EQ(s.at(0, 0)[3], 255);
  EXPECT_EQ(s.at(19, 9)[3], 255);
  Image st = draw(sq, 20, 10, {0, 0, 0, 255}, true);
  EXPECT_EQ(st.at(19, 4)[3], 0);
  EXPECT_EQ(st.at(19, 5)[3], 255);
  // Rotating by 0 into the destination's size draws what Draw draws.
  Image a = draw(kIcon, 30, 20), b(30, 20);
  parse(kIcon).DrawRotated(b.target(), {0, 0, 0, 255}, 30, 20, 0);
  EXPECT_EQ(a.px, b.px);
  // A quarter turn of a bar along the top becomes a bar along the right.
  Image r(10, 10);
  parse("<svg viewBox='0 0 10 10'><rect width='10' height='2'/></svg>").DrawRotated(r.target(), {0, 0, 0, 255}, 10, 10, 90);
  EXPECT_EQ(r.at(9, 5)[3], 255);
  EXPECT_EQ(r.at(5, 0)[3], 0);
}

TEST(Doc, Blending) {
  const char* half = "<svg viewBox='0 0 4 4'><rect width='4' height='4' fill='#ff0000' opacity='0.5'/></svg>";
  Doc d = parse(half);
  Image img(4, 4);
  d.Draw(img.target(), {}, false);
  EXPECT_EQ(img.at(1, 1)[0], 128);
  EXPECT_EQ(img.at(1, 1)[3], 128);
  d.Draw(img.target(), {}, false);
  EXPECT_EQ(img.at(1, 1)[3], 128 + vexo::svg::detail::div255(128 * 127));
  // Only the destination's own rectangle is written, at its stride.
  std::vector<uint8_t> big(8 * 8 * 4, 7);
  d.Draw(Target{big.data() + (2 * 8 + 2) * 4, 8 * 4, {10, 10, 14, 14}}, {}, false);
  EXPECT_EQ(big[0], 7);
  EXPECT_EQ(big[(2 * 8 + 1) * 4], 7);
  EXPECT_NE(big[(2 * 8 + 2) * 4], 7);
  EXPECT_EQ(big[(2 * 8 + 6) * 4], 7);
}

TEST(Doc, GroupOpacityUsesALayer) {
  // Two overlapping squares in a half-opaque group: the overlap is as light as the rest.
  Image g = draw("<svg viewBox='0 0 4 2'><g opacity='0.5'><rect width='3' height='2'/><rect x='1' width='3' height='2'/></g></svg>", 4, 2);
  EXPECT_EQ(g.at(0, 0)[3], 128);
  EXPECT_EQ(g.at(1, 0)[3], 128);
  // A filled and stroked shape at half opacity does not show the fill through the stroke.
  Image fs = draw("<svg viewBox='0 0 10 10'><rect x='2' y='2' width='6' height='6' fill='red' stroke='blue' stroke-width='2' opacity='0.5'/></svg>", 10, 10);
  EXPECT_EQ(fs.at(2, 5)[0], 0);
  EXPECT_EQ(fs.at(2, 5)[3], 128);
}

TEST(Doc, ClipsAndMasks) {
  // A clip of two overlapping rectangles clips to their union; its own clip path intersects.
  const char* svg =
      "<svg viewBox='0 0 10 10'><clipPath id='inner'><rect width='10' height='5'/></clipPath>"
      "<clipPath id='c' clip-path='url(#inner)'><rect width='4' height='10'/><rect x='2' width='4' height='10'/></clipPath>"
      "<rect width='10' height='10' clip-path='url(#c)'/></svg>";
  Image c = draw(svg, 10, 10);
  EXPECT_EQ(c.at(0, 0)[3], 255);
  EXPECT_EQ(c.at(5, 2)[3], 255);
  EXPECT_EQ(c.at(7, 2)[3], 0);
  EXPECT_EQ(c.at(1, 7)[3], 0);
  // A bounding-box clip on a node without a box removes it.
  Image e = draw("<svg viewBox='0 0 10 10'><clipPath id='c' clipPathUnits='objectBoundingBox'><rect width='1' height='1'/></clipPath>"
                 "<g clip-path='url(#c)'><g/></g><path d='M0 5H10' stroke='black' clip-path='url(#c)'/></svg>", 10, 10);
  for (size_t i = 3; i < e.px.size(); i += 4) EXPECT_EQ(e.px[i], 0);

  struct Case {
    const char* content;
    const char* type;
    uint8_t alpha;
  } cases[] = {{"fill='white'", "luminance", 255}, {"fill='black'", "luminance", 0},
               {"fill='rgb(128,128,128)'", "luminance", 128}, {"fill='black'", "alpha", 255},
               {"fill='white' fill-opacity='0'", "alpha", 0}};
  for (auto k : cases) {
    std::string m = std::string("<svg viewBox='0 0 4 4'><mask id='m' mask-type='") + k.type +
                    "' maskUnits='userSpaceOnUse' x='0' y='0' width='2' height='4'><rect width='4' height='4' " +
                    k.content + "/></mask><rect width='4' height='4' fill='red' mask='url(#m)'/></svg>";
    Image img = draw(m, 4, 4);
    EXPECT_NEAR(img.at(0, 0)[3], k.alpha, 1) << k.content << " " << k.type;
    EXPECT_EQ(img.at(3, 0)[3], 0) << "outside the mask region";
  }
}

TEST(Doc, Gradients) {
  using vexo::svg::detail::gradient;
  using vexo::svg::detail::renderer;
  gradient g;
  for (auto [spread, a, b] : {std::tuple{0, 1.0, 0.0}, {1, 0.75, 0.25}, {2, 0.25, 0.75}}) {
    g.spread = uint8_t(spread);
    g.x2 = 1;
    double t;
    ASSERT_TRUE(renderer::at(g, {1.25, 0}, t));
    EXPECT_NEAR(t, a, 1e-12);
    ASSERT_TRUE(renderer::at(g, {-0.25, 0}, t));
    EXPECT_NEAR(t, b, 1e-12);
  }
  // A zero-length linear gradient and a radial one of radius 0 paint the last stop.
  const char* flat =
      "<svg viewBox='0 0 4 4'><linearGradient id='g' x2='0'><stop stop-color='red'/><stop offset='1' stop-color='blue'/>"
      "</linearGradient><radialGradient id='r' r='0'><stop stop-color='red'/><stop offset='1' stop-color='lime'/>"
      "</radialGradient><rect width='4' height='2' fill='url(#g)'/><rect y='2' width='4' height='2' fill='url(#r)'/></svg>";
  Image f = draw(flat, 4, 4);
  EXPECT_EQ(f.at(0, 0)[2], 255);
  EXPECT_EQ(f.at(0, 3)[1], 255);
  // A bounding-box gradient on a horizontal line paints nothing.
  Image h = draw("<svg viewBox='0 0 4 4'><linearGradient id='g'><stop stop-color='red'/></linearGradient>"
                 "<path d='M0 2H4' stroke='url(#g)'/></svg>", 4, 4);
  for (size_t i = 3; i < h.px.size(); i += 4) EXPECT_EQ(h.px[i], 0);
  // Left to right from black to white.
  Image lr = draw("<svg viewBox='0 0 256 1'><linearGradient id='g'><stop/><stop offset='1' stop-color='white'/>"
                  "</linearGradient><rect width='256' height='1' fill='url(#g)'/></svg>", 256, 1);
  EXPECT_LT(lr.at(10, 0)[0], lr.at(200, 0)[0]);
  EXPECT_EQ(lr.at(100, 0)[3], 255);
}

TEST(Doc, OutOfRangeAndEmpty) {
  Image huge = draw("<svg viewBox='0 0 10 10'><path d='M0 0H16777216V5Z'/><rect width='5' height='5' x='8'/></svg>", 10, 10);
  EXPECT_EQ(huge.at(1, 1)[3], 0);
  EXPECT_EQ(huge.at(9, 1)[3], 255);  // half outside, drawn on the part inside
  Image none = draw("<svg display='none'><rect width='5' height='5'/></svg>", 4, 4);
  for (auto v : none.px) EXPECT_EQ(v, 0);
  Doc empty;
  Image e(2, 2);
  empty.Draw(e.target(), {}, false);
  parse(kIcon).Draw(Target{nullptr, 0, {0, 0, 0, 5}}, {}, false);
}

TEST(Doc, DeepLayersAreBounded) {
  // Every group needs a layer of its own; past the layer depth the inner ones are left out
  // instead of holding hundreds of full-size layers at once.
  std::string svg = "<svg viewBox='0 0 10 10'><rect width='10' height='10' fill='blue'/>";
  for (int i = 0; i < 250; i++) svg += "<g opacity='0.99'><rect width='1' height='1'/>";
  for (int i = 0; i < 250; i++) svg += "</g>";
  svg += "</svg>";
  Image img = draw(svg, 512, 512);
  EXPECT_EQ(img.at(500, 500)[2], 255);
  EXPECT_GT(img.at(10, 10)[3], 0);
}

double ink(const Image& img) {
  double sum = 0;
  for (size_t i = 3; i < img.px.size(); i += 4) sum += img.px[i] / 255.0;
  return sum;
}

TEST(Doc, StrokesAndFillsCoverTheirExactArea) {
  // Pieces of one stroke or one fill are one coverage: overlaps count once, opposite
  // directions meeting in a pixel do not cancel, small dots stay round.
  const double pi = std::numbers::pi, s = std::sqrt(0.5);
  // The tolerance is that of flattening and of the stroker's round pieces.
  struct Case {
    std::string name, body;
    double area, tolerance;
  } cases[] = {
      {"ring", "<circle cx='16' cy='16' r='9' fill='none' stroke='#000' stroke-width='2'/>", pi * (100 - 64), 0.005},
      {"thin ring", "<circle cx='16.3' cy='15.8' r='7' fill='none' stroke='#000' stroke-width='0.5'/>",
       pi * (7.25 * 7.25 - 6.75 * 6.75), 0.005},
      {"disc twice", "<path d='M6 16a10 10 0 1 0 20 0a10 10 0 1 0-20 0zM6 16a10 10 0 1 0 20 0a10 10 0 1 0-20 0z'/>",
       pi * 100, 0.01},
      {"dot", "<circle cx='8.5' cy='8.5' r='0.3' fill='none' stroke='#000' stroke-width='2'/>", pi * 1.3 * 1.3, 0.03},
      {"opposite halves", "<path d='M4.5 4h10v20h-10zM14.5 4v20h10v-20z'/>", 400, 0.001},
  };
  for (auto& c : cases) {
    Image img = draw("<svg viewBox='0 0 32 32'>" + c.body + "</svg>", 32, 32);
    EXPECT_NEAR(ink(img), c.area, c.tolerance * c.area + 0.01) << c.name;
  }
  // Out and straight back with round joins: the join is the half disc beyond the far end,
  // whichever way the path runs.
  detail::point dirs[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {s, s}, {-s, s}, {s, -s}, {-s, -s}};
  for (detail::point u : dirs) {
    std::string d = fmt::format("M16.2 15.7l{} {}l{} {}", 10 * u.x, 10 * u.y, -10 * u.x, -10 * u.y);
    Image img = draw("<svg viewBox='0 0 32 32'><path d='" + d +
                         "' fill='none' stroke='#000' stroke-width='4' stroke-linejoin='round'/></svg>",
                     32, 32);
    EXPECT_NEAR(ink(img), 40 + pi * 2, 0.3) << u.x << "," << u.y;
  }
}

TEST(Doc, LayerMemoryIsBounded) {
  // Twenty nested groups, each of which needs a canvas-sized layer of its own.
  std::string svg = "<svg viewBox='0 0 10 10'>";
  for (int i = 0; i < 20; i++) svg += "<g opacity='0.9'><rect width='10' height='10' fill='#234'/>";
  for (int i = 0; i < 20; i++) svg += "</g>";
  svg += "</svg>";
  Doc d = parse(svg);
  const int64_t side = 1000, layer = side * side * 4;
  detail::ResetPeakLayerBytes();
  int64_t before = detail::LayerBytes();
  Image one(side, side);
  ASSERT_TRUE(d.Draw(one.target(), {}, false).has_value());
  EXPECT_GT(one.at(500, 500)[3], 200);
  EXPECT_LE(detail::PeakLayerBytes() - before, layer + std::max(detail::kLayerBudget, 2 * layer));
  // Renderers going back to the pool keep no large layers.
  std::vector<Image> imgs(4, Image(side, side));
  std::vector<std::thread> ts;
  for (auto& img : imgs) ts.emplace_back([&d, &img] { (void)d.Draw(img.target(), {}, false); });
  for (auto& t : ts) t.join();
  EXPECT_LE(detail::LayerBytes(), before + 4 * detail::kKeepLayerBytes);
  for (auto& img : imgs) EXPECT_EQ(img.px, one.px);
}

TEST(Doc, RunawayWorkEndsTheDraw) {
  // 8^6 canvas-sized rectangles through a few bytes of use references.
  std::string svg = "<svg xmlns:xlink='http://www.w3.org/1999/xlink' viewBox='0 0 10 10'><defs>"
                    "<rect id='l0' width='10' height='10' fill-opacity='0.5'/>";
  for (int l = 1; l <= 6; l++) {
    svg += fmt::format("<g id='l{}'>", l);
    for (int i = 0; i < 8; i++) svg += fmt::format("<use xlink:href='#l{}'/>", l - 1);
    svg += "</g>";
  }
  svg += "</defs><use xlink:href='#l6'/></svg>";
  Doc d = parse(svg);
  Image img(512, 512);
  auto r = d.Draw(img.target(), {}, false);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), ErrTooMuchWork));
  for (auto v : img.px) ASSERT_EQ(v, 0);  // the destination is left as it was
  // Its expansion of use stopped while it was parsed: no size draws it, however small.
  for (int64_t side : {2, 24, 2048}) {
    Image small(side, side);
    auto s = d.Draw(small.target(), {}, false);
    ASSERT_FALSE(s.has_value()) << side;
    EXPECT_TRUE(base::Is(s.error(), ErrTooMuchWork));
  }
  // Three levels of the same, 512 copies, draw whole.
  std::string fewer = "<svg xmlns:xlink='http://www.w3.org/1999/xlink' viewBox='0 0 10 10'><defs>"
                      "<rect id='l0' width='10' height='10' fill-opacity='0.5'/>";
  for (int l = 1; l <= 3; l++) {
    fewer += fmt::format("<g id='l{}'>", l);
    for (int i = 0; i < 8; i++) fewer += fmt::format("<use xlink:href='#l{}'/>", l - 1);
    fewer += "</g>";
  }
  fewer += "</defs><use xlink:href='#l3'/></svg>";
  Image two(2, 2);
  EXPECT_TRUE(parse(fewer).Draw(two.target(), {}, false).has_value());
  EXPECT_EQ(two.at(0, 0)[3], 255);
}

TEST(Doc, WorkBudgetDoesNotGrowWithTheSize) {
  // 48 half-transparent rectangles over the whole canvas: a little work when small, more than
  // half a second of blending at 2,048 pixels.
  std::string svg = "<svg xmlns:xlink='http://www.w3.org/1999/xlink' viewBox='0 0 10 10'><defs>"
                    "<rect id='r' width='10' height='10' fill-opacity='0.5'/></defs>";
  for (int i = 0; i < 48; i++) svg += "<use xlink:href='#r'/>";
  svg += "</svg>";
  Doc d = parse(svg);
  Image small(256, 256);
  EXPECT_TRUE(d.Draw(small.target(), {}, false).has_value());
  Image large(2048, 2048);
  auto r = d.Draw(large.target(), {}, false);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), ErrTooMuchWork));
}

TEST(Doc, OnePathOfTangledSegmentsDrawsSmallOrEndsTheDraw) {
  // One node, but its segments cross every row and one another: the sweep is the work. Small,
  // each row holds hundreds of them a pixel and costs them about once; larger, each row's
  // lines cost them many times over, past the budget.
  std::string svg = "<svg viewBox='0 0 256 256'><path d='M0 0";
  uint32_t state = 1;
  for (int i = 0; i < 40000; i++) {
    state = state * 1664525u + 1013904223u;
    svg += fmt::format(" L{} {}", (state >> 8) % 256, (state >> 20) % 256);
  }
  svg += "'/></svg>";
  Doc d = parse(svg);
  for (int64_t side : {64, 512}) {
    Image img(side, side);
    auto r = d.Draw(img.target(), {}, false);
    if (side == 64) {
      ASSERT_TRUE(r.has_value());
      // Nearly every point lies inside some loop of the tangle.
      int64_t covered = 0;
      for (int64_t y = 8; y < 56; y++)
        for (int64_t x = 8; x < 56; x++) covered += img.at(x, y)[3] == 255;
      EXPECT_GT(covered, 48 * 48 * 3 / 4);
      continue;
    }
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(base::Is(r.error(), ErrTooMuchWork));
    for (auto v : img.px) ASSERT_EQ(v, 0);
  }
}

TEST(Doc, ParseErrors) {
  for (const char* bad : {"", "<html/>", "<svg><g></svg", "\xff\xfe<svg/>"}) {
    auto r = Parse(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().Message().rfind("svg: ", 0), 0u);
  }
}

TEST(Doc, ConcurrentDraws) {
  Doc d = parse(kIcon);
  Image want(48, 48);
  d.Draw(want.target(), {10, 20, 30, 255}, false);
  std::vector<Image> got(6, Image(48, 48));
  std::vector<std::thread> ts;
  for (auto& img : got) ts.emplace_back([&d, &img] { d.Draw(img.target(), {10, 20, 30, 255}, false); });
  for (auto& t : ts) t.join();
  for (auto& img : got) EXPECT_EQ(img.px, want.px);
}

}  // namespace
}  // namespace vexo::svg
