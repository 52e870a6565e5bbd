/*
 * Decides what one straight eraser movement does to an ink stroke and draws the eraser's cursor. A
 * movement is a round-ended band: a start, a unit direction, a length and a radius, built by
 * newEraserSweep. Strokes are tested in the band's own coordinates, where it is a rectangle with a
 * disc at each end. From that, editInk reports no change, a stroke erased as a whole, or a longer
 * list of cuts, and it tries to extend the last cut before adding another.
 */
#include "internal/ink/erase.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "internal/ink/brush.h"
#include "internal/ink/card.h"

namespace plenith::ink {

using vexo::base::PointD;

double normalizeEraserSize(double size) {
  // Written as a negation so that NaN takes the default too, along with zero, negative and
  // infinite sizes.
  if (!(size > 0) || !std::isfinite(size)) return 12;
  return std::clamp(std::round(size), 4.0, 64.0);
}

// Finds for which t in 0 to 1 the value p + t * d lies between lo and hi. From -5 moving by 10,
// the slab 0 to 10 gives 0.5 to 1. A miss can come back with t0 above t1, which callers must treat
// as empty.
inkRange sweepSlab(double p, double d, double lo, double hi) {
  if (d != 0) {
    double t1 = (lo - p) / d, t2 = (hi - p) / d;
    return {std::max(std::min(t1, t2), 0.0), std::min(std::max(t1, t2), 1.0)};
  }
  if (lo <= p && p <= hi) return {0, 1};
  return {};
}

inkRange sweepCap(PointD P, PointD D, double r) {
  const double q = D.X * D.X + D.Y * D.Y;
  if (q != 0) {
    const double tc = -(P.X * D.X + P.Y * D.Y) / q;
    const double cx = P.X + tc * D.X, cy = P.Y + tc * D.Y;
    const double m = r * r - (cx * cx + cy * cy);
    if (!(m > 0)) return {};
    const double s = std::sqrt(m / q);
    return {std::max(tc - s, 0.0), std::min(tc + s, 1.0)};
  }
  if (r * r > P.X * P.X + P.Y * P.Y) return {0, 1};
  return {};
}

// Tests the centre's path against the box grown by the radius on each side. The grown corners are
// square, so a true answer near one may still miss the box; it is a coarse test.
bool eraserSweep::overBox(double x, double y, double w, double h) const {
  const inkRange a = sweepSlab(ox, dx * length, x - radius, x + w + radius);
  const inkRange b = sweepSlab(oy, dy * length, y - radius, y + h + radius);
  return std::max(a.t0, b.t0) <= std::min(a.t1, b.t1);
}

// A rotation without scaling, so distances hold: X runs along the movement and Y across it. It
// relies on dx, dy being a unit vector.
PointD eraserSweep::local(PointD p) const {
  const double px = p.X - ox, py = p.Y - oy;
  return {px * dx + py * dy, py * dx - px * dy};
}

// The fraction range of a to b within r of the movement. The band is convex, so a segment meets it
// in one piece, and joining the rectangle's and the discs' ranges by least and greatest is exact.
inkRange eraserSweep::cut(PointD a, PointD b, double r) const {
  const double L = length;
  const PointD la = local(a), lb = local(b);
  const double a1 = la.X, a2 = la.Y, b1 = lb.X, b2 = lb.Y;
  if (std::max(a1, b1) < -r || std::min(a1, b1) > L + r || std::max(a2, b2) < -r ||
      std::min(a2, b2) > r) {
    return {};
  }
  const inkRange along = sweepSlab(a1, b1 - a1, 0, L);
  const inkRange across = sweepSlab(a2, b2 - a2, -r, r);
  inkRange out{std::max(along.t0, across.t0), std::min(along.t1, across.t1)};
  // A movement of length 0 has no rectangle, and its two discs coincide, so the first one decides
  // alone.
  if (out.empty() || L == 0) out = {};
  for (double c : {0.0, L}) {
    const inkRange s = sweepCap({a1 - c, a2}, {b1 - a1, b2 - a2}, r);
    if (!s.empty()) {
      out.t0 = std::min(out.t0, s.t0);
      out.t1 = std::max(out.t1, s.t1);
    }
    if (L == 0) break;
  }
  return out;
}

bool eraserSweep::coversInk(std::span<const float> points, double rho, double half) const {
  // Ink reaches half beyond its centre line, so each point must lie deeper than that inside the
  // band; an eraser no wider than the ink can never cover it.
  const double lim = rho - half;
  if (!(lim > 0)) return false;
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    if (!std::isfinite(points[i]) || !std::isfinite(points[i + 1])) continue;
    const PointD q = local({points[i], points[i + 1]});
    // How far the point lies beyond either end of the movement, or 0 alongside it.
    const double u = q.X < 0 ? q.X : q.X > length ? q.X - length : 0;
    if (!(std::hypot(u, q.Y) < lim)) return false;
  }
  return true;
}

