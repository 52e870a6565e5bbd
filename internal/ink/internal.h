// Package-private pieces of ink painting, generic over the painter so that tests can record
// what is drawn.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>

#include "internal/ink/card.h"
#include "internal/ink/color.h"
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
// for opaque strokes from zoom level 4 on, else a polyline.
template <typename P>
void strokeLine(P& p, inkPaintBuffers& b, std::span<const inkPoint> line, const inkStyle& s,
                double scale) {
  const float w = float(s.width * std::min(s.sx, s.sy));
  if (!(w > 0) || !std::isfinite(w)) return;
  b.buf.clear();
  bool finite = true;
  for (inkPoint q : line) {
    b.buf.push_back({q.X * s.sx + s.ox, q.Y * s.sy + s.oy});
    finite = finite && finitePoint(b.buf.back());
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

template <typename P>
void paintSaved(P& p, inkPaintBuffers& b, inkShapeCache& shapes, const inkKey& key,
                const doc::List<float>& points, const doc::List<float>& pressure,
                const inkStyle& s) {
  const double scale = std::max(s.sx, s.sy);
  if (points.size() < 2 || !(scale > 0)) return;
  inkShape& shape = shapes.inkShapeFor(key, points, keepsCurves(s.pen), scale);
  if (!brushPen(s.pen)) {
    strokeLine(p, b, shape.line, s, scale);
    return;
  }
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
  fillBrush(p, b, shape.brush, s);
}

template <typename P>
void paintLive(P& p, inkPaintBuffers& b, liveInkShape& live, std::span<const float> points,
               std::span<const float> pressure, const inkStyle& s) {
  const double scale = std::max(s.sx, s.sy);
  if (points.size() < 2 || !(scale > 0)) return;
  const std::vector<inkPoint>& line = live.shape(points, scale);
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
    const inkShape& shape = shapes.inkShapeFor(inkKey::ID(card.ID), card.Points,
                                               card.Pen == doc::PenKind::Fountain, zoom);
    b.buf.clear();
    for (inkPoint q : shape.line) b.buf.push_back({q.X * zoom + left, q.Y * zoom + top});
    p.StrokePolyline(b.buf, float(inkHaloWidth(card)) * zoom + 4, theme.Accent.Alpha(0.35f));
  }
  const inkStyle s{card.Pen, card.Width, left, top, zoom, zoom,
                   strokeColor(theme, card.Color, card.Pen)};
  paintSaved(p, b, shapes, inkKey::ID(card.ID), card.Points, card.Pressure, s);
}

}  // namespace plenith::ink::detail
