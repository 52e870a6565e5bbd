// The records of text layout: requests (Params with a base Style and encoded style Spans),
// laid-out text (Layout: Lines of positioned Glyphs) and the resolved Font they refer to.
// Positions in text are rune indexes; geometry is in layout units.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/geometry.h"

namespace vexo::text {

struct Style {
  std::string Family;  // comma-separated list; empty: "system-ui"
  float Size = 0;      // 0 or less: 14
  int64_t Weight = 0;  // 0 or less: 400; above 999: 999
  bool Italic = false;
  float LineHeight = 0;  // multiple of the size; 0 or less: the font's own
  float LetterSpacing = 0;
  std::string Features;
  std::string Lang;
  float OpticalScale = 0;
  bool operator==(const Style&) const = default;
};

// Size, or 14 when Size is 0 or less.
float FontSize(const Style& s);

// One style run over the runes of a text.
struct Span {
  int64_t End = 0;  // exclusive end rune; starts where the previous span ended
  std::string Family;
  float Size = 0;
  int64_t Weight = 0;
  bool Italic = false;
  float LetterSpacing = 0;
  std::string Features;
  std::string Lang;
  float ObjectWidth = 0;  // above 0: an inline object
  float ObjectHeight = 0;
  float ObjectDescent = 0;
  float BaselineShift = 0;
  bool operator==(const Span&) const = default;
};

// base with the overrides of span applied.
Style StyleOf(const Style& base, const Span& span);

using Align = uint8_t;
inline constexpr Align AlignStart = 0, AlignCenter = 1, AlignEnd = 2, AlignLeft = 3,
                       AlignRight = 4;

struct Params {
  std::string Text;
  text::Style Style;
  float Width = 0;
  int64_t MaxLines = 0;
  std::string Ellipsis;
  bool NoWrap = false;
  text::Align Align = AlignStart;
  bool RTL = false;
  bool KeepSpaces = false;
  bool NoBreakWords = false;
  float Indent = 0;
  bool Justify = false;
  std::string Spans;  // EncodeSpans
  bool operator==(const Params&) const = default;
};

std::string EncodeSpans(const std::vector<Span>& spans);
// Stops at the first malformed span; the spans before it are the result.
std::vector<Span> DecodeSpans(std::string_view s);

// A resolved font at a size, made by the engine; glyph caches key on its identity.
struct Font : std::enable_shared_from_this<Font> {
  float Size = 0;
  float Ascent = 0, Descent = 0, LineGap = 0;
  uintptr_t native = 0;
  bool shaded = false;
  bool thin = false;
  bool thickens = false;
  float underlineTop = 0, underlineThick = 0;
  float strikeTop = 0, strikeThick = 0;
};

struct FontFamily {
  std::string Name;
  bool Monospaced = false;
  bool Registered = false;
  bool operator==(const FontFamily&) const = default;
};

// A positioned glyph of a layout.
struct Glyph {
  const text::Font* Font = nullptr;  // kept alive by the layout
  uint32_t ID = 0;
  float Size = 0;
  float X = 0, Y = 0;
  float Advance = 0;
  // The part of X that only places the ink, as a mark's offset onto its base: X - Offset is
  // the pen position, which carets and the line's extent follow.
  float Offset = 0;
  int64_t Cluster = 0;
  int64_t Runes = 0;
  bool RTL = false;
  bool Object = false;
};

struct caretStop;

// Glyphs that share one cluster and rune count: the unit carets and selections step over.
struct glyphCluster {
  int64_t start = 0, runes = 0;
  float x0 = 0, x1 = 0;
  bool rtl = false;
};

struct Line {
  float X = 0, Y = 0, Width = 0, Height = 0;
  float Baseline = 0, Ascent = 0, Descent = 0;
  int64_t Start = 0, End = 0;
  bool RTL = false;
  std::vector<Glyph> Glyphs;

  // Caret data, filled by the first caret query on the line.
  mutable std::vector<float> carets, upstream;
  mutable std::vector<caretStop> stops;
  // Its clusters, filled by the first selection query on the line: inline runs ask for their
  // boxes every frame.
  mutable std::vector<glyphCluster> clusters;
};

using Affinity = uint8_t;
inline constexpr Affinity Downstream = 0, Upstream = 1;

struct CaretPosition {
  int64_t Index = 0;
  text::Affinity Affinity = Downstream;
  bool operator==(const CaretPosition&) const = default;
};

struct Range {
  int64_t Start = 0, End = 0;
  bool operator==(const Range&) const = default;
};

using Rect = base::Rect;

struct caretStop {
  CaretPosition position;
  float x = 0;
  int arrival = 0;
};

struct CaretBox {
  float X = 0, Top = 0, Height = 0;
  bool operator==(const CaretBox&) const = default;
};

// Laid-out text; shared and read-only once returned. The caret queries fill per-line caches
// on first use under the layout's own small lock, so a shared layout may be queried from
// several threads.
class Layout {
 public:
  text::Params Params;
  std::vector<char32_t> Runes;
  std::vector<Line> Lines;
  float Width = 0, Height = 0;
  bool Truncated = false;
  // The fonts the glyphs point to.
  std::vector<std::shared_ptr<const Font>> fonts;


  int64_t LineAt(int64_t index) const;
  CaretBox Caret(int64_t index) const;
  int64_t IndexAt(float x, float y) const;
  CaretBox CaretAt(CaretPosition p) const;
  CaretPosition PositionAt(float x, float y) const;
  CaretPosition MoveCaret(CaretPosition p, int64_t direction) const;
  std::vector<Range> SelectionRanges(CaretPosition a, CaretPosition b) const;
  void AppendSelection(std::vector<Rect>& list, int64_t a, int64_t b, bool continues) const;
  std::vector<Rect> Selection(int64_t a, int64_t b) const;
  std::vector<Rect> SelectionOn(int64_t a, int64_t b, bool continues) const;
  std::vector<Rect> SelectionVisual(int64_t a, int64_t b, bool continues) const;

  // Grapheme boundaries of Runes (computed on first use).
  const std::vector<int>& graphemeBoundaries() const;

 private:
  int64_t lineOf(int64_t index) const;
  int64_t caretLine(CaretPosition p) const;
  void ensureBoundaries() const;
  void lineCarets(const Line& l) const;
  const std::vector<glyphCluster>& lineClusters(const Line& l) const;
  void lineUpstream(const Line& l) const;
  void visualStops(const Line& l) const;
  CaretBox caretAt(CaretPosition p) const;
  bool isBoundary(int64_t i) const;

  mutable std::mutex mu_;
  mutable std::vector<int> boundaries_;
  mutable bool haveBoundaries_ = false;
};

// value / scale to the nearest 1/10000 (halves away from zero), in double precision.
float Unscale(float value, float scale);

// The glyph shade: 0 dark text … 3 light text; 4 asks for thickened glyphs, 5 for flat ones.
using Shade = uint8_t;
Shade ShadeOf(uint8_t r, uint8_t g, uint8_t b);

// Whether r is a Unicode White_Space character (trailing white space of a line).
bool isSpace(char32_t r);

}  // namespace vexo::text
