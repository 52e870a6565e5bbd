// Span data for one drawing of a rich text: which span holds a glyph, its colour, and each
// line's span backgrounds and decorations. Package-private.
#pragma once

#include <cstdint>
#include <vector>

#include "vexo/ui/span.h"

namespace vexo::ui::detail {

struct textStyle;

// Span data for one drawing.
struct spanPaint {
  const std::vector<Span>* spans = nullptr;
  const std::vector<text::Span>* styles = nullptr;

  // The index of the span that holds a glyph cluster, or -1 past the last.
  int64_t at(int64_t cluster) const;
  // The span's colour when it has one, else def.
  ui::Color color(int64_t span, ui::Color def) const;

  // Consecutive glyphs of a line, in stored order, that fall into one span.
  struct run {
    int64_t span = -1;
    size_t first = 0, end = 0;
    float left = 0, right = 0;
  };
  std::vector<run> runs(const text::Line& line) const;

  // One line's span backgrounds (before the glyphs) and decorations (after them), with the
  // layout's top left at (x, y).
  void backgrounds(Painter& p, const text::Line& line, float x, float y) const;
  void lines(Painter& p, const text::Layout* l, int64_t line, float x, float y,
             const textStyle& st, ui::Color c) const;
};

}  // namespace vexo::ui::detail
