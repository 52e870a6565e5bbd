// The eraser: the geometry of one straight eraser movement against a stroke, the ink cuts the
// pixel eraser adds, and what a movement does to one stroke. Canvas ink cards, notebook
// strokes and PDF ink marks all erase through editInk.
#pragma once

#include <optional>
#include <span>
#include <utility>

#include "internal/doc/canvas.h"
#include "internal/doc/list.h"
#include "internal/doc/types.h"
#include "internal/ink/shape.h"
#include "vexo/base/geometry.h"
#include "vexo/ui/painter.h"

namespace plenith::ink {

// The eraser's diameter in screen pixels: 12 for a size that is not above 0 or not finite,
// else rounded and clamped to 4..64.
double normalizeEraserSize(double size);

// A parameter range [t0, t1] of a segment; empty when t0 ≥ t1.
struct inkRange {
  double t0 = 1, t1 = 0;
  bool empty() const { return !(t0 < t1); }
};

// The part of p + t·d, t in 0..1, that lies within lo..hi.
inkRange sweepSlab(double p, double d, double lo, double hi);
// The part of P + t·D, t in 0..1, that lies within r of the origin.
inkRange sweepCap(vexo::base::PointD P, vexo::base::PointD D, double r);

// What an eraser movement does to a stroke: nothing (changed false), store it with cuts, or
// remove it (changed without cuts).
struct inkEdit {
  std::optional<doc::List<doc::InkCut>> cuts;
  bool changed = false;
};

// One straight eraser movement in the units of the stroke it erases: the capsule of radius
// around the segment from origin to origin + dir × length. A movement of length 0 is a disc
// with dir (1, 0).
struct eraserSweep {
  double ox = 0, oy = 0, dx = 1, dy = 0, length = 0, radius = 0;

  // Whether the capsule's bounding rectangle reaches the box; callers follow it with an exact
  // test.
  bool overBox(double x, double y, double w, double h) const;
  bool hitsBounds(float left, float top, float right, float bottom) const {
    return overBox(left, top, double(right) - left, double(bottom) - top);
  }
  // The point in the sweep's frame: (along, across).
  vexo::base::PointD local(vexo::base::PointD p) const;
  // The part of the segment AB that lies within r of the sweep's segment.
  inkRange cut(vexo::base::PointD a, vexo::base::PointD b, double r) const;
  // Whether every sample lies strictly within radius − half of the sweep's segment.
  bool coversInk(std::span<const float> points, double radius, double half) const;

  // What the movement does to a stroke (line: its simplified line at the current zoom,
  // points: its stored points). pixel: the "eraserMode" preference is "pixel".
  inkEdit editInk(std::span<const inkPoint> line, std::span<const float> points,
                  const doc::List<doc::InkCut>& cuts, double width, const doc::PenKind& pen,
                  bool pixel) const;
};

// The movement from (x0, y0) to (x1, y1) for an eraser of size screen pixels (normalised here)
// at scale stroke units per screen pixel.
eraserSweep newEraserSweep(double x0, double y0, double x1, double y1, double scale,
                           double size);

// The eraser circle of box (element coordinates, as bindDrawingCursor gives it) over the
// element drawn at r: a dark ring inside a light one. Nothing for an empty box.
void paintEraserCursor(vexo::ui::Painter& p, vexo::ui::Rect r, vexo::ui::Rect box);

// The half width of a stroke for erasing.
double eraseHalfWidth(const doc::PenKind& pen, double width);

}  // namespace plenith::ink
