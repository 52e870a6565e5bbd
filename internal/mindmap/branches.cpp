/*
 * Turns a laid-out map into pixel polylines and hands them to a sink, so the same geometry can be
 * recorded or painted. branchLines walks the topics after the root, finds each parent by index and
 * sends a summary's bracket or a curve, underlined from depth 2 on. Coordinates stay in card units
 * until CardToPixels converts them.
 */
#include "internal/mindmap/branches.h"

#include <algorithm>

namespace plenith::mindmap {

using vexo::base::Point;

namespace {

constexpr int curveSteps = 16, bracketSteps = 8;

// Appends a quadratic piece sampled at t = k/8, k = 0…8.
void quadratic(std::array<Point, 38>& pts, size_t& n, CardToPixels at, double x0, double y0,
               double cx, double cy, double x1, double y1) {
  // Both ends are included, so a call appends nine points; bracketLine's four calls and two single
  // points fill its array exactly.
  for (int k = 0; k <= bracketSteps; ++k) {
    double t = double(k) / bracketSteps, u = 1 - t;
    pts[n++] = at(u * u * x0 + 2 * u * t * cx + t * t * x1, u * u * y0 + 2 * u * t * cy + t * t * y1);
  }
}

}  // namespace

void bracketLine(CardToPixels at, const Placed& s, vexo::ui::Color c, const LineSink& out) {
  double b = s.BracketX, top = s.BracketTop, bottom = s.BracketBottom;
  // A quarter of the height caps the radius so that all rounded pieces fit: height 8 gives r = 2,
  // height 100 gives 6.
  double mid = (top + bottom) / 2, r = std::min(6.0, (bottom - top) / 4);
  double e = s.Left ? -12 : 12, f = b + e / 2;
  std::array<Point, 38> pts;
  size_t n = 0;
  quadratic(pts, n, at, b, top, f, top, f, top + r);
  pts[n++] = at(f, mid - r);
  quadratic(pts, n, at, f, mid - r, f, mid, b + e, mid);
  quadratic(pts, n, at, b + e, mid, f, mid, f, mid + r);
  pts[n++] = at(f, bottom - r);
  quadratic(pts, n, at, f, bottom - r, f, bottom, b, bottom);
  out(std::span<const Point>(pts.data(), n), float(1.5 * at.Z), c);
}

void branchLines(const Layout& l, const BranchColors& colors, CardToPixels at,
                 std::optional<editor::Box> view, const LineSink& out) {
  for (size_t i = 1; i < l.Topics.size(); ++i) {
    const Placed& t = l.Topics[i];
    int64_t pi = l.Parents[i];
    if (pi < 0) continue;
    const Placed& p = l.Topics[size_t(pi)];
    if (view) {
      // The two boxes together enclose the curve's ends and control points, hence the curve, even
      // when only the parent is in view.
      editor::Box bounds{t.X, t.Y, t.W, t.H};
      bounds = t.Summary ? bounds.Union({t.BracketX, t.BracketTop, 12, t.BracketBottom - t.BracketTop})
                         : bounds.Union({p.X, p.Y, p.W, p.H});
      if (!bounds.Overlaps(*view)) continue;
    }
    if (t.Summary) {
      bracketLine(at, t, t.Branch < 0 ? BracketGrey : colors(t.Branch), out);
      continue;
    }
    vexo::ui::Color c = colors(t.Branch);
    double width = t.Depth == 1 ? 3 : t.Depth == 2 ? 2 : 1.5;
    float w = float(width * at.Z);
    // From depth 2 on the joint is the bottom edge, where the underline runs: Y 20 and H 14 give y
    // = 34.
    double sx = t.Left ? p.X : p.X + p.W, sy = p.Depth < 2 ? p.Y + p.H / 2 : p.Y + p.H;
    double ex = t.Left ? t.X + t.W : t.X, ey = t.Depth < 2 ? t.Y + t.H / 2 : t.Y + t.H;
    // Sharing the middle x makes the curve leave and arrive horizontally.
    double m = sx + (ex - sx) / 2;
    std::array<Point, curveSteps + 1> pts;
    for (int k = 0; k <= curveSteps; ++k) {
      double s = double(k) / curveSteps, u = 1 - s;
      // Control points (m, sy) and (m, ey).
      double x = u * u * u * sx + 3 * u * u * s * m + 3 * u * s * s * m + s * s * s * ex;
      double y = u * u * u * sy + 3 * u * u * s * sy + 3 * u * s * s * ey + s * s * s * ey;
      pts[size_t(k)] = at(x, y);
    }
    // The points live on the stack, so a sink that keeps them must copy them.
    out(pts, w, c);
    if (t.Depth >= 2) {
      std::array<Point, 2> under{at(t.X, t.Y + t.H), at(t.X + t.W, t.Y + t.H)};
      out(under, w, c);
    }
  }
}

void paintBranchesIn(vexo::ui::Painter& p, const Layout& l, const BranchColors& colors, float x,
                     float y, float, float, double z, std::optional<editor::Box> view) {
  branchLines(l, colors, {x, y, float(z)}, view,
              [&p](std::span<const Point> pts, float w, vexo::ui::Color c) {
                p.StrokePolyline(pts, w, c);
              });
}

void paintBracket(vexo::ui::Painter& p, CardToPixels at, const Placed& s, vexo::ui::Color c) {
  bracketLine(at, s, c, [&p](std::span<const Point> pts, float w, vexo::ui::Color col) {
    p.StrokePolyline(pts, w, col);
  });
}

}  // namespace plenith::mindmap
