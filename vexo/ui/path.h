// Path: vector shapes of lines, quadratic and cubic curves that custom drawing code fills or
// strokes through the Painter. Drawing flattens a path into polygons in device pixels and
// rasterises them into coverage masks cached in the text system's mask atlas, so unchanged
// shapes (also when moved by whole pixels) are rasterised once.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "vexo/base/geometry.h"

namespace vexo::svg::detail {
struct polys;
}

namespace vexo::ui {

using LineCap = uint8_t;
inline constexpr LineCap RoundCap = 0, ButtCap = 1, SquareCap = 2;
// Values other than RoundJoin and MiterJoin draw bevels.
using LineJoin = uint8_t;
inline constexpr LineJoin RoundJoin = 0, MiterJoin = 1, BevelJoin = 2;

// op: 0 move, 1 line, 2 quadratic, 3 cubic, 4 close; control points first, end point last.
struct pathCmd {
  uint8_t op = 0;
  std::array<float, 6> pts{};
};

// A value: the empty path strokes with round caps and joins, no dash and no trim.
class Path {
 public:
  // Keeps the storage.
  Path& Reset();
  Path& MoveTo(float x, float y);
  Path& LineTo(float x, float y);
  Path& QuadTo(float cx, float cy, float x, float y);
  Path& CubeTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
  Path& Close();
  Path& Cap(LineCap c);
  Path& Join(LineJoin j);
  // At least 1; a non-finite limit is a programming error.
  Path& MiterLimit(float limit);
  // On-lengths at even positions, gaps at odd ones; an odd count repeats once. A negative
  // value or a zero sum leaves the path solid; a non-finite value is a programming error.
  Path& Dash(float offset, std::span<const float> values);
  Path& Dash(float offset, std::initializer_list<float> values) {
    return Dash(offset, std::span<const float>(values.begin(), values.size()));
  }
  // Keeps the range [start, end] of the total length, fractions clamped to 0..1.
  Path& Trim(float start, float end);
  // Over every point, control points included.
  base::Rect Bounds() const;
  // A closed circle, clockwise on screen.
  Path& Circle(float cx, float cy, float r);

  std::vector<pathCmd> cmds;
  std::array<float, 2> trim{0, 1};
  bool trimmed = false;
  LineCap cap = RoundCap;
  LineJoin join = RoundJoin;
  float miter = 0;  // 0: unset, 4 when drawn
  std::vector<float> dash;
  float dashOffset = 0;
};

namespace detail {

// A path flattened into polygons in device pixels.
struct flatPath {
  std::vector<base::Point> pts;
  std::vector<int64_t> starts;
  std::vector<bool> closed;
  bool trimmed = false;
  float kept = 0;
  std::vector<base::Point> keptPts;
  std::vector<int64_t> keptStarts;
  std::vector<bool> keptClosed;
  LineCap cap = RoundCap;
  LineJoin join = RoundJoin;
  float miter = 4;
  std::vector<float> dash;
  float period = 0;
  std::vector<float> phase;

  void reset();
  size_t len() const { return starts.size(); }
  // Vertices of polygon i: [first, end).
  std::pair<size_t, size_t> poly(size_t i) const {
    return {size_t(starts[i]), i + 1 < starts.size() ? size_t(starts[i + 1]) : pts.size()};
  }
  // Ends the polygon that began at first; fewer than 2 vertices are dropped.
  void end(size_t first, bool closed);
  void trim(float a, float b, float offset);
  // How far a stroke of half width hw reaches from the centre line.
  float reach(float hw) const;
  // Alpha factor of a trimmed stroke shorter than its width.
  float capFade(float width) const;
  // Distance into the dash pattern: the entry index and what remains of it.
  std::pair<size_t, float> dashAt(float s) const;
  void snapDashPhases();
};

// Flattens p at scale s into f.
void flatten(const Path& p, float s, flatPath& f);
// Segments of a curve from its control polygon, 2..64.
int curveSteps(base::Point p0, base::Point p1, base::Point p2, base::Point p3);
// The largest mitre length, in half widths, among joins that the limit lets be mitred.
float mitredReach(const flatPath& f);

// Routines that only dashed strokes and mitred joins call. Each slot stays empty until the
// first path that uses its feature installs it; installing runs once per process, also when
// threads race to be first.
struct pathRoutines {
  using dashFn = void (*)(const svg::detail::polys& src, const std::vector<double>& pattern,
                          svg::detail::polys& dst, int64_t limit, double offset);
  std::atomic<dashFn> dash{nullptr};
  std::atomic<void (*)(flatPath&)> snapDash{nullptr};
  std::atomic<float (*)(const flatPath&)> mitreReach{nullptr};
  // How often each installer ran.
  std::atomic<int> dashInstalls{0}, mitreInstalls{0};
};
pathRoutines& routines();
void installDash();
void installMitre();

}  // namespace detail

}  // namespace vexo::ui
