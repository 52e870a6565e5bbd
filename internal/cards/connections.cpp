// Connections as the canvas shows them: see connections.h.
//
// Index: the route cache · screen points and labels · colour · strokes (clipping, solid lines
// in tiles, dashes, arrowheads) · the layer · hit testing.
#include "internal/cards/connections.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "internal/cards/cards.h"
#include "internal/editor/connection.h"
#include "internal/ink/color.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/path.h"
#include "vexo/ui/text_layout.h"

namespace plenith::cards {

using vexo::ui::Color;
using vexo::ui::Painter;
using vexo::ui::Point;
using vexo::ui::Rect;

// ---- the route cache ----

void routeConnections(connectionState& s, editor::Editor& ed,
                      const std::function<bool(const doc::ID&)>& shown) {
  // The boxes are rebuilt on each call because cards move, hide and change space, while routes
  // survives between calls and is pruned at the end.
  s.boxes.clear();
  // Sized once for the whole canvas: growing by rehashing is most of a first frame's routing.
  s.boxes.reserve(ed.Nodes().size());
  s.routes.reserve(ed.Doc->Connections.size());
  // The count rises before it is used, so a stamp equal to now can only come from this call; a new
  // route starts at 0 and never matches by accident.
  const uint64_t now = ++s.routed;
  for (const auto& n : ed.Nodes()) {
    // An empty shown function accepts every card. Ink gets no box, which is what later leaves out
    // connections ending on ink.
    if (!n || n->Kind == doc::Kind::Ink || (shown && !shown(n->ID))) continue;
    s.boxes.emplace(n->ID, ed.BoxForNode(n.get()));
  }
  s.order.clear();
  for (const auto& e : ed.Doc->Connections) {
    if (!e) continue;
    auto a = s.boxes.find(e->From.Node), b = s.boxes.find(e->To.Node);
    // One lookup covers an end that is missing, hidden, on ink or outside the current space. Such
    // a connection is neither ordered nor stamped, so its old route goes too.
    if (a == s.boxes.end() || b == s.boxes.end()) continue;
    s.order.push_back(e->ID);
    // For a new connection this inserts a null entry, filled just below. The reference holds
    // because nothing else is inserted into routes before the loop moves on.
    std::shared_ptr<connectionRoute>& r = s.routes[e->ID];
    // The comparison is exact: even a move of 1e-9 makes a new route, so the path cannot drift
    // from its cards.
    if (!r || r->from != a->second || r->to != b->second || r->fromSide != e->From.Side ||
        r->toSide != e->To.Side) {
      // A new object instead of an edited one also resets the screen points and the shaped label;
      // the empty screen list forces connectionScreen to rebuild.
      auto fresh = std::make_shared<connectionRoute>();
      fresh->from = a->second;
      fresh->to = b->second;
      fresh->fromSide = e->From.Side;
      fresh->toSide = e->To.Side;
      fresh->points = editor::ConnectionPath(e->From.Side, a->second, e->To.Side, b->second);
      // Keeps points non-empty, which the bounds below rely on when they read points[0].
      if (fresh->points.empty()) fresh->points.push_back(a->second.Center());
      double x0 = fresh->points[0].X, y0 = fresh->points[0].Y, x1 = x0, y1 = y0;
      for (const editor::Vec& p : fresh->points) {
        x0 = std::min(x0, p.X);
        y0 = std::min(y0, p.Y);
        x1 = std::max(x1, p.X);
        y1 = std::max(y1, p.Y);
      }
      fresh->bounds = {x0, y0, x1 - x0, y1 - y0};
      r = std::move(fresh);
    }
    // Label, colour, arrows and dash are not part of the cache key, so the record is copied on
    // every routing, or edits to them would not show until an end moved.
    r->edge = *e;
    r->routed = now;
  }
  std::erase_if(s.routes, [&](const auto& entry) { return !entry.second || entry.second->routed != now; });
}

// ---- screen points and labels ----

const std::vector<Point>& connectionScreen(connectionRoute& r, const doc::Camera& cam) {
  // The size check catches a fresh route, whose default camera might happen to equal cam while
  // screen is still empty.
  if (r.camera.X == cam.X && r.camera.Y == cam.Y && r.camera.Z == cam.Z &&
      r.screen.size() == r.points.size()) {
    return r.screen;
  }
  r.screen.resize(r.points.size());
  for (size_t i = 0; i < r.points.size(); ++i) {
    // With the camera at X 10 and zoom 2, canvas x 100 lands on (100 + 10) · 2 = 220.
    // connectionHit applies the inverse.
    r.screen[i] = {float((r.points[i].X + cam.X) * cam.Z), float((r.points[i].Y + cam.Y) * cam.Z)};
  }
  r.camera = cam;
  return r.screen;
}

editor::Vec labelPoint(const connectionRoute& r) {
  double t = r.edge.LabelPosition;
  // Files and pastes may carry anything here; the drawing must not follow a NaN.
  if (!std::isfinite(t)) t = 0.5;
  return editor::PathPoint(r.points, std::clamp(t, 0.0, 1.0));
}

Rect connectionLabelRect(connectionRoute& r, const doc::Camera& cam) {
  double z = cam.Z;
  if (r.edge.Label.empty() || 12 * z < 4) return {};
  // Panning reuses the shaped text; only another text or zoom shapes it again.
  if (!r.text || r.textValue != r.edge.Label || r.textZoom != z) {
    vexo::ui::Font font{.Size = float(12 * z), .OpticalScale = float(z)};
    r.text = vexo::ui::ShapeRichText({vexo::ui::Span{.Text = r.edge.Label}}, float(200 * z), font);
    r.textValue = r.edge.Label;
    r.textZoom = z;
  }
  editor::Vec p = labelPoint(r);
  double cx = (p.X + cam.X) * z, cy = (p.Y + cam.Y) * z;
  auto [tw, th] = r.text->Size();
  // The box is centred on the label point with 6·z of padding left and right and 3·z above and
  // below: at zoom 2 a text of 80×30 gets a box of 104×42. paintConnections places the text by the
  // same paddings.
  return {float(cx - tw / 2 - 6 * z), float(cy - th / 2 - 3 * z), float(tw + 12 * z),
          float(th + 6 * z)};
}

// ---- colour ----

Color connectionColor(const vexo::ui::Theme& t, std::string_view color) {
  if (color.empty()) return t.TextMuted.Alpha(0.85f);
  return ink::inkColor(t, color);
}

// ---- strokes ----

segmentClip clipConnectionSegment(Rect r, Point a, Point b) {
  double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
  // Each side of r gives a condition p·t ≤ q. A negative p means the segment enters across that
  // side and raises t0; a positive one means it leaves and lowers t1. From (-10, 5) to (20, 5)
  // against 0..10, the left side gives -10 / -30 = 1/3 and the right 20 / 30 = 2/3.
  double p[4] = {-dx, dx, -dy, dy};
  double q[4] = {double(a.X) - r.X, double(r.X) + r.W - a.X, double(a.Y) - r.Y,
                 double(r.Y) + r.H - a.Y};
  segmentClip out{true, 0, 1};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this side: no crossing, so the segment is out if it lies beyond the side and
    // unaffected otherwise. A zero-length segment takes this branch four times and is accepted
    // only inside r or on its edge.
    if (p[i] == 0) {
      if (q[i] < 0) return {};
    } else if (p[i] < 0) {
      out.t0 = std::max(out.t0, q[i] / p[i]);
    } else {
      out.t1 = std::min(out.t1, q[i] / p[i]);
    }
    if (out.t0 > out.t1) return {};
  }
  return out;
}

