// Effect ops that materials and custom drawing put into the scene: plain effects with parameter
// vectors, colours as effect parameters and the per-frame pool of uniform words.
#include <algorithm>

#include "vexo/base/error.h"
#include "vexo/ui/internal.h"
#include "vexo/ui/painter.h"

namespace vexo::ui {

void Painter::Effect(const std::shared_ptr<const scene::Effect>& e, Rect r, Corners rad, float blur,
                     const std::array<std::array<float, 4>, 5>& params) {
  // The negated comparisons also turn away a NaN width or height, which a test for r.W <= 0 would
  // let through.
  if (!e || !(r.W > 0) || !(r.H > 0)) return;
  scene::Op op;
  op.Kind = scene::Kind::Effect;
  op.Rect = snap(r);
  op.Radii = radii(rad);
  // Start is the index the record gets from the push_back below, so it has to be read before that
  // call. Another push to Effects in between would pair the op with the wrong record.
  op.Start = int32_t(s->Effects.size());
  add(std::move(op));
  scene::EffectOp eo;
  eo.Effect = e;
  eo.Blur = blur;
  eo.Params = params;
  s->Effects.push_back(std::move(eo));
}

std::pair<std::array<float, 4>, std::array<float, 4>> Painter::EffectColor(Color c) {
  std::array<float, 4> plain{c.R / 255.0f, c.G / 255.0f, c.B / 255.0f, c.A / 255.0f};
  if (!c.wide.ok() || c.A == 0) return {plain, plain};
  std::array<float, 4> w{c.wide.v[0] / wideUnit, c.wide.v[1] / wideUnit, c.wide.v[2] / wideUnit,
                         plain[3]};
  scene::WideColors entry;
  entry.Color = w;
  entry.Set = scene::WideColor;
  const auto& list = s->Wide;
  // Only the newest entry is compared: a run of calls with one colour adds one entry, while two
  // alternating colours add one per call. At 65535 entries nothing more is stored, but the wide
  // form is still returned.
  if ((list.size() == 0 || !(list[list.size() - 1] == entry)) && list.size() < 0xFFFF) {
    s->Wide.push_back(entry);
  }
  return {plain, w};
}

std::span<uint32_t> Painter::EffectWords(int64_t count) {
  if (count < 0) base::fatal("ui: EffectWords of a negative count");
  size_t at = s->Words.size();
  if (count == 0) return {};
  s->Words.resize(at + size_t(count));
  return {s->Words.data() + at, size_t(count)};
}

}  // namespace vexo::ui
