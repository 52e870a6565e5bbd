// Tiling of paths too large for one mask: a walk over the edges of a flattened path and the two
// visitors that, before any mask is made, find the tiles an edge touches and where the path
// crosses a scan line (so untouched tiles inside a fill are drawn solid).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vexo/ui/path.h"

namespace vexo::ui::detail {

// Device pixels between tile origins; a tile's mask is at most this wide and tall.
inline constexpr int64_t kTilePitch = 511;

struct pathCrossing {
  float x = 0;
  int dir = 0;  // -1 where the path rises, +1 where it falls
};

// Feeds every segment of f, moved by (-ox, -oy), to visit(x0, y0, x1, y1). A fill (hw 0)
// closes every subpath; a stroke closes only the closed ones.
template <class Visit>
void walkEdges(const flatPath& f, float ox, float oy, float hw, Visit&& visit) {
  for (size_t i = 0; i < f.len(); i++) {
    auto [a, e] = f.poly(i);
    for (size_t k = a; k + 1 < e; k++)
      visit(double(f.pts[k].X - ox), double(f.pts[k].Y - oy), double(f.pts[k + 1].X - ox),
            double(f.pts[k + 1].Y - oy));
    if (hw <= 0 || f.closed[i])
      visit(double(f.pts[e - 1].X - ox), double(f.pts[e - 1].Y - oy), double(f.pts[a].X - ox),
            double(f.pts[a].Y - oy));
  }
}

// Marks in reached (row by row over columns c0..c1-1, rows r0..r1-1) every tile that comes
// within pad of a segment; a tile slightly further away may be marked too.
struct tileMarker {
  double pad = 2;
  int64_t r0 = 0, r1 = 0, c0 = 0, c1 = 0;
  std::vector<bool>* reached = nullptr;

  void operator()(double x0, double y0, double x1, double y1) const {
    const double P = double(kTilePitch);
    int64_t ra = std::max<int64_t>(int64_t(std::floor((std::min(y0, y1) - pad) / P)), r0);
    int64_t rb = std::min<int64_t>(int64_t(std::floor((std::max(y0, y1) + pad) / P)), r1 - 1);
    for (int64_t i = ra; i <= rb; i++) {
      double lo = std::min(x0, x1), hi = std::max(x0, x1);
      if (y0 != y1) {
        double ta = (P * double(i) - pad - y0) / (y1 - y0), tb = (P * double(i + 1) + pad - y0) / (y1 - y0);
        double u = std::max(std::min(ta, tb), 0.0), v = std::min(std::max(ta, tb), 1.0);
        double xa = x0 + (x1 - x0) * u, xb = x0 + (x1 - x0) * v;
        lo = std::min(xa, xb), hi = std::max(xa, xb);
      }
      int64_t ca = std::max<int64_t>(int64_t(std::floor((lo - pad) / P)), c0);
      int64_t cb = std::min<int64_t>(int64_t(std::floor((hi + pad) / P)), c1 - 1);
      for (int64_t c = ca; c <= cb; c++) (*reached)[size_t((i - r0) * (c1 - c0) + (c - c0))] = true;
    }
  }
};

// Appends where a segment crosses the line at y. An end on the line counts as above it, so a
// segment lying along the line never crosses it.
struct crossingCollector {
  double y = 0;
  std::vector<pathCrossing>* cross = nullptr;

  void operator()(double x0, double y0, double x1, double y1) const {
    if ((y1 <= y) == (y0 <= y)) return;
    cross->push_back({float(x0 + (y - y0) * (x1 - x0) / (y1 - y0)), y0 > y1 ? -1 : 1});
  }
};

}  // namespace vexo::ui::detail
