// Occlusion culling: ops that a later opaque plain fill hides entirely are skipped.
#include <algorithm>
#include <climits>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vexo/internal/gpu/internal.h"

namespace vexo::gpu {

using detail::clip;
using scene::Affine;
using scene::Kind;
using scene::Op;
using scene::Scene;

namespace detail {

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

  // The forward pass only follows the clips, over the clip ops that markEnclosing found;
  // footprints are made in the backward pass, and only while there is an occluder to test
  // them against.
  plan_.clear();
  planStack_.clear();
  planTop_.clear();
  planEdges_.clear();
  auto edges = [](const Scissor& sc) {
    return std::array<float, 4>{float(sc.Left), float(sc.Top), float(sc.Right), float(sc.Bottom)};
  };
  clip root = rootClip(s);
  root.maskSlot = -1;
  planStack_.push_back(root);
  planEdges_.push_back(edges(root.scissor));
  planTop_.push_back(0);
  for (int64_t at : clipOps_) {
    size_t i = size_t(at);
    if (i >= m) break;
    const Op& op = s.Ops[i];
    if (op.Kind == Kind::PushClip) {
      const clip& C = planStack_[size_t(planTop_.back())];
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
      planEdges_.push_back(edges(e.scissor));
    } else if (op.Kind == Kind::PopClip && planTop_.size() > 1) {
      planTop_.pop_back();
    }
    plan_.push_back(planTop_.back());
  }

  // The eight largest occluders drawn after the op, kept by edge so that an op is tested
  // against all eight without branches; a free slot contains nothing. An occluder covers at
  // most its rect grown to whole pixels, so a fill that could not displace the smallest of a
  // full list is never measured.
  //
  // An op is culled by its footprint alone: one with broken numbers elsewhere is not drawn
  // either way.
  //
  // Every op is first asked a cheaper question in floats: whether a box that its footprint
  // certainly contains (its rect, clamped to the clip's scissor, without the margin and the
  // rounding outwards) lies inside an occluder. A footprint inside an occluder passes it, so
  // only the few ops that pass are measured exactly and have their other numbers checked.
  // Boxes with a coordinate of 2^23 or more (or not finite) skip the question, since float
  // sums there may round by more than the margin.
  constexpr size_t slots = 8;
  std::array<int32_t, slots> L, T, R, B;
  alignas(16) std::array<float, slots> fL, fT, fR, fB;
  std::array<int64_t, slots> area{};
  size_t count = 0, smallest = 0;
  auto clear = [&] {
    L.fill(INT32_MAX);
    T.fill(INT32_MAX);
    R.fill(INT32_MIN);
    B.fill(INT32_MIN);
    fL.fill(INFINITY);
    fT.fill(INFINITY);
    fR.fill(-INFINITY);
    fB.fill(-INFINITY);
    count = 0;
  };
  auto put = [&](size_t k, const Scissor& o, int64_t a) {
    L[k] = o.Left;
    T[k] = o.Top;
    R[k] = o.Right;
    B[k] = o.Bottom;
    fL[k] = float(o.Left);
    fT[k] = float(o.Top);
    fR[k] = float(o.Right);
    fB[k] = float(o.Bottom);
    area[k] = a;
  };
  auto covered = [&](const Scissor& V) {
    if (V.Empty()) return false;
#if defined(__SSE2__)
    // Four slots at a time: a slot fails on any edge of V outside it.
    const __m128i vl = _mm_set1_epi32(V.Left), vt = _mm_set1_epi32(V.Top);
    const __m128i vr = _mm_set1_epi32(V.Right), vb = _mm_set1_epi32(V.Bottom);
    for (size_t k = 0; k < slots; k += 4) {
      auto at = [k](const std::array<int32_t, slots>& a) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data() + k));
      };
      __m128i fail = _mm_or_si128(
          _mm_or_si128(_mm_cmpgt_epi32(at(L), vl), _mm_cmpgt_epi32(at(T), vt)),
          _mm_or_si128(_mm_cmpgt_epi32(vr, at(R)), _mm_cmpgt_epi32(vb, at(B))));
      if (_mm_movemask_ps(_mm_castsi128_ps(fail)) != 0xF) return true;
    }
    return false;
#else
    int hit = 0;
    for (size_t k = 0; k < slots; ++k) {
      hit |= int(L[k] <= V.Left) & int(T[k] <= V.Top) & int(V.Right <= R[k]) &
             int(V.Bottom <= B[k]);
    }
    return hit != 0;
