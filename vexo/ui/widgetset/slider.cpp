// Sliders: the unstyled base and the styled slider's track, ticks and knob.
#include "vexo/ui/slider.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "vexo/ui/access.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/value.h"

namespace vexo::ui {

using namespace detail;

Element SliderBase(Context& c, double& value, double lo, double hi) {
  Element el = sliderBase(c, value, lo, hi);
  // Replaces the name left by the shared sliderBase; the styled slider sets none and reports
  // "Slider".
  if (node* n = el.resolve()) n->behave.edit().widget = "SliderBase";
  return el;
}

// Counts both ends: 0 to 1 by 0.25 gives floor(4) + 1 = 5. The 1e-9 rescues quotients that land
// just under a whole number, as 0.3 / 0.1 does. Zero means that no ticks are drawn.
int sliderTicks(double lo, double hi, double step) {
  // Written as negated comparisons so that a NaN step or bound is refused too.
  if (!(step > 0) || !(lo < hi)) return 0;
  double n = std::floor((hi - lo) / step + 1e-9) + 1;
  // Also refuses counts that are not finite before they meet an integer.
  if (!(n <= 61)) return 0;
  return int(n);
}

// Cross-fades two looks: the solid face at held 0 and a clear ring at held 1. In between both are
// drawn, so at 0.25 the face has 75 % of its opacity and the rim 25 %.
void paintKnob(Painter& p, Rect r, float held, bool ring, bool dark) {
  float rad = r.H / 2;
  Color face = dark ? Color{224, 225, 225, 255} : Color{255, 255, 255, 255};
  Color rim = dark ? Color{0, 0, 0, 179} : Color{0, 0, 0, 56};
  Color lift = dark ? Color{0, 0, 0, 77} : Color{0, 0, 0, 36};
  Color black{0, 0, 0, 255}, white{255, 255, 255, 255};
  if (held > 0) p.Shadow(r, rad, 0, 8, 14, -3, lift.Alpha(held));
  if (held < 1) {
    p.Shadow(r, rad, 0, 0.5f, 1, 0, black.Alpha(0.08f * (1 - held)));
    p.Shadow(r, rad, 0, 1.5f, 7, 0, black.Alpha(0.1f * (1 - held)));
    p.Fill(r, face.Alpha(1 - held), rad);
  }
  if (held > 0) {
    p.Stroke(r, rim.Alpha(held), rad, 1);
    Rect in{r.X + 1, r.Y + 1, r.W - 2, r.H - 2};
    p.Stroke(in, white.Alpha(0.25f * held), std::max(rad - 1, 0.0f), 1);
  }
  if (ring) p.FocusRing(r, {rad, rad, rad, rad});
}

namespace {

Element slider(Context& c, double& value, double lo, double hi, double step) {
  return controlScope(c, [&](engine& e) {
    Element el = sliderBase(c, value, lo, hi, step);
    node* n = el.resolve();
    if (n == nullptr) return el;
    const Theme& th = *e.c.theme;
    // K is the resting knob's width; half of it, 2.5 units, becomes the padding on each side, so
    // pointer positions map onto the travel of the knob's centre.
    float s = th.Space(1), K = 5 * s;
    int ticks = sliderTicks(lo, hi, step);
    el.Height(ticks > 0 ? 7 * s : 5 * s).MinWidth(20 * s).FocusRing(false);
    // Physical sides: the knob's travel is not mirrored.
    n->editLs(&layoutStyle::pad)[1] = n->editLs(&layoutStyle::pad)[3] = 2.5f * s;
    float f = 0;
    if (lo < hi) f = float(std::clamp((value - lo) / (hi - lo), 0.0, 1.0));
    // An infinite range can turn the fraction into NaN, which clamp lets through.
    if (!std::isfinite(f)) f = 0;
    float held = el.Animate("held", std::chrono::milliseconds(150),
                            e.pressed == n->id ? 1.0f : 0.0f);
    Color border = th.Border, accent = th.Accent, tick = th.TextMuted.Alpha(0.6f);
    bool dark = th.Dark;
    el.Draw([n, f, held, s, K, ticks, border, accent, tick, dark](Painter& p, Rect b) {
      bool rtl = n->st && n->st->rtl;
      float pos = rtl ? 1 - f : f;
      float y0 = b.Y + 2.5f * s;
      // A single tick, as with a step wider than the range, would otherwise divide by zero.
      float span = ticks < 2 ? 1 : float(ticks - 1);
      for (int i = 0; i < ticks; ++i) {
        float x = b.X + K / 2 + float(i) * (b.W - K) / span;
        p.Fill({x - 0.5f, y0 + 3 * s, 1, 1.5f * s}, tick);
      }
      // In a 100-wide slider with K at 20, a value halfway along puts the centre at 10 + 80 * 0.5
      // = 50.
      float cx = b.X + K / 2 + (b.W - K) * pos;
      float q = 1 + 0.35f * held, kw = 5 * s * q, kh = 4 * s * q;
      Rect knob{cx - kw / 2, y0 - kh / 2, kw, kh};
      // The halo goes under the track and paintKnob comes last, so the track shows through a held
      // knob.
      if (held > 0) p.Fill(knob, Color{255, 255, 255, 255}.Alpha(0.1f * held), kh / 2);
      float t = 1.5f * s;
      p.Fill({b.X, y0 - t / 2, b.W, t}, border, 0.75f * s);
      float x0 = rtl ? cx : b.X, x1 = rtl ? b.X + b.W : cx;
      if (x1 > x0) p.Fill({x0, y0 - t / 2, x1 - x0, t}, accent, 0.75f * s);
      const engine& en = *n->c->rt;
      bool ring = en.focusVisible && en.focused == n->id && n->id != 0;
      paintKnob(p, knob, held, ring, dark);
    });
    return el;
  });
}

}  // namespace

Element Slider(Context& c, double& value, double lo, double hi) {
  // Ticks are counted from the step passed here, so a Step() chained on afterwards adds none.
  return slider(c, value, lo, hi, 0);
}
Element Slider(Context& c, double& value, double lo, double hi, double step) {
  return slider(c, value, lo, hi, step);
}

}  // namespace vexo::ui
