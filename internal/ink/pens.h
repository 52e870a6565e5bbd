// The pens a user can choose: the static pen table, the picker list without the fountain pen
// (strokes stored with it still draw with it) and the default pen.
#pragma once

#include <span>
#include <string_view>

#include "internal/doc/types.h"

namespace plenith::ink {

struct inkPenOption {
  doc::PenKind kind;
  std::string_view name;  // catalog key, the source text in Chinese
  std::string_view icon;  // icon of the built-in set
};

// One row per pen kind: ballpoint, "fountain", "marker", "pencil".
std::span<const inkPenOption> inkPens();
// inkPens without its "fountain" row, in the same order: every pen menu, tray and default-pen
// lookup uses it.
std::span<const inkPenOption> inkPenChoices();

// The default pen: the "inkPen" preference when it is a kind of the picker list, else the
// ballpoint (a stored "fountain" draws as the ballpoint).
doc::PenKind currentInkPen(std::string_view inkPenPreference);

}  // namespace plenith::ink
