/*
 * Fills in style defaults and overrides, packs a span list into one byte string and back, and
 * turns colours into glyph shades. EncodeSpans and DecodeSpans walk the same fields in the same
 * order, through the put helpers on one side and the reader on the other. The bytes carry no field
 * tags or version, so a change to one side must be made in the other.
 */
#include "vexo/internal/text/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "vexo/base/unicode.h"

namespace vexo::text {

// A NaN size fails the comparison too and gives 14.
float FontSize(const Style& s) { return s.Size > 0 ? s.Size : 14; }

// Zero, empty and false mean "inherit", so a span can turn italic on but not off, and cannot set
// letter spacing back to 0. LineHeight and OpticalScale stay those of the base.
Style StyleOf(const Style& base, const Span& sp) {
  Style s = base;
  if (!sp.Family.empty()) s.Family = sp.Family;
  if (sp.Size > 0) s.Size = sp.Size;
  if (sp.Weight > 0) s.Weight = sp.Weight;
  if (sp.Italic) s.Italic = true;
  if (sp.LetterSpacing != 0) s.LetterSpacing = sp.LetterSpacing;
  if (!sp.Features.empty()) s.Features = sp.Features;
  if (!sp.Lang.empty()) s.Lang = sp.Lang;
  return s;
}

namespace {

// Seven bits per byte, lowest first, with the high bit set on all but the last: 300 becomes AC 02.
void putVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Writes the bit pattern low byte first, so NaN and -0 survive the round trip.
void putFloat(std::string& out, float f) {
  uint32_t b = std::bit_cast<uint32_t>(f);
  for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((b >> (8 * i)) & 0xFF));
}

void putString(std::string& out, const std::string& s) {
  putVarint(out, s.size());
  out += s;
}

// Reads fields of one span; after the first failure every read fails.
struct reader {
  std::string_view s;
  bool failed = false;

  void fail() {
    failed = true;
    // Emptying the view makes later reads fail and also ends the loop in DecodeSpans.
    s = {};
  }
  uint64_t varint() {
    uint64_t v = 0;
    for (int i = 0; i < 10; i++) {
      if (s.empty()) break;
      auto b = static_cast<uint8_t>(s[0]);
      s.remove_prefix(1);
      // Nine bytes fill 63 bits, so the tenth may add only one more; a larger one would overflow.
      if (i == 9 && b > 1) break;
      v |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
      if (!(b & 0x80)) return v;
    }
    fail();
    return 0;
  }
  float f32() {
    if (s.size() < 4) {
      fail();
      return 0;
    }
    uint32_t b = 0;
    for (int i = 0; i < 4; i++) b |= static_cast<uint32_t>(static_cast<uint8_t>(s[i])) << (8 * i);
    s.remove_prefix(4);
    return std::bit_cast<float>(b);
  }
  uint8_t byte() {
    if (s.empty()) {
      fail();
      return 0;
    }
    auto b = static_cast<uint8_t>(s[0]);
    s.remove_prefix(1);
    return b;
  }
  std::string str() {
    uint64_t n = varint();
    if (failed) return {};
    // Checked before the cut, since remove_prefix past the end is undefined.
    if (n > s.size()) {
      fail();
      return {};
    }
    std::string out(s.substr(0, n));
    s.remove_prefix(n);
    return out;
  }
};

}  // namespace

std::string EncodeSpans(const std::vector<Span>& spans) {
  std::string out;
  for (const Span& sp : spans) {
    putVarint(out, sp.End < 0 ? 0 : static_cast<uint64_t>(sp.End));
    putString(out, sp.Family);
    putFloat(out, sp.Size);
    putVarint(out, sp.Weight < 0 ? 0 : static_cast<uint64_t>(sp.Weight));
    // Shift and, below, ObjectDescent are written only when they matter; the decoder tells from
    // flag bit 2 and from ObjectWidth whether to read them. A descent without a width is lost.
    const bool shift = sp.BaselineShift != 0 || std::isnan(sp.BaselineShift);
    out.push_back(static_cast<char>((sp.Italic ? 1 : 0) | (shift ? 2 : 0)));
    if (shift) putFloat(out, sp.BaselineShift);
    putFloat(out, sp.LetterSpacing);
    putString(out, sp.Features);
    putFloat(out, sp.ObjectWidth);
    putFloat(out, sp.ObjectHeight);
    if (sp.ObjectWidth != 0 || std::isnan(sp.ObjectWidth)) putFloat(out, sp.ObjectDescent);
    putString(out, sp.Lang);
  }
  return out;
}

std::vector<Span> DecodeSpans(std::string_view s) {
  std::vector<Span> out;
  reader r{s};
  while (!r.s.empty()) {
    Span sp;
    uint64_t end = r.varint();
    sp.End = end > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(end);
    sp.Family = r.str();
    sp.Size = r.f32();
    uint64_t w = r.varint();
    sp.Weight = w > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(w);
    uint8_t flags = r.byte();
    sp.Italic = flags & 1;
    if (flags & 2) sp.BaselineShift = r.f32();
    sp.LetterSpacing = r.f32();
    sp.Features = r.str();
    sp.ObjectWidth = r.f32();
    sp.ObjectHeight = r.f32();
    if (sp.ObjectWidth != 0 || std::isnan(sp.ObjectWidth)) sp.ObjectDescent = r.f32();
    sp.Lang = r.str();
    // A span cut short is dropped whole, as its last fields would be made-up zeros.
    if (r.failed) break;
    out.push_back(std::move(sp));
  }
  return out;
}

float Unscale(float value, float scale) {
  double v = static_cast<double>(value) / static_cast<double>(scale);
  // For example, 1 / 3 gives 0.3333.
  return static_cast<float>(std::round(v * 10000) / 10000);
}

namespace {

const std::array<float, 256>& srgbTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int v = 0; v < 256; v++) {
      double c = v / 255.0;
      t[v] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table;
}

}  // namespace

Shade ShadeOf(uint8_t r, uint8_t g, uint8_t b) {
  const auto& L = srgbTable();
  double y = 0.2126 * L[r] + 0.7152 * L[g] + 0.0722 * L[b];
  // Rounds four times the luminance to the nearest step, capped at 3: black gives 0, pure red 4 *
  // 0.2126 + 0.5 = 1.35, so 1, and white 4.5, so 3.
  return static_cast<Shade>(std::min(4 * y + 0.5, 3.0));
}

bool isSpace(char32_t r) { return base::IsSpace(r); }

}  // namespace vexo::text
