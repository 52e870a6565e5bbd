// Stroke outlines of flattened paths: the pieces come from the SVG stroker (all wound the same
// way, so their non-zero union is the stroked area) and are swept into coverage.
#include "vexo/ui/stroke.h"

namespace vexo::ui::detail {

namespace {
using svg::detail::point;

// The SVG stroker numbers caps butt, round, square and joins miter, round, bevel.
uint8_t svgCap(LineCap c) { return c == RoundCap ? 1 : c == SquareCap ? 2 : 0; }
uint8_t svgJoin(LineJoin j) { return j == RoundJoin ? 1 : j == MiterJoin ? 0 : 2; }
}  // namespace

void strokeInto(vec::Sweep& r, strokeBufs& b, const flatPath& f, float hw, float x0, float y0) {
  b.cuts = 0;
  b.out.reset();
  b.st.hw = hw;
  b.st.cap = svgCap(f.cap);
  b.st.join = svgJoin(f.join);
  b.st.miter = f.miter;
  // Round caps and joins follow the circle within this many pixels. A thin stroke's cap is
  // a few pixels of partial coverage, where 0.1 px is below what anti-aliasing shows.
  b.st.tol = hw < 1 ? 0.1 : 0.02;
  b.st.runs = true;
  b.st.out = &b.out;
  b.pattern.assign(f.dash.begin(), f.dash.end());
  pathRoutines::dashFn dash = nullptr;
  if (!b.pattern.empty()) {
    installDash();  // a flat path may be made without a Path
    dash = routines().dash.load(std::memory_order_acquire);
  }
  for (size_t i = 0; i < f.len(); i++) {
    auto [s, e] = f.poly(i);
    b.line.reset();
    b.line.start();
    for (size_t j = s; j < e; j++) b.line.add({double(f.pts[j].X) - x0, double(f.pts[j].Y) - y0});
    b.line.end(f.closed[i]);
    if (!b.pattern.empty() && b.cuts < kMaxDashCuts) {
      b.dashed.reset();
      double phase = i < f.phase.size() ? f.phase[i] : 0;
      dash(b.line, b.pattern, b.dashed, kMaxDashCuts - b.cuts, phase);
      b.cuts += int64_t(b.dashed.len());
      b.st.stroke(b.dashed);
    } else {
      b.st.stroke(b.line);
    }
  }
  for (size_t i = 0; i < b.out.len(); i++) {
    auto [p, e] = b.out.poly(i);
    r.MoveTo(p->x, p->y);
    for (++p; p != e; ++p) r.LineTo(p->x, p->y);
    r.ClosePath();
  }
}

void fillInto(vec::Sweep& r, const flatPath& f, float x0, float y0) {
  for (size_t i = 0; i < f.len(); i++) {
    auto [s, e] = f.poly(i);
    r.MoveTo(double(f.pts[s].X) - x0, double(f.pts[s].Y) - y0);
    for (size_t j = s + 1; j < e; j++) r.LineTo(double(f.pts[j].X) - x0, double(f.pts[j].Y) - y0);
    r.ClosePath();
  }
}

}  // namespace vexo::ui::detail
