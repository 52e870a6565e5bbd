// Occlusion culling: ops that a later opaque plain fill hides entirely are skipped.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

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
    scene::Rect b{base::RoundHalfAway(g.X), base::RoundHalfAway(g.Y), float(g.UW), float(g.VH)};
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
  // The pairs of clips come from markEnclosing with culling on; without them, cull nothing.
  if (NoCull || n <= 1 || clipPairs_.size() != clipOps_.size()) return;
  // Ops after the last fill that may occlude have nothing drawn over them to test against.
  size_t m = n;
  while (m > 0 && !candidate(s.Ops[m - 1])) --m;
  if (m == 0) return;

  // No forward pass: the backward pass keeps the stack of open clips itself, opening a clip
  // at its pop and closing it at its push, from the pairs that markEnclosing found. It starts
  // with the clips open after op m - 1; footprints are made only while there is an occluder
  // to test them against.
  planStack_.clear();
  planEdges_.clear();
  auto edges = [](const Scissor& sc) {
    return std::array<float, 4>{float(sc.Left), float(sc.Top), -float(sc.Right),
                                -float(sc.Bottom)};
  };
  // The index of the top clip, kept apart: planStack_'s size would be read again after every
  // write to culled_.
  size_t top = 0;
  // Opens the clip that op p pushes onto the stack as it is.
  auto open = [&](size_t p) {
    const clip e = pushedOnto(planStack_.size(), planStack_.back(), s.Ops[p], encloses_[p]);
    planStack_.push_back(e);
    planEdges_.push_back(edges(e.scissor));
    ++top;
  };
  auto close = [&] {
    planStack_.pop_back();
    planEdges_.pop_back();
    --top;
  };
  clip root = rootClip(s);
  root.maskSlot = -1;
  planStack_.push_back(root);
  planEdges_.push_back(edges(root.scissor));
  // The clip ops before m, and of those the pushes still open after m - 1, oldest first.
  size_t clipsBefore = clipOps_.size();
  while (clipsBefore > 0 && size_t(clipOps_[clipsBefore - 1]) >= m) --clipsBefore;
  if (clipsBefore > 0 && clipPairs_[clipsBefore - 1].depth > 0) {
    std::vector<size_t> openAt;
    int64_t depth = clipPairs_[clipsBefore - 1].depth;
    for (size_t k = clipsBefore; k-- > 0 && int64_t(openAt.size()) < depth;) {
      const clipPair& c = clipPairs_[k];
      if (c.push && (c.other < 0 || size_t(clipOps_[size_t(c.other)]) >= m)) {
        openAt.push_back(size_t(clipOps_[k]));
      }
    }
    for (size_t k = openAt.size(); k-- > 0;) open(openAt[k]);
  }

  // An op is culled by its footprint alone: one with broken numbers elsewhere is not drawn
  // either way.
  //
  // Every op is first asked a cheaper question in floats: whether a box that its footprint
  // certainly contains (its rect, clamped to the clip's scissor, without the margin and the
  // rounding outwards) lies inside an occluder. A footprint inside an occluder passes it, so
  // only the few ops that pass are measured exactly and have their other numbers checked.
  // Boxes with a coordinate of 2^23 or more (or not finite) skip the question, since float
  // sums there may round by more than the margin. A box is held as (x0, y0, -x1, -y1) and an
  // occluder as (left, top, -right, -bottom): the box lies inside when no lane is smaller,
  // first asked of the hull of all occluders, which most boxes outside them all fail.
  //
  // An occluder covers at most its rect grown to whole pixels, so a fill that could not
  // displace the smallest of a full list is never measured.
  constexpr size_t slots = 8;
  std::array<int32_t, slots> L, T, R, B;
  alignas(16) std::array<std::array<float, 4>, slots> box;
  alignas(16) std::array<float, 4> hull;
  std::array<int64_t, slots> area{};
  size_t count = 0, smallest = 0;
  auto clear = [&] {
    L.fill(INT32_MAX);
    T.fill(INT32_MAX);
    R.fill(INT32_MIN);
    B.fill(INT32_MIN);
    for (auto& b : box) b.fill(INFINITY);
    hull.fill(INFINITY);
    count = 0;
  };
  auto put = [&](size_t k, const Scissor& o, int64_t a) {
    L[k] = o.Left;
    T[k] = o.Top;
    R[k] = o.Right;
    B[k] = o.Bottom;
    box[k] = {float(o.Left), float(o.Top), -float(o.Right), -float(o.Bottom)};
    area[k] = a;
    hull = box[0];
    for (size_t j = 1; j < slots; ++j) {
      for (size_t e = 0; e < 4; ++e) hull[e] = std::min(hull[e], box[j][e]);
    }
  };
  auto covered = [&](const Scissor& V) {
    if (V.Empty()) return false;
#if defined(__SSE2__)
    // All eight slots, then one branch: a slot fails on any edge of V outside it.
    const __m128i vl = _mm_set1_epi32(V.Left), vt = _mm_set1_epi32(V.Top);
    const __m128i vr = _mm_set1_epi32(V.Right), vb = _mm_set1_epi32(V.Bottom);
    auto fails = [&](size_t k) {
      auto at = [k](const std::array<int32_t, slots>& a) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data() + k));
      };
      return _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(at(L), vl), _mm_cmpgt_epi32(at(T), vt)),
                          _mm_or_si128(_mm_cmpgt_epi32(vr, at(R)), _mm_cmpgt_epi32(vb, at(B))));
    };
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(fails(0), fails(4)))) != 0xF;
#else
    int hit = 0;
    for (size_t k = 0; k < slots; ++k) {
      hit |= int(L[k] <= V.Left) & int(T[k] <= V.Top) & int(V.Right <= R[k]) &
             int(V.Bottom <= B[k]);
    }
    return hit != 0;
