// Scissor is the integer pixel rectangle of the GPU renderer: every batch scissor, split
// scissor and dirty rectangle is one. Left and top are inside, right and bottom are not.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vexo::gpu {

struct Scissor {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  bool Empty() const { return Left >= Right || Top >= Bottom; }
  int64_t area() const {
    return Empty() ? 0 : (int64_t(Right) - Left) * (int64_t(Bottom) - Top);
  }
  // The other's edges lie on or inside these.
  bool contains(const Scissor& o) const {
    return Left <= o.Left && Top <= o.Top && o.Right <= Right && o.Bottom <= Bottom;
  }
  // May be empty.
  Scissor Intersect(const Scissor& o) const {
    return {std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right),
            std::min(Bottom, o.Bottom)};
  }
  bool operator==(const Scissor&) const = default;
};

// The largest pixel edge the builder makes: floats from a scene are clamped into
// [-PixelLimit, PixelLimit] before they become integers, and NaN becomes 0, so that no
// conversion overflows and sums of two edges stay within 32 bits.
inline constexpr int32_t PixelLimit = 1 << 29;

// A float edge as a whole pixel after floor or ceil, range- and NaN-checked first.
[[gnu::always_inline]] inline int32_t pixelEdge(double v) {
  if (std::isnan(v)) return 0;
  return int32_t(std::clamp(v, -double(PixelLimit), double(PixelLimit)));
}
// Inside the limit by truncation, which is cheaper than floor and ceil on plain x86-64.
[[gnu::always_inline]] inline int32_t floorEdge(double v) {
  if (v > -double(PixelLimit) && v < double(PixelLimit)) {
    auto i = int32_t(v);
    return i - int32_t(double(i) > v);
  }
  return pixelEdge(std::floor(v));
}
[[gnu::always_inline]] inline int32_t ceilEdge(double v) {
  if (v > -double(PixelLimit) && v < double(PixelLimit)) {
    auto i = int32_t(v);
    return i + int32_t(double(i) < v);
  }
  return pixelEdge(std::ceil(v));
}

}  // namespace vexo::gpu