namespace {

// Worked in double so that t 0 gives a and t 1 gives b for ordinary coordinates;
// clipConnectionLine compares such ends to join segments.
Point lerp(Point a, Point b, double t) {
  return {float(a.X + (double(b.X) - a.X) * t), float(a.Y + (double(b.Y) - a.Y) * t)};
}

// Room for ordinary routes without allocating.
template <size_t N>
struct smallPoints {
  Point fixed[N];
  std::vector<Point> grown;
  size_t n = 0;
  explicit smallPoints(std::span<const Point> pts) : n(pts.size()) {
    if (n > N) grown.assign(pts.begin(), pts.end());
    else std::copy(pts.begin(), pts.end(), fixed);
  }
  // The storage follows from n alone. The pointer and the span refer into this object and must not
  // outlive it.
  Point* data() { return n > N ? grown.data() : fixed; }
  std::span<const Point> span() { return {data(), n}; }
};

// Pulls a toward b by min(1.25·z, |ab|/4).
void pullBack(Point& a, Point b, float z) {
  double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y, l = std::hypot(dx, dy);
  if (l == 0) return;
  // With z 2 a segment of length 100 loses 2.5, one of length 4 loses 1. The quarter limit keeps
  // the two ends of a short line from passing each other.
  double d = std::min(1.25 * z, l / 4);
  a = {float(a.X + dx / l * d), float(a.Y + dy / l * d)};
}

void arrowHead(Painter& p, Point tip, Point from, float z, Color c) {
  double dx = double(tip.X) - from.X, dy = double(tip.Y) - from.Y, d = std::hypot(dx, dy);
  if (d < 0.001) return;
  double ux = dx / d, uy = dy / d, nx = -uy, ny = ux;
  // The curve's control point lies 1.5·z ahead of tip. Its two ends are 3·z behind that, so the
  // middle of the curve is 1.5·z behind it, exactly on tip.
  double tx = tip.X + 1.5 * z * ux, ty = tip.Y + 1.5 * z * uy;
  auto at = [&](double along, double across) {
    return Point{float(tx + along * z * ux + across * z * nx),
                 float(ty + along * z * uy + across * z * ny)};
  };
  Point a = at(-8, 4), b = at(-3, 1.5), e = at(-3, -1.5), f = at(-8, -4);
  vexo::ui::Path path;
  path.MoveTo(a.X, a.Y).LineTo(b.X, b.Y).QuadTo(float(tx), float(ty), e.X, e.Y).LineTo(f.X, f.Y);
  p.StrokePath(path, 2 * z, c);
}

}  // namespace

