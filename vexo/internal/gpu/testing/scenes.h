// The scene table that the GPU builder is checked against: frames laid out as the UI paints
// them (cards with shadows, ink, text with subpixel glyphs, clipped scroll views, gradients of
// 2, 32 and 33 stops, continuous corners, pictures), built from scene ops, and the one
// comparison that every renderer under test runs over them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexo/internal/gpu/builder.h"
#include "vexo/internal/gpu/testing/compare.h"
#include "vexo/internal/scene/scene.h"

namespace vexo::gpu::testing {

struct NamedScene {
  std::string Name;
  std::shared_ptr<scene::Scene> Scene;
};

std::vector<NamedScene> Scenes();

// A mask atlas and a colour atlas with letter-like cells: mask cell i at (16 i, 0), colour
// cells (subpixel coverage, then a colour glyph) at (16 i, 0), each 12 x 16 pixels.
std::shared_ptr<scene::Atlas> MaskAtlas();
std::shared_ptr<scene::Atlas> ColorAtlas();

// Draws the scene with the software renderer and with draw (the builder's output through a
// renderer under test), compares them and, when they differ, writes the three pictures to
// "gpu-diffs/<name>.png" under the current folder (the test's build folder).
struct Checked {
  Comparison Result;
  std::string Diff;
};
Checked Check(const std::string& name, const scene::Scene& s,
              const std::function<std::shared_ptr<raster::Image>(const scene::Scene&)>& draw);

}  // namespace vexo::gpu::testing
