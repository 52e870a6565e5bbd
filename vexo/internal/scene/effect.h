// Effects are custom pixel programs that paint a rounded rectangle (or glyph coverage) of a
// scene, optionally reading a blurred copy of what lies under it. This header holds the
// effect types a scene carries, the CPU implementation interface, uniform packing and the
// backdrop geometry that both renderers share.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vexo/internal/scene/affine.h"
#include "vexo/internal/scene/image.h"
#include "vexo/internal/scene/rect.h"

namespace vexo::scene {

struct EffectCode {
  std::string Source;
  std::vector<uint8_t> Compiled;
  // The digest of the wrapped source that Compiled was made from.
  std::string Sum;
};

// Where each uniform word goes in a shader's constant buffer.
struct ShaderLayout {
  // Byte offset of uniform word i.
  std::vector<int32_t> Lanes;
  int64_t Size = 0;

  // The words laid out in Size bytes, reusing dst's storage when it is large enough.
  std::span<uint8_t> Pack(std::vector<uint8_t>& dst, std::span<const uint32_t> words) const;
};

struct EffectOp;
struct BackdropImage;

// The CPU implementation of an effect. Begin runs once per effect op before any of its
// pixels; Color runs concurrently from several band tasks and must not change state.
class EffectPixels {
 public:
  virtual ~EffectPixels() = default;
  // uniforms are the instance's words read from its scene, valid until the next Begin.
  virtual void Begin(const EffectOp& instance, std::span<const uint32_t> uniforms,
                     const Rect& rect, const std::array<float, 4>& radii) = 0;
  // The premultiplied colour at pixel centre (x, y) in the op's local space; the backdrop is
  // given only to effects that read one.
  virtual std::array<float, 4> Color(float x, float y, const BackdropImage* backdrop) const = 0;
};

// One effect definition, shared by its instances and compared by identity.
struct Effect {
  std::string Name;
  // Reads the blurred content under it.
  bool Backdrop = false;
  EffectCode Metal;
  EffectCode HLSL;
  std::string GLSL;
  // Makes the CPU implementation; without it the software renderer skips the effect.
  std::function<std::shared_ptr<EffectPixels>()> Pixels;
  std::shared_ptr<const ShaderLayout> Shader;
};

// One instance of an effect in a scene.
struct EffectOp {
  std::shared_ptr<const scene::Effect> Effect;
  // Standard deviation of the backdrop blur, in target pixels.
  float Blur = 0;
  std::array<std::array<float, 4>, 5> Params{};
  // First and end index of the uniform words in the scene's Words: indices, not pointers, so
  // that the pool may grow while the frame is painted and copies of the scene stay whole.
  std::array<int32_t, 2> Uniforms{};
  std::array<std::shared_ptr<Image>, 4> Images;
  // The same for the words used when the frame is rendered in wide gamut.
  std::array<int32_t, 2> WideUniforms{};
  // First and end index of the scene's glyphs whose coverage masks the effect; empty fills
  // the op's rounded rectangle.
  std::array<int32_t, 2> Glyphs{};
  std::array<float, 2> Origin{};

  bool Masked() const { return Glyphs[0] < Glyphs[1]; }
  // The words of a range in the pool they index; empty when the range does not fit in it.
  static std::span<const uint32_t> WordsOf(std::span<const uint32_t> pool,
                                           std::array<int32_t, 2> range);
  // Whether the two instances draw the same, each reading the words of its own scene.
  bool Same(const EffectOp& o, std::span<const uint32_t> words,
            std::span<const uint32_t> otherWords) const;
  bool operator==(const EffectOp&) const = default;
};

// The geometry of one blurred backdrop.
struct Backdrop {
  // Target pixels to read, clipped to the target.
  IRect Area;
  // Down-sampling factor: 1, 2, 4 or 8.
  int64_t Down = 1;
  // Blur still to apply after down-sampling, in down-sampled pixels.
  float Sigma = 0;
  int64_t Radius = 0;

  std::pair<int64_t, int64_t> Size() const;
  // A target rectangle in the down-sampled image's pixels.
  Rect ImageSrc(const Rect& r) const;
};

// A blurred backdrop handed to CPU effects: W x H pixels of four premultiplied floats.
struct BackdropImage : Backdrop {
  Affine Transform;
  int64_t W = 0;
  int64_t H = 0;
  std::vector<float> Pix;

  // The bilinearly sampled colour (without alpha) under local point (x, y).
  std::array<float, 3> Sample(float x, float y) const;
};

Backdrop BackdropOf(int64_t width, int64_t height, float x, float y, float w, float h,
                    float sigma);
// The pixels a possibly negative-size rectangle covers, inside the image.
IRect ImageArea(int64_t width, int64_t height, const Rect& r);
// The geometry of blurring the part of a picture that an image op shows.
Backdrop ImageBlur(int64_t width, int64_t height, const Rect& src, float sigma);
// The weight of a Gaussian tap before normalisation.
float BlurWeight(int64_t offset, float sigma);
// Signed distance of (x, y) from a rounded rectangle: negative inside.
float SDRoundRect(const Rect& r, float x, float y, const std::array<float, 4>& radii);

}  // namespace vexo::scene