void clipConnectionLine(std::vector<Point>& out, std::span<const Point> pts, Rect r) {
  out.clear();
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    segmentClip k = clipConnectionSegment(r, pts[i], pts[i + 1]);
    // A segment that only touches r has t0 equal to t1 and would add a run of no length.
    if (!k.accepted || !(k.t0 < k.t1)) continue;
    Point s = lerp(pts[i], pts[i + 1], k.t0), e = lerp(pts[i], pts[i + 1], k.t1);
    // The segment continues where the last one ended, so the corner stays inside one run. For (-5,
    // 2), (5, 2), (5, 20), (8, 20), (8, 5) in 0..10 the result is (0, 2), (5, 2), (5, 10), a NaN
    // point, (8, 10), (8, 5).
    if (!out.empty() && out.back() == s) {
      out.push_back(e);
      continue;
    }
    if (!out.empty()) out.push_back({std::numeric_limits<float>::quiet_NaN(), 0});
    out.push_back(s);
    out.push_back(e);
  }
}

void paintConnectionLine(Painter& p, std::span<const Point> pts, float width, Color c) {
  if (pts.size() < 2) return;
  float minX = pts[0].X, maxX = minX, minY = pts[0].Y, maxY = minY;
  for (Point q : pts) {
    minX = std::min(minX, q.X);
    maxX = std::max(maxX, q.X);
    minY = std::min(minY, q.Y);
    maxY = std::max(maxY, q.Y);
  }
  double s = p.Scale() > 0 ? p.Scale() : 1;
  // Half the width plus one device pixel, the margin for antialiased edges.
  double o = width / 2.0 + 1 / s;
  Rect v = p.Visible();
  double x0 = std::max(minX - o, double(v.X)), x1 = std::min(maxX + o, double(v.X) + v.W);
  double y0 = std::max(minY - o, double(v.Y)), y1 = std::min(maxY + o, double(v.Y) + v.H);
  if (!(x0 < x1) || !(y0 < y1)) return;
  double e = (maxX - minX + 2 * o) * s, f = (maxY - minY + 2 * o) * s;
  // The size is that of the whole stroke, not its visible part. At 384×24 device pixels it is
  // still drawn whole; 400×10 is small in area but too long, so it is tiled.
  if (e * f <= 9216 && std::max(e, f) <= 384) {
    p.StrokePolyline(pts, width, c);
    return;
  }
  double t = 96 / s;
  // Kept between lines, so that tiling allocates nothing once the buffers have grown.
  static thread_local std::vector<Point> buf;
  static thread_local std::vector<uint8_t> touched;
  if (buf.capacity() < 64) buf.reserve(64);
  // Only the tiles that a segment's bounds meet are clipped: a long line across the view
  // passes through a row or a column of them, not the whole grid of its bounds.
  const double col0 = std::floor(x0 / t), row0 = std::floor(y0 / t);
  // Tiles sit on multiples of t from the painter's origin, not from the line. With t 96 and a
  // visible span of 100 to 300, col0 is 1 and cols is 3, covering 96 to 384.
  const int64_t cols = int64_t(std::ceil(x1 / t) - col0), rows = int64_t(std::ceil(y1 / t) - row0);
  if (cols <= 0 || rows <= 0) return;
  touched.assign(size_t(cols * rows), 0);
  auto cell = [&](double v, double first, int64_t n) {
    return std::clamp<int64_t>(int64_t(std::floor(v / t) - first), 0, n - 1);
  };
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    Point a = pts[i], b = pts[i + 1];
    double lo = std::min(a.X, b.X) - o, hi = std::max(a.X, b.X) + o;
    double top = std::min(a.Y, b.Y) - o, bottom = std::max(a.Y, b.Y) + o;
    // Without this test, the clamping in cell would mark border tiles for segments wholly out of
    // view.
    if (!(hi >= x0 && lo <= x1 && bottom >= y0 && top <= y1)) continue;
    const int64_t ca = cell(lo, col0, cols), cb = cell(hi, col0, cols);
    const int64_t ra = cell(top, row0, rows), rb = cell(bottom, row0, rows);
    for (int64_t r = ra; r <= rb; ++r) {
      std::fill(touched.begin() + r * cols + ca, touched.begin() + r * cols + cb + 1, 1);
    }
  }
  for (int64_t r = 0; r < rows; ++r) {
    const double row = row0 + double(r);
    for (int64_t k = 0; k < cols; ++k) {
      if (!touched[size_t(r * cols + k)]) continue;
      const double col = col0 + double(k);
      // The line is cut at the tile grown by o, so the cut ends fall outside the tile, while
      // painting is clipped to the exact tile. Neighbours therefore meet without overlapping,
      // which would show as darker seams in a translucent colour such as the selection halo.
      Rect grown{float(col * t - o), float(row * t - o), float(t + 2 * o), float(t + 2 * o)};
      clipConnectionLine(buf, pts, grown);
      if (buf.size() < 2) continue;
      p.Clip({float(col * t), float(row * t), float(t), float(t)}, 0,
             [&] { p.StrokePolyline(buf, width, c); });
    }
  }
}

