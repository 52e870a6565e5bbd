// The reference evaluator of the GPU builder's output: every instance of every batch drawn on
// the CPU with the quad program's pixel maths, into premultiplied B, G, R, A pixels, so that
// the builder can be checked against the software renderer without a GPU. The GPU renderer's
// own tests run the same scenes through the real shader.
//
// Where the pixel maths leave a shape open, the evaluator draws what the software renderer
// draws: continuous (negative) corner radii take the software renderer's continuous corner
// curve, and clip mode 3 (a clip the ClipSkip switch found not to cut the instance) draws
// without the clip. An effect is drawn over its op's rounded rectangle, or the glyphs that mask
// it, in the colours of its CPU implementation, which the shader stands for; an effect that
// reads the backdrop gets the backdrop that the renderer's down-sampling and blur passes make
// of what is drawn before it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "vexo/internal/gpu/builder.h"
#include "vexo/internal/raster/raster.h"

namespace vexo::gpu::testing {

// Hands out texture handles for scene images and finds the images again.
class TextureTable {
 public:
  Builder::ImageTexture Callback();
  const scene::Image* Find(Texture t) const;

 private:
  std::unordered_map<Texture, std::shared_ptr<scene::Image>> images_;
};

// Draws the builder's last build of scene s over dst (premultiplied B, G, R, A); with
// limits, only inside those rectangles (a partial redraw). The first draw of a frame starts
// from the scene's Clear colour.
void Evaluate(raster::Image& dst, const Builder& b, const scene::Scene& s,
              const TextureTable& textures, std::span<const Scissor> limits = {});

// A new image of the scene's size, cleared and drawn whole.
std::shared_ptr<raster::Image> EvaluateWhole(const Builder& b, const scene::Scene& s,
                                             const TextureTable& textures);

}  // namespace vexo::gpu::testing
