// Test helpers of the pen controls: nodes of a tester's accessibility tree by their label,
// clicks and drags on them, and labels left untranslated.
#pragma once

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/ui/engine/input_fixture.h"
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

// A drag from the centre of a to the centre of b in four moves, then two frames; false when
// either is null.
inline bool dragNode(vexo::ui::Tester& t, const vexo::platform::AccessNode* a,
                     const vexo::platform::AccessNode* b) {
  if (!a || !b) return false;
  using SK = vexo::platform::SurfaceEventKind;
  const float ax = float(a->Bounds.X + a->Bounds.W / 2), ay = float(a->Bounds.Y + a->Bounds.H / 2);
  const float bx = float(b->Bounds.X + b->Bounds.W / 2), by = float(b->Bounds.Y + b->Bounds.H / 2);
  t.Send(vexo::ui::testing::pointer(SK::PointerMove, ax, ay));
  t.Send(vexo::ui::testing::pointer(SK::PointerDown, ax, ay));
  t.Frame();
  for (int i = 1; i <= 4; ++i) {
    t.Send(vexo::ui::testing::pointer(SK::PointerMove, ax + (bx - ax) * float(i) / 4,
                                      ay + (by - ay) * float(i) / 4));
    t.Frame();
  }
  t.Send(vexo::ui::testing::pointer(SK::PointerUp, bx, by));
  t.Frame();
  t.Frame();
  return true;
}

// The labels of t's accessibility tree that still hold a word of Latin letters once colour
// codes ("#0f766e"), the unit "pt" and the name "PDF" are taken out: built in a language
// written without them, each is a text that missed its catalog.
inline std::vector<std::string> latinLabels(vexo::ui::Tester& t) {
  static const std::regex code("#[0-9a-fA-F]+|\\b(pt|PDF)\\b");
  static const std::regex word("[A-Za-z]{2,}");
  std::vector<std::string> out;
  for (const auto& n : t.Host().access.Nodes) {
    if (std::regex_search(std::regex_replace(n.Label, code, ""), word)) out.push_back(n.Label);
  }
  return out;
}

}  // namespace plenith::ink::testing