void paintConnectionDashes(Painter& p, std::span<const Point> pts, float width, float unit,
                           Rect clip, Color c) {
  // One pointer captured: the callback fits in std::function without allocating.
  struct target {
    Painter& p;
    float width;
    Color c;
  } to{p, width, c};
  // The captured pointer refers to a local, which works because connectionDashes calls back only
  // before it returns.
  connectionDashes(pts, unit, clip, [t = &to](Point a, Point b) {
    Point seg[2] = {a, b};
    t->p.StrokePolyline(seg, t->width, t->c);
  });
}

void connectionDashes(std::span<const Point> pts, float unit, Rect clip,
                      const std::function<void(Point, Point)>& emit) {
  double period = 14.0 * unit, dash = 8.0 * unit;
  // A zero, negative or NaN unit would otherwise divide by zero or keep the dash loop from
  // advancing.
  if (!(period > 0)) return;
  double m = 0;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    Point a = pts[i], b = pts[i + 1];
    double l = std::hypot(double(b.X) - a.X, double(b.Y) - a.Y);
    if (!(l > 0)) continue;
    if (segmentClip k = clipConnectionSegment(clip, a, b); k.accepted) {
      double s0 = k.t0 * l, s1 = k.t1 * l;
      // Starts at the pattern period holding the clipped start, so a long hidden stretch costs no
      // steps. With unit 1, a corner after 10 gives m = 10: the period begun at -10 has its dash
      // behind the corner, and the next dashes are 4 to 12 and 18 to 26, cut at the segment's end.
      for (double v = std::floor((m + s0) / period) * period - m; v < s1; v += period) {
        double from = std::max(s0, v), to = std::min(s1, v + dash);
        if (from < to) emit(lerp(a, b, from / l), lerp(a, b, to / l));
      }
    }
    // Advances for clipped-away segments too, or the dashes would shift as the view moves.
    m = std::fmod(m + l, period);
  }
}

