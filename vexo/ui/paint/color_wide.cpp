// The wide part of a colour: extended sRGB in 13-bit fixed point with an sRGB fallback found
// by gamut mapping in OKLCh, and the per-frame table of wide colours that scene ops and glyphs
// refer to.
#include <algorithm>
#include <cmath>

#include "vexo/internal/gamut/gamut.h"
#include "vexo/ui/painter.h"

namespace vexo::ui {

namespace {

// Within half a 9-bit step of 0..1 a colour counts as sRGB: quantisation noise of mixing
// must not make a wide colour of a plain one.
constexpr float slack = 1.0f / 512;

uint8_t byteOf(double v) { return uint8_t(std::clamp(v, 0.0, 1.0) * 255 + 0.5); }

}  // namespace

int16_t toWide(float v) {
  double q = std::round(double(v) * wideUnit);  // halves away from zero
  return int16_t(std::clamp(q, -32767.0, 32767.0));
}

std::array<float, 3> wideRGB::rgb() const {
  return {v[0] / wideUnit, v[1] / wideUnit, v[2] / wideUnit};
}

std::array<float, 3> Color::extended() const {
  if (wide.ok()) return wide.rgb();
  return {R / 255.0f, G / 255.0f, B / 255.0f};
}

std::array<float, 4> Color::wideRGBA() const {
  auto c = wide.rgb();
  return {c[0], c[1], c[2], A / 255.0f};
}

Color fromWide(float r, float g, float b) {
  if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) return RGB(0, 0, 0);
  wideRGB w{{toWide(r), toWide(g), toWide(b)}};
  std::array<float, 3> q = w.rgb();
  bool inside = std::all_of(q.begin(), q.end(), [](float v) { return v >= -slack && v <= 1 + slack; });
  if (inside) return RGB(byteOf(q[0]), byteOf(q[1]), byteOf(q[2]));
  gamut::Triple lab = gamut::Oklab(gamut::Decode(q[0]), gamut::Decode(q[1]), gamut::Decode(q[2]));
  gamut::Triple lch = gamut::Oklch(lab[0], lab[1], lab[2]);
  gamut::Triple m = gamut::Map(gamut::SRGB, lch[0], lch[1], lch[2]);
  Color c = RGB(byteOf(gamut::Encode(m[0])), byteOf(gamut::Encode(m[1])), byteOf(gamut::Encode(m[2])));
  c.wide = w;
  return c;
}

Color mixWide(float t, Color a, Color b) {
  std::array<float, 3> x = a.extended(), y = b.extended();
  float m[3];
  for (int i = 0; i < 3; ++i) m[i] = x[i] * (1 - t) + y[i] * t;
  return fromWide(m[0], m[1], m[2]);
}

Color DisplayP3(float r, float g, float b) {
  if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) return RGB(0, 0, 0);
  gamut::Triple lin = gamut::LinearP3ToSRGB(gamut::Decode(r), gamut::Decode(g), gamut::Decode(b));
  return fromWide(float(gamut::Encode(lin[0])), float(gamut::Encode(lin[1])),
                  float(gamut::Encode(lin[2])));
}

// ---- the scene's table ----

namespace detail {

// The entry for up to three colours; false when none carries a visible wide part.
std::pair<scene::WideColors, bool> wideSet(const Color* c1, const Color* c2, const Color* b) {
  scene::WideColors w;
  auto slot = [&](const Color* c, std::array<float, 4>& to, scene::WideSet bit) {
    if (c && c->wide.ok() && c->A != 0) to = c->wideRGBA(), w.Set |= bit;
  };
  slot(c1, w.Color, scene::WideColor);
  slot(c2, w.Color2, scene::WideColor2);
  slot(b, w.Border, scene::WideBorder);
  return {w, w.Set != 0};
}

}  // namespace detail

uint16_t Painter::addWide(const scene::WideColors& w) {
  if (!s->Wide.empty() && s->Wide.back() == w) return uint16_t(s->Wide.size());
  if (s->Wide.size() >= 0xFFFF) return 0;
  s->Wide.push_back(w);
  return uint16_t(s->Wide.size());
}

uint16_t Painter::wide(const Color* c1, const Color* c2, const Color* b) {
  bool any = (c1 && c1->wide.ok()) || (c2 && c2->wide.ok()) || (b && b->wide.ok());
  if (!any) return 0;
  auto [w, set] = detail::wideSet(c1, c2, b);
  return set ? addWide(w) : 0;
}

uint16_t Painter::glyphWide(const Color& c) {
  if (!c.wide.ok() || c.A == 0) return 0;
  return wide(&c, nullptr, nullptr);
}

}  // namespace vexo::ui
