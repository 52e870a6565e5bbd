// Scenes shared by the renderer's tests, drawn at a device scale k.
#pragma once

#include <memory>
#include <string>

#include "vexo/internal/scene/scene.h"

namespace vexo::raster::testing {

struct Named {
  std::string name;
  std::shared_ptr<scene::Scene> scene;
};

// Rounded rectangles (circular and continuous), borders, gradients, shadows, glyph blits
// and a rotated image.
std::vector<Named> GoldenScenes(float k);
// A mask atlas with a few glyph-like cells at (i * 16, 0), 12 x 14 texels each.
std::shared_ptr<scene::Atlas> GlyphAtlas();

}  // namespace vexo::raster::testing