double eraseHalfWidth(const doc::PenKind& pen, double width) {
  if (pen == doc::PenKind::Pencil) return 0.85 * width;
  if (pen == doc::PenKind::Fountain) return brushRadius(pen, width, 1);
  return 0.5 * width;
}

// An unchanged result is the default one; changed without cuts means the whole stroke goes, and
// changed with cuts carries the complete new list.
inkEdit eraserSweep::editInk(std::span<const inkPoint> line, std::span<const float> points,
                             const doc::List<doc::InkCut>& cuts, double width,
                             const doc::PenKind& pen, bool pixel) const {
  if (line.empty() || !(width > 0)) return {};
  const double h = eraseHalfWidth(pen, width), rho = radius, r = rho + h;
  bool hit = false;
  // Starting at the first point makes its first segment zero long, so a stroke of a single point
  // is tested as a dot.
  PointD prev{line[0].X, line[0].Y};
  for (const inkPoint& q : line) {
    const PointD cur{q.X, q.Y};
    if (!cut(prev, cur, r).empty()) {
      hit = true;
      break;
    }
    prev = cur;
  }
  if (!hit) return {};
  const PointD from{ox, oy}, to{ox + dx * length, oy + dy * length};
  for (const doc::InkCut& c : cuts) {
    // One cut holding both ends of the movement holds everything between them, so there is nothing
    // new to erase.
    if (inkCutContains(from, rho, c) && inkCutContains(to, rho, c)) return {};
  }
  if (!pixel || coversInk(points, rho, h)) return {.changed = true};

  const doc::InkCut n{{float(from.X), float(from.Y)}, {float(to.X), float(to.Y)},
                      {float(rho), float(rho)}};
  std::vector<doc::InkCut> out = cuts.Copy();
  if (!out.empty()) {
    doc::InkCut& z = out.back();
    const bool sameRadius = n.Radius == z.Radius;
    if (sameRadius && n.From == z.From && n.To == z.To) return {};
    // A movement that goes on from the last cut in a straight line grows that cut.
    if (sameRadius && n.From == z.To &&
        segmentDistance(z.From[0], z.From[1], n.To[0], n.To[1], n.From[0], n.From[1]) < 1e-5) {
      const double mx = double(n.To[0]) - z.From[0], my = double(n.To[1]) - z.From[1];
      const double len = std::hypot(mx, my);
      if (len > 0) {
        const eraserSweep merged{z.From[0], z.From[1], mx / len, my / len, len, rho};
        // Two movements that each leave ink behind may cover the stroke once joined.
        if (merged.coversInk(points, rho, h)) return {.changed = true};
      }
      z.To = n.To;
      return {doc::List<doc::InkCut>(std::move(out)), true};
    }
  }
  out.push_back(n);
  return {doc::List<doc::InkCut>(std::move(out)), true};
}

void paintEraserCursor(vexo::ui::Painter& p, vexo::ui::Rect r, vexo::ui::Rect box) {
  const float d = box.W;
  if (!(d > 0)) return;
  // The line thins to a third of the radius for tiny cursors. The ring is inset by l to leave room
  // for the wider white stroke under the dark one: a box 24 wide gives l 1 and ring 11.
  const float rad = d / 2, l = std::min(1.0f, rad / 3), ring = rad - l;
  const vexo::ui::Rect c{r.X + box.X + l, r.Y + box.Y + l, 2 * ring, 2 * ring};
  p.Stroke(c, {255, 255, 255, 242}, ring, 2 * l);
  p.Stroke(c, {0, 0, 0, 204}, ring, l);
}

eraserSweep newEraserSweep(double x0, double y0, double x1, double y1, double scale,
                           double size) {
  // The size is a diameter, hence the half. The direction starts as (1, 0) so that a press without
  // movement still has a unit axis.
  eraserSweep s{x0, y0, 1, 0, std::hypot(x1 - x0, y1 - y0),
                scale * normalizeEraserSize(size) / 2};
  if (s.length > 0) {
    s.dx = (x1 - x0) / s.length;
    s.dy = (y1 - y0) / s.length;
  }
  return s;
}

}  // namespace plenith::ink
