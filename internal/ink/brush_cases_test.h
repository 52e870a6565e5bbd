// Brush centrelines with their radii, whose outline (a circle per point and a quadrilateral
// per segment) the ink tests rasterise and cairo fills for comparison: a dot, a taper, a
// spiral, a zigzag whose pieces overlap heavily, repeated points (segments of no length) and
// a figure eight that crosses itself. Units are pixels of an areaW x areaH picture. The oracle
// (tools/ink-oracle) reads this header on its own, so it holds plain values and code only.
#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace plenith::ink::oracle {

inline constexpr int areaW = 512, areaH = 512;

struct brushCase {
  std::string name;
  std::vector<float> x, y, r;
};

inline std::vector<brushCase> brushCases() {
  std::vector<brushCase> out;
  auto add = [&](std::string name) -> brushCase& {
    out.push_back({std::move(name), {}, {}, {}});
    return out.back();
  };
  add("dot") = {"dot", {256}, {256}, {40}};
  brushCase& taper = add("taper");
  for (int i = 0; i < 10; ++i) {
    taper.x.push_back(60 + 43.0f * float(i));
    taper.y.push_back(256);
    taper.r.push_back(10 + 3.3f * float(i));
  }
  brushCase& spiral = add("spiral");
  for (int i = 0; i < 80; ++i) {
    const double t = 0.15 * i, rho = 30 + 2.6 * i;
    spiral.x.push_back(float(256 + rho * std::cos(t)));
    spiral.y.push_back(float(256 + rho * std::sin(t)));
    spiral.r.push_back(float(6 + 5 * (1 + std::sin(0.4 * i))));
  }
  brushCase& zigzag = add("zigzag");
  for (int i = 0; i < 30; ++i) {
    zigzag.x.push_back(80 + 12.0f * float(i));
    zigzag.y.push_back(i % 2 ? 226.0f : 286.0f);
    zigzag.r.push_back(14);
  }
  brushCase& repeat = add("repeat");
  const float rx[] = {100, 100, 180, 180, 180, 300, 300, 400};
  const float ry[] = {100, 100, 200, 200, 200, 150, 150, 380};
  for (int i = 0; i < 8; ++i) {
    repeat.x.push_back(rx[i]);
    repeat.y.push_back(ry[i]);
    repeat.r.push_back(12 + 2.0f * float(i));
  }
  brushCase& eight = add("eight");
  for (int i = 0; i <= 120; ++i) {
    const double t = 6.283185307179586 * i / 120;
    eight.x.push_back(float(256 + 180 * std::sin(t)));
    eight.y.push_back(float(256 + 120 * std::sin(2 * t)));
    eight.r.push_back(9);
  }
  return out;
}

}  // namespace plenith::ink::oracle
