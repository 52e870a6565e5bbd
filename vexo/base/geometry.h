// The one geometry of the toolkit: points, sizes and rectangles in float for layout and
// drawing, and half-open integer rectangles for device pixels (damage, atlas cells, bands).
// Product names that a package must keep are aliases of these or thin conversions to them.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vexo::base {

struct Point {
  float X = 0;
  float Y = 0;
  friend Point operator+(Point a, Point b) { return {a.X + b.X, a.Y + b.Y}; }
  friend Point operator-(Point a, Point b) { return {a.X - b.X, a.Y - b.Y}; }
  bool operator==(const Point&) const = default;
};

struct Size {
  float W = 0;
  float H = 0;
  bool operator==(const Size&) const = default;
};

// Half-open: the left and top edges are inside, the right and bottom ones are not. Empty when
// either side is zero or negative.
struct Rect {
  float X = 0;
  float Y = 0;
  float W = 0;
  float H = 0;

  float Right() const { return X + W; }
  float Bottom() const { return Y + H; }
  bool Empty() const { return W <= 0 || H <= 0; }
  bool Contains(float x, float y) const { return X <= x && x < X + W && Y <= y && y < Y + H; }
  bool Contains(Point p) const { return Contains(p.X, p.Y); }
  // The overlap; without one, the larger X and Y of the two and zero size.
  Rect Intersect(const Rect& o) const {
    float x0 = std::max(X, o.X), y0 = std::max(Y, o.Y);
    float x1 = std::min(X + W, o.X + o.W), y1 = std::min(Y + H, o.Y + o.H);
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
  }
  // The smallest rectangle holding both; an empty side is ignored.
  Rect Union(const Rect& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    float x0 = std::min(X, o.X), y0 = std::min(Y, o.Y);
    return {x0, y0, std::max(Right(), o.Right()) - x0, std::max(Bottom(), o.Bottom()) - y0};
  }
  Rect Translated(float dx, float dy) const { return {X + dx, Y + dy, W, H}; }
  bool operator==(const Rect&) const = default;
};

// Device pixels, half-open: (MinX, MinY) inside, (MaxX, MaxY) outside; empty when max <= min
// on an axis.
struct IRect {
  int64_t MinX = 0;
  int64_t MinY = 0;
  int64_t MaxX = 0;
  int64_t MaxY = 0;

  int64_t Dx() const { return MaxX - MinX; }
  int64_t Dy() const { return MaxY - MinY; }
  bool Empty() const { return MaxX <= MinX || MaxY <= MinY; }
  bool Contains(int64_t x, int64_t y) const { return MinX <= x && x < MaxX && MinY <= y && y < MaxY; }
  // The overlap, or the zero rectangle when there is none.
  IRect Intersect(const IRect& o) const {
    IRect r{std::max(MinX, o.MinX), std::max(MinY, o.MinY), std::min(MaxX, o.MaxX),
            std::min(MaxY, o.MaxY)};
    return r.Empty() ? IRect{} : r;
  }
  // The smallest rectangle holding both; an empty side is ignored.
  IRect Union(const IRect& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return {std::min(MinX, o.MinX), std::min(MinY, o.MinY), std::max(MaxX, o.MaxX),
            std::max(MaxY, o.MaxY)};
  }
  bool Overlaps(const IRect& o) const { return !Intersect(o).Empty(); }
  // Whether the rectangle lies inside o; an empty one lies inside anything.
  bool In(const IRect& o) const {
    if (Empty()) return true;
    return o.MinX <= MinX && MaxX <= o.MaxX && o.MinY <= MinY && MaxY <= o.MaxY;
  }
  IRect Inset(int64_t n) const { return {MinX + n, MinY + n, MaxX - n, MaxY - n}; }
  bool operator==(const IRect&) const = default;
};

}  // namespace vexo::base
