// Ink strokes whose masks do not all fit the largest mask atlas (4096 x 4096), which both the
// painter and cairo draw for the overflow comparison: inkStrokes polylines of inkPoints points,
// each a looping figure across most of an inkW x inkH picture, in translucent black over white
// with round caps and joins. Their masks add up to about 26 million pixels. The oracle
// (tools/paint-oracle) reads this header on its own, so it holds plain values and code only.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace vexo::ui::oracle {

inline constexpr float inkW = 320, inkH = 240, inkWidth = 1;
inline constexpr int inkStrokes = 600, inkPoints = 200;
inline constexpr uint8_t inkAlpha = 24;

// The points of stroke i as x, y pairs in layout units.
inline std::vector<float> inkStroke(int i) {
  uint64_t x = 0x9E3779B97F4A7C15ull * uint64_t(i + 1);
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return double(x >> 11) / double(uint64_t(1) << 53);
  };
  const double cx = inkW * (0.4 + 0.2 * next()), cy = inkH * (0.4 + 0.2 * next());
  const double ax = inkW * (0.3 + 0.15 * next()), ay = inkH * (0.3 + 0.15 * next());
  const double fx = 1 + 2 * next(), fy = 1 + 2 * next(), phase = 6.283185307179586 * next();
  const double turn = 6.283185307179586 * (0.6 + 0.4 * next());
  std::vector<float> pts;
  for (int k = 0; k < inkPoints; ++k) {
    const double t = turn * k / (inkPoints - 1);
    pts.push_back(float(cx + ax * std::sin(fx * t + phase)));
    pts.push_back(float(cy + ay * std::sin(fy * t)));
  }
  return pts;
}

}  // namespace vexo::ui::oracle
