// Fills, outer shadows, effects and holes on their way into batches: covered insides of
// shadows and rings left out, opaque cores drawn apart.
#include <algorithm>
#include <cmath>

#include "vexo/internal/gpu/internal.h"

namespace vexo::gpu {

using detail::clip;
using detail::rounded;
using scene::Affine;
using scene::Op;
using scene::Scene;

namespace detail {

// Insets the rectangle on each side by the largest radius plus 2, or 1.7 times the radius plus 2
// for continuous corners, and rounds inward. A 100×100 box at 0,0 with radius 10 gives 12 to 88 on
// both axes, or 19 to 81 when continuous. In a box too small for the inset the edges cross, which
// leaves an empty scissor.
Scissor shadowCore(const scene::Rect& r, const std::array<float, 4>& radii, bool continuous) {
  float m = 0;
  for (float v : radii) m = std::max(m, std::fabs(v));
  double f = continuous ? 1.7 * double(m) + 2 : double(m) + 2;
  Scissor s{ceilEdge(r.X + f), ceilEdge(r.Y + f), floorEdge(double(r.X) + r.W - f),
            floorEdge(double(r.Y) + r.H - f)};
  return s;
}

// The part left out must reach StripPrice and a quarter of the area: of 10000 pixels, at least
// 2500.
bool worthSplitting(const Scissor& core, const Scissor& area) {
  int64_t overlap = core.Intersect(area).area();
  return overlap >= StripPrice && 4 * overlap >= area.area();
}

// The result lies inside the cores of both the outer and the inner outline, so it keeps clear of
// the border and its corners. The negated comparisons also turn away a NaN inner size.
Scissor ringCore(bool continuous, const scene::Rect& r, const std::array<float, 4>& radii,
                 const std::array<float, 4>& widths) {
  auto [inner, in] = scene::InnerRadii(r, radii, widths);
  if (!(inner.W > 0) || !(inner.H > 0)) return {};
  return shadowCore(r, radii, continuous).Intersect(shadowCore(inner, in, continuous));
}

// Rounds outward, so pixels that the grown rectangle covers only in part are included.
Scissor grownBounds(const scene::Rect& r, float g) {
  return {floorEdge(double(r.X) - g), floorEdge(double(r.Y) - g), ceilEdge(double(r.X) + r.W + g),
          ceilEdge(double(r.Y) + r.H + g)};
}

}  // namespace detail

namespace {

rounded roundedOf(const scene::Rect& r, const std::array<float, 4>& radii) {
  rounded o{r.X, r.Y, r.W, r.H, {}};
  for (int i = 0; i < 4; ++i) o.r[size_t(i)] = std::fabs(radii[size_t(i)]);
  return o;
}

}  // namespace

// The setting lasts until the call with false, so whoever turns it on must turn it off before the
// next op is added.
void Builder::scissorBatches(bool on, const Scissor& s) {
  split_ = on;
  splitScissor_ = on ? s : Scissor{};
}

// Draws the same instance once for each non-empty piece of the top scissor around the core:
// full-width strips above and below, then the sides between them. Scissor {0, 0, 100, 100} with
// core {20, 30, 80, 70} gives {0, 0, 100, 30}, {0, 70, 100, 100}, {0, 30, 20, 70} and {80, 30,
// 100, 70}. The pieces do not overlap; otherwise a translucent instance would blend twice.
void Builder::addAround(const Affine& t, const Scissor& core, const Instance& in) {
  Scissor S = topScissor();
  const Scissor& c = core;
  Scissor pieces[4] = {
      {S.Left, S.Top, S.Right, std::max(c.Top, S.Top)},
      {S.Left, std::min(c.Bottom, S.Bottom), S.Right, S.Bottom},
      {S.Left, std::max(c.Top, S.Top), std::max(c.Left, S.Left), std::min(c.Bottom, S.Bottom)},
      {std::min(c.Right, S.Right), std::max(c.Top, S.Top), S.Right, std::min(c.Bottom, S.Bottom)},
  };
  for (const Scissor& p : pieces) {
    if (p.Empty()) continue;
    scissorBatches(true, p);
    addCut(0, t, in);
  }
  scissorBatches(false, {});
}

void Builder::addOpaque(const Affine& t, const Scissor& core, const Instance& in) {
  scissorBatches(true, core);
  opaque_ = true;
  addCut(0, t, in);
  scissorBatches(false, {});
  // Cleared before addAround, because the pieces around the core hold the edges and corners, where
  // coverage can be partial.
  opaque_ = false;
  ++OpaqueCores;
  addAround(t, core, in);
}

void Builder::addFill(const Scene& s, const Op& op, Instance in) {
  Scissor S = topScissor();
  const scene::Rect& r = op.Rect;
  Scissor B = detail::grownBounds(r, 1);
  bool sized = r.W > 0 && r.H > 0;
  if (Opaque && in.Color[3] == 1 && sized && !S.Empty()) {
    Scissor core = occluderOf(s, op, stack_.back());
    int64_t C = core.area();
    // The core must reach PiecePrice and half of the visible box, which is grown by a pixel on
    // each side. A 100×100 fill has a box of 102×102 = 10404 pixels, so the core needs at least
    // 5202.
    if (!core.Empty() && C >= detail::PiecePrice && 2 * C >= B.Intersect(S).area()) {
      addOpaque(op.Transform, core, in);
      return;
    }
  }
  std::array<float, 4> widths{in.UV};
  // With a fill alpha of 0 only the border shows, so the inside can be left out. Transformed ops
  // stay whole, because the cores and bands are worked out from the untransformed rectangle.
  if (!NoRingSplit && !op.Transform.Set && op.Paint == scene::Paint::Solid && in.Color[3] == 0 &&
      scene::HasBorder(widths) && sized && !S.Empty()) {
    Scissor A = B.Intersect(S);
    std::array<float, 4> radii{in.Radii};
    if (op.Continuous) {
      Scissor core = detail::ringCore(true, r, radii, widths);
      if (detail::worthSplitting(core, A)) {
        addAround(op.Transform, core, in);
      } else {
        addCut(0, op.Transform, in);
      }
    } else {
      auto [inner, innerRadii] = scene::InnerRadii(r, radii, widths);
      // The borders use up the whole inside, so there is no hole to leave out.
      if (!(inner.W > 0) || !(inner.H > 0)) {
        addCut(0, op.Transform, in);
        return;
      }
      rounded outer = roundedOf(r, radii);
      std::vector<rounded> holes{outer, roundedOf(inner, innerRadii)};
      if (planBands(A, &outer, holes)) {
        addBands(op.Transform, in);
      } else {
        addCut(0, op.Transform, in);
      }
    }
    return;
  }
  addCut(0, op.Transform, in);
}

// Leaves out the inside of the cast box where that pays. Continuous corners use one rectangular
// core with pieces around it, other corners use bands, and whatever does not qualify is drawn
// whole.
void Builder::addShadow(const Op& op, float sigma, Instance in) {
  Scissor S = topScissor();
  if (NoShadowSplit || !(op.Cast.W > 0 && op.Cast.H > 0) || op.Transform.Set || S.Empty()) {
    addCut(0, op.Transform, in);
    return;
  }
  // The shadow is taken to reach three sigmas plus one pixel beyond the box: 13 pixels for a sigma
  // of 4.
  float e = 1 + 3 * sigma;
  Scissor A = detail::grownBounds(op.Rect, e).Intersect(S);
  std::array<float, 4> cast{in.Inner};
  if (op.Continuous) {
    Scissor core = detail::shadowCore(op.Cast, cast, true);
    if (detail::worthSplitting(core, A)) {
      addAround(op.Transform, core, in);
    } else {
      addCut(0, op.Transform, in);
    }
    return;
  }
  std::vector<rounded> holes{roundedOf(op.Cast, cast)};
  if (planBands(A, nullptr, holes)) {
    addBands(op.Transform, in);
  } else {
    addCut(0, op.Transform, in);
  }
}

namespace {

// Falls back to the ordinary uniforms when the wide ones are not wanted or the effect has none.
// The words are copied, so the batch does not point into the scene.
std::vector<uint32_t> uniformsOf(const Scene& s, const scene::EffectOp& e, bool wide) {
  std::span<const uint32_t> words(s.Words.data(), s.Words.size());
  auto w = scene::EffectOp::WordsOf(words, e.WideUniforms);
  if (wide && !w.empty()) return {w.begin(), w.end()};
  auto u = scene::EffectOp::WordsOf(words, e.Uniforms);
  return {u.begin(), u.end()};
}

}  // namespace

void Builder::addEffect(const Scene& s, const Op& op) {
  Scissor S = topScissor();
  if (S.Empty()) return;
  const scene::EffectOp& e = s.Effects[size_t(op.Start)];
  if (e.Masked()) {
    addMaskedEffect(s, op, e, stack_.back());
    return;
  }
  // An opacity of 0 counts as unset and draws at full strength.
  float opacity = op.Opacity == 0 ? 1 : op.Opacity;
  Instance in;
  in.Rect = {op.Rect.X, op.Rect.Y, op.Rect.W, op.Rect.H};
  auto corners = scene::Corners(op.Rect, op.Radii, op.Continuous);
  in.Radii = {corners[0], corners[1], corners[2], corners[3]};
  in.Inner = e.Params[0];
  in.Color = e.Params[1];
  in.Color2 = e.Params[2];
  in.Border = e.Params[3];
  in.Grad = e.Params[4];
  in.Params = {KindEffect, 0, 1, opacity};
  // Must come before preparedMask_ is read below, since that mask belongs to the instance just
  // prepared.
  if (!prepare(in, op.Transform, stack_.back())) return;
  Batch b;
  b.Start = int64_t(Instances.size());
  b.Count = 1;
  b.Scissor = S;
  b.Effect = e.Effect;
  b.ClipMask = preparedMask_;
  if (e.Effect->Shader) {
    b.Shader = e;
    b.Uniforms = uniformsOf(s, e, Wide);
    for (size_t i = 0; i < 4; ++i) {
      const auto& img = e.Images[i];
      if (img && img->W > 0 && img->H > 0) b.Textures[i] = (*imageTexture_)(img);
    }
  }
  if (e.Effect->Backdrop) {
    // No number blurs nothing; capped (infinity too) where the software renderer caps it.
    float sigma = std::isnan(e.Blur) ? 0 : std::min(e.Blur, 4096.0f);
    scene::Backdrop bd = s.BackdropOf(s.Width, s.Height, op.Transform.Bounds(op.Rect), sigma);
    // Nothing has been appended yet, so leaving here keeps batches and instances in step.
    if (bd.Area.Empty()) return;
    Backdrops.push_back(bd);
    // Taken after the push, so the numbering starts at 1 for the first backdrop.
    b.Backdrop = int64_t(Backdrops.size());
    auto [tw, th] = bd.Size();
    in.UV = {float(bd.Area.MinX), float(bd.Area.MinY), float(tw), float(th)};
    in.Params[2] = float(bd.Down);
  }
  joinLast();
  Batches.push_back(std::move(b));
  Instances.push_back(in);
  joinSmall_ = false;
}

// Draws the effect through glyph masks, with one instance per usable glyph and a single batch for
// them all.
void Builder::addMaskedEffect(const Scene& s, const Op& op, const scene::EffectOp& e, clip& c) {
  if (!s.MaskAtlas || s.MaskAtlas->W <= 0 || s.MaskAtlas->H <= 0 || !e.Effect->Shader ||
      e.Effect->Backdrop) {
    return;
  }
  // A negative end turns into a huge size_t and is refused by the same comparison as one past the
  // list.
  if (e.Glyphs[0] < 0 || size_t(e.Glyphs[1]) > s.Glyphs.size()) return;
  Batch b;
  b.Start = int64_t(Instances.size());
  b.Scissor = c.scissor;
  b.Effect = e.Effect;
  b.Shader = e;
  b.Uniforms = uniformsOf(s, e, Wide);
  for (size_t i = 0; i < 4; ++i) {
    const auto& img = e.Images[i];
    if (img && img->W > 0 && img->H > 0) b.Textures[i] = (*imageTexture_)(img);
  }
  float opacity = op.Opacity == 0 ? 1 : op.Opacity;
  float W = float(s.MaskAtlas->W), H = float(s.MaskAtlas->H);
  size_t first = Instances.size();
  for (int32_t i = e.Glyphs[0]; i < e.Glyphs[1]; ++i) {
    const scene::Glyph& g = s.Glyphs[size_t(i)];
    // The texture coordinates below refer to one mask atlas, so colored and subpixel glyphs and
    // those on other pages are skipped.
    if (g.Colored || g.Subpixel || g.Page != 0) continue;
    // Written as negated comparisons so that NaN positions fail too.
    if (!(std::fabs(g.X) <= MaxCoordinate) || !(std::fabs(g.Y) <= MaxCoordinate) ||
        !detail::finiteAffine(g.Transform)) {
      continue;
    }
    Instance in;
    in.Rect = {base::RoundHalfAway(g.X), base::RoundHalfAway(g.Y), float(g.UW), float(g.VH)};
    in.Radii = s.Text.GammaRatios;
    in.Inner = {s.Text.Contrast, g.Thin ? 0.5f : 0.0f, 0, 0};
    in.UV = {float(g.U) / W, float(g.V) / H, float(g.U + g.UW) / W, float(g.V + g.VH) / H};
    in.Grad = {e.Origin[0], e.Origin[1], 1, 0};
    in.Params = {KindEffect, 1, 0, opacity};
    Affine t = g.Transform.Set ? op.Transform.Mul(g.Transform) : op.Transform;
    if (!prepare(in, t, c)) continue;
    // The batch has room for one clip mask, taken from the first glyph that is kept.
    if (Instances.size() == first) b.ClipMask = preparedMask_;
    Instances.push_back(in);
    ++b.Count;
  }
  if (b.Count == 0) return;
  // The instances went in before their batch: the batch before them is finished.
  Batch held = std::move(b);
  joinLast();
  Batches.push_back(std::move(held));
  joinSmall_ = false;
}

void Builder::addHole(const Op& op) {
  Scissor S = topScissor();
  float opacity = op.Opacity == 0 ? 1 : op.Opacity;
  Instance in;
  in.Rect = {op.Rect.X, op.Rect.Y, op.Rect.W, op.Rect.H};
  auto corners = scene::Corners(op.Rect, op.Radii, op.Continuous);
  in.Radii = {corners[0], corners[1], corners[2], corners[3]};
  in.Color = {0, 0, 0, 1};
  in.Params = {0, 0, 0, opacity};
  if (!prepare(in, op.Transform, stack_.back())) return;
  auto [cls, cont] = classOf(in);
  // Neighboring holes share a batch only if scissor and clip mask agree. Differing classes fall
  // back to General, and one continuous hole marks the whole batch as continuous.
  if (!Batches.empty() && Batches.back().Hole && Batches.back().Scissor == S &&
      Batches.back().ClipMask == preparedMask_) {
    Batch& b = Batches.back();
    if (b.Class != cls) b.Class = Class::General;
    b.Continuous = b.Continuous || cont;
  } else {
    joinLast();
    Batch b;
    b.Hole = true;
    // The instance is pushed after the batch, so the current size is already its index.
    b.Start = int64_t(Instances.size());
    b.Scissor = S;
    b.ClipMask = preparedMask_;
    b.Class = cls;
    b.Continuous = cont;
    Batches.push_back(std::move(b));
    joinSmall_ = false;
  }
  Instances.push_back(in);
  ++Batches.back().Count;
}

}  // namespace vexo::gpu
