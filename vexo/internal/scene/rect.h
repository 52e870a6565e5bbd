// Rectangles of the display list: Rect in 32-bit float device pixels, IRect as half-open
// integer pixel rectangles for damage, atlas cells and backdrop areas.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vexo::scene {

struct Rect {
  float X = 0;
  float Y = 0;
  float W = 0;
  float H = 0;

  bool Empty() const { return W <= 0 || H <= 0; }
  bool Contains(float x, float y) const { return X <= x && x < X + W && Y <= y && y < Y + H; }
  // The overlap; without one, the larger X and Y of the two and zero size.
  Rect Intersect(const Rect& o) const {
    float x0 = std::max(X, o.X), y0 = std::max(Y, o.Y);
    float x1 = std::min(X + W, o.X + o.W), y1 = std::min(Y + H, o.Y + o.H);
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
  }
  bool operator==(const Rect&) const = default;
};

// Half-open: (MinX, MinY) inside, (MaxX, MaxY) outside; empty when max <= min on an axis.
struct IRect {
  int64_t MinX = 0;
  int64_t MinY = 0;
  int64_t MaxX = 0;
  int64_t MaxY = 0;

  int64_t Dx() const { return MaxX - MinX; }
  int64_t Dy() const { return MaxY - MinY; }
  bool Empty() const { return MaxX <= MinX || MaxY <= MinY; }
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

}  // namespace vexo::scene
