// Baseline rows: after a row's children are laid out, the anchor line of each (a text
// baseline, or the middle of a box centred on the first text's line) moves onto the lowest.
#include <algorithm>

#include "vexo/ui/layout/internal.h"

namespace vexo::ui::detail {

namespace {

bool unseen(const node* n) { return n->hidden || (n->flags & flagInvisible); }

// Null covers a missing state, editor or layout and an empty line list, so callers may index
// Lines[0] directly.
const text::Layout* fieldLayout(const node* n) {
  if (n->st == nullptr || !n->st->editor) return nullptr;
  const text::Layout* l = n->st->editor->layout.get();
  return l && !l->Lines.empty() ? l : nullptr;
}

const text::Line* firstLine(const node* n) {
  if (unseen(n)) return nullptr;
  if (n->kind == kindText) return n->tl && !n->tl->Lines.empty() ? &n->tl->Lines[0] : nullptr;
  if (n->kind == kindTextField) {
    const text::Layout* l = fieldLayout(n);
    return l ? &l->Lines[0] : nullptr;
  }
  for (const node* ch = n->first; ch; ch = ch->next) {
    if (!inFlow(ch)) continue;
    if (const text::Line* l = firstLine(ch)) return l;
  }
  return nullptr;
}

// y is measured from the node's own top; text tells a real baseline from a box's middle.
struct anchorLine {
  bool text = false, has = false;
  float y = 0;
};

anchorLine anchor(const node* n, float ascent, float descent) {
  if (unseen(n)) return {};
  if (n->kind == kindText || n->kind == kindTextField) {
    if (auto [has, y] = firstBaseline(n); has) return {true, true, y};
  }
  // A box that takes clicks or focus is not searched for child anchors: it uses its first text
  // baseline, else its own middle.
  bool plain = !(n->flags & (flagClicks | flagFocusable | flagTextField));
  if (n->kind == kindBox && plain && n->first != nullptr) {
    anchorLine held;
    for (const node* ch = n->first; ch; ch = ch->next) {
      if (!inFlow(ch) || (ch->flags & flagInvisible)) continue;
      anchorLine a = anchor(ch, ascent, descent);
      if (!a.has) continue;
      a.y += ch->y;
      // Outside a row the first anchored child decides. In a row a box is only held, so a later
      // text still wins over it.
      if (a.text || !n->ls().row) return a;
      if (!held.has) held = a;
    }
    if (held.has) return held;
  }
  if (auto [has, y] = firstBaseline(n); has) return {true, true, y};
  // The middle of a text line lies (ascent - descent) / 2 above its baseline. With ascent 12,
  // descent 4 and h 20 the anchor is 10 + 4 = 14, which puts the box's middle on the line's
  // middle.
  if (n->h > 0) return {false, true, n->h / 2 + (ascent - descent) / 2};
  return {};
}

}  // namespace

std::pair<bool, float> firstBaseline(const node* n) {
  if (unseen(n)) return {false, 0};
  if (n->kind == kindText) {
    const text::Line* l = firstLine(n);
    if (l == nullptr) return {false, 0};
    return {true, n->ls().border[0] + n->ls().pad[0] + l->Baseline};
  }
  if (n->kind == kindTextField) {
    const text::Layout* l = fieldLayout(n);
    if (l == nullptr) return {false, 0};
    return {true, n->st->editor->originY + l->Lines[0].Baseline};
  }
  for (const node* ch = n->first; ch; ch = ch->next) {
    if (!inFlow(ch) || (ch->flags & flagInvisible)) continue;
    if (auto [has, y] = firstBaseline(ch); has) return {true, y + ch->y};
  }
  return {false, 0};
}

void alignBaselines(node* n) {
  float ascent = 0, descent = 0;
  bool found = false;
  for (const node* ch = n->first; ch && !found; ch = ch->next) {
    if (!inFlow(ch)) continue;
    if (const text::Line* l = firstLine(ch); l && l->Ascent != 0) {
      ascent = l->Ascent;
      descent = l->Descent;
      found = true;
    }
  }
  // Without a text line there are no metrics to centre boxes on, so the row keeps its positions.
  if (!found) return;
  float lowest = -std::numeric_limits<float>::infinity();
  for (const node* ch = n->first; ch; ch = ch->next) {
    if (!inFlow(ch)) continue;
    if (anchorLine a = anchor(ch, ascent, descent); a.has) lowest = std::max(lowest, ch->y + a.y);
  }
  // An anchor does not depend on the child's own y, so recomputing it here is sound. With y 0 and
  // anchors 10 and 14, lowest is 14 and the first child moves to 4; no child moves up.
  for (node* ch = n->first; ch; ch = ch->next) {
    if (!inFlow(ch)) continue;
    if (anchorLine a = anchor(ch, ascent, descent); a.has) ch->y = lowest - a.y;
  }
}

}  // namespace vexo::ui::detail
