// A harness that draws the GPU builder's frames with the renderer's own programs as SPIR-V
// (glslang's output of their HLSL texts) on lavapipe, the software Vulkan driver, offscreen,
// and reads them back: the programs' pixels checked natively, without Wine. Vulkan is loaded at
// run time, so that a machine without it skips, naming what is missing.
//
// It draws as the Direct3D drawer does: one instanced strip per batch under its scissor, the
// batch's image and clip mask, the blend of the colour and its second output (dual-source),
// holes blended away; effect batches with their own programs (compiled by glslang at first
// use), their uniforms and textures, over a backdrop copied from the target, down-sampled and
// blurred by the pass programs (by the drawer's plan: a blur wider than one pass in parts added
// up in floats). Canvases it does not draw, nor blurred copies of pictures (it sets no
// BlurredImage, so the builder shows them sharp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vexo/base/error.h"
#include "vexo/internal/gpu/builder.h"
#include "vexo/internal/gpu/testing/scenes.h"
#include "vexo/internal/raster/raster.h"

namespace vexo::gpu::vulkan {

class Gpu {
 public:
  // A device, or (without error) nothing and the missing piece named in skip. halfSums adds up
  // wide blurs in 16-bit floats, as the Direct3D drawer does where 32-bit ones cannot blend.
  static base::Result<std::unique_ptr<Gpu>> New(std::string& skip, bool halfSums = false);
  virtual ~Gpu() = default;

  virtual Builder::ImageTexture Textures() = 0;
  // Draws b's last build of s offscreen, cleared to the scene's Clear colour, and reads it back.
  virtual base::Result<std::shared_ptr<raster::Image>> Draw(const Builder& b,
                                                           const scene::Scene& s) = 0;
  // Batches left out since the last call (canvases, effects without a program), and the
  // effect compiler's first error.
  virtual int64_t TakeUndrawn() = 0;
  virtual std::string EffectError() const = 0;
};

// The scene built and drawn by g, compared with the software renderer's image of it.
testing::Checked Drawn(Gpu& g, const std::string& name, const scene::Scene& s);

// Fails the test unless no pixel is beyond the tolerance and every batch was drawn.
void ExpectSame(Gpu& g, const std::string& name, const testing::Checked& c);

}  // namespace vexo::gpu::vulkan
