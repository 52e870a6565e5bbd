/*
 * Turns page rectangles from PDF user space into the displayed page's top-left coordinates:
 * makeBox settles corners and rotation once, and rect relies on that normal form.
 */
#include <algorithm>
#include <cmath>

#include "vexo/pdf/internal.h"

namespace vexo::pdf::detail {

box makeBox(double left, double bottom, double right, double top, int64_t degrees) {
  box b;
  b.x = std::min(left, right);
  b.y = std::min(bottom, top);
  b.w = std::max(left, right) - b.x;
  b.h = std::max(bottom, top) - b.y;
  // -90 gives 270 and 450 gives 90; 135 gives 135 - 45 = 90.
  int64_t d = ((degrees % 360) + 360) % 360;
  b.rotation = static_cast<int>(d - d % 90);
  return b;
}

Rect box::rect(double x0, double y0, double x1, double y1) const {
  // On a 612 by 792 page turned 90, user-space (0, 0) maps to (0, 0), the displayed top left.
  auto map = [&](double px, double py) -> std::pair<double, double> {
    double X = px - x, Y = py - y;
    switch (rotation) {
      case 90: return {Y, X};
      case 180: return {w - X, Y};
      case 270: return {h - Y, w - X};
      default: return {X, h - Y};
    }
  };
  auto [ax, ay] = map(x0, y0);
  auto [bx, by] = map(x1, y1);
  return {std::min(ax, bx), std::min(ay, by), std::fabs(ax - bx), std::fabs(ay - by)};
}

std::string trimURL(std::string_view bytes) {
  while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
  return std::string(bytes);
}

}  // namespace vexo::pdf::detail