#endif
  };
  // The cheap question for the box (x0, y0)-(x1, y1) under the clip's scissor S.
  auto mayBeCovered = [&](float x0, float y0, float x1, float y1,
                          const std::array<float, 4>& S) __attribute__((always_inline)) {
    constexpr float big = 8388608.0f;
    if (!(std::fabs(x0) < big && std::fabs(y0) < big && std::fabs(x1) < big &&
          std::fabs(y1) < big)) {
      return true;
    }
    x0 = std::max(x0, S[0]);
    y0 = std::max(y0, S[1]);
    x1 = std::min(x1, S[2]);
    y1 = std::min(y1, S[3]);
#if defined(__SSE2__)
    const __m128 vl = _mm_set1_ps(x0), vt = _mm_set1_ps(y0);
    const __m128 vr = _mm_set1_ps(x1), vb = _mm_set1_ps(y1);
    for (size_t k = 0; k < slots; k += 4) {
      __m128 in = _mm_and_ps(
          _mm_and_ps(_mm_cmple_ps(_mm_load_ps(fL.data() + k), vl),
                     _mm_cmple_ps(_mm_load_ps(fT.data() + k), vt)),
          _mm_and_ps(_mm_cmple_ps(vr, _mm_load_ps(fR.data() + k)),
                     _mm_cmple_ps(vb, _mm_load_ps(fB.data() + k))));
      if (_mm_movemask_ps(in) != 0) return true;
    }
    return false;
#else
    int hit = 0;
    for (size_t k = 0; k < slots; ++k) {
      hit |= int(fL[k] <= x0) & int(fT[k] <= y0) & int(x1 <= fR[k]) & int(y1 <= fB[k]);
    }
    return hit != 0;
#endif
  };
  // Whether the op may be covered, by the cheap question where it has one.
  // The clip of op i: the one after the last clip op at or before it (the root before any).
  size_t after = plan_.size();
  auto clipAt = [&](size_t i) __attribute__((always_inline)) {
    while (after > 0 && size_t(clipOps_[after - 1]) > i) --after;
    return after > 0 ? size_t(plan_[after - 1]) : size_t(0);
  };
  auto mayCull = [&](const Op& op, size_t at, bool sized) __attribute__((always_inline)) {
    if (op.Transform.Set) return true;
    const std::array<float, 4>& S = planEdges_[at];
    switch (op.Kind) {
      case Kind::Fill:
      case Kind::Image:
      case Kind::Hole: {
        if (!sized) return false;
        const scene::Rect& r = op.Rect;
        return mayBeCovered(r.X, r.Y, r.X + r.W, r.Y + r.H, S);
      }
      case Kind::Shadow: {
        bool inset = op.Inset && op.Cast.W > 0 && op.Cast.H > 0;
        if (!inset && !sized) return false;
        const scene::Rect& r = inset ? op.Cast : op.Rect;
        float g = detail::shadowSupport(op.Blur);
        float x0 = r.X - g, y0 = r.Y - g;
        return mayBeCovered(x0, y0, x0 + (r.W + 2 * g), y0 + (r.H + 2 * g), S);
      }
      case Kind::GlyphRun: {
        // The first glyph's cell, taken inwards by the half pixel its rounding may move it:
        // the run's footprint contains it.
        if (op.Start < 0 || op.Start >= op.End || size_t(op.End) > s.Glyphs.size()) return false;
        const scene::Glyph& g = s.Glyphs[size_t(op.Start)];
        if (g.Transform.Set) return true;
        return mayBeCovered(g.X + 0.5f, g.Y + 0.5f, g.X - 0.5f + float(g.UW),
                            g.Y - 0.5f + float(g.VH), S);
      }
      default:
        return false;
    }
  };
  clear();
  for (size_t i = m; i-- > 0;) {
    const Op& op = s.Ops[i];
    const Kind kind = op.Kind;
    if (kind == Kind::Effect) {
      if (op.Start >= 0 && size_t(op.Start) < s.Effects.size()) {
        const auto& e = s.Effects[size_t(op.Start)].Effect;
        if (e && e->Backdrop) clear();
      }
      continue;
    }
    const bool sized = op.Rect.W > 0 && op.Rect.H > 0;
    const size_t at = clipAt(i);
    if (count > 0 && mayCull(op, at, sized)) {
      const Scissor& S = planStack_[at].scissor;
      Scissor V;
      bool placed = detail::finiteRect(op.Rect) &&
                    (!op.Transform.Set || detail::finiteAffine(op.Transform));
      // The box whose footprint the op may touch, if it has one.
      scene::Rect box;
      bool boxed = false;
      switch (kind) {
        case Kind::Fill:
        case Kind::Image:
        case Kind::Hole:
          box = op.Rect;
          boxed = sized && placed;
          break;
        case Kind::Shadow: {
          if (!placed || !detail::finiteRect(op.Cast) || !(std::fabs(op.Blur) <= MaxCoordinate)) {
            break;
          }
          bool inset = op.Inset && op.Cast.W > 0 && op.Cast.H > 0;
          if (!inset && !sized) break;
          box = inset ? op.Cast : op.Rect;
          float g = detail::shadowSupport(op.Blur);
          box = {box.X - g, box.Y - g, box.W + 2 * g, box.H + 2 * g};
          boxed = true;
          break;
        }
        case Kind::GlyphRun:
          V = detail::glyphsVisible(s, op, S);
          break;
        default:
          break;
      }
      if (boxed) {
        scene::Rect b = op.Transform.Set ? op.Transform.Bounds(box) : box;
        V = detail::visibleOf(S, b.X, b.Y, b.W, b.H, detail::cullMargin(op.Transform.Set));
      }
      if (covered(V)) {
        culled_[i] = true;
        ++Culled;
      }
    }
    if (kind != Kind::Fill || !sized) continue;
    if (count == slots &&
        double(area[smallest]) >= (double(op.Rect.W) + 2) * (double(op.Rect.H) + 2)) {
      continue;
    }
    if (!candidate(op)) continue;
    Scissor o = occluderOf(s, op, planStack_[at]);
    if (o.Empty()) continue;
    int64_t a = o.area();
    if (count < slots) {
      put(count++, o, a);
    } else if (area[smallest] < a) {
      put(smallest, o, a);
    } else {
      continue;
    }
    if (count == slots) {
      smallest = 0;
      for (size_t k = 1; k < slots; ++k) {
        if (area[k] < area[smallest]) smallest = k;
      }
    }
  }
}

}  // namespace vexo::gpu
