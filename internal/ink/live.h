// The live shape of the stroke being drawn: it keeps the part of its curves and of its
// simplified line that can no longer change and recomputes only the tail, so a frame costs the
// new samples plus at most one uncommitted chunk, not the stroke's length.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "internal/ink/brush.h"
#include "internal/ink/shape.h"

namespace plenith::ink {

class pencilStroke;

// The stroke being drawn. Its lists keep their storage from stroke to stroke.
struct liveInkShape {
  int64_t n = 0;          // samples last shaped
  int level = 0;          // zoom level last shaped
  std::vector<inkPoint> curves;
  std::vector<inkPoint> line;
  int64_t segments = 0;   // curves index up to which line is committed
  int64_t prefix = 0;     // committed points of line
  int64_t tailSamples = 0;  // samples at the end that the jitter filter may still move
  inkSimplifier simplifier;
  // Counts the changes of curves and line, so that what is built from them (the brush) can
  // tell whether it is current without holding the point list.
  uint64_t version = 0;
  inkBrush brush;  // the outline of a live fountain stroke
  std::shared_ptr<pencilStroke> pencil;  // the stamps and tiles of a live pencil stroke

  // Empties the shape; the storage stays.
  void reset();
  // The simplified line of the stroke being drawn; curves holds its smoothed curves after the
  // call. Costs the new samples plus at most one uncommitted chunk.
  const std::vector<inkPoint>& shape(std::span<const float> points, double zoom);
  // 3 × max(n − tailSamples − 2, 0): the curve points before it can no longer change.
  int64_t stableSegments() const;
};

}  // namespace plenith::ink
