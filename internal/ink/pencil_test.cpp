// The pencil: its hash, noise, texture scale and stamp spacing; a committed digest of the
// texture of a fixed stroke at every texture scale; what is prepared and redrawn when; the
// budget; cuts; and a stroke of length 1e9.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "internal/ink/internal.h"
#include "internal/ink/recorder_test.h"

namespace plenith::ink {
namespace {

using testing::recorder;

TEST(Pencil, HashNoiseAndScale) {
  EXPECT_EQ(pencilHash(0, 0), pencilHash(0, 0));
  EXPECT_NE(pencilHash(1, 0), pencilHash(0, 1));
  for (double x : {0.0, 0.25, 3.7, -12.5}) {
    const double v = pencilNoise(x, x * 0.7);
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 1);
  }
  // At whole coordinates the noise is the corner's hash.
  EXPECT_DOUBLE_EQ(pencilNoise(3, 4), double(pencilHash(3, 4) & 0xffff) / 65535);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<double, double>> rows = {
      {1, 2}, {5, 4}, {40, 32}, {100, 32}, {0.1, 2}, {0, 0}, {-1, 0}, {nan, 0},
      {std::numeric_limits<double>::infinity(), 0}};
  for (auto [s, want] : rows) EXPECT_EQ(pencilTextureScale(1, s, s), want) << s;
}

std::vector<float> wave(double length, int samples) {
  std::vector<float> v;
  for (int i = 0; i < samples; ++i) {
    const double t = double(i) / (samples - 1);
    v.insert(v.end(), {float(t * length), float(8 * std::sin(t * 9))});
  }
  return v;
}

TEST(Pencil, StampSpacing) {
  for (auto [width, spacing] : {std::pair{1.0, 0.16}, std::pair{0.1, 0.025}}) {
    pencilStroke s;
    const std::vector<float> pts = {0, 0, 10, 0};
    const std::vector<inkPoint> curves = inkLine(pts);
    s.prepare(pts, {}, false, int64_t(curves.size()) - 1, width, 2, curves);
    ASSERT_GT(s.stamps.size(), 2u);
    EXPECT_NEAR(s.stamps[1].x - s.stamps[0].x, spacing, 0.13 * width + 1e-6);
    EXPECT_EQ(s.stamps[0].radius > 0, true);
    EXPECT_NEAR(double(s.stamps.size()), std::floor(10 / spacing) + 1, 1);
  }
}

// FNV-1a over every tile's cell, area and pixels, in tile order.
uint64_t digest(const pencilStroke& s) {
  uint64_t h = 1469598103934665603ull;
  auto add = [&](uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xff;
      h *= 1099511628211ull;
    }
  };
  for (const auto& t : s.ordered) {
    add(uint64_t(t->cell.x));
    add(uint64_t(t->cell.y));
    add(uint64_t(t->area.minX) << 32 | uint64_t(t->area.minY));
    if (!t->pixels) continue;
    for (uint8_t b : *t->pixels->Pix) {
      h ^= b;
      h *= 1099511628211ull;
    }
  }
  return h;
}

struct painted {
  inkPaintBuffers b;
  inkShapeCache shapes;
  doc::List<float> points;
  doc::List<float> pressure;
  recorder r;

  painted(std::vector<float> pts, std::vector<float> force = {})
      : points(std::move(pts)), pressure(std::move(force)) {
    r.visible = {-100000, -100000, 200000, 200000};
  }
  void paint(float scale, const doc::List<doc::InkCut>& cuts = {}) {
    r.ops.clear();
    detail::paintSavedCut(r, b, shapes, inkKey::ID(doc::ID("n:p")), points, pressure, cuts,
                          {doc::PenKind::Pencil, 2, 3, 4, scale, scale, {0, 0, 0, 255}});
  }
  pencilStroke& stroke() {
    return *shapes.inkShapeFor(inkKey::ID(doc::ID("n:p")), points, true, 1).pencil;
  }
};

// The texture of a fixed stroke at every texture scale. The digests are committed: a change
// in the hash, the noise, stamp placement or deposit shows here.
TEST(Pencil, Digest) {
  std::vector<float> force;
  for (int i = 0; i < 40; ++i) force.push_back(0.3f + 0.6f * float(i % 7) / 6);
  const std::vector<std::pair<float, uint64_t>> rows = {
      {1, 0xd1fa2546da96f027}, {3, 0x003a4bf74adf8f4c}, {8, 0xc64388c0bffbbfa0},
      {16, 0xe28994e6fca157d8}, {40, 0x2c5e0f8c1ce0439a}};
  for (auto [scale, want] : rows) {
    painted p(wave(120, 40), force);
    p.paint(scale);
    const uint64_t got = digest(p.stroke());
    int64_t inked = 0, pixels = 0;
    for (const auto& t : p.stroke().ordered) {
      for (size_t i = 3; i < t->pixels->Pix->size(); i += 4) {
        inked += (*t->pixels->Pix)[i] > 0;
        ++pixels;
      }
    }
    EXPECT_GT(inked * 20, pixels) << "graphite on the paper";
    EXPECT_LT(inked, pixels);
    EXPECT_EQ(got, want) << "scale " << scale << " T " << p.stroke().scale << " digest 0x"
                         << std::hex << got;
  }
}

