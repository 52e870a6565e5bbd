/*
 * Prepares straight 8-bit colours for drawing and comparison, and corrects glyph coverage for the
 * text colour. GammaRatios turns a text gamma into four coefficients, which the caller passes to
 * TextCoverage or SubpixelCoverage. Both derive a contrast strength from the text's brightness and
 * then bend the coverage in correct. No state is kept between calls.
 */
#include "vexo/internal/scene/color.h"

#include <algorithm>
#include <cmath>

#include "vexo/internal/gamut/gamut.h"

namespace vexo::scene {

std::array<float, 4> Color::Premul(float opacity) const {
  float a = opacity * float(A) / 255;
  return {float(R) / 255 * a, float(G) / 255 * a, float(B) / 255 * a, a};
}

std::array<float, 4> GammaRatios(float gamma) {
  static constexpr float table[13][4] = {
      {0, 0, 0, 0},
      {0.0166f, -0.0807f, 0.2227f, -0.0751f},
      {0.0350f, -0.1760f, 0.4325f, -0.1370f},
      {0.0543f, -0.2821f, 0.6302f, -0.1876f},
      {0.0739f, -0.3963f, 0.8167f, -0.2287f},
      {0.0933f, -0.5161f, 0.9926f, -0.2616f},
      {0.1121f, -0.6395f, 1.1588f, -0.2877f},
      {0.1300f, -0.7649f, 1.3159f, -0.3080f},
      {0.1469f, -0.8911f, 1.4644f, -0.3234f},
      {0.1627f, -1.0170f, 1.6051f, -0.3347f},
      {0.1773f, -1.1420f, 1.7385f, -0.3426f},
      {0.1908f, -1.2652f, 1.8650f, -0.3476f},
      {0.2031f, -1.3864f, 1.9851f, -0.3501f},
  };
  // Range-checked before the integer conversion: a NaN or huge gamma takes an end row.
  float scaled = gamma * 10 + 0.5f;
  int row = 10;
  if (scaled >= 22) {
    row = 22;
  } else if (scaled > 10) {
    // Rounds to the nearest tenth: gamma 1.8 gives 18.5, cut to row 18, which is table index 8.
    row = int(scaled);
  }
  const float* r = table[row - 10];
  constexpr float f0 = 4.031434f;   // 4 x 65536 / 255^2
  constexpr float f1 = 4.0156865f;  // 4 x 256 / 255
  // The 0.25 cancels the factor 4 in f0 and f1, leaving 65536 / 65025 and 256 / 255.
  return {r[0] * f0 * 0.25f, r[1] * f1 * 0.25f, r[2] * f0 * 0.25f, r[3] * f1 * 0.25f};
}

namespace {

// Light text on dark backgrounds gets less contrast.
float contrastFactor(float contrast, float boost, float r, float g, float b) {
  // Brightness up to 0.5 gets the full contrast and from 0.75 none, with a straight line between:
  // 0.6 gives 3 - 2.4 = 0.6. The boost is added in full either way.
  return boost + contrast * std::clamp(3 - 4 * (0.3f * r + 0.59f * g + 0.11f * b), 0.0f, 1.0f);
}

float correct(float a, float k, float f, const std::array<float, 4>& g) {
  // Keeps 0 and 1 fixed and lifts the middle: with k = 1, 0.5 becomes 1 / 1.5, about 0.667.
  a = a * (k + 1) / (a * k + 1);
  // The factor a * (1 - a) holds both ends still, and the zero ratios of gamma 1.0 leave a
  // unchanged.
  return std::clamp(a + a * (1 - a) * ((g[0] * f + g[1]) * a + (g[2] * f + g[3])), 0.0f, 1.0f);
}

}  // namespace

float TextCoverage(float a, float contrast, float boost, float r, float g, float b,
                   const std::array<float, 4>& ratios) {
  float k = contrastFactor(contrast, boost, r, g, b);
  return correct(a, k, 0.25f * r + 0.5f * g + 0.25f * b, ratios);
}

std::array<float, 3> SubpixelCoverage(float contrast, float boost,
                                      const std::array<float, 3>& coverage, float r, float g,
                                      float b, const std::array<float, 4>& ratios) {
  float k = contrastFactor(contrast, boost, r, g, b);
  return {correct(coverage[0], k, r, ratios), correct(coverage[1], k, g, ratios),
          correct(coverage[2], k, b, ratios)};
}

std::array<float, 3> Oklab(const Color& c) {
  auto lin = [](uint8_t v) { return float(gamut::Decode(double(float(v) / 255))); };
  float r = lin(c.R), g = lin(c.G), b = lin(c.B);
  float l = 0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b;
  float m = 0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b;
  float s = 0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b;
  l = float(std::cbrt(double(l)));
  m = float(std::cbrt(double(m)));
  s = float(std::cbrt(double(s)));
  // Greys have l = m = s, so the last two rows, whose weights sum to about 0, cancel.
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

}  // namespace vexo::scene