#endif
  };
  // The cheap question for the box (x0, y0)-(x1, y1) under the clip's scissor S: not covered,
  // maybe, or (when the box is an untransformed rect, `plain`) surely covered. A rect that
  // has area under S and lies inside an occluder when grown by 2 pixels is surely covered:
  // its footprint grows it by the margin of 1 and rounds outwards by less than 1 more, and
  // the float sums round the same way the footprint's do.
  enum { No, Maybe, Surely };
  auto mayBeCovered = [&](float x0, float y0, float x1, float y1, const std::array<float, 4>& S,
                          bool plain) __attribute__((always_inline)) {
    constexpr float big = 8388608.0f;
#if defined(__SSE2__)
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 r = _mm_set_ps(-y1, -x1, y0, x0);
    const __m128 magnitude = _mm_andnot_ps(sign, r);
    if (_mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(big))) != 0xF) return Maybe;
    const __m128 edges = _mm_loadu_ps(S.data());
    const __m128 b = _mm_max_ps(r, edges);
    if (_mm_movemask_ps(_mm_cmpge_ps(b, _mm_load_ps(hull.data()))) != 0xF) return No;
    for (size_t k = 0; k < slots; ++k) {
      if (_mm_movemask_ps(_mm_cmpge_ps(b, _mm_load_ps(box[k].data()))) != 0xF) continue;
      if (!plain) return Maybe;
      const __m128 far = _mm_xor_ps(_mm_movehl_ps(b, b), sign);
      if ((_mm_movemask_ps(_mm_cmplt_ps(b, far)) & 3) != 3) return Maybe;
      const __m128 grown = _mm_max_ps(_mm_sub_ps(r, _mm_set1_ps(2)), edges);
      for (size_t j = 0; j < slots; ++j) {
        if (_mm_movemask_ps(_mm_cmpge_ps(grown, _mm_load_ps(box[j].data()))) == 0xF) {
          return Surely;
        }
      }
      return Maybe;
    }
    return No;
#else
    (void)plain;
    if (!(std::fabs(x0) < big && std::fabs(y0) < big && std::fabs(x1) < big &&
          std::fabs(y1) < big)) {
      return Maybe;
    }
    const std::array<float, 4> b{std::max(x0, S[0]), std::max(y0, S[1]), std::max(-x1, S[2]),
                                 std::max(-y1, S[3])};
    auto inside = [&b](const std::array<float, 4>& o) {
      return b[0] >= o[0] && b[1] >= o[1] && b[2] >= o[2] && b[3] >= o[3];
    };
    if (!inside(hull)) return No;
    return std::any_of(box.begin(), box.end(), inside) ? Maybe : No;
