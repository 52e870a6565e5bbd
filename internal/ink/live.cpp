/*
 * Turns the samples of the stroke being drawn into cubic curves, then into a simplified line,
 * chunk by chunk. Both lists keep a settled front between calls; only the tail behind it is cut
 * off and rebuilt.
 */
#include "internal/ink/live.h"

#include <algorithm>

namespace plenith::ink {

void liveInkShape::reset() {
  n = 0;
  segments = 0;
  prefix = 0;
  curves.clear();
  line.clear();
  pencil.reset();
  ++version;
}

int64_t liveInkShape::stableSegments() const {
  return 3 * std::max<int64_t>(n - tailSamples - 2, 0);
}

const std::vector<inkPoint>& liveInkShape::shape(std::span<const float> points, double zoom) {
  const int lv = zoomLevel(zoom);
  const int64_t c = sampleCount(points);
  if (c == 0) {
    if (n != 0 || !line.empty()) reset();
    return line;
  }
  if (c < n) reset();
  if (c == n && lv == level) return line;
  if (c > n) {
    // With n = 10 and tailSamples = 2, s is 6: the first 19 curve points stay and the rest is
    // rebuilt from sample 7.
    const int64_t s = std::max<int64_t>(n - tailSamples - 2, 0);
    if (n > 0) {
      curves.resize(size_t(std::min<int64_t>(3 * s + 1, int64_t(curves.size()))));
    } else {
      curves.assign(1, inkPoint{points[0], points[1]});
    }
    appendInkCurves(curves, points, s + 1);
    if (c == 1) curves.push_back({points[0] + 0.01f, points[1]});
  }
  // Another zoom level means another tolerance, so the line starts over while the curves stay.
  if (n == 0 || lv != level) {
    segments = 0;
    prefix = 0;
  }
  n = c;
  level = lv;
  ++version;
  const double tol = inkDrawTolerance(lv);
  line.resize(size_t(prefix));
  const int64_t stable = stableSegments();
  const int64_t count = int64_t(curves.size());
  std::span<const inkPoint> all(curves);
  for (int64_t g = segments; g < count - 1;) {
    const int64_t a = inkChunkEnd(g, count);
    simplifier.chunk(line, all.subspan(size_t(g), size_t(a - g + 1)), tol);
    // Chunks past the stable point stay uncommitted, and the next change drops them at the resize.
    if (stable >= a) {
      segments = a;
      prefix = int64_t(line.size());
    }
    g = a;
  }
  return line;
}

}  // namespace plenith::ink
