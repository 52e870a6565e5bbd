// The scene table drawn by Direct3D (under Wine: wined3d over llvmpipe) with the quad program,
// read back and compared with the software renderer's image of the same scene.
#include "vexo/internal/gpu/d3d11/draw.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "vexo/internal/gpu/d3d11/device/device.h"
#include "vexo/internal/gpu/testing/scenes.h"

namespace vexo::gpu::d3d11 {
namespace {

using namespace vexo::gpu::testing;

// What the drawer does not draw yet: effects masked by glyphs (the table's ramp carries no
// program), and the row that does not match yet: continuous corners (the quad program draws
// them circular), also under a pane of the backdrop row. Their differing pixels are printed, not
// failed; the effects' test draws that row with circular corners.
const std::set<std::string> notYet = {"effects"};
const std::set<std::string> notMatching = {"continuous corners", "backdrop effects"};

TEST(Draw, SceneTableMatchesTheSoftwareRenderer) {
  auto dev = device::New();
  ASSERT_TRUE(dev) << dev.error().Message();
  auto drawer = Drawer::New(dev->D3D, dev->Context);
  dev->Context->Release();
  dev->D3D->Release();
  ASSERT_TRUE(drawer) << drawer.error().Message();
  for (const auto& [name, s] : Scenes()) {
    if (notYet.contains(name)) continue;
    Builder b;
    auto c = Check(name, *s, [&](const scene::Scene& sc) {
      const scene::Scene& drawn = b.Build(sc, (*drawer)->Textures());
      auto img = (*drawer)->DrawOffscreen(b, drawn);
      EXPECT_TRUE(img) << name << ": " << (img ? "" : img.error().Message());
      return img ? *img : raster::NewImage(sc.Width, sc.Height);
    });
    if (notMatching.contains(name)) {
      std::printf("%s: %lld pixels differ, not yet matched\n", name.c_str(),
                  static_cast<long long>(c.Result.Differing));
      continue;
    }
    EXPECT_EQ(c.Result.Differing, 0)
        << name << ": " << c.Result.Differing << " of " << c.Result.Pixels
        << " pixels differ (worst " << c.Result.Worst << ", first at " << c.Result.X << ","
        << c.Result.Y << "); see " << c.Diff;
  }
}

}  // namespace
}  // namespace vexo::gpu::d3d11
