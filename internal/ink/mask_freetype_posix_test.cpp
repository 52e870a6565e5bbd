// The coverage of mask tiles against FreeType's smooth rasteriser: random strokes with random
// cuts, the same outlines (discs, strips and cut capsules) handed to both, combined the same
// way. FreeType rounds every point to 1/64 pixel, which moves an edge by up to 2/255 of a
// pixel's coverage; where the discs and strips of a stroke put several edges in one pixel the
// errors add up, so a few pixels in ten thousand differ by more.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "internal/ink/ftsink_test.h"
#include "internal/ink/mask.h"

namespace plenith::ink {
namespace {

using testing::ftSink;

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
    ftSink stroke{W, H, true}, cutSink{W, H, true};
    const bool drawn = drawInkCoverage(stroke, line, radii, half, left, top, C);
    drawInkCuts(cutSink, cuts, left, top, C);
    ASSERT_EQ(ours != nullptr, drawn);
    if (!ours) continue;
    std::vector<uint8_t> a, c;
    ASSERT_EQ(stroke.render(lib, a), 0);
    ASSERT_EQ(cutSink.render(lib, c), 0);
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
