// Scenes shared by the renderer's tests, drawn at a device scale k.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "vexo/internal/raster/frame.h"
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

// The RGBA bytes of the image's pixel (x, y).
inline std::array<uint8_t, 4> At(const Image& img, int64_t x, int64_t y) {
  const uint8_t* p = img.Pix.data() + y * img.Stride + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace vexo::raster::testing