// Painting the same stroke again prepares and redraws nothing; a tile evicted from the budget
// comes back byte for byte.
TEST(Pencil, RepaintAndEviction) {
  painted p(wave(300, 60));
  p.paint(2);
  pencilStroke& s = p.stroke();
  ASSERT_FALSE(s.ordered.empty());
  std::vector<uint64_t> versions;
  std::vector<std::vector<uint8_t>> pixels;
  for (const auto& t : s.ordered) {
    versions.push_back(t->pixels->Version());
    pixels.push_back(*t->pixels->Pix);
  }
  const size_t stamps = s.stamps.size();
  p.paint(2);
  EXPECT_EQ(s.stamps.size(), stamps);
  for (size_t i = 0; i < s.ordered.size(); ++i) {
    EXPECT_EQ(s.ordered[i]->pixels->Version(), versions[i]) << "not redrawn";
  }
  p.b.pencil.clear();
  EXPECT_EQ(p.b.pencil.bytes(), 0);
  EXPECT_EQ(s.ordered[0]->pixels, nullptr);
  p.paint(2);
  for (size_t i = 0; i < s.ordered.size(); ++i) {
    ASSERT_NE(s.ordered[i]->pixels, nullptr);
    EXPECT_EQ(*s.ordered[i]->pixels->Pix, pixels[i]) << "tile " << i;
  }
  // A stroke whose shape is gone gives its buffers back; the budget held the last reference
  // to its tiles.
  p.shapes.clear();
  p.b.pencil.prune();
  EXPECT_EQ(p.b.pencil.bytes(), 0);
  EXPECT_EQ(p.b.pencil.size(), 0u);
}

// Strokes at the highest texture scale, each about 200 tiles, stay within the 32 MiB budget.
TEST(Pencil, Budget) {
  inkPaintBuffers b;
  inkShapeCache shapes;
  for (int i = 0; i < 3; ++i) {
    const doc::List<float> pts(wave(400, 80));
    recorder r;
    r.visible = {-100000, -100000, 200000, 200000};
    detail::paintSavedCut(r, b, shapes, inkKey::ID(doc::ID("n:" + std::to_string(i))), pts, {},
                          {}, {doc::PenKind::Pencil, 3, 0, 0, 40, 40, {0, 0, 0, 255}});
    ASSERT_LE(b.pencil.bytes(), pencilTextures::kBudget);
  }
  EXPECT_GT(b.pencil.bytes(), pencilTextures::kBudget / 2) << "the budget was reached";
}

// A cut across one tile redraws it into a new image; the others keep theirs.
TEST(Pencil, Cuts) {
  painted p(wave(600, 80));
  p.paint(2);
  pencilStroke& s = p.stroke();
  ASSERT_GT(s.ordered.size(), 3u);
  std::vector<inkTileImage> before;
  for (const auto& t : s.ordered) before.push_back(t->pixels);
  const doc::List<doc::InkCut> cuts({{{2, 0}, {6, 0}, {4, 4}}});
  p.paint(2, cuts);
  size_t changed = 0;
  for (size_t i = 0; i < s.ordered.size(); ++i) changed += s.ordered[i]->pixels != before[i];
  EXPECT_GE(changed, 1u);
  EXPECT_LT(changed, s.ordered.size());
}

// A stroke 1e9 units long: the stamps stop at their cap and the rest paints as a line; a vast
// width is not textured; numbers that are not finite paint nothing.
TEST(Pencil, HostileStrokes) {
  painted far({0, 0, 1e9f, 0});
  far.paint(1);
  pencilStroke& s = far.stroke();
  EXPECT_EQ(int64_t(s.stamps.size()), pencilStroke::kMaxStamps);
  EXPECT_FALSE(s.rest.empty());
  EXPECT_TRUE(far.r.finite());
  bool line = false;
  for (const auto& o : far.r.ops) line = line || o.k != recorder::image;
  EXPECT_TRUE(line) << "the rest as a line";

  inkPaintBuffers b;
  inkShapeCache shapes;
  const doc::List<float> pts(wave(50, 10));
  for (double width : {1e30, std::nan(""), 0.0, -1.0}) {
    recorder r;
    detail::paintSavedCut(r, b, shapes, inkKey::ID(doc::ID("n:w")), pts, {}, {},
                          {doc::PenKind::Pencil, width, 0, 0, 1, 1, {0, 0, 0, 255}});
    EXPECT_TRUE(r.finite());
    for (const auto& o : r.ops) EXPECT_NE(o.k, recorder::image) << width;
  }
  for (float scale : {std::nanf(""), -1.0f, 0.0f}) {
    recorder r;
    detail::paintSavedCut(r, b, shapes, inkKey::ID(doc::ID("n:s")), pts, {}, {},
                          {doc::PenKind::Pencil, 2, 0, 0, scale, scale, {0, 0, 0, 255}});
    EXPECT_TRUE(r.ops.empty()) << scale;
  }
}

// While drawing, the stamps of the changing end are placed again each frame and do not pile
// up: the finished live stroke has the stamps of the saved one.
TEST(Pencil, LiveTailDoesNotAccumulate) {
  const std::vector<float> all = wave(200, 60);
  liveInkShape live;
  inkPaintBuffers b;
  recorder r;
  r.visible = {-100000, -100000, 200000, 200000};
  for (size_t n = 4; n <= all.size(); n += 6) {
    const std::span<const float> pts(all.data(), n);
    detail::paintLive(r, b, live, pts, {}, {doc::PenKind::Pencil, 2, 0, 0, 2, 2, {0, 0, 0, 255}});
  }
  detail::paintLive(r, b, live, all, {}, {doc::PenKind::Pencil, 2, 0, 0, 2, 2, {0, 0, 0, 255}});
  pencilStroke saved;
  const std::vector<inkPoint> curves = inkLine(all);
  saved.prepare(all, {}, false, int64_t(curves.size()) - 1, 2, 4, curves);
  ASSERT_NE(live.pencil, nullptr);
  EXPECT_EQ(live.pencil->stamps.size() + live.pencil->tail.size(), saved.stamps.size());
}

}  // namespace
}  // namespace plenith::ink
