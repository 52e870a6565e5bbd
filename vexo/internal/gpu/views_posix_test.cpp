// Frames of real views against the software renderer. Posix only: the text there always has
// subpixel glyphs, which the frames are meant to carry.
#include <gtest/gtest.h>

#include "vexo/internal/gpu/testing/reference.h"
#include "vexo/internal/gpu/testing/scenes.h"
#include "vexo/internal/gpu/testing/views.h"

namespace vexo::gpu {
namespace {

using namespace vexo::gpu::testing;

// Frames of real views from the offscreen tester: the ops the toolkit makes.
TEST(Views, MatchTheSoftwareRenderer) {
  auto table = ViewScenes();
  bool subpixel = false, shadow = false, clip = false, manyStops = false, continuous = false;
  for (const auto& [_, s] : table) {
    for (const auto& g : s->Glyphs) subpixel = subpixel || g.Subpixel;
    for (const auto& op : s->Ops) {
      shadow = shadow || op.Kind == scene::Kind::Shadow;
      clip = clip || (op.Kind == scene::Kind::PushClip && op.Radii[0] > 0);
      manyStops = manyStops || op.Stops[1] - op.Stops[0] >= 32;
      continuous = continuous || (op.Continuous && op.Kind == scene::Kind::Shadow);
    }
  }
  // The frames hold what they are here for.
  EXPECT_TRUE(subpixel);
  EXPECT_TRUE(shadow);
  EXPECT_TRUE(clip);
  EXPECT_TRUE(manyStops);  // the painter keeps 32 of the 33
  EXPECT_TRUE(continuous);
  for (const auto& [name, s] : table) {
    Builder b;
    TextureTable textures;
    auto c = Check(name, *s, [&](const scene::Scene& sc) {
      const scene::Scene& drawn = b.Build(sc, textures.Callback());
      EXPECT_GT(b.Instances.size(), 0u) << name;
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
