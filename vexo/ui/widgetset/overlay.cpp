// The overlay layer and the popover and dialog surfaces built on it.
#include "vexo/ui/overlay.h"

#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/text_records.h"

namespace vexo::ui {

using namespace detail;
using platform::Key;

namespace {

// Content built into the overlay under a local theme keeps that theme and its text style.
void carryTheme(node* n, Theme* th) {
  n->behave.edit().themed = th;
  Element el = wrapElement(n);
  if (!(n->ts->set & tsColor)) el.TextColor(th->Text);
  if (!(n->ts->set & tsSize)) el.FontSize(th->FontSize);
  if (!(n->ts->set & tsFamily)) el.Font(th->Font);
}

}  // namespace

void Overlay(Context& c, FuncRef fn) {
  if (!c.Valid()) return;
  engine& e = *c.runtime();
  buildContext& b = e.c;
  node* from = b.parent;
  node* root = b.overlayRoot();
  uint8_t rootDir = root->dir;
  node* last = root->last;
  // Content that takes the focus while it is built still hands it back to whoever had it.
  uint64_t before = e.focused;
  // Content takes the direction of the place it was built from.
  root->dir = uint8_t(from ? from->dir & dirRTL : rootDir & dirRTL);
  b.children(root, fn);
  root->dir = rootDir;
  for (node* n = last ? last->next : root->first; n != nullptr; n = n->next) {
    if (b.theme != b.window && b.theme != nullptr) carryTheme(n, b.theme);
    // The focus goes back to whoever had it when this content first appeared.
    if (!b.inert && n->st && n->st->born == e.frame && before != 0) {
      e.openers.emplace(n->id, before);
    }
  }
}

Element detail::popover(Context& c, Element anchor, bool& open, bool backdrop,
                        const std::function<void(Element)>& build) {
  if (!open || !c.Valid()) return {};
  Element panel;
  Overlay(c, [&] {
    bool dismissed = false;
    if (backdrop) {
      Element back = Box(c).Absolute().Top(0).Right(0).Bottom(0).Left(0);
      if (node* n = back.resolve()) {
        n->flags |= flagClicks;
        node* a = anchor.owner == back.owner ? anchor.lookup() : nullptr;
        if (a != nullptr) n->behave.edit().popover = a;
      }
      if (back.Clicked()) dismissed = true;
    }
    panel = Box(c).Role(RolePopup);
    if (node* n = panel.resolve()) n->flags |= flagClicks;
    panel.AttachTo(anchor, AnchorBottomStart, AnchorTopStart);
    if (build) build(panel);
    if (panel.OverlayShortcut(0, Key::Escape) || (!backdrop && panel.PressedOutside())) {
      dismissed = true;
    }
    if (dismissed) open = false;
    if (node* n = panel.resolve()) n->behave.edit().dismissed = dismissed;
  });
  return panel;
}

Element PopoverBase(Context& c, Element anchor, bool& open,
                    const std::function<void(Element)>& build) {
  return popover(c, anchor, open, false, build);
}

Element DialogBase(Context& c, bool& open, const std::function<void(Element, Element)>& build) {
  if (!open || !c.Valid()) return {};
  Element panel;
  Overlay(c, [&] {
    Element back = Box(c).Absolute().Top(0).Right(0).Bottom(0).Left(0).Center().Modal();
    if (node* n = back.resolve()) n->flags |= flagClicks;
    bool dismissed = back.Clicked() || back.OverlayShortcut(0, Key::Escape);
    if (dismissed) open = false;
    back.Children([&] {
      panel = Box(c).Role(RoleDialog);
      if (node* n = panel.resolve()) {
        n->flags |= flagClicks;
        n->behave.edit().dismissed = dismissed;
      }
    });
    if (build) build(back, panel);
  });
  return panel;
}

}  // namespace vexo::ui
