/*
 * Compares what the builder's quads evaluate to with the software renderer's image, scene by
 * scene, and then tests the comparison itself. The second test matters to the first: a looser
 * tolerance would let wrong pixels through unnoticed.
 */
#include "vexo/internal/gpu/testing/reference.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "vexo/internal/gpu/testing/scenes.h"

namespace vexo::gpu {
namespace {

using namespace vexo::gpu::testing;

// Every scene of the table, built and evaluated, against the software renderer.
TEST(Reference, SceneTable) {
  for (const auto& [name, s] : Scenes()) {
    // A new builder and texture table for each scene keep one scene's state out of the next.
    Builder b;
    TextureTable textures;
    auto c = Check(name, *s, [&](const scene::Scene& sc) {
      const scene::Scene& drawn = b.Build(sc, textures.Callback());
      return EvaluateWhole(b, drawn, textures);
    });
    EXPECT_EQ(c.Result.Differing, 0)
        << name << ": " << c.Result.Differing << " of " << c.Result.Pixels
        << " pixels differ (worst " << c.Result.Worst << ", first at " << c.Result.X << ","
        << c.Result.Y << "); see " << c.Diff;
  }
}

}  // namespace
}  // namespace vexo::gpu

namespace vexo::gpu {
namespace {

using namespace vexo::gpu::testing;

TEST(Reference, Tolerance) {
  auto a = raster::NewImage(20, 10), b = raster::NewImage(20, 10);
  auto set = [](raster::Image& img, int64_t x, int64_t y, uint8_t v) {
    uint8_t* p = img.Pix.data() + y * img.Stride + x * 4;
    p[0] = p[1] = p[2] = p[3] = v;
  };
  // Only columns 0 to 9 are filled, so column 9 borders on the untouched half and counts as the
  // shape's edge.
  for (int64_t y = 0; y < 10; ++y) {
    for (int64_t x = 0; x < 10; ++x) {
      set(*a, x, y, 200);
      set(*b, x, y, 200);
    }
  }
  EXPECT_EQ(Compare(*a, *b).Differing, 0);
  set(*b, 3, 3, 203);  // inside a shape: 3 is too much
  set(*b, 9, 5, 215);  // on its edge: 15 is within
  // Only the pixel at 3,3 counts, and its position is the one reported.
  Comparison c = Compare(*a, *b);
  EXPECT_EQ(c.Differing, 1);
  EXPECT_EQ(c.X, 3);
  EXPECT_EQ(c.Y, 3);
  set(*b, 9, 6, 217);
  // 17 is too much even on an edge.
  EXPECT_EQ(Compare(*a, *b).Differing, 2);
  ASSERT_TRUE(WriteDiff("gpu-diffs/tolerance.png", *a, *b));
  EXPECT_TRUE(std::filesystem::exists("gpu-diffs/tolerance.png"));
  std::filesystem::remove("gpu-diffs/tolerance.png");
}

}  // namespace
}  // namespace vexo::gpu