void shortenForArrows(std::span<Point> q, std::string_view arrows, float z) {
  if (q.size() < 2 || arrows == doc::ArrowsNone) return;
  // Any value other than none or both means one head, at the end. On a two-point line the second
  // pull measures the already shortened line: length 4 at z 2 with both heads ends up from 0.75 to
  // 3.
  pullBack(q[q.size() - 1], q[q.size() - 2], z);
  if (arrows == doc::ArrowsBoth) pullBack(q[0], q[1], z);
}

void paintConnectionArrows(Painter& p, std::span<const Point> pts, std::string_view arrows,
                           float z, Color c) {
  if (pts.size() < 2 || arrows == doc::ArrowsNone) return;
  size_t n = pts.size();
  arrowHead(p, pts[n - 1], pts[n - 2], z, c);
  if (arrows == doc::ArrowsBoth) arrowHead(p, pts[0], pts[1], z, c);
}

void paintConnectionStroke(Painter& p, std::span<const Point> pts, std::string_view arrows,
                           bool dashed, float z, Rect clip, Color c) {
  // A copy, because shortening moves the ends and pts may be the route's cached screen points.
  smallPoints<32> line(pts);
  shortenForArrows({line.data(), line.n}, arrows, z);
  if (dashed) {
    paintConnectionDashes(p, line.span(), 2 * z, z, clip, c);
  } else {
    paintConnectionLine(p, line.span(), 2 * z, c);
  }
  paintConnectionArrows(p, line.span(), arrows, z, c);
}

// ---- the layer ----

void paintConnections(Painter& p, connectionState& s, const connectionPaint& how, Rect layer) {
  const vexo::ui::Theme& t = p.Theme();
  float z = float(how.cam.Z);
  for (const doc::ID& id : s.order) {
    auto it = s.routes.find(id);
    if (it == s.routes.end() || !it->second) continue;
    connectionRoute& r = *it->second;
    if (!inViewport(r.bounds, how.cam, how.vw, how.vh, 240)) continue;
    const std::vector<Point>& pts = connectionScreen(r, how.cam);
    bool selected = id == s.selected && !how.preview;
    // Painted before the stroke so that it shows only as a rim, 1.5·z on each side of the 2·z
    // line.
    if (selected) paintConnectionLine(p, pts, 5 * z, t.Accent.Alpha(0.2f));
    paintConnectionStroke(p, pts, r.edge.Arrows, r.edge.Dashed, z, layer,
                          connectionColor(t, r.edge.Color));
    // Must run before r.text is used, since it shapes the text; a width of 0 means the text may be
    // null or out of date.
    Rect box = connectionLabelRect(r, how.cam);
    if (!(box.W > 0) || s.editing == id) continue;
    p.Fill(box, how.canvas, 4 * z);
    if (selected) p.Stroke(box, t.Accent.Alpha(0.4f), 4 * z, 1);
    p.TextLayout(r.text, box.X + 6 * z, box.Y + 3 * z, t.Text);
  }
}

// ---- hit testing ----

doc::ID connectionHit(connectionState& s, const doc::Camera& cam, double x, double y) {
  if (!(cam.Z > 0)) return {};
  editor::Vec at{x / cam.Z - cam.X, y / cam.Z - cam.Y};
  // Eight screen pixels in canvas units: 4 at zoom 2, 16 at zoom 0.5.
  const double reach = 8 / cam.Z;
  for (auto it = s.order.rbegin(); it != s.order.rend(); ++it) {
    auto r = s.routes.find(*it);
    if (r == s.routes.end() || !r->second) continue;
    // The label is tested in screen units, and before the bounds check, because its box can reach
    // beyond the route's bounds. A line drawn later still wins over the label of an earlier
    // connection.
    Rect box = connectionLabelRect(*r->second, cam);
    if (box.W > 0 && box.X <= x && x <= box.X + box.W && box.Y <= y && y <= box.Y + box.H) {
      return *it;
    }
    // A line further than the reach from its route's bounds cannot be hit: most of a large
    // canvas's connections are ruled out without measuring their paths.
    const editor::Box& b = r->second->bounds;
    if (at.X < b.X - reach || at.X > b.Right() + reach || at.Y < b.Y - reach ||
        at.Y > b.Bottom() + reach) {
      continue;
    }
    if (editor::PathClosest(r->second->points, at).first <= reach) return *it;
  }
  return {};
}

}  // namespace plenith::cards
