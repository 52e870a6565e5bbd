// Private to the package: what the accessibility tree and tooltips read of an element.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "vexo/ui/engine/internal.h"

namespace vexo::ui::detail {

// What the accessibility tree and tooltips read of an element, besides its role and set facts.
struct accessRec {
  std::string tip, label, description, accValue;
  bool invalid = false;
  int level = 0;
  bool expanded = false, expandedSet = false, hasRange = false;
  bool expandReads = false;  // the view reads expand and collapse requests (ExpandRequest)
  std::array<double, 3> accRange{};
  double step = 0;
  node* activeDescendant = nullptr;
  std::function<void(platform::AccessNode&)> accFill;
};

}  // namespace vexo::ui::detail
