// Colours of the element UI: 8-bit sRGB with straight alpha and an optional wide-gamut part,
// their parsing from hexadecimal text and the arithmetic that themes and painting use.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "vexo/base/error.h"
#include "vexo/internal/scene/color.h"

namespace vexo::ui {

// Three signed 16-bit channels with 13 fraction bits in encoded sRGB that may leave 0..1; all
// zero means the colour has no wide part.
struct wideRGB {
  std::array<int16_t, 3> v{};
  bool ok() const { return v[0] != 0 || v[1] != 0 || v[2] != 0; }
  // The three channels as encoded extended sRGB.
  std::array<float, 3> rgb() const;
  bool operator==(const wideRGB&) const = default;
};

inline constexpr float wideUnit = 8192;

// A float channel in wide units: nearest, halves away from zero, within -32767..32767.
int16_t toWide(float v);

struct Color {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  uint8_t A = 0;  // straight alpha; 255 is opaque
  wideRGB wide;   // R, G, B then hold its sRGB fallback

  // The alpha multiplied by factor (clamped to 0..255).
  Color Alpha(float factor) const;
  // Moved towards o by t (clamped to 0..1), in encoded sRGB with straight alpha.
  Color Mix(Color o, float t) const;
  // Composited over bg; the result has bg's alpha.
  Color Over(Color bg) const;
  // Without the wide part.
  Color SRGB() const;
  // Encoded R, G, B: the wide part when present, else the bytes over 255.
  std::array<float, 3> extended() const;
  // The wide part and the alpha as floats.
  std::array<float, 4> wideRGBA() const;
  // The grey of equal luma, same alpha.
  Color gray() const;
  // The display list's colour: the bytes as they stand.
  scene::Color scene() const { return {R, G, B, A}; }
  bool IsZero() const { return *this == Color{}; }
  bool operator==(const Color&) const = default;
};

// An opaque colour from encoded extended sRGB; outside sRGB it keeps a wide part and its
// bytes hold the gamut-mapped fallback. Not finite: opaque black.
Color fromWide(float r, float g, float b);
// The mix of a and b at t in encoded extended sRGB; the caller sets the alpha.
Color mixWide(float t, Color a, Color b);
// An opaque colour from encoded Display P3 components.
Color DisplayP3(float r, float g, float b);

constexpr Color RGB(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255, {}}; }
constexpr Color RGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {r, g, b, a, {}}; }

// "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa", the number sign optional, blanks around ignored.
// Every failure is "ui: invalid color %q" with the text as passed.
base::Result<Color> parseHex(std::string_view text);
// parseHex for literal texts: a bad one stops the program.
Color Hex(std::string_view text);

// 0 when f <= 0, 255 when f >= 1, else the integer part of f × 255 + 0.5.
uint8_t alphaByte(float f);

// The luma of 8-bit R, G, B as grey and the preference rules use it.
uint8_t luma(uint8_t r, uint8_t g, uint8_t b);

}  // namespace vexo::ui
