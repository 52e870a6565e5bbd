// Affine is the transform of the display list: a 2 x 3 matrix with two projective terms, so
// that 3D rotations flatten into a plane homography, and a flag for the common identity.
#pragma once

#include <optional>
#include <utility>

#include "vexo/internal/scene/rect.h"

namespace vexo::scene {

// A point (x, y) maps to ((A x + C y + X) / w, (B x + D y + Y) / w) with w = G x + H y + 1.
// Every constructor and operation returns the zero value (Set false) for the exact identity.
struct Affine {
  float A = 0, B = 0, C = 0, D = 0;
  float X = 0, Y = 0;
  float G = 0, H = 0;
  bool Set = false;

  std::pair<float, float> Point(float x, float y) const;
  float W(float x, float y) const;
  std::pair<float, float> VectorAt(float px, float py, float vx, float vy) const;
  bool Perspective() const { return Set && (G != 0 || H != 0); }
  // (X, Y) of a pure translation; nothing for anything else, the identity included.
  std::optional<std::pair<float, float>> Translation() const;
  bool PureTranslation() const {
    return Set && A == 1 && B == 0 && C == 0 && D == 1 && G == 0 && H == 0;
  }
  // Maps through b first, then through this transform.
  Affine Mul(const Affine& b) const;
  std::optional<Affine> Inverse() const;
  // The axis-aligned box of the transformed rectangle.
  scene::Rect Bounds(const scene::Rect& r) const;
  // The same transform in device pixels when it was in layout units.
  Affine Pixels(float scale) const;

  bool operator==(const Affine&) const = default;
};

Affine Projective(float a, float b, float c, float d, float x, float y, float g, float h);
Affine Matrix(float a, float b, float c, float d, float x, float y);
Affine Translation(float x, float y);
Affine Scaling(float sx, float sy);
// Positive angles turn clockwise on the screen (y points down).
Affine Rotation(float degrees);

// The box readers take as covering everything (a corner behind the horizon).
inline constexpr Rect Everywhere{-1000000, -1000000, 2000000, 2000000};

}  // namespace vexo::scene
