// The small geometry records of the editor: points and displacements, rectangles, view insets
// and the resize handles of a box.
#pragma once

#include <cstdint>

#include "vexo/base/geometry.h"

namespace plenith::editor {

// A point or a displacement, in canvas units or screen pixels as the operation says.
using Vec = vexo::base::PointD;

// A resize handle, clockwise from the top-left corner.
using Handle = int64_t;
inline constexpr Handle HandleTopLeft = 0;
inline constexpr Handle HandleTop = 1;
inline constexpr Handle HandleTopRight = 2;
inline constexpr Handle HandleRight = 3;
inline constexpr Handle HandleBottomRight = 4;
inline constexpr Handle HandleBottom = 5;
inline constexpr Handle HandleBottomLeft = 6;
inline constexpr Handle HandleLeft = 7;

// A rectangle by its top-left corner and size. Unlike the base rectangle its edges are inside
// and a zero box is not neutral in a union, as hit-testing and bounds on a canvas need.
struct Box {
  double X = 0;
  double Y = 0;
  double W = 0;
  double H = 0;

  double Right() const { return X + W; }
  double Bottom() const { return Y + H; }
  Vec Center() const { return {X + W * 0.5, Y + H * 0.5}; }
  // Edges included.
  bool Contains(Vec p) const { return X <= p.X && p.X <= X + W && Y <= p.Y && p.Y <= Y + H; }
  // Boxes that only touch do not overlap.
  bool Overlaps(const Box& o) const {
    return X < o.X + o.W && o.X < X + W && Y < o.Y + o.H && o.Y < Y + H;
  }
  // The smallest box holding both; a zero box at the origin is not neutral.
  Box Union(const Box& o) const;
  // The point of a handle; values outside 0 to 6 give the left point.
  Vec HandlePoint(Handle h) const;
  vexo::base::RectD Rect() const { return {X, Y, W, H}; }
  static Box Of(const vexo::base::RectD& r) { return {r.X, r.Y, r.W, r.H}; }
  friend bool operator==(const Box&, const Box&) = default;
};

// Parts of the view covered by the host's bars, in screen pixels.
struct Insets {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
};

}  // namespace plenith::editor
