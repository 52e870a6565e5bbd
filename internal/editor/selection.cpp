// The selection: the cards that commands act on. View state, never part of a snapshot.
#include <algorithm>

#include "internal/editor/editor.h"

namespace plenith::editor {

void Editor::Select(const std::vector<doc::ID>& ids) { Sel = ids; }

void Editor::SelectNone() { Sel.clear(); }

void Editor::SelectAll() {
  Sel.clear();
  for (const auto& n : Nodes()) Sel.push_back(n->ID);
}

void Editor::SelectIn(const editor::Box& m) {
  Sel.clear();
  // A marquee that is only a line still selects what it crosses.
  if (!(m.W > 0) && !(m.H > 0)) return;
  const auto& nodes = Nodes();
  auto test = [&](const std::shared_ptr<doc::Node>& n) {
    editor::Box b = BoxForNode(n.get());
    bool hit;
    if (n->Kind == doc::Kind::Frame) {
      hit = m.X <= b.X && b.Right() <= m.Right() && m.Y <= b.Y && b.Bottom() <= m.Bottom();
    } else {
      hit = m.Right() > b.X && m.X < b.Right() && m.Bottom() > b.Y && m.Y < b.Bottom();
    }
    if (hit) Sel.push_back(n->ID);
  };
  // The index's boxes hold the nodes' own: what meets the marquee is among what they give.
  if (const BoxIndex* ix = Index(); ix && ix->Size() == nodes.size()) {
    std::vector<size_t> near;
    ix->In(m, near);
    for (size_t i : near) test(nodes[i]);
    return;
  }
  for (const auto& n : nodes) test(n);
}

void Editor::Toggle(const doc::ID& id) {
  if (std::erase(Sel, id) == 0) Sel.push_back(id);
}

bool Editor::IsSelected(const doc::ID& id) const {
  return std::find(Sel.begin(), Sel.end(), id) != Sel.end();
}

std::pair<editor::Box, bool> Editor::SelectionBox() {
  editor::Box b;
  bool any = false;
  for (const auto& id : Sel) {
    doc::Node* n = Node(id);
    if (n == nullptr) continue;
    editor::Box nb = BoxForNode(n);
    b = any ? b.Union(nb) : nb;
    any = true;
  }
  return {b, any};
}

}  // namespace plenith::editor
