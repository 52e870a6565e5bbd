// The geometry of a stroke between its samples and the screen: smoothing of the samples into
// quadratic curve pieces, Ramer–Douglas–Peucker thinning in chunks, and the live shape of the
// stroke being drawn, which keeps what can no longer change and recomputes only its tail.
//
// A point list is flat float32 x0, y0, x1, y1, … in the units of the surface holding the stroke;
// a trailing odd value is ignored. A scale or zoom is screen pixels per such unit.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vexo/base/geometry.h"

namespace plenith::ink {

using inkPoint = vexo::base::Point;

// floor(4 × log2 zoom): a new level every quarter octave. Zooms that are not positive and
// finite give the lowest level.
int zoomLevel(double zoom);
inline constexpr int kLowestLevel = -256;

// The simplification tolerance in stroke units at a zoom level: 0.378 screen pixels below
// zoom 2 and 0.252 from zoom 2 on.
double inkDrawTolerance(int level);

// The distance from P to the segment AB (not the infinite line).
double segmentDistance(double ax, double ay, double bx, double by, double px, double py);

// The number of samples of a point list.
inline int64_t sampleCount(std::span<const float> points) { return int64_t(points.size() / 2); }

// The smoothed curves of a whole stroke: sample 0, then three points per further sample.
std::vector<inkPoint> inkLine(std::span<const float> points);
// Appends the curve pieces of samples from, from + 1, … to the last.
void appendInkCurves(std::vector<inkPoint>& curves, std::span<const float> points, int64_t from);

struct inkSpan {
  int64_t a = 0;
  int64_t b = 0;
};

// Ramer–Douglas–Peucker with reused work storage.
struct inkSimplifier {
  std::vector<uint8_t> keep;
  std::vector<inkSpan> stack;

  // Appends the simplification of points to out; fewer than 3 points or a tolerance that is
  // not above 0 keeps every point. Of equal largest distances the earliest point wins.
  void append(std::vector<inkPoint>& out, std::span<const inkPoint> points, double tolerance);
  // Drops out's last point, when it has one, then appends: the chunk's first point repeats it.
  void chunk(std::vector<inkPoint>& out, std::span<const inkPoint> points, double tolerance);
};

// Every caller feeds curves in chunks of at most this many points, each starting at the last
// point of the chunk before.
inline constexpr int64_t kInkChunk = 97;
// The last index of the chunk of count curve points that starts at g.
inline int64_t inkChunkEnd(int64_t g, int64_t count) {
  return count - 1 < g + kInkChunk - 1 ? count - 1 : g + kInkChunk - 1;
}

// The simplified line of a whole stroke's curves at a zoom, chunk by chunk.
std::vector<inkPoint> simplifyInkCurves(std::span<const inkPoint> curves, double zoom);
// One pass with a fresh simplifier.
std::vector<inkPoint> thin(std::span<const inkPoint> points, double tolerance);

}  // namespace plenith::ink
