// Geometry of one continuous corner: a superelliptic curve that starts 1.528665 r from the
// corner along each edge and passes, along the diagonal, where a circular arc of radius r
// would; it blends towards the circle when a side is too short for the full curve. The
// renderers' shapes keep one per corner for coverage, solid spans and shadows.
#pragma once

#include <utility>

namespace vexo::scene {

// Points are given by their distances from the corner's two edges, positive inside: x from
// the vertical edge, y from the horizontal one.
struct contCorner {
  float r = 0;
  // Reach of the curve along each edge.
  float e = 0;
  // Effective reach: r when fully circular, e with full room.
  float eff = 0;
  // How far the corner is squeezed towards circular along its horizontal and vertical edge.
  float cx = 0;
  float cy = 0;

  // Signed distance in pixels from the curve, negative inside.
  float dist(float x, float y) const;
  // How far the curve lies from the vertical edge at depth d: an estimate of the crossing and
  // the conservative inner end of the final bracket.
  std::pair<float, float> inset(float d) const;
};

// rh is the radius of the other corner on the same horizontal edge, rv that on the same
// vertical edge; w and h the rectangle's size.
contCorner newContCorner(float r, float rh, float rv, float w, float h);

}  // namespace vexo::scene