#endif
  };
  const Op* const ops = s.Ops.data();
  const scene::Glyph* const glyphs = s.Glyphs.data();
  const size_t glyphCount = s.Glyphs.size();
  const size_t effectCount = s.Effects.size();
  // A run's footprint without a transform, in whole pixels: exact float sums, since every
  // rounded position stays below 2^22; other runs are measured by the general rule.
  auto runVisible = [&](const Op& op, const Scissor& S) {
    if (op.Transform.Set || S.Empty() || op.Start < 0 || op.Start >= op.End ||
        size_t(op.End) > glyphCount) {
      return detail::glyphsVisible(s, op, S);
    }
#if defined(__SSE2__)
    // Both coordinates of a glyph at once, rounded as base::RoundHalfAway does; the sums of whole
    // pixels below 2^23 are exact, so the footprint is the union grown by the margin.
    static_assert(offsetof(scene::Glyph, Y) == offsetof(scene::Glyph, X) + sizeof(float));
    static_assert(offsetof(scene::Glyph, VH) == offsetof(scene::Glyph, UW) + sizeof(uint16_t));
    const __m128 sign = _mm_set1_ps(-0.0f), near = _mm_set1_ps(4194304.0f);
    __m128 lo = _mm_set1_ps(INFINITY), hi = _mm_set1_ps(-INFINITY);
    for (int32_t k = op.Start; k < op.End; ++k) {
      const scene::Glyph& g = glyphs[size_t(k)];
      double xy;
      std::memcpy(&xy, &g.X, sizeof xy);
      const __m128 v = _mm_castpd_ps(_mm_set_sd(xy));
      if (g.Transform.Set || (_mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(sign, v), near)) & 3) != 3) {
        return detail::glyphsVisible(s, op, S);
      }
      __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
      const __m128 up = _mm_and_ps(
          _mm_cmpge_ps(_mm_andnot_ps(sign, _mm_sub_ps(v, t)), _mm_set1_ps(0.5f)), _mm_set1_ps(1));
      t = _mm_add_ps(t, _mm_or_ps(up, _mm_and_ps(v, sign)));
      t = _mm_or_ps(_mm_andnot_ps(sign, t), _mm_and_ps(sign, v));
      uint32_t cell;
      std::memcpy(&cell, &g.UW, sizeof cell);
      const __m128 size = _mm_cvtepi32_ps(
          _mm_unpacklo_epi16(_mm_cvtsi32_si128(int32_t(cell)), _mm_setzero_si128()));
      lo = _mm_min_ps(lo, t);
      hi = _mm_max_ps(hi, _mm_add_ps(t, size));
    }
    alignas(16) std::array<int32_t, 4> a, b;
    _mm_store_si128(reinterpret_cast<__m128i*>(a.data()), _mm_cvttps_epi32(lo));
    _mm_store_si128(reinterpret_cast<__m128i*>(b.data()), _mm_cvttps_epi32(hi));
    Scissor v{std::max(a[0] - 1, S.Left), std::max(a[1] - 1, S.Top), std::min(b[0] + 1, S.Right),
              std::min(b[1] + 1, S.Bottom)};
    return v.Empty() ? Scissor{} : v;
#else
    return detail::glyphsVisible(s, op, S);
#endif
  };
  // visibleOf of an untransformed box: for one below 2^22 the same double sums, then floor
  // and ceil of all four edges at once by truncation, exact there.
  auto plainVisible = [](const Scissor& S, const scene::Rect& b) __attribute__((always_inline)) {
#if defined(__SSE2__)
    static_assert(sizeof(scene::Rect) == 4 * sizeof(float));
    const __m128 r = _mm_loadu_ps(&b.X);
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), r);
    if (!S.Empty() &&
        _mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(4194304.0f))) == 0xF) {
      const __m128d one = _mm_set1_pd(1), xy = _mm_cvtps_pd(r);
      const __m128d lo = _mm_sub_pd(xy, one);
      const __m128d hi = _mm_add_pd(_mm_add_pd(xy, _mm_cvtps_pd(_mm_movehl_ps(r, r))), one);
      __m128d fl = _mm_cvtepi32_pd(_mm_cvttpd_epi32(lo));
      fl = _mm_sub_pd(fl, _mm_and_pd(_mm_cmpgt_pd(fl, lo), one));
      __m128d ce = _mm_cvtepi32_pd(_mm_cvttpd_epi32(hi));
      ce = _mm_add_pd(ce, _mm_and_pd(_mm_cmplt_pd(ce, hi), one));
      fl = _mm_max_pd(fl, _mm_set_pd(double(S.Top), double(S.Left)));
      ce = _mm_min_pd(ce, _mm_set_pd(double(S.Bottom), double(S.Right)));
      const __m128i e = _mm_unpacklo_epi64(_mm_cvttpd_epi32(fl), _mm_cvttpd_epi32(ce));
      Scissor v;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&v), e);
      return v.Empty() ? Scissor{} : v;
    }
