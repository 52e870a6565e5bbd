// Effects drawn with their own programs (compiled by glslang at first use) over the backdrops
// the pass programs make, on lavapipe, read back and compared with the software renderer
// running the effects' CPU forms: the rows the Direct3D drawer meets under Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "vexo/internal/gpu/testing/effect_rows_test.h"
#include "vexo/internal/gpu/vulkan/harness_test.h"

namespace vexo::gpu::vulkan {
namespace {

using testing::Checked;
using testing::EffectRow;

std::unique_ptr<Gpu> newGpu(std::string& skip, bool halfSums = false) {
  auto g = Gpu::New(skip, halfSums);
  if (!g) {
    ADD_FAILURE() << g.error().Message();
    return nullptr;
  }
  return std::move(*g);
}

#define VEXO_GPU_OR_SKIP(g, ...)                  \
  std::string skip;                               \
  auto g = newGpu(skip __VA_OPT__(, ) __VA_ARGS__); \
  if (!skip.empty()) GTEST_SKIP() << skip;        \
  ASSERT_TRUE(g)

// The shared rows: the blur effect's one level at sigmas from none to one wider than a pass
// (its parts exact up to the frame's edges), and rows that are no numbers.
TEST(Effects, BackdropPasses) {
  VEXO_GPU_OR_SKIP(g);
  for (const EffectRow& r : testing::BackdropRows()) {
    ExpectSame(*g, r.Name, Drawn(*g, r.Name, r.Scene));
  }
}

// The table's frosted panes (sharp, blurred, down-sampled, turned, under a rounded clip, drawn
// over), its card's corner made circular: the quad program draws continuous corners circular.
TEST(Effects, FrostedPanesTurnedAndClipped) {
  VEXO_GPU_OR_SKIP(g);
  scene::Scene circular = testing::TableRow("backdrop effects");
  ASSERT_FALSE(circular.Ops.empty());
  for (scene::Op& op : circular.Ops) op.Continuous = false;
  ExpectSame(*g, "backdrop effects", Drawn(*g, "backdrop effects", circular));
}

// Panes of glass at several parameter sets over the table's text, ink and gradients: the
// pane's own program against its CPU form. The first frame with glass compiles its program
// (timed for the notes).
TEST(Effects, GlassOverTheSceneTable) {
  VEXO_GPU_OR_SKIP(g);
  bool first = true;
  for (const EffectRow& r : testing::GlassPaneRows()) {
    auto start = std::chrono::steady_clock::now();
    Checked c = Drawn(*g, r.Name, r.Scene);
    if (first) {
      std::printf("first frame with glass on lavapipe: %.1f ms (compiling its program)\n",
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                            start).count());
      first = false;
    }
    ExpectSame(*g, r.Name, c);
  }
}

// The materials as the UI paints them, some rows allowing a drifting pixel or two, as under
// Wine.
TEST(Effects, MaterialsAsPainted) {
  VEXO_GPU_OR_SKIP(g);
  for (const EffectRow& r : testing::MaterialRows()) {
    Checked c = Drawn(*g, r.Name, r.Scene);
    if (r.Drift > 0) {
      EXPECT_EQ(g->TakeUndrawn(), 0) << r.Name << ": " << g->EffectError();
      EXPECT_LE(c.Result.Differing, r.Drift)
          << r.Name << ": worst " << c.Result.Worst << "; see " << c.Diff;
      EXPECT_LE(c.Result.Worst, 16) << r.Name;
    } else {
      ExpectSame(*g, r.Name, c);
    }
  }
}

// Glass rows that are no numbers or infinite, and sigmas likewise (an infinite one capped, 63
// parts a side): both paths alike.
TEST(Effects, GlassWithNumbersThatAreNot) {
  VEXO_GPU_OR_SKIP(g);
  for (const EffectRow& r : testing::NonFiniteGlassRows()) {
    ExpectSame(*g, r.Name, Drawn(*g, r.Name, r.Scene));
  }
}

// The wide blurs added up in 16-bit floats, as the Direct3D drawer adds them where a device
// cannot blend 32-bit ones (Wine's can, so only this draws them so): still within the
// tolerance, from 4 parts a side to the capped sigma's 63.
TEST(Effects, WideBlursInHalfFloats) {
  VEXO_GPU_OR_SKIP(g, true);
  std::vector<EffectRow> rows;
  for (EffectRow& r : testing::BackdropRows()) {
    if (r.Name.starts_with("blur of sigma 200")) rows.push_back(std::move(r));
  }
  for (EffectRow& r : testing::NonFiniteGlassRows()) {
    if (r.Name == "sigma inf") rows.push_back(std::move(r));
  }
  ASSERT_EQ(rows.size(), 2u);
  for (const EffectRow& r : rows) ExpectSame(*g, r.Name, Drawn(*g, r.Name, r.Scene));
}

// Effects with uniforms read them from their constant buffer (b2), laid out by their lanes.
TEST(Effects, Uniforms) {
  VEXO_GPU_OR_SKIP(g);
  EffectRow r = testing::UniformsRow();
  ExpectSame(*g, r.Name, Drawn(*g, r.Name, r.Scene));
}

}  // namespace
}  // namespace vexo::gpu::vulkan
