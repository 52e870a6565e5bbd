// The one geometry of the toolkit and the application: points, sizes and rectangles in float for
// layout and drawing (double where a record keeps f64 values), and whole pixels for the screen,
// windows and device pixel rectangles (damage, atlas cells, bands). Product names that a package
// must keep are aliases of these or thin conversions to them.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace vexo::base {

// The one containment rule: the low edge is inside, the high one is not.
template <typename T>
constexpr bool InHalfOpen(T v, T lo, T hi) {
  return lo <= v && v < hi;
}

// Halves away from zero, as std::round gives it, without the library call: snapping to whole
// pixels runs it for every edge and glyph of a frame. From 2^23 up a float is whole (a double
// from 2^52), and NaN and the infinities pass; below, truncating through an integer is exact,
// and the fraction decides without a branch, since it is as good as random.
template <std::floating_point T>
[[gnu::always_inline]] inline T RoundHalfAway(T v) {
  using Whole = std::conditional_t<sizeof(T) <= 4, int32_t, int64_t>;
  constexpr T wholeFrom = T(1) / std::numeric_limits<T>::epsilon();
  if (!(std::fabs(v) < wholeFrom)) return v;
  T t = T(Whole(v));
  T f = v - t;
  t += T(f >= T(0.5)) - T(f <= T(-0.5));
  return std::copysign(t, v);
}

// Four floats in one register, for edges rounded together.
using Floats4 = float __attribute__((vector_size(16)));

// RoundHalfAway of each lane, by the same steps: the four edges of a rectangle cost about what
// one does.
[[gnu::always_inline]] inline Floats4 RoundHalfAway(Floats4 v) {
  using Ints4 = int32_t __attribute__((vector_size(16)));
  constexpr int32_t sign = std::numeric_limits<int32_t>::min();
  constexpr float wholeFrom = 1 / std::numeric_limits<float>::epsilon();
  Ints4 bits = std::bit_cast<Ints4>(v);
  Ints4 small = std::bit_cast<Floats4>(bits & ~sign) < wholeFrom;
  Floats4 t = __builtin_convertvector(__builtin_convertvector(v, Ints4), Floats4);
  Floats4 f = v - t;
  // A true comparison is -1 in each lane.
  t += __builtin_convertvector(f <= -0.5f, Floats4) - __builtin_convertvector(f >= 0.5f, Floats4);
  Ints4 whole = (std::bit_cast<Ints4>(t) & ~sign) | (bits & sign);
  return std::bit_cast<Floats4>((small & whole) | (~small & bits));
}

// A point or a displacement.
template <typename T>
struct PointOf {
  T X = 0;
  T Y = 0;

  PointOf Add(PointOf o) const { return {X + o.X, Y + o.Y}; }
  PointOf Sub(PointOf o) const { return {X - o.X, Y - o.Y}; }
  PointOf Mul(T f) const { return {X * f, Y * f}; }
  friend PointOf operator+(PointOf a, PointOf b) { return a.Add(b); }
  friend PointOf operator-(PointOf a, PointOf b) { return a.Sub(b); }
  friend bool operator==(const PointOf&, const PointOf&) = default;
};

template <typename T>
struct SizeOf {
  T W = 0;
  T H = 0;
  friend bool operator==(const SizeOf&, const SizeOf&) = default;
};

// A rectangle by its top-left corner and size; half-open (InHalfOpen) and empty when either side
// is zero or negative.
template <typename T>
struct RectOf {
  T X = 0;
  T Y = 0;
  T W = 0;
  T H = 0;

  T Right() const { return X + W; }
  T Bottom() const { return Y + H; }
  bool Empty() const { return W <= 0 || H <= 0; }
  bool Contains(T x, T y) const { return InHalfOpen(x, X, X + W) && InHalfOpen(y, Y, Y + H); }
  bool Contains(PointOf<T> p) const { return Contains(p.X, p.Y); }
  // Whether o lies within, its edges on these included.
  bool Holds(const RectOf& o) const {
    return o.X >= X && o.Y >= Y && o.X + o.W <= X + W && o.Y + o.H <= Y + H;
  }
  // The overlap; without one, the larger X and Y of the two and zero size.
  RectOf Intersect(const RectOf& o) const {
    T x0 = std::max(X, o.X), y0 = std::max(Y, o.Y);
    T x1 = std::min(X + W, o.X + o.W), y1 = std::min(Y + H, o.Y + o.H);
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
  }
  // The smallest rectangle holding both; an empty side is ignored.
  RectOf Union(const RectOf& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    T x0 = std::min(X, o.X), y0 = std::min(Y, o.Y);
    return {x0, y0, std::max(Right(), o.Right()) - x0, std::max(Bottom(), o.Bottom()) - y0};
  }
  RectOf Translated(T dx, T dy) const { return {X + dx, Y + dy, W, H}; }
  friend bool operator==(const RectOf&, const RectOf&) = default;
};

using Point = PointOf<float>;
using Size = SizeOf<float>;
using Rect = RectOf<float>;
using PointD = PointOf<double>;
using SizeD = SizeOf<double>;
using RectD = RectOf<double>;

// Whole pixels of the screen or a window.
using IPoint = PointOf<int64_t>;

// Whole pixels; the platform's records name the sides in full.
struct ISize {
  int64_t Width = 0;
  int64_t Height = 0;
  friend bool operator==(const ISize&, const ISize&) = default;
};

struct IRect;

// A screen or window rectangle in whole pixels by its corner and size, half-open like RectOf.
struct IBounds {
  int64_t X = 0;
  int64_t Y = 0;
  int64_t Width = 0;
  int64_t Height = 0;

  bool Empty() const { return Width <= 0 || Height <= 0; }
  bool Contains(int64_t x, int64_t y) const {
    return InHalfOpen(x, X, X + Width) && InHalfOpen(y, Y, Y + Height);
  }
  IRect Pixels() const;
  friend bool operator==(const IBounds&, const IBounds&) = default;
};

// Device pixels by their corners, half-open: (MinX, MinY) inside, (MaxX, MaxY) outside; empty
// when max <= min on an axis.
struct IRect {
  int64_t MinX = 0;
  int64_t MinY = 0;
  int64_t MaxX = 0;
  int64_t MaxY = 0;

  int64_t Dx() const { return MaxX - MinX; }
  int64_t Dy() const { return MaxY - MinY; }
  bool Empty() const { return MaxX <= MinX || MaxY <= MinY; }
  bool Contains(int64_t x, int64_t y) const {
    return InHalfOpen(x, MinX, MaxX) && InHalfOpen(y, MinY, MaxY);
  }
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
  IBounds Bounds() const { return {MinX, MinY, MaxX - MinX, MaxY - MinY}; }
  friend bool operator==(const IRect&, const IRect&) = default;
};

inline IRect IBounds::Pixels() const { return {X, Y, X + Width, Y + Height}; }

}  // namespace vexo::base
