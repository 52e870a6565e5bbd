// Private to the texmath package: the bounds-checked byte reader and the font's tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vexo/internal/texmath/font.h"

namespace vexo::texmath::detail {

// Big-endian reads within one span of bytes. A read out of bounds yields 0 and marks the span
// bad; a parser reads on and checks Bad() once, so every table reads straight down. Spans cut
// from a span share its flag.
class Span {
 public:
  Span(std::string_view bytes, bool* bad) : d_(bytes), bad_(bad) {}
  size_t Size() const { return d_.size(); }
  bool Bad() const { return *bad_; }
  void Fail() const { *bad_ = true; }
  // Whether n bytes from off lie inside; marks the span bad when they do not.
  bool Has(size_t off, size_t n) const {
    if (off <= d_.size() && n <= d_.size() - off) return true;
    *bad_ = true;
    return false;
  }
  uint8_t U8(size_t off) const { return Has(off, 1) ? static_cast<uint8_t>(d_[off]) : 0; }
  uint16_t U16(size_t off) const {
    return Has(off, 2) ? static_cast<uint16_t>(U8n(off) << 8 | U8n(off + 1)) : 0;
  }
  int16_t I16(size_t off) const { return static_cast<int16_t>(U16(off)); }
  uint32_t U32(size_t off) const {
    return Has(off, 4) ? (uint32_t{U8n(off)} << 24 | uint32_t{U8n(off + 1)} << 16 |
                          uint32_t{U8n(off + 2)} << 8 | U8n(off + 3))
                       : 0;
  }
  // Big-endian unsigned of 1 to 4 bytes.
  uint32_t UN(size_t off, int n) const {
    if (!Has(off, static_cast<size_t>(n))) return 0;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | U8n(off + i);
    return v;
  }
  // The bytes from off to the end, or from off for n bytes.
  Span From(size_t off) const { return Has(off, 0) ? Span(d_.substr(off), bad_) : Span({}, bad_); }
  Span Cut(size_t off, size_t n) const { return Has(off, n) ? Span(d_.substr(off, n), bad_) : Span({}, bad_); }
  std::string_view Bytes() const { return d_; }

 private:
  uint8_t U8n(size_t off) const { return static_cast<uint8_t>(d_[off]); }
  std::string_view d_;
  bool* bad_;
};

// The glyphs of an OpenType coverage table, each with its coverage index.
Result<std::unordered_map<GlyphID, uint16_t>> readCoverage(Span s, int numGlyphs);

// The MATH table, read whole. Kern tables and constructions that several glyphs share by
// offset are read once and shared, so a table's memory stays in proportion to its size.
struct MathData {
  std::array<int32_t, kMathConstantCount> Constants{};
  std::unordered_map<GlyphID, int16_t> Italics;
  std::unordered_map<GlyphID, int16_t> TopAccents;
  std::unordered_set<GlyphID> Extended;
  std::vector<MathKern> Kerns;                                     // pool
  std::unordered_map<GlyphID, std::array<int32_t, 4>> KernIndex;   // -1: none
  uint16_t MinConnectorOverlap = 0;
  std::vector<GlyphConstruction> Constructions;                    // pool
  std::unordered_map<GlyphID, uint32_t> Vertical, Horizontal;      // into the pool
};
Result<MathData> readMath(std::string_view table, int numGlyphs);

// A CFF table: the charstrings and the subroutines each needs.
struct CffData {
  std::string_view Table;
  std::vector<std::string_view> CharStrings;
  std::vector<std::string_view> GlobalSubrs;
  // Local subroutines per font dict; a font without FDSelect has one.
  std::vector<std::vector<std::string_view>> LocalSubrs;
  std::vector<uint8_t> FDOfGlyph;  // empty: every glyph uses dict 0
};
Result<CffData> readCff(std::string_view table);
// Runs a glyph's charstring. Fails on malformed code or when it runs past its budget.
Result<Outline> runCharString(const CffData& cff, GlyphID g);

// The character map, sorted by character.
Result<std::vector<std::pair<char32_t, GlyphID>>> readCmap(std::string_view table, int numGlyphs);

struct FontData {
  FontMetrics Metrics;
  int NumGlyphs = 0;
  std::vector<std::pair<char32_t, GlyphID>> Cmap;
  std::vector<uint16_t> Advances;
  std::vector<int16_t> Bearings;
  CffData Cff;
  MathData Math;
  std::string Bytes;  // owns what the views above point into
};

}  // namespace vexo::texmath::detail
