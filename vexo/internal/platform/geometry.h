// Geometry and colour records shared by every part of the platform contract. Window and
// screen coordinates are integer device-independent pixels; surfaces use reals.
#pragma once

#include <cstdint>

namespace vexo::platform {

struct Size {
  int64_t Width = 0;
  int64_t Height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int64_t X = 0;
  int64_t Y = 0;
  int64_t Width = 0;
  int64_t Height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct RectF {
  double X = 0;
  double Y = 0;
  double W = 0;
  double H = 0;

  // Half-open: the left and top edges are inside, the right and bottom ones are not.
  bool Contains(double x, double y) const { return X <= x && x < X + W && Y <= y && y < Y + H; }
  friend bool operator==(const RectF&, const RectF&) = default;
};

struct Point {
  int64_t X = 0;
  int64_t Y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Not premultiplied.
struct Color {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  uint8_t A = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace vexo::platform
