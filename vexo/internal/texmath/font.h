// An OpenType math font read from its bytes: the character map, horizontal metrics, the
// global metrics of head, hhea and OS/2, CFF outlines and the whole MATH table. Every value is
// in font units, as stored. A font that is malformed or truncated anywhere fails the load with
// an error; a loaded font answers every query without failing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::texmath {

using base::Result;

// A glyph index of the font.
using GlyphID = uint16_t;

// The MATH table's constants, in the table's order.
enum class MathConstant : uint8_t {
  ScriptPercentScaleDown,
  ScriptScriptPercentScaleDown,
  DelimitedSubFormulaMinHeight,
  DisplayOperatorMinHeight,
  MathLeading,
  AxisHeight,
  AccentBaseHeight,
  FlattenedAccentBaseHeight,
  SubscriptShiftDown,
  SubscriptTopMax,
  SubscriptBaselineDropMin,
  SuperscriptShiftUp,
  SuperscriptShiftUpCramped,
  SuperscriptBottomMin,
  SuperscriptBaselineDropMax,
  SubSuperscriptGapMin,
  SuperscriptBottomMaxWithSubscript,
  SpaceAfterScript,
  UpperLimitGapMin,
  UpperLimitBaselineRiseMin,
  LowerLimitGapMin,
  LowerLimitBaselineDropMin,
  StackTopShiftUp,
  StackTopDisplayStyleShiftUp,
  StackBottomShiftDown,
  StackBottomDisplayStyleShiftDown,
  StackGapMin,
  StackDisplayStyleGapMin,
  StretchStackTopShiftUp,
  StretchStackBottomShiftDown,
  StretchStackGapAboveMin,
  StretchStackGapBelowMin,
  FractionNumeratorShiftUp,
  FractionNumeratorDisplayStyleShiftUp,
  FractionDenominatorShiftDown,
  FractionDenominatorDisplayStyleShiftDown,
  FractionNumeratorGapMin,
  FractionNumDisplayStyleGapMin,
  FractionRuleThickness,
  FractionDenominatorGapMin,
  FractionDenomDisplayStyleGapMin,
  SkewedFractionHorizontalGap,
  SkewedFractionVerticalGap,
  OverbarVerticalGap,
  OverbarRuleThickness,
  OverbarExtraAscender,
  UnderbarVerticalGap,
  UnderbarRuleThickness,
  UnderbarExtraDescender,
  RadicalVerticalGap,
  RadicalDisplayStyleVerticalGap,
  RadicalRuleThickness,
  RadicalExtraAscender,
  RadicalKernBeforeDegree,
  RadicalKernAfterDegree,
  RadicalDegreeBottomRaisePercent,
};
inline constexpr int kMathConstantCount = 56;

// The corners of a glyph that math kerning is given for.
enum class KernCorner : uint8_t { TopRight, TopLeft, BottomRight, BottomLeft };

// Kerning at one corner: Kerns[i] holds for heights below Heights[i] (and above the one
// before); the last kern for every height from the last listed one up.
struct MathKern {
  std::vector<int16_t> Heights;
  std::vector<int16_t> Kerns;  // Heights.size() + 1 values
};

// A ready-made larger form of a glyph and its advance in the direction of growth.
struct GlyphVariant {
  GlyphID Glyph = 0;
  uint16_t Advance = 0;
};

// A piece of an assembly; an extender may be repeated any number of times, or left out.
struct GlyphPart {
  GlyphID Glyph = 0;
  uint16_t StartConnector = 0;
  uint16_t EndConnector = 0;
  uint16_t FullAdvance = 0;
  bool Extender = false;
};

// How a glyph grows in one direction: its variants from small to large and, when the largest
// is not enough, an assembly of parts (bottom to top, or left to right).
struct GlyphConstruction {
  std::vector<GlyphVariant> Variants;
  std::vector<GlyphPart> Parts;  // empty: no assembly
  int16_t AssemblyItalicsCorrection = 0;
};

// A Type 2 outline: moves, lines and cubic curves in font units, y upwards. Each contour
// begins with a move and is closed implicitly.
struct PathCmd {
  enum Op : uint8_t { Move, Line, Cubic };
  Op Kind = Move;
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // control points of a cubic
  double X = 0, Y = 0;                    // end point
};
using Outline = std::vector<PathCmd>;

struct Box {
  double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
};

// Global metrics from head, hhea and OS/2.
struct FontMetrics {
  uint16_t UnitsPerEm = 0;
  uint32_t Revision = 0;  // head's fontRevision, 16.16
  int16_t Ascender = 0, Descender = 0, LineGap = 0;  // hhea
  int16_t TypoAscender = 0, TypoDescender = 0, TypoLineGap = 0;
  uint16_t WinAscent = 0, WinDescent = 0;
  int16_t XHeight = 0, CapHeight = 0;  // 0 before OS/2 version 2
};

namespace detail {
struct FontData;
}

// A loaded math font; immutable, so one font serves every thread.
class Font {
 public:
  explicit Font(std::unique_ptr<const detail::FontData> data);
  ~Font();

  const FontMetrics& Metrics() const;
  int NumGlyphs() const;
  // The glyph of a character, or 0 (the missing glyph).
  GlyphID Glyph(char32_t c) const;
  // Every mapped character with its glyph, in character order.
  std::vector<std::pair<char32_t, GlyphID>> CharMap() const;
  uint16_t Advance(GlyphID g) const;
  int16_t LeftSideBearing(GlyphID g) const;

  // The glyph's outline; empty for a glyph out of range or without ink.
  Outline GlyphOutline(GlyphID g) const;
  // The exact bounds of the outline, curves included; zero for an empty one.
  Box Bounds(GlyphID g) const;

  int32_t Constant(MathConstant c) const;
  // 0 for a glyph that has none.
  int16_t ItalicsCorrection(GlyphID g) const;
  // The horizontal position of the glyph's accent attachment, when the font gives one.
  std::optional<int16_t> TopAccentAttachment(GlyphID g) const;
  bool IsExtendedShape(GlyphID g) const;
  // The kerning table of a corner, or null.
  const MathKern* Kerning(GlyphID g, KernCorner corner) const;
  // The kern at a corner for a height; 0 without a table.
  int16_t Kern(GlyphID g, KernCorner corner, int32_t height) const;
  uint16_t MinConnectorOverlap() const;
  // How the glyph grows vertically or horizontally, or null.
  const GlyphConstruction* Construction(GlyphID g, bool vertical) const;

 private:
  std::unique_ptr<const detail::FontData> data_;
};

// Reads a font with CFF outlines and a MATH table. Errors name the table that is at fault.
Result<std::shared_ptr<const Font>> LoadMathFont(std::string_view bytes);

}  // namespace vexo::texmath
