// Painting: items in their order, each through the hook when one is set, otherwise shapes,
// end markers, picture and label. Curves are cubic pieces of at most a quarter turn.
#include "vexo/internal/mermaid/paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexo::mermaid {

namespace {

using base::PointD;
using base::RectD;

// An elliptical arc from angle a0 to a1 (radians, clockwise on screen from three o'clock),
// starting with a line or a move to its first point.
void arcTo(PathD& p, PointD c, double rx, double ry, double a0, double a1, bool move) {
  PointD start{c.X + rx * std::cos(a0), c.Y + ry * std::sin(a0)};
  if (move) {
    p.MoveTo(start);
  } else {
    p.LineTo(start);
  }
  // A sweep of a full turn gives exactly 4 pieces. Subtracting 1e-9 keeps a rounding error just
  // above 4 from adding a fifth, and the minimum of 1 keeps a zero sweep from dividing by zero on
  // the next line.
  int pieces = std::max(1, int(std::ceil(std::abs(a1 - a0) / (std::numbers::pi / 2) - 1e-9)));
  // k is how far along the tangent a control point sits, in radii, for a cubic to follow an arc of
  // this step: about 0.5523 for a quarter turn. When a1 is below a0 both step and k are negative,
  // so backward arcs need no case of their own.
  double step = (a1 - a0) / pieces, k = 4.0 / 3 * std::tan(step / 4);
  for (int i = 0; i < pieces; i++) {
    double t0 = a0 + step * i, t1 = t0 + step;
    PointD e{c.X + rx * std::cos(t1), c.Y + ry * std::sin(t1)};
    // The controls lie on the tangents at the two ends of the piece, forward from t0 and back from
    // t1, so neighbouring pieces join without a kink.
    PointD c1{c.X + rx * (std::cos(t0) - k * std::sin(t0)), c.Y + ry * (std::sin(t0) + k * std::cos(t0))};
    PointD c2{c.X + rx * (std::cos(t1) + k * std::sin(t1)), c.Y + ry * (std::sin(t1) - k * std::cos(t1))};
    p.CubeTo(c1, c2, e);
  }
}

PathD ellipse(PointD c, double rx, double ry) {
  PathD p;
  arcTo(p, c, rx, ry, 0, 2 * std::numbers::pi, true);
  p.Close();
  return p;
}

PathD roundRect(const RectD& r, double rad) {
  // Corners wider than half the shorter side would overlap: a 100 by 20 box asked for a radius of
  // 14 gets 10. The stadium shape passes half its height and needs this limit when the box is
  // taller than wide.
  rad = std::clamp(rad, 0.0, std::min(r.W, r.H) / 2);
  PathD p;
  if (rad <= 0) {
    p.MoveTo({r.X, r.Y}).LineTo({r.Right(), r.Y}).LineTo({r.Right(), r.Bottom()}).LineTo({r.X, r.Bottom()}).Close();
    return p;
  }
  constexpr double q = std::numbers::pi / 2;
  // The corners run clockwise from the left side. The first one moves, and the lines that start
  // the other three are the top, right and bottom sides; Close adds the left one. Reordering them
  // would draw the sides across the box.
  arcTo(p, {r.X + rad, r.Y + rad}, rad, rad, 2 * q, 3 * q, true);
  arcTo(p, {r.Right() - rad, r.Y + rad}, rad, rad, 3 * q, 4 * q, false);
  arcTo(p, {r.Right() - rad, r.Bottom() - rad}, rad, rad, 0, q, false);
  arcTo(p, {r.X + rad, r.Bottom() - rad}, rad, rad, q, 2 * q, false);
  p.Close();
  return p;
}

PathD polygon(std::initializer_list<PointD> pts) {
  PathD p;
  bool first = true;
  for (PointD q : pts) {
    if (first) {
      p.MoveTo(q);
    } else {
      p.LineTo(q);
    }
    first = false;
  }
  p.Close();
  return p;
}

PathD polyline(std::span<const PointD> pts) {
  PathD p;
  for (size_t i = 0; i < pts.size(); i++) {
    if (i == 0) {
      p.MoveTo(pts[i]);
    } else {
      p.LineTo(pts[i]);
    }
  }
  return p;
}

// Zero alpha stands for no paint at all, which is how ResolveStyle says that an item has no fill
// or no outline.
bool visible(Color c) { return c.A > 0; }

// The point an end of a route is approached from: the nearest one apart from it, so a
// zero-length last segment still leaves the end its direction; the end itself when every
// point lies on it.
PointD approach(std::span<const PointD> pts, bool fromEnd) {
  size_t n = pts.size();
  // The points must not be empty, since an end is read before any test of the size. Both callers
  // return early for routes of fewer than two points.
  PointD tip = fromEnd ? pts[n - 1] : pts[0];
  for (size_t k = 1; k < n; k++) {
    PointD p = fromEnd ? pts[n - 1 - k] : pts[k];
    if (std::hypot(p.X - tip.X, p.Y - tip.Y) > 0) return p;
  }
  return tip;
}

// Alpha is not part of the packed value and keeps its default of 255, so colours made here are
// opaque.
Color rgb(uint32_t v) { return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// Weighted straight from the stored bytes, so the result runs from 0 to 255. The weights add up to
// 1, which makes a grey's luminance equal to its byte value.
double luminance(Color c) { return 0.2126 * c.R + 0.7152 * c.G + 0.0722 * c.B; }

}  // namespace

// The builders return the path itself so that calls chain; point slots that a command does not use
// stay zero.
PathD& PathD::MoveTo(PointD p) {
  Cmds.push_back({Op::Move, {p}});
  return *this;
}
PathD& PathD::LineTo(PointD p) {
  Cmds.push_back({Op::Line, {p}});
  return *this;
}
PathD& PathD::CubeTo(PointD c1, PointD c2, PointD p) {
  Cmds.push_back({Op::Cubic, {c1, c2, p}});
  return *this;
}
PathD& PathD::Close() {
  Cmds.push_back({Op::Close, {}});
  return *this;
}

const Theme& DefaultTheme() {
  // Built once and kept for the whole run, so painters may hold a reference to it. The colours are
  // matched to the roles by position, and the corner radius and stroke width keep their defaults
  // of 4 and 1.
  static const Theme t{rgb(0xf4f4f4), rgb(0x242424), rgb(0x666666), rgb(0x626262), rgb(0xfafafa), rgb(0xe8e8e8),
                       rgb(0x8c8c8c), rgb(0x4a4a4a), rgb(0x242424),
                       {rgb(0x505050), rgb(0xa0a0a0), rgb(0x707070), rgb(0xc0c0c0), rgb(0x383838), rgb(0x888888),
                        rgb(0x606060), rgb(0xb0b0b0)}};
  return t;
}

// Works from the item's kind, its line kind and its series number alone. Sizes stay in diagram
// units here; the painter applies the scale when it draws.
Style ResolveStyle(const Theme& t, const Item& it) {
  Style s;
  s.StrokeWidth = t.StrokeWidth;
  s.Text = t.Foreground;
  s.Radius = t.CornerRadius;
  Color none{0, 0, 0, 0};
  switch (it.Kind) {
    case ItemKind::Title: s.Fill = s.Stroke = none; break;
    case ItemKind::Cluster: s.Fill = t.AlternateSurface, s.Stroke = t.Border; break;
    case ItemKind::Node:
    case ItemKind::Participant: s.Fill = t.Surface, s.Stroke = t.Border; break;
    case ItemKind::Edge:
    case ItemKind::Message:
      // Fill and stroke are the same colour because filled end markers take the stroke colour and
      // should match their line.
      s.Fill = s.Stroke = t.Line;
      s.Dashed = it.Line == LineKind::Dotted;
      if (it.Line == LineKind::Thick) s.StrokeWidth *= 2.5;
      break;
    case ItemKind::Lifeline: s.Fill = none, s.Stroke = t.Muted, s.Dashed = true; break;
    case ItemKind::Activation:
    case ItemKind::Note: s.Fill = t.AlternateSurface, s.Stroke = t.Border; break;
    case ItemKind::Block: s.Fill = t.AlternateSurface, s.Stroke = t.Border; break;
    case ItemKind::Slice:
    case ItemKind::Legend: {
      // Series numbers wrap around the eight colours, so 9 takes colour 1, and a negative number
      // is raised to 0 before it is converted to an unsigned index.
      s.Fill = t.Series[size_t(std::max(0, it.Series)) % t.Series.size()];
      s.Stroke = it.Kind == ItemKind::Slice ? t.Background : none;
      // The share inside a slice in whichever of the two text roles stands out more.
      if (it.Kind == ItemKind::Slice) {
        // With the default look, a 0x50 slice (80) is 44 from the foreground (36) and 164 from the
        // background (244), so its text takes the background colour. A tie goes to the foreground.
        double l = luminance(s.Fill);
        s.Text = std::abs(l - luminance(t.Foreground)) >= std::abs(l - luminance(t.Background)) ? t.Foreground : t.Background;
      }
      break;
    }
  }
  return s;
}

// The canvas, diagram and look are held by reference and must outlive the painter. The test for a
// positive scale also turns a NaN into 1.
ItemPainter::ItemPainter(Canvas& canvas, const Diagram& d, const Theme& look, double scale, PointD at)
    : canvas_(canvas), d_(d), look_(look), scale_(scale > 0 ? scale : 1), origin_(at) {}

void ItemPainter::stroke(const PathD& p, const Style& s, Color c) {
  // Written as a negated comparison so that a NaN width is rejected along with zero and negative
  // ones.
  if (!visible(c) || !(s.StrokeWidth > 0)) return;
  double w = s.StrokeWidth * scale_;
  // Dashes are 4 units on and 3 off at the painting scale, whatever the stroke width. The array
  // lives on this stack frame, so a canvas must not keep the span after the call.
  std::array<double, 2> dash{4 * scale_, 3 * scale_};
  canvas_.Stroke(p, w, c, s.Dashed ? std::span<const double>(dash) : std::span<const double>());
}

void ItemPainter::nodeShape(const Item& it, const Style& s) {
  RectD r = at(it.Box);
  // The box is already in pixels here, so further lengths below need the scale applied unless they
  // derive from the box. m, half the height, sets how far slanted sides lean in.
  double x = r.X, y = r.Y, R = r.Right(), B = r.Bottom(), cx = x + r.W / 2, cy = y + r.H / 2, m = r.H / 2;
  auto draw = [&](const PathD& p) {
    if (visible(s.Fill)) canvas_.Fill(p, s.Fill);
    stroke(p, s, s.Stroke);
  };
  switch (it.NodeShape) {
    case Shape::Rect: draw(roundRect(r, s.Radius * scale_)); break;
    // With the default radius of 4 this gives 10 units, and a look with smaller corners still gets
    // 10, so the shape stays distinct from a plain rectangle.
    case Shape::Rounded: draw(roundRect(r, std::max(2.5 * s.Radius, 10.0) * scale_)); break;
    case Shape::Stadium: draw(roundRect(r, r.H / 2)); break;
    case Shape::Subroutine: {
      draw(roundRect(r, 0));
      double in = 8 * scale_;
      PathD bars;
      bars.MoveTo({x + in, y}).LineTo({x + in, B}).MoveTo({R - in, y}).LineTo({R - in, B});
      stroke(bars, s, s.Stroke);
      break;
    }
    case Shape::Cylinder: {
      // The depth of the curved ends is limited by the width, so a narrow cylinder does not get
      // caps out of proportion to it.
      double ry = std::min(r.W / 6, d_.FontSize * 0.6 * scale_), rx = r.W / 2;
      constexpr double pi = std::numbers::pi;
      PathD body;
      body.MoveTo({x, y + ry}).LineTo({x, B - ry});
      // Running from pi down to 0 passes the lowest point of the ellipse, so the bottom bulges
      // down to the box's edge; the arc from 0 to -pi below passes the highest point and forms the
      // back of the top.
      arcTo(body, {cx, B - ry}, rx, ry, pi, 0, false);
      body.LineTo({R, y + ry});
      arcTo(body, {cx, y + ry}, rx, ry, 0, -pi, false);
      body.Close();
      draw(body);
      // The front half of the top ellipse is stroked as a path of its own, because as part of the
      // body it would change the filled area.
      PathD rim;
      arcTo(rim, {cx, y + ry}, rx, ry, pi, 0, true);
      stroke(rim, s, s.Stroke);
      break;
    }
    case Shape::Circle: draw(ellipse({cx, cy}, std::min(r.W, r.H) / 2, std::min(r.W, r.H) / 2)); break;
    case Shape::DoubleCircle: {
      double rad = std::min(r.W, r.H) / 2;
      draw(ellipse({cx, cy}, rad, rad));
      stroke(ellipse({cx, cy}, rad - 5 * scale_, rad - 5 * scale_), s, s.Stroke);
      break;
    }
    case Shape::Asymmetric: draw(polygon({{x, y}, {R, y}, {R, B}, {x, B}, {x + m, cy}})); break;
    case Shape::Rhombus: draw(polygon({{cx, y}, {R, cy}, {cx, B}, {x, cy}})); break;
    case Shape::Hexagon: draw(polygon({{x + m, y}, {R - m, y}, {R, cy}, {R - m, B}, {x + m, B}, {x, cy}})); break;
    case Shape::Parallelogram: draw(polygon({{x + m, y}, {R, y}, {R - m, B}, {x, B}})); break;
    case Shape::ParallelogramAlt: draw(polygon({{x, y}, {R - m, y}, {R, B}, {x + m, B}})); break;
    case Shape::Trapezoid: draw(polygon({{x + m, y}, {R - m, y}, {R, B}, {x, B}})); break;
    case Shape::TrapezoidAlt: draw(polygon({{x, y}, {R, y}, {R - m, B}, {x + m, B}})); break;
  }
}

// How far an end marker reaches back along its line, in pixels.
static double markerLength(const Diagram& d, double scale) { return std::max(6.0, 0.5 * d.FontSize) * scale; }

void ItemPainter::Shapes(const Item& it, const Style& s) {
  switch (it.Kind) {
    case ItemKind::Title:
      break;
    case ItemKind::Cluster:
    case ItemKind::Note:
    case ItemKind::Activation:
    case ItemKind::Participant: {
      // An actor has no box: Picture draws a figure in its place.
      if (it.Kind == ItemKind::Participant && it.Actor) break;
      PathD p = roundRect(at(it.Box), it.Kind == ItemKind::Activation ? 0 : s.Radius * scale_);
      if (visible(s.Fill)) canvas_.Fill(p, s.Fill);
      stroke(p, s, s.Stroke);
      break;
    }
    case ItemKind::Node:
      nodeShape(it, s);
      break;
    case ItemKind::Edge:
    case ItemKind::Message:
    case ItemKind::Lifeline: {
      if (it.Route.size() < 2) break;
      std::vector<PointD> pts;
      pts.reserve(it.Route.size());
      for (PointD p : it.Route) pts.push_back(at(p));
      // Lines stop where a filled arrowhead begins, so its tip stays sharp.
      auto pull = [&](PointD& end, PointD from, EdgeEnd e) {
        // Open, circle and cross ends leave the line at its full length.
        if (e != EdgeEnd::Arrow) return;
        double dx = end.X - from.X, dy = end.Y - from.Y, len = std::hypot(dx, dy);
        // The line stops at 0.8 of the marker's length, slightly inside the head, so no gap shows
        // at its base. With a font size of 16 at scale 1 the head is 8 long and the line ends 6.4
        // before the tip.
        double back = std::min(markerLength(d_, scale_) * 0.8, len);
        if (len > 0) end = {end.X - dx / len * back, end.Y - dy / len * back};
      };
      // Both directions are taken before either end moves. On a two-point route shorter than the
      // pull, the end lands on the start, and the start's direction could no longer be found.
      PointD endFrom = approach(pts, true), startFrom = approach(pts, false);
      pull(pts.back(), endFrom, it.End);
      pull(pts.front(), startFrom, it.Start);
      stroke(polyline(pts), s, s.Stroke);
      break;
    }
    case ItemKind::Block: {
      RectD r = at(it.Box);
      // A hook may have changed the style, so the frame is forced solid and the dividers dashed
      // whatever it says.
      Style solid = s;
      solid.Dashed = false;
      stroke(roundRect(r, 0), solid, s.Stroke);
      // The keyword's tab, with its lower right corner cut.
      double th = (d_.LineHeight + 0.4 * d_.FontSize) * scale_;
      // The tab ends half a font size before the label's box; when that leaves no width, no tab is
      // drawn.
      double tw = (it.LabelBox.X - it.Box.X - 0.5 * d_.FontSize) * scale_;
      if (tw > 0) {
        double cut = std::min(th / 2, tw / 3);
        PathD tab = polygon({{r.X, r.Y}, {r.X + tw, r.Y}, {r.X + tw, r.Y + th - cut}, {r.X + tw - cut, r.Y + th}, {r.X, r.Y + th}});
        if (visible(s.Fill)) canvas_.Fill(tab, s.Fill);
        stroke(tab, solid, s.Stroke);
      }
      Style dashed = s;
      dashed.Dashed = true;
      for (const Divider& dv : it.Dividers) {
        PathD line;
        double y = origin_.Y + dv.Y * scale_;
        line.MoveTo({r.X, y}).LineTo({r.Right(), y});
        stroke(line, dashed, s.Stroke);
      }
      break;
    }
    case ItemKind::Slice: {
      PointD c = at(it.Centre);
      double rad = it.Radius * scale_;
      PathD p;
      // A full circle is drawn as an ellipse, because the wedge path would show a line from the
      // centre to the rim.
      if (it.Sweep >= 360) {
        p = ellipse(c, rad, rad);
      } else {
        // Slice angles start at twelve o'clock and arcTo's at three, hence the 90 degrees: a start
        // of 0 with a sweep of 90 covers the top right quarter.
        double a0 = (it.StartAngle - 90) * std::numbers::pi / 180, a1 = (it.StartAngle + it.Sweep - 90) * std::numbers::pi / 180;
        p.MoveTo(c);
        arcTo(p, c, rad, rad, a0, a1, false);
        p.Close();
      }
      if (visible(s.Fill)) canvas_.Fill(p, s.Fill);
      stroke(p, s, s.Stroke);
      break;
    }
    case ItemKind::Legend:
      if (visible(s.Fill)) canvas_.Fill(roundRect(at(it.Box), 0), s.Fill);
      break;
  }
}

void ItemPainter::end(PointD tip, PointD from, EdgeEnd e, const Style& s) {
  double dx = tip.X - from.X, dy = tip.Y - from.Y, len = std::hypot(dx, dy);
  // Without a length there is no direction to point the marker in, and the division below would
  // fail.
  if (e == EdgeEnd::None || !(len > 0)) return;
  double ux = dx / len, uy = dy / len, L = markerLength(d_, scale_), w = L * 0.4;
  // For a tip at (40, 50) reached from (0, 50) with L = 8, the base is (32, 50) and the corners
  // are (32, 53.2) and (32, 46.8).
  PointD base{tip.X - ux * L, tip.Y - uy * L};
  PointD left{base.X - uy * w, base.Y + ux * w}, right{base.X + uy * w, base.Y - ux * w};
  // The outline of a marker stays solid even on a dotted edge, where dashes would break up so
  // small a shape.
  Style solid = s;
  solid.Dashed = false;
  switch (e) {
    case EdgeEnd::None: break;
    case EdgeEnd::Arrow: canvas_.Fill(polygon({tip, left, right}), s.Stroke); break;
    case EdgeEnd::Open: {
      PathD p;
      p.MoveTo(left).LineTo(tip).LineTo(right);
      stroke(p, solid, s.Stroke);
      break;
    }
    case EdgeEnd::Circle: {
      double r = L * 0.35;
      // The centre sits one radius back along the line, so the circle touches the tip instead of
      // covering it.
      canvas_.Fill(ellipse({tip.X - ux * r, tip.Y - uy * r}, r, r), s.Stroke);
      break;
    }
    case EdgeEnd::Cross: {
      double h = L * 0.35;
      PointD c{tip.X - ux * h, tip.Y - uy * h};
      PathD p;
      // The cross keeps its diagonals at 45 degrees to the screen and does not turn with the line.
      p.MoveTo({c.X - h, c.Y - h}).LineTo({c.X + h, c.Y + h}).MoveTo({c.X - h, c.Y + h}).LineTo({c.X + h, c.Y - h});
      Style thick = solid;
      thick.StrokeWidth = std::max(s.StrokeWidth, 1.5 * look_.StrokeWidth);
      stroke(p, thick, look_.Critical);
      break;
    }
  }
}

void ItemPainter::Markers(const Item& it, const Style& s) {
  if ((it.Kind != ItemKind::Edge && it.Kind != ItemKind::Message) || it.Route.size() < 2) return;
  std::vector<PointD> pts;
  pts.reserve(it.Route.size());
  for (PointD p : it.Route) pts.push_back(at(p));
  // Markers use the unshortened route, so their tips lie on its real ends although Shapes stops
  // the line earlier. The end is drawn before the start.
  end(pts.back(), approach(pts, true), it.End, s);
  end(pts.front(), approach(pts, false), it.Start, s);
  if (it.Number > 0) {
    // This is just the disc; Label writes the number on it later, in the background colour.
    double r = 0.55 * d_.FontSize * scale_;
    canvas_.Fill(ellipse(at(it.Route[0]), r, r), look_.Accent);
  }
}

void ItemPainter::Picture(const Item& it, const Style& s) {
  if (it.Kind != ItemKind::Participant || !it.Actor) return;
  // A figure: head, body, arms and legs in the top of the box.
  double u = d_.FontSize * scale_;
  // With a font size of 16 at scale 1 the neck is 15.2 below the box's top, the hip 29.6 and the
  // feet 40.8. The figure follows the font size, not the box's height.
  RectD r = at(it.Box);
  double cx = r.X + r.W / 2, top = r.Y + 0.15 * u, head = 0.4 * u;
  PathD h = ellipse({cx, top + head}, head, head);
  if (visible(s.Fill)) canvas_.Fill(h, s.Fill);
  Style solid = s;
  solid.Dashed = false;
  stroke(h, solid, s.Stroke);
  double neck = top + 2 * head, hip = neck + 0.9 * u, feet = hip + 0.7 * u;
  PathD b;
  b.MoveTo({cx, neck}).LineTo({cx, hip});
  b.MoveTo({cx - 0.6 * u, neck + 0.3 * u}).LineTo({cx + 0.6 * u, neck + 0.3 * u});
  b.MoveTo({cx - 0.5 * u, feet}).LineTo({cx, hip}).LineTo({cx + 0.5 * u, feet});
  stroke(b, solid, s.Stroke);
}

void ItemPainter::lines(const std::vector<std::string>& ls, const RectD& box, Color c, Align a) {
  if (!visible(c)) return;
  RectD r = at(box);
  double lh = d_.LineHeight * scale_, size = d_.FontSize * scale_;
  for (size_t i = 0; i < ls.size(); i++) {
    // An empty line draws nothing but keeps its row, since the position comes from the index.
    if (ls[i].empty()) continue;
    double x = a == Align::Centre ? r.X + r.W / 2 : r.X;
    canvas_.Text(ls[i], x, r.Y + lh * double(i), size, c, a);
  }
}

void ItemPainter::Label(const Item& it, const Style& s) {
  switch (it.Kind) {
    case ItemKind::Edge:
      if (it.Lines.empty()) return;
      // The plate hides the stretch of line behind the text, so labels have to be painted after
      // the shapes.
      canvas_.Fill(roundRect(at(it.LabelBox), 2 * scale_), look_.Background);
      lines(it.Lines, it.LabelBox, s.Text, Align::Centre);
      return;
    case ItemKind::Legend: lines(it.Lines, it.LabelBox, s.Text, Align::Left); return;
    case ItemKind::Block: {
      double pad = 0.5 * d_.FontSize;
      // The width can be 0 because left-aligned text uses just the box's left edge.
      lines({it.Keyword}, {it.Box.X + pad, it.Box.Y + 0.2 * d_.FontSize, 0, d_.LineHeight}, s.Text, Align::Left);
      lines(it.Lines, it.LabelBox, s.Text, Align::Centre);
      for (const Divider& dv : it.Dividers) lines(dv.Lines, dv.LabelBox, s.Text, Align::Centre);
      return;
    }
    case ItemKind::Message:
      lines(it.Lines, it.LabelBox, s.Text, Align::Centre);
      if (it.Number > 0 && !it.Route.empty()) {
        PointD c = it.Route[0];
        double sz = 0.75 * d_.FontSize;
        // A box of no width centres the text on the route's first point. Its top is raised by half
        // of 0.75 line heights, to match the smaller digits.
        RectD box{c.X, c.Y - d_.LineHeight * 0.75 / 2, 0, d_.LineHeight};
        RectD r = at(box);
        canvas_.Text(std::to_string(it.Number), r.X, r.Y, sz * scale_, look_.Background, Align::Centre);
      }
      return;
    default: lines(it.Lines, it.LabelBox, s.Text, Align::Centre); return;
  }
}

void ItemPainter::Default(const Item& it, const Style& s) {
  Shapes(it, s);
  Markers(it, s);
  Picture(it, s);
  Label(it, s);
}

void Paint(Canvas& canvas, const Diagram& d, const PaintOptions& o, PointD at) {
  // Both choices are existing objects, so this binds without a copy; a look passed by the caller
  // has to last until painting ends.
  const Theme& look = o.Look ? *o.Look : DefaultTheme();
  ItemPainter p(canvas, d, look, o.Scale, at);
  for (const Item& it : d.Items) {
    // The style is a fresh copy for each item, so what a hook changes does not carry over to the
    // next one.
    Style s = ResolveStyle(look, it);
    if (o.Hook) {
      // The callback refers to the same style object, so changes made by the hook before calling
      // it show in the default drawing. It refers to locals of this loop and must not be kept
      // after the hook returns.
      o.Hook(p, it, s, [&] { p.Default(it, s); });
    } else {
      p.Default(it, s);
    }
  }
}

}  // namespace vexo::mermaid
