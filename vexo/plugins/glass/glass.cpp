// Panes of glass: the material and its press animation, the resolved parameters, and the CPU
// form of the glass effect.
#include "vexo/plugins/glass/glass.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <utility>

#include "vexo/internal/scene/precompiled.h"

namespace vexo::glass {

namespace {

float clamp01(float v) { return v > 0 ? std::min(v, 1.0f) : 0; }  // NaN: 0

// A parameter's values at clarity 0, 0.5 and 1.
struct paneTone {
  float a, m, z;
  // Two straight pieces that meet at m: kBlurLimit at clarity 0.25 is 10 + (5 - 10) * 0.5 = 7.5.
  float at(float c) const { return c <= 0.5f ? a + (m - a) * 2 * c : m + (z - m) * 2 * (c - 0.5f); }
};

constexpr paneTone kBezel{36, 48, 48}, kRim{0.35f, 0.5f, 0.5f}, kBlurLimit{10, 5, 2},
    kLowLight{0.541f, 0.35f, 0.2f}, kLowDark{0.15f, 0.15f, 0.1f}, kHighDark{0.51f, 0.6f, 0.85f};

float sign(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

float luma(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

}  // namespace

// ---- the material ----

std::shared_ptr<ui::Material> Glass::BuildMaterial(ui::Element e) {
  // A pane that does not react to presses is just a copy of itself. An interactive one carries the
  // animated press amount, which heads for 1 while pressed and back to 0 after.
  if (!Interactive) return std::make_shared<Glass>(*this);
  auto m = std::make_shared<pressed>();
  m->pane = *this;
  m->grow = e.Animate(ui::ElementKey(pressKey{}), std::chrono::milliseconds(150), e.Pressed() ? 1 : 0);
  return m;
}

void Glass::PaintMaterial(ui::Painter& p, ui::Rect box, std::array<float, 4> radii) {
  paint(p, box, radii, *this);
}

void pressed::PaintMaterial(ui::Painter& p, ui::Rect b, std::array<float, 4> radii) {
  float g = clamp01(grow);
  float r = 0.45f * g;
  // Radii grow with the box, but a square corner stays square. A full press widens the pane by 1.1
  // on each side and by 0.45 at the top and bottom.
  for (float& x : radii)
    if (x > 0) x += r;
  paint(p, {b.X - 1.1f * g, b.Y - r, b.W + 2.2f * g, b.H + 2 * r}, radii, pane);
}

std::string Glass::String() const {
  std::string s = "glass";
  if (Style == Clear) s += " clear";
  if (Tint.A != 0) s += fmt::format(" tint(#{:02x}{:02x}{:02x}{:02x})", Tint.R, Tint.G, Tint.B, Tint.A);
  if (Interactive) s += " interactive";
  if (Clarity > 0) s += fmt::format(" clarity({:g})", Clarity);
  return s;
}

void paint(ui::Painter& p, ui::Rect r, std::array<float, 4> radii, const Glass& pane) {
  if (!(r.W > 0) || !(r.H > 0)) return;
  material m = paneMaterial(pane.Style == Clear, p.Theme().Dark, std::min(r.W, r.H), p.Scale(),
                            pane.Clarity);
  if (pane.Tint.A != 0) {
    // Both forms of the tint get the same reduction, so even an opaque tint lets 12% of the glass
    // through.
    auto [plain, wide] = p.EffectColor(pane.Tint);
    plain[3] *= 0.88f;
    wide[3] *= 0.88f;
    m.tint = plain;
    m.wideTint = wide;
  }
  p.Effect(glassEffect(), r, radii, m.blur, params(m));
}

material paneMaterial(bool clear, bool dark, float s, float k, float clarity) {
  material m;
  // Unusable sizes and scales get defaults here, so the results below stay finite.
  if (!(s > 0) || !std::isfinite(s)) s = 0;
  if (!(k > 0) || !std::isfinite(k)) k = 1;
  float c = clamp01(clarity);
  float g = clamp01((100 - s) / 100);
  // A smooth step that is 1 for a vanishing pane, 0.5 at a shorter side of 50 and 0 from 100 up.
  float h = g * g * (3 - 2 * g);
  // Clarity acts only as far as the pane is small; from 100 up the value at clarity 0 holds. At
  // size 50 and clarity 1 the blur limit is 10 + (2 - 10) * 0.5 = 6.
  auto blend = [&](const paneTone& t) { return t.a + (t.at(c) - t.a) * h; };
  // At most half the shorter side, so the bezels of opposite edges do not overlap.
  float bezel = std::min(blend(kBezel), s / 2);
  m.bezel = bezel * k;
  m.refraction = 1.6f * bezel * k;
  m.rim = blend(kRim);
  if (clear) {
    m.blur = k;
    m.low = 0.125f;
    m.high = 1.082f;
    m.curve = 1;
    m.saturation = 1;
    return m;
  }
  // Grows with the pane, from at least 1 unit to the limit: a large pane of side 400 would want 14
  // and gets 10. The scale comes last, so the limits are in units and the result in pixels.
  m.blur = std::min(std::max(0.035f * s, 1.0f), blend(kBlurLimit)) * k;
  if (dark) {
    m.low = blend(kLowDark);
    m.high = blend(kHighDark);
    m.curve = 2;
    m.saturation = 2.2f;
  } else {
    m.low = blend(kLowLight);
    m.high = 1;
    m.curve = 1.2f;
    m.saturation = 1;
  }
  return m;
}

// Packs the material into the effect's rows. pixels::Begin unpacks them by position, so a change
// of order here must be made there too.
std::array<std::array<float, 4>, 5> params(const material& m) {
  return {{{m.bezel, m.refraction, m.rim, m.rimWidth},
           m.tint,
           {m.low, m.high, m.curve, m.saturation},
           {std::cos(m.light), std::sin(m.light), 0, 0},
           m.wideTint}};
}

// The sideways shift of a ray at depth t inside the edge, from the slope of a curved bezel and
// Snell's law with index 1.5. The last divisor scales it to exactly 1 at t = 0; it falls to 0 at
// the bezel's inner end.
float lens(float t, float bezel) {
  if (!(bezel > 0) || !(t < bezel)) return 0;
  float u = 1 - std::max(t, 0.0f) / bezel;
  float v = 1 - u * u * u * u;
  float a = std::sqrt(v * std::sqrt(v));
  float b = u * u * u;
  float n = std::sqrt(a * a + b * b);
  if (!(n > 0)) return 0;
  float s = b / n, co = a / n;
  float s2 = s / 1.5f, co2 = std::sqrt(1 - s2 * s2);
  float den = co * co2 + s * s2;
  if (!(den > 0)) return 0;
  return ((s * co2 - co * s2) / den) / 1.1180340f;
}

std::array<float, 2> normal(std::array<float, 2> p, const scene::Rect& r,
                            const std::array<float, 4>& radii) {
  float hw = r.W / 2, hh = r.H / 2;
  float qx = p[0] - (r.X + hw), qy = p[1] - (r.Y + hh);
  // Radii run clockwise from the top left, so the quadrant of the point picks its corner.
  float rad = qx < 0 ? (qy < 0 ? radii[0] : radii[3]) : (qy < 0 ? radii[1] : radii[2]);
  if (!(rad > 0)) rad = 0;
  // Corners are taken half as large again as drawn, so the direction turns more gradually around
  // them; half the box's sides are the limit.
  rad = std::min({1.5f * rad, hw, hh});
  float ax = std::abs(qx) - (hw - rad), ay = std::abs(qy) - (hh - rad);
  if (ax > 0 || ay > 0) {
    float mx = std::max(ax, 0.0f), my = std::max(ay, 0.0f);
    float len = std::sqrt(mx * mx + my * my);
    if (!(len > 0)) return {0, 0};
    return {sign(qx) * mx / len, sign(qy) * my / len};
  }
  // Away from the corners the nearer edge decides, and the direction is straight out through it.
  if (ax > ay) return {sign(qx), 0};
  return {0, sign(qy)};
}

// ---- the CPU form of the effect ----

void pixels::Begin(const scene::EffectOp& op, std::span<const uint32_t>, const scene::Rect& r,
                   const std::array<float, 4>& rad) {
  // Rows that are not all finite read as their neutral values (see the header).
  auto P = op.Params;
  auto finite = [](const std::array<float, 4>& a) {
    return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]) && std::isfinite(a[3]);
  };
  if (!finite(P[0])) P[0] = {0, 0, 0, 1};
  if (!finite(P[1])) P[1] = {0, 0, 0, 0};
  if (!finite(P[2])) P[2] = {0, 1, 1, 1};
  if (!finite(P[3])) P[3] = {0, 1, 0, 0};
  m = material{};
  m.blur = op.Blur;
  m.bezel = P[0][0];
  m.refraction = P[0][1];
  m.rim = P[0][2];
  m.rimWidth = P[0][3];
  m.tint = P[1];
  m.low = P[2][0];
  m.high = P[2][1];
  m.curve = P[2][2];
  m.saturation = P[2][3];
  m.wideTint = P[4];
  lx = P[3][0];
  ly = P[3][1];
  rect = r;
  radii = rad;
  toneLinear = m.curve == 1;
  if (!toneLinear) {
    // The power is tabulated once per Begin because tone runs for every pixel. The table needs
    // 1025 entries, so that the last interval has an upper end.
    for (int i = 0; i <= 1024; ++i) toneTable[size_t(i)] = 1 - std::pow(1 - float(i) / 1024, m.curve);
  }
}

std::array<float, 3> pixels::tone(float r, float g, float b) const {
  float L = luma(r, g, b);
  float l = clamp01(L);
  float curve = l;
  if (!toneLinear) {
    float f = 1024 * l;
    // Full brightness gives f = 1024; holding the index at 1023 with a fraction of 1 reads the
    // last entry and not past it.
    int i = std::min(int(f), 1023);
    curve = toneTable[size_t(i)] + (toneTable[size_t(i) + 1] - toneTable[size_t(i)]) * (f - float(i));
  }
  // The tone curve moves only the brightness. Each channel's distance from it is then scaled by
  // the same range times the saturation, so a grey input stays grey.
  float T = m.low + (m.high - m.low) * curve;
  float K = (m.high - m.low) * m.saturation;
  auto ch = [&](float c) {
    float v = T + (c - L) * K;
    return v > 0 ? std::min(v, 1.0f) : 0.0f;
  };
  return {ch(r), ch(g), ch(b)};
}

std::array<float, 4> pixels::Color(float x, float y, const scene::BackdropImage* backdrop) const {
  // The signed distance is negative inside, so t is the depth below the edge and 0 outside. The
  // next line turns a NaN into 0.
  float t = std::max(-scene::SDRoundRect(rect, x, y, radii), 0.0f);
  if (!(t >= 0)) t = 0;
  // At three rim widths the falloff exp(-q²) is about 0.0001, so the rim can stop there unseen.
  float rimBand = 3 * m.rimWidth;
  std::array<float, 2> n{0, 0};
  if (t < m.bezel || t < rimBand) n = normal({x, y}, rect, radii);
  float qx = x, qy = y;
  if (t < m.bezel) {
    float l = lens(t, m.bezel) * m.refraction;
    // The normal points outwards, so a positive refraction samples the backdrop nearer the middle
    // of the pane.
    qx -= n[0] * l;
    qy -= n[1] * l;
  }
  std::array<float, 3> c{0, 0, 0};
  if (backdrop) c = backdrop->Sample(qx, qy);
  c = tone(c[0], c[1], c[2]);
  for (int i = 0; i < 3; ++i) c[size_t(i)] += (m.tint[size_t(i)] - c[size_t(i)]) * m.tint[3];
  if (m.rim > 0 && t < rimBand && m.rimWidth > 0) {
    // The absolute value lights the edge facing the light and the one opposite alike; edges that
    // run along the light get 0 and are darkened by the mix below.
    float lit = std::abs(n[0] * lx + n[1] * ly);
    float q = t / m.rimWidth;
    float w = m.rim * std::exp(-q * q);
    for (float& v : c) v += (lit - v) * w;
  }
  for (float& v : c)
    if (!(v >= 0)) v = 0;  // NaN parameters give black, never a NaN pixel
  return {c[0], c[1], c[2], 1};
}

// ---- the effect records ----

extern const std::pair<std::string_view, std::string_view> effectFiles[];
extern const size_t effectFilesCount;
extern const std::pair<std::string_view, std::string_view> builtFiles[];
extern const size_t builtFilesCount;

namespace {

std::string effectText(std::string_view name) {
  for (size_t i = 0; i < effectFilesCount; ++i) {
    if (effectFiles[i].first == name) return std::string(effectFiles[i].second);
  }
  return {};
}

#ifdef VEXO_PRECOMPILED_SHADERS
constexpr bool trusted = true;
#else
constexpr bool trusted = scene::WineProgramsVerified;
#endif

void carry(scene::EffectCode& code, const builtProgram& p) {
  // Without a checksum, or where trusted is false, the record keeps only its source text.
  if (!trusted || p.Sum.empty()) return;
  code.Compiled.assign(p.Code.begin(), p.Code.end());
  code.Sum = std::string(p.Sum);
}

}  // namespace

builtProgram precompiled(std::string_view name) {
  auto file = [](const std::string& name) {
    for (size_t i = 0; i < builtFilesCount; ++i) {
      if (builtFiles[i].first == name) return builtFiles[i].second;
    }
    return std::string_view();
  };
  // Checksum and code are looked up separately, and a missing entry gives an empty view. Line ends
  // are stripped so that the sum holds only its own characters.
  std::string_view sum = file(std::string(name) + ".sum");
  while (!sum.empty() && (sum.back() == '\n' || sum.back() == '\r')) sum.remove_suffix(1);
  return {file(std::string(name) + ".dxbc"), sum};
}

const std::shared_ptr<const scene::Effect>& glassEffect() {
  // Built on the first call and never deleted, so the returned reference stays valid even while
  // other statics are destroyed at exit.
  static const auto* e = new std::shared_ptr<const scene::Effect>([] {
    auto fx = std::make_shared<scene::Effect>();
    fx->Name = "glass";
    fx->Backdrop = true;
    fx->HLSL.Source = effectText("glass.hlsl");
    carry(fx->HLSL, precompiled("glass"));
    // Makes a new object for each call, because Begin stores one operation's parameters in it.
    fx->Pixels = [] { return std::make_shared<pixels>(); };
    return fx;
  }());
  return *e;
}

const std::shared_ptr<const scene::Effect>& blurEffect() {
  static const auto* e = new std::shared_ptr<const scene::Effect>([] {
    auto fx = std::make_shared<scene::Effect>();
    fx->Name = "blur";
    fx->Backdrop = true;
    fx->HLSL.Source = effectText("blur.hlsl");
    carry(fx->HLSL, precompiled("blur"));
    fx->Pixels = [] { return std::make_shared<blurPixels>(); };
    return fx;
  }());
  return *e;
}

}  // namespace vexo::glass
