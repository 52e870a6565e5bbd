// Package-private pieces of ink painting, generic over the painter so that tests can record
// what is drawn.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <span>

#include "internal/ink/card.h"
#include "internal/ink/color.h"
#include "internal/ink/mask.h"
#include "internal/ink/paint.h"

namespace plenith::ink::detail {

// Whether a shape with this pen gets a brush, and whether its cached shape keeps its curves.
inline bool brushPen(const doc::PenKind& pen) { return pen == doc::PenKind::Fountain; }
inline bool keepsCurves(const doc::PenKind& pen) {
  return pen != doc::PenKind::Plain && pen != doc::PenKind::Marker;
}

inline bool finitePoint(vexo::base::Point q) { return std::isfinite(q.X) && std::isfinite(q.Y); }

// Fills the non-empty layers of a brush. A sub-path with a point that maps outside the float
// range is left out, so nothing that is not finite reaches the painter.
template <typename P>
void fillBrush(P& p, inkPaintBuffers& b, const inkBrush& brush, const inkStyle& s) {
  auto map = [&](inkPoint q) { return vexo::base::Point{q.X * s.sx + s.ox, q.Y * s.sy + s.oy}; };
  for (const inkBrushLayer& layer : brush.layers) {
    if (layer.commands.empty()) continue;
    b.path.Reset();
    size_t start = 0;  // commands of the path where the open sub-path began
    bool skip = false;
    for (const inkBrushCommand& c : layer.commands) {
      if (c.op == 0) {
        start = b.path.cmds.size();
        skip = false;
      }
      if (skip) continue;
      const vexo::base::Point q0 = map(c.p[0]), q1 = map(c.p[1]), q2 = map(c.p[2]);
      if (c.op != 3 && (!finitePoint(q0) || (c.op == 2 && (!finitePoint(q1) || !finitePoint(q2))))) {
        b.path.cmds.resize(start);
        skip = true;
        continue;
      }
      switch (c.op) {
        case 0: b.path.MoveTo(q0.X, q0.Y); break;
        case 1: b.path.LineTo(q0.X, q0.Y); break;
        case 2: b.path.CubeTo(q0.X, q0.Y, q1.X, q1.Y, q2.X, q2.Y); break;
        default: b.path.Close(); break;
      }
    }
    if (b.path.cmds.empty()) continue;
    vexo::ui::Color c = s.color;
    c.A = vexo::ui::alphaByte(float(s.color.A) / 255 * layer.alpha);
    p.FillPath(b.path, c);
  }
}

// A polyline of constant width along the simplified line: a path with round caps and joins
// for opaque strokes from zoom level 4 on, else a polyline; a line that stays on one point is
// a dot of that width, which neither would draw.
template <typename P>
void strokeLine(P& p, inkPaintBuffers& b, std::span<const inkPoint> line, const inkStyle& s,
                double scale) {
  const float w = float(s.width * std::min(s.sx, s.sy));
  if (!(w > 0) || !std::isfinite(w)) return;
  b.buf.clear();
  bool finite = true, dot = true;
  for (inkPoint q : line) {
    b.buf.push_back({q.X * s.sx + s.ox, q.Y * s.sy + s.oy});
    finite = finite && finitePoint(b.buf.back());
    dot = dot && b.buf.back() == b.buf.front();
  }
  if (b.buf.empty()) return;
  if (dot) {
    if (!finite) return;
    b.path.Reset();
    b.path.Circle(b.buf[0].X, b.buf[0].Y, w / 2);
    p.FillPath(b.path, s.color);
    return;
  }
  if (s.color.A == 255 && b.buf.size() > 1 && zoomLevel(scale) >= 4 && finite) {
    b.path.Reset();
    b.path.MoveTo(b.buf[0].X, b.buf[0].Y);
    for (size_t i = 1; i < b.buf.size(); ++i) b.path.LineTo(b.buf[i].X, b.buf[i].Y);
    p.StrokePath(b.path, w, s.color);
    return;
  }
  p.StrokePolyline(b.buf, w, s.color);
}

// One tile's bitmap drawn into the painter rectangle (x, y, w, h), its edges snapped to device
// pixels and the bitmap's region moved with them, so that the mask stays registered with the
// stroke. C: mask pixels per stroke unit; sx, sy: painter units per stroke unit; margin: mask
// pixels around the tile in the bitmap.
template <typename P>
void paintInkTile(P& p, const inkTileImage& bitmap, float x, float y, float w, float h, float C,
                  float sx, float sy, float margin, vexo::ui::Color color) {
  const float s = p.Scale();
  if (!bitmap || !(s > 0)) return;
  const float x1 = std::round(x * s) / s, y1 = std::round(y * s) / s;
  const float w1 = std::round((x + w) * s) / s - x1, h1 = std::round((y + h) * s) / s - y1;
  if (!(w1 > 0) || !(h1 > 0)) return;
  const vexo::ui::Rect src{(x1 - x) * C / sx + margin, (y1 - y) * C / sy + margin, C * w1 / sx,
                           C * h1 / sy};
  p.ImageRegion(bitmap, src, {x1, y1, w1, h1}, {.Tint = color});
}

// The pencil's texture tiles over the visible area, then the rest of a stroke past the stamp
// cap as a line. slot: the shape's pencil state; same: a saved stroke's lists are those it
// was last prepared with; stable: the curve index up to which stamps are final.
template <typename P>
void paintPencilTiles(P& p, inkPaintBuffers& b, std::shared_ptr<pencilStroke>& slot, bool live,
                      std::span<const float> points, std::span<const float> pressure, bool same,
                      const std::function<std::span<const inkPoint>()>& curves, int64_t stable,
                      std::span<const inkPoint> line, const doc::List<doc::InkCut>& cuts,
                      const inkStyle& s) {
  const double scale = std::max(s.sx, s.sy);
  if (points.size() < 2 || !(s.width > 0) || !std::isfinite(s.width) || !(s.sx > 0) ||
      !(s.sy > 0) || !std::isfinite(scale) || !std::isfinite(s.ox) || !std::isfinite(s.oy)) {
    return;
  }
  const double T = pencilTextureScale(p.Scale(), s.sx, s.sy);
  if (!(T > 0)) return;
  if (!slot) {
    slot = std::make_shared<pencilStroke>();
    slot->live = live;
  }
  pencilStroke& ps = *slot;
  if (!ps.current(sampleCount(points), s.width, T, same)) {
    ps.prepare(points, pressure, same, stable, s.width, T, curves());
    b.pencil.prune();
  }
  if (ps.untextured) {
    strokeLine(p, b, line, s, scale);
    return;
  }
  const double ox = s.ox + double(ps.originX) * s.sx, oy = s.oy + double(ps.originY) * s.sy;
  const vexo::ui::Rect v = p.Visible();
  for (const std::shared_ptr<pencilTile>& tp : ps.ordered) {
    pencilTile& t = *tp;
    const double cx = double(128 * t.cell.x + t.area.minX);
    const double cy = double(128 * t.cell.y + t.area.minY);
    const float x = float(cx / T * s.sx + ox), y = float(cy / T * s.sy + oy);
    const float w = float(double(t.area.maxX - t.area.minX) / T * s.sx);
    const float h = float(double(t.area.maxY - t.area.minY) / T * s.sy);
    if (x + w < v.X || y + h < v.Y || x > v.X + v.W || y > v.Y + v.H) continue;
    b.pencil.hold(tp, s.width, T);
    if (t.bitmap && (!t.cuts.empty() || !cuts.empty())) {
      const float m = float(2 / T);
      const inkRect r{float(cx / T + ps.originX) - m, float(cy / T + ps.originY) - m,
                      float(double(128 * t.cell.x + t.area.maxX) / T + ps.originX) + m,
                      float(double(128 * t.cell.y + t.area.maxY) / T + ps.originY) + m};
      if (!sameTileCuts(t.cuts, cuts, r)) {
        // The old image may still be on its way to the screen: a new one is drawn.
        t.pixels = vexo::scene::NewImageRGBA(t.W(), t.H());
        t.bitmap = false;
      }
      t.cuts = cuts;
    }
    if (t.dirty || !t.bitmap) ps.update(t, b.masks, cuts);
    paintInkTile(p, t.pixels, x, y, w, h, float(T), s.sx, s.sy, 2, s.color);
  }
  if (!ps.rest.empty()) strokeLine(p, b, ps.rest, s, scale);
}

// A saved pencil stroke through its cached shape.
template <typename P>
void paintPencilSaved(P& p, inkPaintBuffers& b, inkShape& shape, const doc::List<float>& points,
                      const doc::List<float>& pressure, const doc::List<doc::InkCut>& cuts,
                      const inkStyle& s) {
  const bool same = shape.pencil && sameList(shape.pencil->points, points) &&
                    sameList(shape.pencil->pressure, pressure);
  std::vector<inkPoint> computed;
  auto curves = [&]() -> std::span<const inkPoint> {
    if (shape.curves) return *shape.curves;
    std::vector<float> scratch;
    computed = inkLine(finiteInk(points.Items(), scratch));
    return computed;
  };
  const int64_t last = 3 * std::max<int64_t>(shape.samples - 1, 0);
  paintPencilTiles(p, b, shape.pencil, false, points.Items(), pressure.Items(), same, curves,
                   last, shape.line, cuts, s);
  if (shape.pencil) {
    shape.pencil->points = points;
    shape.pencil->pressure = pressure;
  }
  shape.curves.reset();
}

// Brings the cached shape's brush up to date for the stroke's points and pressure.
inline void updateBrush(inkShape& shape, const doc::List<float>& points,
                        const doc::List<float>& pressure, const inkStyle& s, double scale) {
  if (!shape.brush.matches(points, pressure, s.pen, s.width, scale)) {
    std::vector<inkPoint> computed;
    if (!shape.curves) {
      std::vector<float> scratch;
      computed = inkLine(finiteInk(points.Items(), scratch));
    }
    const std::vector<inkPoint>& curves = shape.curves ? *shape.curves : computed;
    shape.brush.build(pressure.Items(), shape.samples, s.pen, s.width, scale, curves, shape.line);
    shape.brush.points = points;
    shape.brush.pressure = pressure;
    shape.brush.live = 0;
    shape.curves.reset();
  }
}

template <typename P>
void paintSaved(P& p, inkPaintBuffers& b, inkShapeCache& shapes, const inkKey& key,
                const doc::List<float>& points, const doc::List<float>& pressure,
                const inkStyle& s) {
  const double scale = std::max(s.sx, s.sy);
  if (points.size() < 2 || !(scale > 0)) return;
  inkShape& shape = shapes.inkShapeFor(key, points, keepsCurves(s.pen), scale);
  if (s.pen == doc::PenKind::Pencil) {
    paintPencilSaved(p, b, shape, points, pressure, {}, s);
    return;
  }
  if (!brushPen(s.pen)) {
    strokeLine(p, b, shape.line, s, scale);
    return;
  }
  updateBrush(shape, points, pressure, s, scale);
  fillBrush(p, b, shape.brush, s);
}

// A grid coordinate that a tile loop may count in: finite and far inside the int64 range.
inline bool gridSafe(double v) { return std::abs(v) < 0x1p52; }

// The visible tiles of a saved stroke with cuts, rasterised with the cuts subtracted. The
// transform is (x·s.sx + s.ox, y·s.sx + s.oy).
template <typename P>
void paintMasked(P& p, inkPaintBuffers& b, inkShapeCache& shapes, const inkKey& key,
                 const doc::List<float>& points, const doc::List<float>& pressure,
                 const doc::List<doc::InkCut>& cuts, const inkStyle& s) {
  const double scale = s.sx;
  if (points.size() < 2 || !(scale > 0) || !std::isfinite(scale) || !(s.width > 0) ||
      !std::isfinite(s.width) || !std::isfinite(s.ox) || !std::isfinite(s.oy)) {
    return;
  }
  inkShape& shape = shapes.inkShapeFor(key, points, brushPen(s.pen), scale);
  std::span<const inkPoint> line = shape.line;
  std::span<const float> radii;
  if (brushPen(s.pen)) {
    updateBrush(shape, points, pressure, s, scale);
    line = shape.brush.centerline;
    radii = shape.brush.radii;
  }
  if (line.size() <= 1 && radii.empty()) return;
  const vexo::ui::Rect v = p.Visible();
  const double vl = (v.X - s.ox - 1) / scale, vr = (v.X + v.W - s.ox + 1) / scale;
  const double vt = (v.Y - s.oy - 1) / scale, vb = (v.Y + v.H - s.oy + 1) / scale;
  const double half = 0.5 * doc::InkExtent(s.pen, s.width);
  const double sl = shape.bounds.left - half, sr = shape.bounds.right + half;
  const double st = shape.bounds.top - half, sb = shape.bounds.bottom + half;
  if (!(sr >= vl && sl <= vr && sb >= vt && st <= vb)) return;
  const float C = inkMaskScale(double(p.Scale()) * scale);
  if (!(C > 0)) return;
  const double D = 1.0 / C, E = double(inkMaskCache::kTile) / C;
  std::vector<float> scratch;
  const std::span<const float> finite = finiteInk(points.Items(), scratch);
  if (finite.size() < 2) return;
  const double x0 = finite[0], y0 = finite[1];
  const double c0 = std::floor((std::max(vl, sl - D) - x0) / E);
  const double c1 = std::floor((std::min(vr, sr + D) - x0) / E);
  const double r0 = std::floor((std::max(vt, st - D) - y0) / E);
  const double r1 = std::floor((std::min(vb, sb + D) - y0) / E);
  const double px0 = std::floor((sl - D - x0) * C) - 1, px1 = std::ceil((sr + D - x0) * C) + 1;
  const double py0 = std::floor((st - D - y0) * C) - 1, py1 = std::ceil((sb + D - y0) * C) + 1;
  for (double g : {c0, c1, r0, r1, px0, px1, py0, py1}) {
    if (!gridSafe(g)) return;
  }
  const double tile = double(inkMaskCache::kTile), m = 2 / double(C);
  const float fscale = float(scale);
  for (int64_t row = int64_t(r0); row <= int64_t(r1); ++row) {
    for (int64_t col = int64_t(c0); col <= int64_t(c1); ++col) {
      const double ax = std::max(double(col) * tile, px0);
      const double bx = std::min(double(col) * tile + tile, px1);
      const double ay = std::max(double(row) * tile, py0);
      const double by = std::min(double(row) * tile + tile, py1);
      if (!(ax < bx) || !(ay < by)) continue;
      const int64_t w = int64_t(bx - ax), h = int64_t(by - ay);
      const double left = ax / C + x0, top = ay / C + y0;
      const inkRect cutRect{float(left - m), float(top - m), float(left + double(w) / C + m),
                            float(top + double(h) / C + m)};
      const inkMaskKey k{points.Storage(), shape.level, pressure.Storage(),
                         int64_t(pressure.size()), s.pen, s.width, C, col, row};
      const inkTileImage bitmap =
          b.masks.tile(k, points, (w + 4) * (h + 4) * 10, cutRect, cuts, [&] {
            return b.masks.vectorTile(line, radii, w + 4, h + 4, float(0.5 * s.width),
                                      float(left - m), float(top - m), C, cuts);
          });
      if (!bitmap) continue;
      paintInkTile(p, bitmap, float(left) * fscale + s.ox, float(top) * fscale + s.oy,
                   float(double(w) / C) * fscale, float(double(h) / C) * fscale, C, fscale,
                   fscale, 2, s.color);
    }
  }
}

// A saved stroke on any surface: nothing in a transparent colour; with cuts as mask tiles,
// else as paintSaved draws it.
template <typename P>
void paintSavedCut(P& p, inkPaintBuffers& b, inkShapeCache& shapes, const inkKey& key,
                   const doc::List<float>& points, const doc::List<float>& pressure,
                   const doc::List<doc::InkCut>& cuts, const inkStyle& s) {
  if (s.color.A == 0) return;
  if (cuts.empty()) {
    paintSaved(p, b, shapes, key, points, pressure, s);
    return;
  }
  if (s.pen == doc::PenKind::Pencil) {
    const double scale = std::max(s.sx, s.sy);
    if (points.size() < 2 || !(scale > 0) || !std::isfinite(scale)) return;
    inkShape& shape = shapes.inkShapeFor(key, points, true, scale);
    paintPencilSaved(p, b, shape, points, pressure, cuts, s);
    return;
  }
  paintMasked(p, b, shapes, key, points, pressure, cuts, s);
}

template <typename P>
void paintLive(P& p, inkPaintBuffers& b, liveInkShape& live, std::span<const float> points,
               std::span<const float> pressure, const inkStyle& s) {
  const double scale = std::max(s.sx, s.sy);
  if (points.size() < 2 || !(scale > 0)) return;
  const std::vector<inkPoint>& line = live.shape(points, scale);
  if (s.pen == doc::PenKind::Pencil) {
    paintPencilTiles(p, b, live.pencil, true, points, pressure, false,
                     [&]() -> std::span<const inkPoint> { return live.curves; },
                     live.stableSegments(), line, {}, s);
    return;
  }
  if (!brushPen(s.pen)) {
    strokeLine(p, b, line, s, scale);
    return;
  }
  if (!live.brush.matchesLive(live.version, s.pen, s.width, scale)) {
    live.brush.build(pressure, sampleCount(points), s.pen, s.width, scale, live.curves, line);
    live.brush.points = {};
    live.brush.pressure = {};
    live.brush.live = live.version;
  }
  fillBrush(p, b, live.brush, s);
}

template <typename P>
void paintCard(P& p, inkPaintBuffers& b, inkShapeCache& shapes, const doc::Node& card,
               float left, float top, float zoom, bool selected, const vexo::ui::Theme& theme) {
  if (selected) {
    const inkShape& shape = shapes.inkShapeFor(inkKey::ID(card.ID), card.Points(),
                                               card.Pen() == doc::PenKind::Fountain, zoom);
    b.buf.clear();
    for (inkPoint q : shape.line) b.buf.push_back({q.X * zoom + left, q.Y * zoom + top});
    const vexo::ui::Color halo = theme.Accent.Alpha(0.35f);
    if (card.InkCuts().empty()) {
      p.StrokePolyline(b.buf, float(inkHaloWidth(card)) * zoom + 4, halo);
    } else {
      // The halo of a cut card is cut too.
      const inkStyle h{doc::PenKind::Plain, inkHaloWidth(card) + 4 / double(zoom), left, top,
                       zoom, zoom, halo};
      paintMasked(p, b, shapes, inkKey::ID(card.ID), card.Points(), {}, card.InkCuts(), h);
    }
  }
  const inkStyle s{card.Pen(), card.Width(), left, top, zoom, zoom,
                   strokeColor(theme, card.Color(), card.Pen())};
  paintSavedCut(p, b, shapes, inkKey::ID(card.ID), card.Points(), card.Pressure(), card.InkCuts(),
                s);
}

}  // namespace plenith::ink::detail
