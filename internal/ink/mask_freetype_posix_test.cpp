// The coverage of mask tiles against FreeType's smooth rasteriser: random strokes with random
// cuts, the same outlines (discs, strips and cut capsules) handed to both, combined the same
// way. FreeType rounds every point to 1/64 pixel, which moves an edge by up to 2/255 of a
// pixel's coverage; where the discs and strips of a stroke put several edges in one pixel the
// errors add up, so a few pixels in ten thousand differ by more.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <random>
#include <vector>

#include "internal/ink/mask.h"

namespace plenith::ink {
namespace {

// An outline for FreeType in raster pixels (y down), contours closed implicitly.
struct ftSink {
  int64_t w = 0, h = 0;
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;

  int64_t W() const { return w; }
  int64_t H() const { return h; }
  void add(float x, float y, char tag) {
    points.push_back(
        {FT_Pos(std::lround(double(x) * 64)), FT_Pos(std::lround((double(h) - y) * 64))});
    tags.push_back(tag);
  }
  void MoveTo(float x, float y) {
    if (!points.empty()) ends.push_back(short(points.size() - 1));
    add(x, y, FT_CURVE_TAG_ON);
  }
  void LineTo(float x, float y) { add(x, y, FT_CURVE_TAG_ON); }
  // FreeType's own flattening of cubics is coarser than a level of coverage, so the curves
  // reach it as 64 chords each, far finer than either side's tolerance.
  void CubeTo(float x1, float y1, float x2, float y2, float x3, float y3) {
    const double x0 = double(points.back().x) / 64, y0 = double(h) - double(points.back().y) / 64;
    for (int i = 1; i <= 64; ++i) {
      const double t = i / 64.0, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
      add(float(a * x0 + b * x1 + c * x2 + e * x3), float(a * y0 + b * y1 + c * y2 + e * y3),
          FT_CURVE_TAG_ON);
    }
  }
  std::vector<uint8_t> render(FT_Library lib) {
    std::vector<uint8_t> pix(size_t(w * h), 0);
    if (points.empty()) return pix;
    ends.push_back(short(points.size() - 1));
    FT_Outline out{};
    out.n_contours = short(ends.size());
    out.n_points = short(points.size());
    out.points = points.data();
    out.tags = tags.data();
    out.contours = ends.data();
    FT_Bitmap bm{};
    bm.rows = unsigned(h);
    bm.width = unsigned(w);
    bm.pitch = int(w);
    bm.buffer = pix.data();
    bm.num_grays = 256;
    bm.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Raster_Params params{};
    params.target = &bm;
    params.flags = FT_RASTER_FLAG_AA;
    EXPECT_EQ(FT_Outline_Render(lib, &out, &params), 0);
    return pix;
  }
};

TEST(MaskTilesFreeType, RandomStrokesWithCuts) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  std::mt19937_64 rng(141);
  std::uniform_real_distribution<float> u(0, 1);
  int worst = 0;
  int64_t pixels = 0, differing = 0, over = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const int64_t W = 132, H = 132;
    const float C = trial % 3 == 0 ? 1 : trial % 3 == 1 ? 2 : 0.5f;
    const float left = u(rng) * 40 - 20, top = u(rng) * 40 - 20;
    std::vector<inkPoint> line;
    std::vector<float> radii;
    inkPoint p{left + u(rng) * W / C, top + u(rng) * H / C};
    for (int k = 0; k < 12; ++k) {
      line.push_back(p);
      radii.push_back(0.5f + u(rng) * 6);
      p = {p.X + (u(rng) - 0.5f) * 60 / C, p.Y + (u(rng) - 0.5f) * 60 / C};
    }
    if (trial % 2 == 0) radii.clear();
    const float half = 1 + u(rng) * 5;
    std::vector<doc::InkCut> cv;
    for (int k = 0; k < 4; ++k) {
      const float x = left + u(rng) * W / C, y = top + u(rng) * H / C;
      const float rx = 2 + u(rng) * 10, ry = k % 2 ? rx : 2 + u(rng) * 10;
      const bool disc = k == 3;
      const float tx = disc ? x : x + (u(rng) - 0.5f) * 50;
      const float ty = disc ? y : y + (u(rng) - 0.5f) * 50;
      cv.push_back({{x, y}, {tx, ty}, {rx, ry}});
    }
    const doc::List<doc::InkCut> cuts(std::move(cv));

    inkMaskCache m;
    const inkTileImage ours = m.vectorTile(line, radii, W, H, half, left, top, C, cuts);
    ftSink stroke{W, H}, cutSink{W, H};
    const bool drawn = drawInkCoverage(stroke, line, radii, half, left, top, C);
    drawInkCuts(cutSink, cuts, left, top, C);
    ASSERT_EQ(ours != nullptr, drawn);
    if (!ours) continue;
    const std::vector<uint8_t> a = stroke.render(lib), c = cutSink.render(lib);
    // FreeType's byte v is the coverage truncated to 1/256 steps; ours is rounded to 1/255
    // steps. Both are brought to ours from the middle of FreeType's step.
    auto level = [](uint8_t v) { return v == 255 ? 255 : int(std::lround((v + 0.5) * 255 / 256)); };
    for (size_t i = 0; i < a.size(); ++i) {
      const int want = (level(a[i]) * (255 - level(c[i])) + 127) / 255;
      const int got = (*ours->Pix)[4 * i + 3];
      const int d = std::abs(got - want);
      worst = std::max(worst, d);
      differing += d != 0;
      ++pixels;
      over += d > 2;
    }
  }
  RecordProperty("pixels", int(pixels));
  RecordProperty("differing", int(differing));
  RecordProperty("worst", worst);
  RecordProperty("over", int(over));
  EXPECT_LE(over * 1000, pixels) << "pixels off by more than 2/255: " << over << " of " << pixels;
  EXPECT_LE(worst, 8);
  EXPECT_LE(differing * 20, pixels) << "pixels that differ at all";
  FT_Done_FreeType(lib);
}

}  // namespace
}  // namespace plenith::ink
