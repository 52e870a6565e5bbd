// Polylines: on the GPU an opaque stroke is one capsule per segment (overlaps cannot show);
// anywhere else the points become a round-capped path stroke.
#include <cmath>

#include "vexo/ui/engine/internal.h"
#include "vexo/ui/path.h"
#include "vexo/ui/stroke.h"

namespace vexo::ui {

using namespace detail;

namespace detail {

// Each capsule is a rounded rect in the segment's own frame, starting at the origin and running
// along x; the op's transform puts it in place. A segment 10 long with w = 4 gives {-2, -2, 14,
// 4}, so the round ends reach half a width past both points and cover the joins.
void capsules(const flatPath& f, float w, Color c, uint16_t wide, const scene::Affine& base,
              std::vector<scene::Op>& out) {
  for (size_t i = 0; i < f.len(); i++) {
    auto [s0, e] = f.poly(i);
    for (size_t j = s0; j + 1 < e; j++) {
      Point a = f.pts[j], b = f.pts[j + 1];
      float len = std::hypot(b.X - a.X, b.Y - a.Y);
      // Finite points can lie so far apart that their difference overflows.
      if (!std::isfinite(len)) continue;
      scene::Affine m;
      if (len > 0) {
        float cs = (b.X - a.X) / len, sn = (b.Y - a.Y) / len;
        if (!(cs == 1 && sn == 0 && a.X == 0 && a.Y == 0)) {
          m = scene::Translation(a.X, a.Y).Mul(scene::Matrix(cs, sn, -sn, cs, 0, 0));
        }
      } else if (a.X != 0 || a.Y != 0) {
        // Two equal points have no direction, so they become an unrotated dot.
        m = scene::Translation(a.X, a.Y);
      }
      scene::Op op;
      op.Rect = {-w / 2, -w / 2, len + w, w};
      op.Radii = {w / 2, w / 2, w / 2, w / 2};
      op.Color = c.scene();
      op.Wide = wide;
      op.Opacity = 1;
      op.Transform = base.Mul(m);
      out.push_back(std::move(op));
    }
  }
}

}  // namespace detail

void Painter::StrokePolyline(std::span<const Point> pts, float width, Color c) {
  // The negated comparison also turns away a NaN width.
  if (!(width > 0) || !std::isfinite(width) || c.A == 0) return;
  flatPath* f = pathFlat();
  if (!f) return;
  f->reset();
  size_t begin = 0;
  for (Point p : pts) {
    Point d{p.X * scale, p.Y * scale};
    // A point that is not finite splits the line: a, b, NaN, c, d draws a-b and c-d with nothing
    // between them.
    if (!std::isfinite(d.X) || !std::isfinite(d.Y)) {
      f->end(begin, false);
      begin = f->pts.size();
      continue;
    }
    f->pts.push_back(d);
  }
  f->end(begin, false);
  const float w = width * scale;
  if (!std::isfinite(w) || f->len() == 0) return;
  if (!(c.A == 255 && opacity == 1 && Accelerated())) {
    drawPathPaint(*f, nullptr, nullptr, w, c);
    return;
  }
  capsules(*f, w, c, wide(&c, nullptr, nullptr), transform.Pixels(scale), s->Ops);
}

}  // namespace vexo::ui
