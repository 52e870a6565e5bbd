// The geometry of connections: where a line leaves a card, the orthogonal route between two
// cards with rounded corners, and measurements along a route.
#pragma once

#include <utility>
#include <vector>

#include "internal/doc/types.h"
#include "internal/editor/geometry.h"

namespace plenith::editor {

// The point where a connection leaves the box on the side, and the direction it leaves in; the
// automatic side faces the target point.
std::pair<Vec, Vec> ConnectionAnchor(const doc::Side& side, const Box& box, Vec target);

// The route from the source card's anchor to the target card's anchor, with curved corners.
std::vector<Vec> ConnectionPath(const doc::Side& sideA, const Box& a, const doc::Side& sideB,
                                const Box& b);

double PathLength(const std::vector<Vec>& route);
// The point at a fraction of the route's length.
Vec PathPoint(const std::vector<Vec>& route, double fraction);
// The distance from p to the route, and the fraction of its length at the closest point.
std::pair<double, double> PathClosest(const std::vector<Vec>& route, Vec p);

namespace detail {
// The route before its corners are curved: axis-aligned, without repeated or collinear points.
std::vector<Vec> connectionRoute(const doc::Side& sideA, const Box& a, const doc::Side& sideB,
                                 const Box& b);
// Whether the segment runs through the box's inside; touching an edge does not count.
bool cutsBox(Vec p, Vec q, const Box& b);
}  // namespace detail

}  // namespace plenith::editor
