// The scene table drawn with the quad program's SPIR-V on lavapipe, read back and compared
// with the software renderer's image of the same scene.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "vexo/internal/gpu/testing/views.h"
#include "vexo/internal/gpu/vulkan/harness_test.h"

namespace vexo::gpu::vulkan {
namespace {

// As under Wine: the effects masked by glyphs have no program (the table's ramp carries none),
// and the quad program draws continuous corners circular, also under a pane of the backdrop
// row; those rows' differing pixels are printed, not failed. The effects' test draws that row
// with circular corners.
const std::set<std::string> notYet = {"effects"};
const std::set<std::string> notMatching = {"continuous corners", "backdrop effects"};

TEST(Quad, SceneTableMatchesTheSoftwareRenderer) {
  std::string skip;
  auto gpu = Gpu::New(skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(gpu) << gpu.error().Message();
  for (const auto& [name, s] : testing::Scenes()) {
    if (notYet.contains(name)) continue;
    auto c = Drawn(**gpu, name, *s);
    if (notMatching.contains(name)) {
      EXPECT_EQ((*gpu)->TakeUndrawn(), 0) << name << ": " << (*gpu)->EffectError();
      std::printf("%s: %lld pixels differ, not yet matched\n", name.c_str(),
                  static_cast<long long>(c.Result.Differing));
      continue;
    }
    ExpectSame(**gpu, name, c);
  }
}

// Frames of real views from the offscreen tester: the ops the toolkit makes, with the text's
// subpixel glyphs that only this build's text has (the Wine suite does not draw these).
TEST(Quad, ViewFramesMatchTheSoftwareRenderer) {
  std::string skip;
  auto gpu = Gpu::New(skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(gpu) << gpu.error().Message();
  for (const auto& [name, s] : testing::ViewScenes()) {
    ExpectSame(**gpu, name, Drawn(**gpu, name, *s));
  }
}

}  // namespace
}  // namespace vexo::gpu::vulkan
