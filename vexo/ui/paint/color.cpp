/*
 * Does 8-bit colour arithmetic and parses hex colours. Floats become bytes by adding 0.5 and
 * truncating. Mix is the base for blending: Over is a Mix whose weight comes from alpha, and a
 * wide part on either side sends the mix through mixWide. Hex wraps parseHex for text that must be
 * valid and ends in base::fatal otherwise.
 */
#include "vexo/ui/color.h"

#include <algorithm>
#include <cmath>

#include "vexo/base/format.h"

namespace vexo::ui {

uint8_t alphaByte(float f) {
  // The negated test also sends NaN to 0.
  if (!(f > 0)) return 0;
  if (f >= 1) return 255;
  return static_cast<uint8_t>(f * 255 + 0.5f);
}

uint8_t luma(uint8_t r, uint8_t g, uint8_t b) {
  float l = 0.2126f * float(r) + 0.7152f * float(g) + 0.0722f * float(b) + 0.5f;
  return static_cast<uint8_t>(std::min(l, 255.0f));
}

Color Color::Alpha(float factor) const {
  Color c = *this;
  c.A = alphaByte(float(A) / 255 * factor);
  return c;
}

namespace {

uint8_t lerpByte(uint8_t a, uint8_t b, float t) {
  return static_cast<uint8_t>(float(a) * (1 - t) + float(b) * t + 0.5f);
}

}  // namespace

Color Color::Mix(Color o, float t) const {
  // clamp would let NaN through.
  t = std::isnan(t) ? 0 : std::clamp(t, 0.0f, 1.0f);
  uint8_t a = lerpByte(A, o.A, t);
  if (!wide.ok() && !o.wide.ok()) {
    return {lerpByte(R, o.R, t), lerpByte(G, o.G, t), lerpByte(B, o.B, t), a, {}};
  }
  Color c = mixWide(t, *this, o);
  c.A = a;
  return c;
}

Color Color::Over(Color bg) const {
  // The weight is the share of bg showing through: at alpha 128 it is 127/255, so red over white
  // gives green 127.
  Color c = Mix(bg, 1 - float(A) / 255);
  c.A = bg.A;
  return c;
}

Color Color::SRGB() const { return {R, G, B, A, {}}; }

Color Color::gray() const {
  uint8_t l = luma(R, G, B);
  return {l, l, l, A, {}};
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

base::Result<Color> parseHex(std::string_view text) {
  // Quotes the text as passed in, before blanks and # are taken off.
  auto bad = [&] { return base::Fail(base::Errorf("ui: invalid color {}", base::Quote(text))); };
  std::string_view s = text;
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  if (!s.empty() && s.front() == '#') s.remove_prefix(1);
  size_t n = s.size();
  if (n != 3 && n != 4 && n != 6 && n != 8) return bad();
  int d[8];
  for (size_t i = 0; i < n; ++i) {
    d[i] = hexDigit(s[i]);
    if (d[i] < 0) return bad();
  }
  Color c;
  c.A = 255;
  uint8_t* ch[4] = {&c.R, &c.G, &c.B, &c.A};
  if (n <= 4) {
    // Times 17 doubles a digit: 8 becomes 0x88, 136.
    for (size_t i = 0; i < n; ++i) *ch[i] = static_cast<uint8_t>(d[i] * 17);
  } else {
    for (size_t i = 0; i < n / 2; ++i) *ch[i] = static_cast<uint8_t>(d[2 * i] * 16 + d[2 * i + 1]);
  }
  return c;
}

Color Hex(std::string_view text) {
  auto c = parseHex(text);
  if (!c) base::fatal(c.error().Message());
  return *c;
}

}  // namespace vexo::ui