#endif
    return detail::visibleOf(S, b.X, b.Y, b.W, b.H, detail::cullMargin(false));
  };
  // Whether the op may be covered, by the cheap question where it has one.
  auto mayCull = [&](const Op& op, size_t at, bool sized) __attribute__((always_inline)) -> int {
    if (op.Transform.Set) return Maybe;
    const std::array<float, 4>& S = planEdges_[at];
    switch (op.Kind) {
      case Kind::Fill:
      case Kind::Cells:
      case Kind::Image:
      case Kind::Hole: {
        if (!sized) return No;
        const scene::Rect& r = op.Rect;
        return mayBeCovered(r.X, r.Y, r.X + r.W, r.Y + r.H, S, true);
      }
      case Kind::Shadow: {
        bool inset = op.Inset && op.Cast.W > 0 && op.Cast.H > 0;
        if (!inset && !sized) return No;
        const scene::Rect& r = inset ? op.Cast : op.Rect;
        float g = detail::shadowSupport(op.Blur);
        float x0 = r.X - g, y0 = r.Y - g;
        int may = mayBeCovered(x0, y0, x0 + (r.W + 2 * g), y0 + (r.H + 2 * g), S, true);
        // The rest of its numbers are asked only of a shadow that would be culled.
        if (may == Surely && !(detail::finiteRect(op.Rect) && detail::finiteRect(op.Cast) &&
                               std::fabs(op.Blur) <= MaxCoordinate)) {
          may = Maybe;
        }
        return may;
      }
      case Kind::GlyphRun: {
        // The first glyph's cell, taken inwards by the half pixel its rounding may move it:
        // the run's footprint contains it.
        if (op.Start < 0 || op.Start >= op.End || size_t(op.End) > glyphCount) return No;
        const scene::Glyph& g = glyphs[size_t(op.Start)];
        if (g.Transform.Set) return Maybe;
        return mayBeCovered(g.X + 0.5f, g.Y + 0.5f, g.X - 0.5f + float(g.UW),
                            g.Y - 0.5f + float(g.VH), S, false);
      }
      default:
        return No;
    }
  };
  // Whether some occluder meets the scissor S in a pixel: no op under S is covered otherwise.
  auto meets = [&](const Scissor& S) {
    if (S.Empty()) return false;
#if defined(__SSE2__)
    const __m128i sl = _mm_set1_epi32(S.Left), st = _mm_set1_epi32(S.Top);
    const __m128i sr = _mm_set1_epi32(S.Right), sb = _mm_set1_epi32(S.Bottom);
    auto hits = [&](size_t k) {
      auto at = [k](const std::array<int32_t, slots>& a) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data() + k));
      };
      // Unused slots hold (INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN) and meet nothing.
      return _mm_and_si128(_mm_and_si128(_mm_cmplt_epi32(at(L), sr), _mm_cmplt_epi32(sl, at(R))),
                           _mm_and_si128(_mm_cmplt_epi32(at(T), sb), _mm_cmplt_epi32(st, at(B))));
    };
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(hits(0), hits(4)))) != 0;
#else
    for (size_t k = 0; k < slots; ++k) {
      if (L[k] < S.Right && S.Left < R[k] && T[k] < S.Bottom && S.Top < B[k]) return true;
    }
    return false;
