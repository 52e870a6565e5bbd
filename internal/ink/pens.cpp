/*
 * Builds the pen table and its shorter picker list once, on first use, and hands out spans over
 * these statics, so a span stays valid after the call returns.
 */
#include "internal/ink/pens.h"

#include <array>
#include <vector>

namespace plenith::ink {

std::span<const inkPenOption> inkPens() {
  static const std::array<inkPenOption, 4> pens{{
      {doc::PenKind::Plain, "签字笔", "pen-line"},
      {doc::PenKind::Fountain, "钢笔", "pen-line"},
      {doc::PenKind::Marker, "记号笔", "highlighter"},
      {doc::PenKind::Pencil, "铅笔", "pencil"},
  }};
  return pens;
}

std::span<const inkPenOption> inkPenChoices() {
  static const std::vector<inkPenOption> choices = [] {
    std::vector<inkPenOption> out;
    for (const inkPenOption& o : inkPens()) {
      if (o.kind != doc::PenKind::Fountain) out.push_back(o);
    }
    return out;
  }();
  return choices;
}

doc::PenKind currentInkPen(std::string_view inkPenPreference) {
  for (const inkPenOption& o : inkPenChoices()) {
    if (o.kind.str() == inkPenPreference) return o.kind;
  }
  // A text that matches no row ends here, and so does "fountain", since the loop walks
  // inkPenChoices.
  return doc::PenKind::Plain;
}

}  // namespace plenith::ink
