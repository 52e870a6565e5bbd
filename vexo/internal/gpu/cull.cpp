// Occlusion culling: ops that a later opaque plain fill hides entirely are skipped.
#include <algorithm>
#include <cmath>

#include "vexo/internal/gpu/internal.h"

namespace vexo::gpu {

using detail::clip;
using scene::Affine;
using scene::Kind;
using scene::Op;
using scene::Scene;

namespace detail {

Scissor visibleOf(const Scissor& s, float x, float y, float w, float h, float m) {
  if (s.Empty()) return {};
  Scissor v{std::max(floorEdge(double(x) - m), s.Left), std::max(floorEdge(double(y) - m), s.Top),
            std::min(ceilEdge(double(x) + w + m), s.Right),
            std::min(ceilEdge(double(y) + h + m), s.Bottom)};
  return v.Empty() ? Scissor{} : v;
}

Scissor glyphsVisible(const Scene& s, const Op& op, const Scissor& sc) {
  if (sc.Empty() || op.Start < 0 || op.Start >= op.End || size_t(op.End) > s.Glyphs.size()) {
    return {};
  }
  scene::Rect all;
  bool any = false, moved = false;
  for (int32_t i = op.Start; i < op.End; ++i) {
    const scene::Glyph& g = s.Glyphs[size_t(i)];
    scene::Rect b{roundAway(g.X), roundAway(g.Y), float(g.UW), float(g.VH)};
    if (op.Transform.Set || g.Transform.Set) {
      Affine t = g.Transform.Set ? op.Transform.Mul(g.Transform) : op.Transform;
      moved = moved || t.Set;
      b = t.Bounds(b);
    }
    if (!std::isfinite(b.X) || !std::isfinite(b.Y) || !std::isfinite(b.W) || !std::isfinite(b.H)) {
      b = scene::Everywhere;
    }
    if (!any) {
      all = b;
      any = true;
    } else {
      float x0 = std::min(all.X, b.X), y0 = std::min(all.Y, b.Y);
      float x1 = std::max(all.Right(), b.Right()), y1 = std::max(all.Bottom(), b.Bottom());
      all = {x0, y0, x1 - x0, y1 - y0};
    }
  }
  return visibleOf(sc, all.X, all.Y, all.W, all.H, cullMargin(moved));
}

}  // namespace detail

namespace {

bool candidate(const Op& op) {
  return op.Kind == Kind::Fill && op.Paint == scene::Paint::Solid && op.Color.A == 255 &&
         !op.Transform.Set && (op.Opacity == 0 || op.Opacity == 1);
}

}  // namespace

Scissor Builder::occluderOf(const Scene& s, const Op& op, const clip& c) const {
  if (!candidate(op) || c.masked || c.scissor.Empty() || !detail::finiteOp(op)) return {};
  if (std::any_of(c.radii.begin(), c.radii.end(), [](float v) { return v != 0; })) return {};
  if (Wide && op.Wide >= 1 && op.Wide <= s.Wide.size()) {
    const auto& w = s.Wide[op.Wide - 1];
    if ((w.Set & scene::WideColor) && w.Color[3] != 1) return {};
  }
  const scene::Rect& r = op.Rect;
  scene::Radii fit = scene::FitRadii(r, op.Radii);
  float m = *std::max_element(fit.begin(), fit.end());
  double D = op.Continuous ? 2 + 1.7 * double(m) : 2 + double(m);
  Scissor in{ceilEdge(r.X + D), ceilEdge(r.Y + D), floorEdge(double(r.X) + r.W - D),
             floorEdge(double(r.Y) + r.H - D)};
  std::array<float, 4> bw{};
  if (op.BorderColor.A != 0) {
    for (int i = 0; i < 4; ++i) bw[size_t(i)] = std::max(op.Border[size_t(i)], 0.0f);
    float widest = *std::max_element(bw.begin(), bw.end());
    if (widest > 0) {
      int32_t k = ceilEdge(widest);
      in = {in.Left + k, in.Top + k, in.Right - k, in.Bottom - k};
    }
  }
  if (m == 0) {
    const Scissor& sc = c.scissor;
    if (r.X <= float(sc.Left) && bw[3] == 0) in.Left = sc.Left;
    if (r.Y <= float(sc.Top) && bw[0] == 0) in.Top = sc.Top;
    if (double(r.X) + r.W >= double(sc.Right) && bw[1] == 0) in.Right = sc.Right;
    if (double(r.Y) + r.H >= double(sc.Bottom) && bw[2] == 0) in.Bottom = sc.Bottom;
  }
  Scissor cr{ceilEdge(c.rect.X), ceilEdge(c.rect.Y), floorEdge(double(c.rect.X) + c.rect.W),
             floorEdge(double(c.rect.Y) + c.rect.H)};
  in = in.Intersect(cr).Intersect(c.scissor);
  return in.Empty() ? Scissor{} : in;
}

void Builder::planCull(const Scene& s) {
  size_t n = s.Ops.size();
  culled_.assign(n, false);
  Culled = 0;
  if (NoCull || n <= 1) return;
  // Ops after the last fill that may occlude have nothing drawn over them to test against.
  size_t m = n;
  while (m > 0 && !candidate(s.Ops[m - 1])) --m;
  if (m == 0) return;
  plan_.assign(m, detail::cullInfo{});
  planStack_.clear();
  planTop_.clear();
  clip root = rootClip(s);
  root.maskSlot = -1;
  planStack_.push_back(root);
  planTop_.push_back(0);
  // The footprint needs only the rect and transform; the rest of the op's numbers are checked
  // when it is about to be culled, which is rarer.
  for (size_t i = 0; i < m; ++i) {
    const Op& op = s.Ops[i];
    int32_t top = planTop_.back();
    const Scissor& S = planStack_[size_t(top)].scissor;
    auto& p = plan_[i];
    float margin = detail::cullMargin(op.Transform.Set);
    auto footprint = [&](const scene::Rect& box) {
      scene::Rect b = op.Transform.Set ? op.Transform.Bounds(box) : box;
      p.vis = detail::visibleOf(S, b.X, b.Y, b.W, b.H, margin);
    };
    switch (op.Kind) {
      case Kind::Fill:
        if (!(op.Rect.W > 0) || !(op.Rect.H > 0) || !detail::finiteRect(op.Rect) ||
            !detail::finiteAffine(op.Transform)) {
          break;
        }
        footprint(op.Rect);
        if (candidate(op)) p.clip = top;
        break;
      case Kind::Shadow: {
        if (!detail::finiteRect(op.Rect) || !detail::finiteRect(op.Cast) ||
            !(std::fabs(op.Blur) <= MaxCoordinate) || !detail::finiteAffine(op.Transform)) {
          break;
        }
        bool inset = op.Inset && op.Cast.W > 0 && op.Cast.H > 0;
        if (!inset && !(op.Rect.W > 0 && op.Rect.H > 0)) break;
        scene::Rect box = inset ? op.Cast : op.Rect;
        float g = detail::shadowSupport(op.Blur);
        footprint({box.X - g, box.Y - g, box.W + 2 * g, box.H + 2 * g});
        break;
      }
      case Kind::GlyphRun:
        p.vis = S;
        break;
      case Kind::Image:
      case Kind::Hole:
        if (!(op.Rect.W > 0) || !(op.Rect.H > 0) || !detail::finiteRect(op.Rect) ||
            !detail::finiteAffine(op.Transform)) {
          break;
        }
        footprint(op.Rect);
        break;
      case Kind::PushClip: {
        const clip& C = planStack_[size_t(top)];
        clip e;
        if (int64_t(planTop_.size()) > MaxClipDepth) {
          e = C;
          e.scissor = {};
          e.bounds = {};
        } else {
          e = pushed(C, op, encloses_[i]);
        }
        planTop_.push_back(int32_t(planStack_.size()));
        planStack_.push_back(e);
        break;
      }
      case Kind::PopClip:
        if (planTop_.size() > 1) planTop_.pop_back();
        break;
      case Kind::Effect:
        if (op.Start >= 0 && size_t(op.Start) < s.Effects.size()) {
          const auto& e = s.Effects[size_t(op.Start)].Effect;
          p.barrier = e && e->Backdrop;
        }
        break;
      default:
        break;
    }
  }

  // The eight largest occluders drawn after the op. An occluder covers at most its rect grown
  // to whole pixels, so a fill that could not displace the smallest of a full list is never
  // measured.
  struct occluder {
    Scissor r;
    int64_t area = 0;
  };
  std::array<occluder, 8> occ{};
  size_t count = 0, smallest = 0;
  for (size_t i = m; i-- > 0;) {
    const auto& p = plan_[i];
    if (p.barrier) {
      count = 0;
      continue;
    }
    if (count > 0 && !p.vis.Empty()) {
      const Op& op = s.Ops[i];
      Scissor V = p.vis;
      if (op.Kind == Kind::GlyphRun) V = detail::glyphsVisible(s, op, V);
      bool hidden = false;
      if (!V.Empty()) {
        for (size_t k = 0; k < count && !hidden; ++k) hidden = occ[k].r.contains(V);
      }
      if (hidden && (op.Kind == Kind::GlyphRun || detail::finiteOp(op))) {
        culled_[i] = true;
        ++Culled;
      }
    }
    if (p.clip < 0) continue;
    const Op& op = s.Ops[i];
    if (count == occ.size() &&
        double(occ[smallest].area) >= (double(op.Rect.W) + 2) * (double(op.Rect.H) + 2)) {
      continue;
    }
    Scissor o = occluderOf(s, op, planStack_[size_t(p.clip)]);
    if (o.Empty()) continue;
    int64_t a = o.area();
    if (count < occ.size()) {
      occ[count++] = {o, a};
    } else if (occ[smallest].area < a) {
      occ[smallest] = {o, a};
    } else {
      continue;
    }
    if (count == occ.size()) {
      smallest = 0;
      for (size_t k = 1; k < count; ++k) {
        if (occ[k].area < occ[smallest].area) smallest = k;
      }
    }
  }
}

}  // namespace vexo::gpu
