// The MATH table: constants, glyph information (italics corrections, accent attachments,
// extended shapes, kerning) and variants (sizes and assemblies). Device tables are not read:
// values are taken at the design resolution. Offsets of zero mean "absent".
#include <string>

#include "vexo/internal/texmath/internal.h"

namespace vexo::texmath::detail {

using base::Errorf;
using base::Fail;

// Maps each covered glyph to its coverage index, the place of its record in the array that goes
// with the coverage. Format 1 lists glyphs and the index is the place in the list; format 2 lists
// ranges as start, end and the index of start. Both formats are checked against numGlyphs here, so
// callers have only the index left to check against their own record count.
Result<std::unordered_map<GlyphID, uint16_t>> readCoverage(Span s, int numGlyphs) {
  std::unordered_map<GlyphID, uint16_t> out;
  uint16_t format = s.U16(0), n = s.U16(2);
  if (format == 1) {
    if (!s.Has(4, size_t{n} * 2)) return Fail(Errorf("coverage truncated"));
    for (uint16_t i = 0; i < n; ++i) out.emplace(s.U16(4 + size_t{i} * 2), i);
  } else if (format == 2) {
    if (!s.Has(4, size_t{n} * 6)) return Fail(Errorf("coverage truncated"));
    // Honest ranges never overlap, so together they cover at most every glyph once.
    uint32_t covered = 0;
    for (uint16_t i = 0; i < n; ++i) {
      size_t r = 4 + size_t{i} * 6;
      uint32_t start = s.U16(r), end = s.U16(r + 2), index = s.U16(r + 4);
      // The last test keeps every index of the range within 16 bits. A range from 10 to 14 with
      // index 7 gives glyph 12 the index 9.
      if (start > end || end >= uint32_t(numGlyphs) || index + (end - start) > 0xFFFF) {
        return Fail(Errorf("bad coverage range"));
      }
      // Added up before the range is expanded, so the inner loop runs at most numGlyphs times over
      // all ranges together.
      covered += end - start + 1;
      if (covered > uint32_t(numGlyphs)) return Fail(Errorf("coverage ranges overlap"));
      // emplace keeps the first index when a glyph comes up twice.
      for (uint32_t g = start; g <= end; ++g) out.emplace(GlyphID(g), uint16_t(index + (g - start)));
    }
  } else {
    return Fail(Errorf("unknown coverage format {}", format));
  }
  for (auto& [g, _] : out) {
    if (g >= numGlyphs) return Fail(Errorf("coverage names glyph {} of {}", g, numGlyphs));
  }
  return out;
}

namespace {

// Coverage plus an array of value records that follows a count: italics corrections and accent
// attachments share this shape.
Result<std::unordered_map<GlyphID, int16_t>> readValuesByGlyph(Span s, int numGlyphs) {
  if (s.U16(0) == 0) return std::unordered_map<GlyphID, int16_t>{};  // no coverage: no glyphs
  auto cov = TRY(readCoverage(s.From(s.U16(0)), numGlyphs));
  uint16_t n = s.U16(2);
  if (!s.Has(4, size_t{n} * 4)) return Fail(Errorf("values truncated"));
  std::unordered_map<GlyphID, int16_t> out;
  for (auto& [g, i] : cov) {
    // The index comes from the coverage table, which knows nothing of this array's count, so it
    // has to be checked before it is used as a position.
    if (i >= n) return Fail(Errorf("coverage index {} past {} values", i, n));
    // A record takes four bytes and only its leading value is read: index 3 is at byte 16.
    out.emplace(g, s.I16(4 + size_t{i} * 4));
  }
  return out;
}

// Subtables at different offsets may overlap; what they hold together is bounded by the size of
// the table, as in any honest font, so a crafted one cannot blow up in memory.
Result<void> spend(size_t& budget, size_t n) {
  // Callers spend before they fill the vector paid for, so an oversized count fails before it
  // allocates. A refused request leaves the budget as it was.
  if (n > budget) return Fail(Errorf("overlapping subtables"));
  budget -= n;
  return {};
}

// Reads n heights followed by n + 1 kerns, since n heights divide the vertical axis into n + 1
// zones. With n = 2 the heights are at bytes 2 and 6 and the kerns at 10, 14 and 18.
Result<MathKern> readKern(Span s, size_t& budget) {
  uint16_t n = s.U16(0);
  if (!s.Has(2, (size_t{n} * 2 + 1) * 4)) return Fail(Errorf("kern truncated"));
  TRY(spend(budget, size_t{n} * 2 + 1));
  MathKern k;
  for (uint16_t i = 0; i < n; ++i) k.Heights.push_back(s.I16(2 + size_t{i} * 4));
  for (uint16_t i = 0; i <= n; ++i) k.Kerns.push_back(s.I16(2 + (size_t{n} + i) * 4));
  return k;
}

// Fills m.Kerns with the distinct kern tables and m.KernIndex with four positions in it for each
// covered glyph, -1 where a corner has none. Glyphs and corners that name the same offset share
// one entry.
Result<void> readKerns(Span s, int numGlyphs, MathData& m, size_t& budget) {
  if (s.U16(0) == 0) return {};
  auto cov = TRY(readCoverage(s.From(s.U16(0)), numGlyphs));
  uint16_t n = s.U16(2);
  if (!s.Has(4, size_t{n} * 8)) return Fail(Errorf("kern records truncated"));
  std::unordered_map<uint16_t, int32_t> byOffset;
  for (auto& [g, i] : cov) {
    if (i >= n) return Fail(Errorf("kern coverage index {} past {} records", i, n));
    std::array<int32_t, 4> corners{-1, -1, -1, -1};
    for (size_t c = 0; c < 4; ++c) {
      uint16_t off = s.U16(4 + size_t{i} * 8 + c * 2);
      if (off == 0) continue;
      // The position is the size before the push, so a fresh offset must be followed by its
      // push_back at once, or later entries would point at the wrong table.
      auto [it, fresh] = byOffset.emplace(off, int32_t(m.Kerns.size()));
      if (fresh) m.Kerns.push_back(TRY(readKern(s.From(off), budget)));
      corners[c] = it->second;
    }
    m.KernIndex.emplace(g, corners);
  }
  return {};
}

// Reads one glyph's larger variants and, where present, the parts to assemble it from. The counts
// are charged in 16-bit values: two for a variant, five for a part.
Result<GlyphConstruction> readConstruction(Span s, int numGlyphs, size_t& budget) {
  GlyphConstruction c;
  uint16_t assembly = s.U16(0), n = s.U16(2);
  if (!s.Has(4, size_t{n} * 4)) return Fail(Errorf("variants truncated"));
  TRY(spend(budget, size_t{n} * 2));
  for (uint16_t i = 0; i < n; ++i) {
    GlyphVariant v{s.U16(4 + size_t{i} * 4), s.U16(6 + size_t{i} * 4)};
    if (v.Glyph >= numGlyphs) return Fail(Errorf("variant names glyph {}", v.Glyph));
    c.Variants.push_back(v);
  }
  if (assembly != 0) {
    Span a = s.From(assembly);
    c.AssemblyItalicsCorrection = a.I16(0);
    uint16_t parts = a.U16(4);
    if (!a.Has(6, size_t{parts} * 10)) return Fail(Errorf("assembly truncated"));
    TRY(spend(budget, size_t{parts} * 5));
    for (uint16_t i = 0; i < parts; ++i) {
      size_t r = 6 + size_t{i} * 10;
      // The fifth value of a part holds flags, of which bit 0 alone is kept.
      GlyphPart p{a.U16(r), a.U16(r + 2), a.U16(r + 4), a.U16(r + 6), (a.U16(r + 8) & 1) != 0};
      if (p.Glyph >= numGlyphs) return Fail(Errorf("assembly part names glyph {}", p.Glyph));
      c.Parts.push_back(p);
    }
  }
  return c;
}

Result<void> readVariants(Span s, int numGlyphs, MathData& m, size_t& budget) {
  m.MinConnectorOverlap = s.U16(0);
  uint16_t vertCount = s.U16(6), horizCount = s.U16(8);
  if (!s.Has(10, (size_t{vertCount} + horizCount) * 2)) return Fail(Errorf("variants truncated"));
  std::unordered_map<uint16_t, uint32_t> byOffset;
  // Reads one direction into index. byOffset is shared by both directions, so a construction used
  // vertically and horizontally is stored once in m.Constructions.
  auto side = [&](uint16_t covOff, uint16_t count, size_t first, auto& index) -> Result<void> {
    if (covOff == 0) return {};
    auto cov = TRY(readCoverage(s.From(covOff), numGlyphs));
    for (auto& [g, i] : cov) {
      if (i >= count) return Fail(Errorf("variant coverage index {} past {} records", i, count));
      uint16_t off = s.U16(first + size_t{i} * 2);
      if (off == 0) continue;
      auto [it, fresh] = byOffset.emplace(off, uint32_t(m.Constructions.size()));
      if (fresh) m.Constructions.push_back(TRY(readConstruction(s.From(off), numGlyphs, budget)));
      index.emplace(g, it->second);
    }
    return {};
  };
  TRY(side(s.U16(2), vertCount, 10, m.Vertical));
  // The horizontal offsets follow the vertical ones: with three vertical records they start at
  // byte 16.
  TRY(side(s.U16(4), horizCount, 10 + size_t{vertCount} * 2, m.Horizontal));
  return {};
}

Result<MathData> readMathTables(Span s, int numGlyphs) {
  MathData m;
  // One budget serves kerning and constructions together, so the two cannot each use up the full
  // allowance.
  size_t budget = s.Size();  // in 16-bit values
  if (s.U16(0) != 1) return Fail(Errorf("unknown version {}", s.U16(0)));
  uint16_t constants = s.U16(4), glyphInfo = s.U16(6), variants = s.U16(8);

  if (constants != 0) {
    Span c = s.From(constants);
    // Four 2-byte values, 51 records of 4 bytes and one closing 2-byte value: 8 + 204 + 2 = 214.
    if (!c.Has(0, 214)) return Fail(Errorf("constants truncated"));
    for (int i = 0; i < 4; ++i) {
      // The two heights are unsigned; the percentages are signed.
      m.Constants[size_t(i)] = i < 2 ? int32_t{c.I16(size_t(i) * 2)} : int32_t{c.U16(size_t(i) * 2)};
    }
    for (int i = 0; i < 51; ++i) m.Constants[size_t(4 + i)] = c.I16(8 + size_t(i) * 4);
    m.Constants[55] = c.I16(212);
  }

  if (glyphInfo != 0) {
    Span gi = s.From(glyphInfo);
    if (uint16_t o = gi.U16(0)) m.Italics = TRY(readValuesByGlyph(gi.From(o), numGlyphs));
    if (uint16_t o = gi.U16(2)) m.TopAccents = TRY(readValuesByGlyph(gi.From(o), numGlyphs));
    if (uint16_t o = gi.U16(4)) {
      for (auto& [g, _] : TRY(readCoverage(gi.From(o), numGlyphs))) m.Extended.insert(g);
    }
    if (uint16_t o = gi.U16(6)) TRY(readKerns(gi.From(o), numGlyphs, m, budget));
  }

  if (variants != 0) TRY(readVariants(s.From(variants), numGlyphs, m, budget));
  // Header fields and counts are read without a Has check of their own, so the span's flag must be
  // looked at before the result is handed out.
  if (s.Bad()) return Fail(Errorf("truncated"));
  return m;
}

}  // namespace

Result<MathData> readMath(std::string_view table, int numGlyphs) {
  bool bad = false;
  auto m = readMathTables(Span(table, &bad), numGlyphs);
  if (!m) return Fail(base::Wrap(m.error(), "texmath: MATH"));
  if (bad) return Fail(Errorf("texmath: MATH: truncated"));
  return m;
}

}  // namespace vexo::texmath::detail
