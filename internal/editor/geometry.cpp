/*
 * Computes box unions and handle positions by plain arithmetic on corners and sizes, with no check
 * for negative or non-finite values.
 */
#include "internal/editor/geometry.h"

#include <algorithm>

namespace plenith::editor {

Box Box::Union(const Box& o) const {
  double l = std::min(X, o.X);
  double t = std::min(Y, o.Y);
  double r = std::max(Right(), o.Right());
  double b = std::max(Bottom(), o.Bottom());
  // Far edges become sizes again: spans 0 to 10 and 30 to 40 give 40, gap included.
  return {l, t, r - l, b - t};
}

Vec Box::HandlePoint(Handle h) const {
  switch (h) {
    case HandleTopLeft: return {X, Y};
    case HandleTop: return {X + W / 2, Y};
    case HandleTopRight: return {X + W, Y};
    case HandleRight: return {X + W, Y + H / 2};
    case HandleBottomRight: return {X + W, Y + H};
    case HandleBottom: return {X + W / 2, Y + H};
    case HandleBottomLeft: return {X, Y + H};
    default: return {X, Y + H / 2};
  }
}

}  // namespace plenith::editor
