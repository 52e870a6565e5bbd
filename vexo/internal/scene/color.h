// Colours of the display list (straight 8-bit sRGB) and the text contrast and gamma
// correction that both renderers apply to glyph coverage.
#pragma once

#include <array>
#include <cstdint>

namespace vexo::scene {

struct Color {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  uint8_t A = 0;

  // The premultiplied colour in 0..1 with opacity applied.
  std::array<float, 4> Premul(float opacity) const;
  bool operator==(const Color&) const = default;
};

// The four gamma correction ratios of a text gamma (1.0 to 2.2 in tenths).
std::array<float, 4> GammaRatios(float gamma);

// Grayscale coverage a of a glyph corrected for contrast, thin-font boost and gamma, for a
// text colour with straight channels r, g, b in 0..1.
float TextCoverage(float a, float contrast, float boost, float r, float g, float b,
                   const std::array<float, 4>& ratios);

// The same per channel for sub-pixel (R, G, B) coverage.
std::array<float, 3> SubpixelCoverage(float contrast, float boost,
                                      const std::array<float, 3>& coverage, float r, float g,
                                      float b, const std::array<float, 4>& ratios);

// OKLab L, a, b of the colour's R, G, B (alpha ignored).
std::array<float, 3> Oklab(const Color& c);

}  // namespace vexo::scene
