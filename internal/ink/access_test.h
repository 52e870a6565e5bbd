// Test helpers of the pen controls: nodes of a tester's accessibility tree by their label, and
// clicks on them.
#pragma once

#include <string_view>

#include "vexo/ui/headless.h"

namespace plenith::ink::testing {

// The first node labelled label; null when there is none.
inline const vexo::platform::AccessNode* accessNode(vexo::ui::Tester& t, std::string_view label) {
  for (const auto& n : t.Host().access.Nodes) {
    if (n.Label == label) return &n;
  }
  return nullptr;
}

// A click at the centre of n, then a frame; false when n is null.
inline bool clickNode(vexo::ui::Tester& t, const vexo::platform::AccessNode* n) {
  if (!n) return false;
  t.Click(float(n->Bounds.X + n->Bounds.W / 2), float(n->Bounds.Y + n->Bounds.H / 2));
  t.Frame();
  return true;
}

}  // namespace plenith::ink::testing
