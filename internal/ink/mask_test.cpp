// Mask tiles of strokes with cuts: which tiles are made and when they are made again, what
// they hold, the cache's bounds, and hostile numbers that paint nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "internal/ink/internal.h"
#include "internal/ink/recorder_test.h"

namespace plenith::ink {
namespace {

using testing::recorder;

doc::List<float> straightStroke(float from, float to, float y = 50) {
  std::vector<float> v;
  for (float x = from; x <= to; x += 5) v.insert(v.end(), {x, y});
  return doc::List<float>(std::move(v));
}

doc::InkCut cutAt(float x0, float y0, float x1, float y1, float r) {
  return {{x0, y0}, {x1, y1}, {r, r}};
}

size_t images(const recorder& r) {
  size_t n = 0;
  for (const auto& o : r.ops) n += o.k == recorder::image;
  return n;
}

TEST(MaskTiles, Scale) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<double, float>> rows = {
      {1, 1}, {1.5, 2}, {2.1, 4}, {0.3, 0.5}, {64, 64}, {0, 0}, {-1, 0}, {nan, 0},
      {std::numeric_limits<double>::infinity(), 0}, {1e300, 0}, {1e-300, 0}};
  for (auto [in, want] : rows) EXPECT_EQ(inkMaskScale(in), want) << in;
}

// Tiles are made once and reused while panning; a cut far from a tile leaves it, a cut over it
// makes it again.
TEST(MaskTiles, ReusedWhileTheirCutsAreUnchanged) {
  inkPaintBuffers b;
  inkShapeCache shapes;
  const doc::List<float> pts = straightStroke(0, 600);
  const inkKey key = inkKey::ID(doc::ID("n:a"));
  doc::List<doc::InkCut> cuts({cutAt(300, 50, 300, 50, 8)});
  const inkStyle s{doc::PenKind::Plain, 4, 10, 10, 1, 1, {0, 0, 0, 255}};
  recorder r;
  detail::paintSavedCut(r, b, shapes, key, pts, {}, cuts, s);
  // At scale 1, C = 1: 128-unit tiles from the first point; the stroke, widened by its half
  // width and a pixel, spans columns −1 to 4 and, lying on the grid's first row line, rows −1
  // and 0.
  EXPECT_EQ(images(r), 12u);
  const int64_t made = b.masks.made();
  EXPECT_EQ(made, 12);
  inkStyle panned = s;
  panned.ox += 40;
  panned.oy -= 7;
  detail::paintSavedCut(r, b, shapes, key, pts, {}, cuts, panned);
  EXPECT_EQ(b.masks.made(), made) << "panning reuses every tile";

  // A cut in the last column (512 on) makes its two tiles again, and only them.
  cuts = doc::List<doc::InkCut>({cuts[0], cutAt(580, 50, 590, 50, 6)});
  detail::paintSavedCut(r, b, shapes, key, pts, {}, cuts, s);
  EXPECT_EQ(b.masks.made(), made + 2);
  // A copy of the same cuts in a new list changes nothing.
  cuts = doc::List<doc::InkCut>(cuts.Copy());
  detail::paintSavedCut(r, b, shapes, key, pts, {}, cuts, s);
  EXPECT_EQ(b.masks.made(), made + 2);
  // At scale 1.5 C is 2: new keys, tiles of 64 units, columns −1 to 9.
  recorder big;
  inkStyle zoomed = s;
  zoomed.sx = zoomed.sy = 1.5f;
  detail::paintSavedCut(big, b, shapes, key, pts, {}, cuts, zoomed);
  EXPECT_EQ(images(big), 22u);
}

// What a tile holds: the cut erases an ellipse only where From equals To, a tile wholly under
// a cut is kept with zero coverage, and a tile the stroke never reaches holds none.
TEST(MaskTiles, Contents) {
  inkMaskCache m;
  const std::vector<inkPoint> line = {{0, 20}, {100, 20}};
  const doc::List<doc::InkCut> disc({cutAt(50, 20, 50, 20, 6)});
  const inkTileImage img = m.vectorTile(line, {}, 104, 44, 10, -2, -2, 1, disc);
  ASSERT_NE(img, nullptr);
  auto alphaAt = [&](int x, int y) { return (*img->Pix)[size_t(4 * (y * 104 + x) + 3)]; };
  EXPECT_EQ(alphaAt(52, 22), 0) << "inside the cut";
  EXPECT_EQ(alphaAt(52 + 8, 22), 255) << "beside it along the stroke";
  EXPECT_EQ(alphaAt(52, 22 + 9), 255) << "the cut is a disc, not a band across the stroke";
  EXPECT_EQ(alphaAt(20, 22), 255);
  EXPECT_EQ(alphaAt(20, 22 + 12), 0) << "outside the stroke";

  const doc::List<doc::InkCut> all({cutAt(-50, 20, 200, 20, 40)});
  const inkTileImage erased = m.vectorTile(line, {}, 104, 44, 10, -2, -2, 1, all);
  ASSERT_NE(erased, nullptr);
  for (size_t i = 3; i < erased->Pix->size(); i += 4) ASSERT_EQ((*erased->Pix)[i], 0);
  EXPECT_EQ(m.vectorTile(line, {}, 50, 50, 10, 500, 500, 1, all), nullptr);
  // Cuts with a radius of 0 or NaN touch nothing.
  const doc::List<doc::InkCut> broken({{{50, 20}, {50, 20}, {0, 5}},
                                       {{50, 20}, {50, 20}, {std::nanf(""), 5}}});
  EXPECT_TRUE(m.cutTile(broken, 104, 44, -2, -2, 1).empty());
}

// The 2049th tile evicts the least recently used even far below the byte budget; bytes never
// pass 16 MiB.
TEST(MaskTiles, Bounds) {
  inkMaskCache m;
  const doc::List<float> pts = straightStroke(0, 10);
  auto make = [] { return vexo::scene::NewImageRGBA(1, 1); };
  auto key = [&](int64_t i) {
    return inkMaskKey{pts.Storage(), 0, nullptr, 0, doc::PenKind::Plain, 1, 1, i, 0};
  };
  for (int64_t i = 0; i < 2048; ++i) m.tile(key(i), pts, 10, {}, {}, make);
  EXPECT_EQ(m.size(), 2048u);
  m.tile(key(0), pts, 10, {}, {}, make);  // 0 is now the most recent; 1 the least
  m.tile(key(2048), pts, 10, {}, {}, make);
  EXPECT_EQ(m.size(), 2048u);
  const int64_t made = m.made();
  m.tile(key(0), pts, 10, {}, {}, make);
  EXPECT_EQ(m.made(), made) << "kept";
  m.tile(key(1), pts, 10, {}, {}, make);
  EXPECT_EQ(m.made(), made + 1) << "evicted";

  // A long session: random strokes with random cuts painted at random places and scales.
  inkPaintBuffers b;
  inkShapeCache shapes;
  std::mt19937_64 rng(141);
  std::uniform_real_distribution<float> u(0, 1);
  for (int i = 0; i < 300; ++i) {
    std::vector<float> v;
    float x = u(rng) * 2000, y = u(rng) * 2000;
    for (int k = 0; k < 40; ++k) {
      x += (u(rng) - 0.5f) * 200;
      y += (u(rng) - 0.5f) * 200;
      v.insert(v.end(), {x, y});
    }
    const doc::List<float> stroke(std::move(v));
    const doc::List<doc::InkCut> cuts({cutAt(x, y, x + 30, y, 10)});
    const float sc = 0.5f + u(rng) * 4;
    recorder r;
    r.visible = {0, 0, 2500, 2500};
    detail::paintSavedCut(r, b, shapes, inkKey::ID(doc::ID("n:" + std::to_string(i))), stroke,
                          {}, cuts, {doc::PenKind::Plain, 3, -u(rng) * 2000, -u(rng) * 2000, sc,
                                     sc, {0, 0, 0, 255}});
    ASSERT_LE(b.masks.size(), 2048u);
    ASSERT_LE(b.masks.bytes(), 16 << 20);
  }
  EXPECT_GT(b.masks.made(), 2048) << "the session went past the bounds";
}

// Nothing is painted, and nothing is made, for a transparent colour, a lone point, or numbers
// that are not finite or not positive; a stroke 1e30 long paints without a vast loop.
TEST(MaskTiles, HostileInput) {
  const doc::List<doc::InkCut> cuts({cutAt(10, 50, 10, 50, 5)});
  const doc::List<float> pts = straightStroke(0, 100);
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  struct row {
    const char* name;
    doc::List<float> points;
    double width;
    float ox, scale;
    uint8_t alpha;
  };
  const std::vector<row> rows = {
      {"transparent", pts, 2, 0, 1, 0},
      {"one point", doc::List<float>({5, 5}), 2, 0, 1, 255},
      {"NaN scale", pts, 2, 0, nan, 255},
      {"negative scale", pts, 2, 0, -1, 255},
      {"infinite scale", pts, 2, 0, inf, 255},
      {"NaN width", pts, nan, 0, 1, 255},
      {"zero width", pts, 0, 0, 1, 255},
      {"NaN offset", pts, 2, nan, 1, 255},
      {"NaN points", doc::List<float>({nan, nan, nan, nan}), 2, 0, 1, 255},
      {"vast scale", pts, 2, 0, 1e30f, 255},
  };
  for (const row& rw : rows) {
    inkPaintBuffers b;
    inkShapeCache shapes;
    recorder r;
    detail::paintSavedCut(r, b, shapes, inkKey::ID(doc::ID("n:h")), rw.points, {}, cuts,
                          {doc::PenKind::Plain, rw.width, rw.ox, 0, rw.scale, rw.scale,
                           {0, 0, 0, rw.alpha}});
    EXPECT_EQ(images(r), 0u) << rw.name;
    EXPECT_EQ(b.masks.made(), 0) << rw.name;
    EXPECT_TRUE(r.finite()) << rw.name;
  }
  // Vast coordinates: only the visible tiles are visited.
  inkPaintBuffers b;
  inkShapeCache shapes;
  recorder r;
  const doc::List<float> vast({-1e30f, 50, 1e30f, 50});
  detail::paintSavedCut(r, b, shapes, inkKey::ID(doc::ID("n:v")), vast, {}, cuts,
                        {doc::PenKind::Plain, 2, 0, 0, 1, 1, {0, 0, 0, 255}});
  EXPECT_LE(b.masks.made(), 16);
}

// A tile's region moves with its snapped edges, so the mask stays registered with the stroke.
TEST(MaskTiles, TileEdgesSnapToDevicePixels) {
  recorder r;
  r.scale = 2;
  const inkTileImage img = vexo::scene::NewImageRGBA(132, 132);
  detail::paintInkTile(r, img, 10.3f, 20.1f, 64, 64, 2, 1, 1, 2, {0, 0, 0, 255});
  ASSERT_EQ(r.ops.size(), 1u);
  const auto& o = r.ops[0];
  EXPECT_FLOAT_EQ(o.dst.X, 10.5f);
  EXPECT_FLOAT_EQ(o.dst.Y, 20);
  EXPECT_FLOAT_EQ(o.dst.W, 64);
  EXPECT_NEAR(o.src.X, 0.4f + 2, 1e-5);
  EXPECT_NEAR(o.src.Y, -0.2f + 2, 1e-5);
  EXPECT_FLOAT_EQ(o.src.W, 128);
}

}  // namespace
}  // namespace plenith::ink
