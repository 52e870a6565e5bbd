// Effect ops that materials and custom drawing put into the scene: plain effects with parameter
// vectors, shader effects with uniform words and pictures, where a shader's backdrop image
// lies, text filled by a shader, colours as effect parameters and the per-frame pool of
// uniform words. Effect records name their words by index into that pool, so the pool may
// grow (and move) while the frame is painted.
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "vexo/base/error.h"
#include "vexo/ui/bitmap.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/painter.h"

namespace vexo::ui {

// The op holds no effect data, just an index in Start; the effect, blur and parameters go into a
// separate record in s->Effects.
void Painter::Effect(const std::shared_ptr<const scene::Effect>& e, Rect r, Corners rad, float blur,
                     const std::array<std::array<float, 4>, 5>& params) {
  // Written as !(x > 0) so that a NaN size is turned away along with zero and negative ones.
  if (!e || !(r.W > 0) || !(r.H > 0)) return;
  scene::Op op;
  op.Kind = scene::Kind::Effect;
  op.Rect = snap(r);
  op.Radii = radii(rad);
  // This is the index that the push below will give the record, so nothing may append to
  // s->Effects in between.
  op.Start = int32_t(s->Effects.size());
  add(std::move(op));
  scene::EffectOp eo;
  eo.Effect = e;
  eo.Blur = blur;
  eo.Params = params;
  s->Effects.push_back(std::move(eo));
}

// Returns the colour twice, as plain 0 to 1 floats and in its wide form. A colour without valid
// wide values, or with alpha 0, gives the plain form for both. R 51 becomes 0.2, and the wide form
// borrows its alpha from the 8-bit one.
std::pair<std::array<float, 4>, std::array<float, 4>> Painter::EffectColor(Color c) {
  std::array<float, 4> plain{c.R / 255.0f, c.G / 255.0f, c.B / 255.0f, c.A / 255.0f};
  if (!c.wide.ok() || c.A == 0) return {plain, plain};
  std::array<float, 4> w{c.wide.v[0] / wideUnit, c.wide.v[1] / wideUnit, c.wide.v[2] / wideUnit,
                         plain[3]};
  scene::WideColors entry;
  entry.Color = w;
  entry.Set = scene::WideColor;
  const auto& list = s->Wide;
  // Comparing with just the last entry keeps a repeated colour from filling the list. When the
  // list is full the colour is still returned in full, since callers get values here and not an
  // index.
  if ((list.size() == 0 || !(list[list.size() - 1] == entry)) && list.size() < 0xFFFF) {
    s->Wide.push_back(entry);
  }
  return {plain, w};
}

// Grows the pool and hands out its new tail for the caller to fill. The span points into the
// pool's storage, so it holds only until the pool grows again.
std::span<uint32_t> Painter::EffectWords(int64_t count) {
  if (count < 0) base::fatal("ui: EffectWords of a negative count");
  size_t at = s->Words.size();
  if (count == 0) return {};
  s->Words.resize(at + size_t(count));
  return {s->Words.data() + at, size_t(count)};
}

// Returns the half-open index range of the words in the pool. With 10 words in the pool, a span
// over its last four gives {6, 10} without copying, while four words from elsewhere are appended
// and give {10, 14}. No words give {0, 0}.
std::array<int32_t, 2> Painter::poolWords(std::span<const uint32_t> words) {
  if (words.empty()) return {};
  const scene::SharedArray<uint32_t>& pool = std::as_const(s->Words);
  // std::less orders pointers into unrelated arrays consistently, which the built-in < does not
  // promise.
  std::less<const uint32_t*> before;
  const uint32_t *first = pool.data(), *last = first + pool.size();
  if (first && !before(words.data(), first) && !before(last, words.data() + words.size())) {
    auto at = int32_t(words.data() - first);
    return {at, at + int32_t(words.size())};
  }
  // Words from elsewhere may not outlive the call: the scene keeps its own copy.
  auto at = int32_t(pool.size());
  auto& own = s->Words.Edit();
  own.insert(own.end(), words.begin(), words.end());
  return {at, int32_t(own.size())};
}

// Builds the record that ShaderEffect and ShaderFill share. Both uniform ranges index the same
// pool, and building the record may append to it.
scene::EffectOp Painter::shaderRecord(const std::shared_ptr<const scene::Effect>& e,
                                      const ShaderInput& in) {
  scene::EffectOp eo;
  eo.Effect = e;
  eo.Blur = in.Blur;
  eo.Uniforms = poolWords(in.Uniforms);
  eo.WideUniforms = poolWords(in.WideUniforms);
  for (size_t i = 0; i < in.Images.size(); ++i) {
    // A null picture leaves its slot empty instead of closing the gap, so the picture at index 2
    // stays at index 2.
    if (in.Images[i]) eo.Images[i] = in.Images[i]->img;
  }
  return eo;
}

void Painter::ShaderEffect(const std::shared_ptr<const scene::Effect>& e, Rect r, float radius,
                           const ShaderInput& in) {
  if (!e || !(r.W > 0) || !(r.H > 0)) return;
  scene::EffectOp eo = shaderRecord(e, in);
  scene::Op op;
  op.Kind = scene::Kind::Effect;
  op.Rect = snap(r);
  // One radius serves all four corners, converted to pixels here: 8 at scale 1.5 gives 12.
  float k = radius * scale;
  op.Radii = {k, k, k, k};
  op.Start = int32_t(s->Effects.size());
  add(std::move(op));
  s->Effects.push_back(std::move(eo));
}

// Finds the backdrop for the bounds of the transformed rectangle, then builds the matrix from
// unscaled units, counted from the rectangle's corner plus origin, to frame pixels. At scale 2
// with no transform, a corner at pixel 20 and no origin, x = 5 lands on 5 * 2 + 20 = 30.
ui::EffectBackdrop Painter::EffectBackdrop(Rect r, float blur, Point origin) {
  Rect d = snap(r);
  scene::Affine p = transform.Pixels(scale);
  scene::Backdrop b = s->BackdropOf(s->Width, s->Height, p.Bounds(d), blur);
  auto [w, h] = b.Size();
  // These identity values stand when no transform is set; the fields of p are read only when p.Set
  // is true.
  float a = 1, bb = 0, c = 0, dd = 1, tx = 0, ty = 0;
  if (p.Set) a = p.A, bb = p.B, c = p.C, dd = p.D, tx = p.X, ty = p.Y;
  float ox = d.X + origin.X, oy = d.Y + origin.Y;
  ui::EffectBackdrop out;
  out.ToFrame = {{{a * scale, c * scale, tx + a * ox + c * oy},
                  {bb * scale, dd * scale, ty + bb * ox + dd * oy}}};
  out.Origin = {float(b.Area.MinX), float(b.Area.MinY)};
  out.Down = float(b.Down);
  out.W = w;
  out.H = h;
  return out;
}

// Runs fn, takes back the ops it appended and replaces each glyph run by an effect op that uses
// the glyphs as its mask. Other ops return in their old order, so the stacking stays as fn drew
// it.
void Painter::ShaderFill(const std::shared_ptr<const scene::Effect>& e, Rect r,
                         const ShaderInput& in, const std::function<void()>& fn) {
  if (!e || !fn) return;
  bool wasOpaque = opaque;
  // Coverage masks of plain glyphs only: sub-pixel cells cannot serve as a mask.
  opaque = false;
  size_t from = s->Ops.size();
  fn();
  opaque = wasOpaque;
  if (s->Ops.size() == from) return;

  Rect d = snap(r);
  scene::Affine p = transform.Pixels(scale);
  // The new ops are moved out and the list is cut back first, because the loop below appends to
  // that same list.
  std::vector<scene::Op> drawn(std::make_move_iterator(s->Ops.begin() + std::ptrdiff_t(from)),
                               std::make_move_iterator(s->Ops.end()));
  s->Ops.resize(from);
  for (scene::Op& op : drawn) {
    if (op.Kind != scene::Kind::GlyphRun || op.Start >= op.End) {
      s->Ops.push_back(std::move(op));
      continue;
    }
    auto g0 = int32_t(s->Glyphs.size());
    bool first = true, colored = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int32_t i = op.Start; i < op.End; ++i) {
      // Copied by value: the push below may move the buffer that this glyph is read from.
      scene::Glyph g = std::as_const(s->Glyphs)[size_t(i)];
      if (g.Colored) {
        colored = true;
        continue;
      }
      s->Glyphs.push_back(g);
      float gx0 = std::floor(g.X), gy0 = std::floor(g.Y);
      // The extra pixel makes up for the fraction that floor drops. A glyph at 10.6 and 8 wide
      // ends at 18.6, and its box runs from 10 to 19.
      float gx1 = gx0 + g.W + 1, gy1 = gy0 + g.H + 1;
      if (first) {
        x0 = gx0, y0 = gy0, x1 = gx1, y1 = gy1;
        first = false;
      } else {
        x0 = std::min(x0, gx0), y0 = std::min(y0, gy0);
        x1 = std::max(x1, gx1), y1 = std::max(y1, gy1);
      }
    }
    // The run held colour glyphs alone, so there is nothing to shade and it goes back unchanged.
    if (first) {
      s->Ops.push_back(std::move(op));
      continue;
    }
    auto g1 = int32_t(s->Glyphs.size());
    std::array<float, 2> origin{d.X, d.Y};
    // fn may have drawn under another transform. The corner of r is then taken to the frame and
    // back into the run's own space, so the shader stays anchored to r. Without an inverse the
    // untransformed corner is kept.
    if (!(op.Transform == p)) {
      if (auto inv = op.Transform.Inverse()) {
        auto [fx, fy] = p.Point(d.X, d.Y);
        auto [lx, ly] = inv->Point(fx, fy);
        origin = {lx, ly};
      }
    }
    scene::EffectOp eo = shaderRecord(e, in);
    eo.Glyphs = {g0, g1};
    eo.Origin = origin;
    scene::Op fx;
    fx.Kind = scene::Kind::Effect;
    fx.Rect = {x0, y0, x1 - x0, y1 - y0};
    fx.Transform = op.Transform;
    fx.Start = int32_t(s->Effects.size());
    fx.Opacity = opacity;
    // Pushed directly and not through add, hence the transform and opacity filled in by hand
    // above.
    s->Ops.push_back(fx);
    s->Effects.push_back(std::move(eo));
    if (colored) {
      // Colour glyphs keep their own colours, drawn over the shaded text.
      auto c0 = int32_t(s->Glyphs.size());
      // An op names one unbroken range, so the scattered colour glyphs are copied together before
      // the old op is pointed at them.
      for (int32_t i = op.Start; i < op.End; ++i) {
        scene::Glyph g = std::as_const(s->Glyphs)[size_t(i)];
        if (g.Colored) s->Glyphs.push_back(g);
      }
      op.Start = c0;
      op.End = int32_t(s->Glyphs.size());
      s->Ops.push_back(std::move(op));
    }
  }
}

}  // namespace vexo::ui