#endif
  };
  clear();
  size_t clipAt = clipsBefore;
  for (size_t i = m; i-- > 0;) {
    const Op& op = ops[i];
    const Kind kind = op.Kind;
    if (kind == Kind::PopClip || kind == Kind::PushClip) {
      while (clipAt > 0 && size_t(clipOps_[clipAt - 1]) > i) --clipAt;
      const clipPair& pair = clipPairs_[clipAt - 1];
      if (kind == Kind::PushClip) {
        // Every push the pass reaches opened the clip on top: at its pop, or before m.
        if (top > 0) close();
        continue;
      }
      if (pair.other < 0) continue;  // a pop at the root does nothing
      const size_t push = size_t(clipOps_[size_t(pair.other)]);
      // The pass jumps between clips, where the ops' lines are not fetched ahead by
      // themselves: ask for a clip op a few ahead and the two ops before it.
      if (clipAt > 4 && clipOps_[clipAt - 5] >= 2) {
        const Op* ahead = ops + clipOps_[clipAt - 5];
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead - 1);
        __builtin_prefetch(ahead - 2);
      }
      // A clip that adds no occluder and clears none is passed in one step when no occluder
      // meets its scissor: every footprint in it lies within that scissor. First asked of a
      // scissor that contains it, without making the clip.
      if (pair.quiet) {
        bool pass = count == 0;
        if (!pass) {
          // The clip's float bounds may reach past the rect's far edges by a rounding, less
          // than a pixel below 2^22; elsewhere the parent's scissor is the one asked.
          const scene::Rect& r = ops[push].Rect;
          Scissor S = planStack_.back().scissor;
          constexpr double near = 4194304;
          if (!ops[push].Transform.Set && std::fabs(r.X) < near && std::fabs(r.Y) < near &&
              std::fabs(double(r.X) + r.W) < near && std::fabs(double(r.Y) + r.H) < near) {
            S = S.Intersect(Scissor{floorEdge(r.X), floorEdge(r.Y),
                                    ceilEdge(double(r.X) + r.W) + 1,
                                    ceilEdge(double(r.Y) + r.H) + 1});
          }
          pass = !meets(S);
        }
        if (!pass) {
          open(push);
          pass = !meets(planStack_.back().scissor);
          if (pass) close();
        }
        if (pass) {
          i = push;
          clipAt = size_t(pair.other);
        }
        continue;
      }
      open(push);
      continue;
    }
    if (kind == Kind::Effect) {
      if (op.Start >= 0 && size_t(op.Start) < effectCount) {
        const auto& e = s.Effects[size_t(op.Start)].Effect;
        if (e && e->Backdrop) clear();
      }
      continue;
    }
    const bool sized = op.Rect.W > 0 && op.Rect.H > 0;
    const size_t at = top;
    const int may = count > 0 ? mayCull(op, at, sized) : No;
    if (may == Surely) {
      culled_[i] = true;
      ++Culled;
    } else if (may == Maybe) {
      const Scissor& S = planStack_[at].scissor;
      Scissor V;
      bool placed = detail::finiteRect(op.Rect) &&
                    (!op.Transform.Set || detail::finiteAffine(op.Transform));
      // The box whose footprint the op may touch, if it has one.
      scene::Rect b;
      bool boxed = false;
      switch (kind) {
        case Kind::Fill:
        case Kind::Cells:
        case Kind::Image:
        case Kind::Hole:
          b = op.Rect;
          boxed = sized && placed;
          break;
        case Kind::Shadow: {
          if (!placed || !detail::finiteRect(op.Cast) || !(std::fabs(op.Blur) <= MaxCoordinate)) {
            break;
          }
          bool inset = op.Inset && op.Cast.W > 0 && op.Cast.H > 0;
          if (!inset && !sized) break;
          b = inset ? op.Cast : op.Rect;
          float g = detail::shadowSupport(op.Blur);
          b = {b.X - g, b.Y - g, b.W + 2 * g, b.H + 2 * g};
          boxed = true;
          break;
        }
        case Kind::GlyphRun:
          V = runVisible(op, S);
          break;
        default:
          break;
      }
      if (boxed) {
        if (op.Transform.Set) {
          b = op.Transform.Bounds(b);
          V = detail::visibleOf(S, b.X, b.Y, b.W, b.H, detail::cullMargin(true));
        } else {
          V = plainVisible(S, b);
        }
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
