// Cards by kind: what the canvas view keeps for them beyond drawing (cards::blocks): the
// height fit, the wheel over a card's scroll container and presses on code blocks' copy buttons.
#include "internal/app/app.h"

namespace plenith::app {

void App::fitCardHeight(const doc::ID& id) {
  const doc::Node* n = ed->Node(id);
  if (!n || (n->Kind != doc::Kind::Markdown && n->Kind != doc::Kind::Sticky)) return;
  stopEditing();
  // Without a stored height the card follows its content: there is nothing to fit.
  if (!(n->H > 0)) return;
  cards::cardState& st = cardStates[id];
  st.fit = true;
  st.fitReady = false;
}

bool App::overCardScroll(double x, double y) {
  if (currentTool != toolSelect) return false;
  doc::ID id = topmost(x, y);
  const doc::Node* n = id.empty() ? nullptr : ed->Node(id);
  if (!n || !n->IsFixedCard() || !ed->IsSelected(id) || !(cards::storedHeight(*n) > 0) ||
      !cards::readableAt(*n, ed->Cam().Z, frame.base)) {
    return false;
  }
  editor::Box b = ed->BoxForNode(n);
  vexo::ui::Rect r = screenRect(b.X, b.Y, b.W, b.H);
  bool inside = x >= r.X && x <= r.X + r.W && y >= r.Y && y <= r.Y + r.H;
  if (ed->Editing == id) return inside;
  auto st = cardStates.find(id);
  return st != cardStates.end() && (st->second.scroll.MaxX > 0 || st->second.scroll.MaxY > 0) &&
         inside;
}

bool App::overCopy(vexo::ui::Context& c, double x, double y) { return copies.over(c, x, y); }

}  // namespace plenith::app
