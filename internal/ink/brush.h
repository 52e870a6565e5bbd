// The brush: the filled, pressure-dependent outline of a fountain-pen stroke, built from the
// stroke's smoothed curve as a union of circles and the quadrilaterals joining them, cached
// with the stroke's shape and validated by the identity of its lists.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "internal/doc/list.h"
#include "internal/doc/types.h"
#include "internal/ink/shape.h"

namespace plenith::ink {

// One path command in stroke units: op 0 move to p[0], 1 line to p[0], 2 cubic through p[0],
// p[1] to p[2], 3 close.
struct inkBrushCommand {
  uint8_t op = 0;
  std::array<inkPoint, 3> p{};
};

// One fill of the outline, painted with the stroke colour's alpha times alpha.
struct inkBrushLayer {
  std::vector<inkBrushCommand> commands;
  float alpha = 0;

  // One closed polygon, emitted so that it winds as the circles do (non-negative shoelace sum).
  void polygon(std::span<const inkPoint> vertices);
  // One closed ellipse of centre c and conjugate half-axes u and v: six commands.
  void ellipse(float cx, float cy, float ux, float uy, float vx, float vy);
};

struct inkBrush {
  // What it was built from: the lists of a saved stroke (held, compared by identity), or the
  // version of the live shape for the stroke being drawn (0: not live).
  doc::List<float> points;
  doc::List<float> pressure;
  uint64_t live = 0;
  doc::PenKind pen;  // the zero brush has the ballpoint kind and matches no fountain stroke
  double width = 0;
  int level = 0;
  std::array<inkBrushLayer, 3> layers;
  std::vector<float> radii;          // stroke units, one per centreline point
  std::vector<inkPoint> centerline;  // kept points of the smoothed curve

  // Built for exactly these lists (by identity), pen, width and zoom level.
  bool matches(const doc::List<float>& points, const doc::List<float>& pressure,
               const doc::PenKind& pen, double width, double scale) const;
  // Built for this version of the live shape, pen, width and zoom level.
  bool matchesLive(uint64_t version, const doc::PenKind& pen, double width, double scale) const;
  // Rebuilds in place from the curves of a stroke of strokePoints samples and its simplified
  // line, keeping the storage. The caller sets the identity fields.
  void build(std::span<const float> pressure, int64_t strokePoints, const doc::PenKind& pen,
             double width, double scale, std::span<const inkPoint> curves,
             std::span<const inkPoint> line);
  // Appends the outline of centerline and radii to layer 0.
  void round();
};

// The unit normal of a → b, (0, 1) for a segment of no length.
inkPoint inkNormal(float ax, float ay, float bx, float by);
inline inkPoint offsetInk(inkPoint p, inkPoint n, float r) { return {p.X + n.X * r, p.Y + n.Y * r}; }
// 0.7 outside the list or for a value that is not finite, else the value in 0.05..1.
float inkPressureAt(std::span<const float> pressure, int64_t i);
// The pressure at point i of the smoothed curve of a stroke of n points, smoothed as the
// curve is.
float curvePressure(std::span<const float> pressure, int64_t n, int64_t i);
// The brush radius at a pressure: 0.7·w·(0.18 + 0.82·p) for the fountain pen, else
// 0.625·w·(0.5 + 0.5·p). A width that is not finite and positive counts as 0, and a vast one
// is limited so that no outline point overflows.
float brushRadius(const doc::PenKind& pen, double width, float pressure);

}  // namespace plenith::ink
