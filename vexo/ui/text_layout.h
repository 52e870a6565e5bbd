// TextLayout: text shaped once outside the element tree, for views that lay out and draw
// text themselves. Every position it takes or returns counts UTF-16 code units (the unit of
// the platform's text input) and is snapped to grapheme-cluster boundaries; the text system
// underneath counts runes. A layout never changes after shaping and carries its own lock, so
// it can be queried from any task.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/internal/platform/textinput.h"
#include "vexo/internal/text/system.h"
#include "vexo/internal/text/text.h"
#include "vexo/ui/element.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/span.h"

namespace vexo::ui {

struct TextCaretPosition {
  int64_t Index = 0;  // UTF-16 units
  text::Affinity Affinity = text::Downstream;
  bool operator==(const TextCaretPosition&) const = default;
};

struct TextLine {
  ui::Rect Rect;
  float Baseline = 0, Ascent = 0, Descent = 0;
  int64_t Start = 0, End = 0;  // UTF-16 units
  bool RTL = false;
  bool operator==(const TextLine&) const = default;
};

struct TextObject {
  int64_t Index = 0;  // UTF-16 position of the object's character
  ui::Rect Rect;
  bool operator==(const TextObject&) const = default;
};

// Coordinates are the layout's: origin at its top left.
class TextLayout {
 public:
  std::pair<float, float> Size() const;
  std::vector<TextLine> Lines() const;
  // The caret before a position: always 1 wide.
  Rect Caret(int64_t index) const;
  Rect CaretAt(TextCaretPosition p) const;
  TextCaretPosition PositionAt(Point pt) const;
  int64_t IndexAt(Point pt) const;
  // One visual caret stop in the direction of step's sign; 0 returns the snapped position.
  TextCaretPosition MoveCaret(TextCaretPosition p, int64_t step) const;
  // The logical ranges that the visual selection between two carets covers.
  std::vector<platform::TextRange> SelectionRanges(TextCaretPosition a, TextCaretPosition b) const;
  // Rectangles covering the ranges, each widened to whole clusters, in the ranges' order.
  std::vector<Rect> SelectionRects(std::span<const platform::TextRange> ranges) const;
  int64_t PreviousBoundary(int64_t index) const;
  int64_t NextBoundary(int64_t index) const;
  std::vector<TextObject> Objects() const;

  // ---- package-private ----
  mutable std::mutex mu;
  std::shared_ptr<text::Layout> l;
  std::vector<int64_t> units;       // UTF-16 units before each rune, plus the total
  std::vector<int64_t> boundaries;  // rune offsets of grapheme starts, plus the rune count
  std::vector<Span> spans;

  // A UTF-16 index as a rune offset on a cluster boundary, snapping down or up; mu held.
  int64_t runeAt(int64_t index, bool up) const;
  int64_t unitOf(int64_t rune) const;
};

// Plain text on one unwrapped line.
std::shared_ptr<const TextLayout> ShapeText(std::string_view text, const Font& font);
// The joined span texts wrapped at width, each run in its span's style.
std::shared_ptr<const TextLayout> ShapeRichText(const std::vector<Span>& spans, float width,
                                                const Font& font);
std::shared_ptr<const TextLayout> ShapeRichTextWith(const std::vector<Span>& spans, float width,
                                                    Align align, Direction dir, bool justify,
                                                    float indent, bool noWordBreak,
                                                    const Font& font);

// The text system c's window shapes with: the one its host or tester was given (tests give the
// scripted engine), else the process's shared one.
text::System& TextSystemOf(Context& c);

namespace detail {

struct shapeOptions {
  float width = 0;
  Align align = AlignStart;
  Direction dir = LeftToRight;
  bool justify = false;
  float indent = 0;
  bool noWordBreak = false;
};

// The one shaping path, on a given text system: the text with the spans it was joined from
// (none for plain text).
std::shared_ptr<const TextLayout> shapeTextAligned(text::System& sys, std::string text,
                                                   const std::vector<Span>& spans,
                                                   const shapeOptions& o, const Font& font);
// The text system's alignment for an alignment and a direction: right to left aligns every
// line to one fixed edge.
text::Align textAlign(Align a, Direction d);

}  // namespace detail

}  // namespace vexo::ui
