// Toolbar overflow: the layout rule that takes items out, the entries they leave for the
// overflow menu, and the toolbar with its overflow button.
#include "vexo/ui/toolbar.h"

#include <memory>

#include "vexo/internal/l10n/catalog.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/layout/internal.h"
#include "vexo/ui/local.h"
#include "vexo/ui/menu.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/widgetset/internal.h"

namespace vexo::ui {

using namespace detail;

namespace {

// Every cached measure of the toolbar and its ancestors, which the moved items change.
void forgetUp(node* n) {
  for (node* a = n; a != nullptr; a = a->parent) {
    a->ms = {};
    // A measure is cached in two places, on the node and in its layout state. Both must go, or an
    // ancestor would keep the width from before the change.
    if (a->st && a->st->lay) a->st->lay->measuredOK = false;
  }
}

void collapse(node* toolbar, node* item) {
  // Must read the invisible flag before the next line sets it. 3 means the item was visible and
  // was hidden here, 1 that it was invisible already, so that restoring does not reveal it.
  item->more.edit().collapsed = (item->flags & flagInvisible) ? 1 : 3;
  item->flags |= flagAbsolute | flagInvisible;
  forgetUp(toolbar);
}

// The text of an element and its descendants, for an entry without a label.
void innerText(const node* n, std::string& out) {
  if (n->kind == kindText) out += n->text;
  for (const node* ch = n->first; ch; ch = ch->next) innerText(ch, out);
}

}  // namespace

// Undoes what collapse did in the last layout and returns the last child in flow, which is taken
// as the overflow button, or null when no child is in flow.
node* detail::restoreToolbar(node* n) {
  bool any = false;
  node* button = nullptr;
  for (node* ch = n->first; ch; ch = ch->next) {
    if (ch->more->collapsed) {
      uint8_t& collapsed = ch->more.edit().collapsed;
      // With 3 both flags are cleared; with 1 only the absolute flag is, and the item stays
      // invisible.
      ch->flags &= ~uint32_t(flagAbsolute | ((collapsed & 2) ? uint32_t(flagInvisible) : 0u));
      collapsed = 0;
      any = true;
    }
    if (inFlow(ch)) button = ch;
  }
  if (any) forgetUp(n);
  return button;
}

// Walks down to the first clickable or menu element on each branch, so one item can give no entry,
// one, or several if it is a group.
void detail::appendToolbarItems(std::vector<toolbarItem>& list, const node* n) {
  bool menu = n->flags & flagMenuButton;
  if ((n->flags & flagClicks) || menu) {
    toolbarItem it;
    it.id = n->id;
    it.label = n->acc->label;
    if (it.label.empty()) innerText(n, it.label);
    it.toggle = n->flags & flagToggle;
    it.checked = n->behave->checked == 2;
    it.menu = menu;
    it.disabled = disabledUp(n);
    list.push_back(std::move(it));
    // Stops here, so clickable parts inside a control get no entries of their own.
    return;
  }
  for (const node* ch = n->first; ch; ch = ch->next) appendToolbarItems(list, ch);
}

void detail::layoutToolbar(layouter& l, node* n, float width) {
  std::vector<toolbarItem>& list = n->more->toolbar->items;
  // Cleared before the early returns, so that the menu never offers entries of an earlier layout.
  list.clear();
  node* button = restoreToolbar(n);
  if (button == nullptr) return;
  std::vector<node*> items;
  for (node* ch = n->first; ch != button; ch = ch->next) {
    if (inFlow(ch)) items.push_back(ch);
  }
  float gap = n->ls().gapX, total = 0;
  auto widthOf = [&](node* ch) { return l.intrinsic(ch, true) + marginX(ch); };
  for (size_t i = 0; i < items.size(); ++i) total += widthOf(items[i]) + (i > 0 ? gap : 0);
  // Half a pixel of slack absorbs rounding. With no items the total is 0 and the button is hidden
  // too.
  if (total <= width + 0.5f) {
    collapse(n, button);
    return;
  }
  // The button and the gap before it come off first. At width 120 with a button of 32 and gaps of
  // 4, 84.5 is left: one item of 50 fits, a second would need 104.
  float room = width - widthOf(button) - gap + 0.5f, running = 0;
  size_t fit = 0;
  for (; fit < items.size(); ++fit) {
    float add = widthOf(items[fit]) + (fit > 0 ? gap : 0);
    // The first item that does not fit ends the search, even if a narrower one follows, so the
    // items keep their order.
    if (running + add > room) break;
    running += add;
  }
  size_t lastAdded = 0;
  for (size_t i = fit; i < items.size(); ++i) {
    size_t before = list.size();
    appendToolbarItems(list, items[i]);
    size_t added = list.size() - before;
    if (added > 0) {
      // A separator goes before a group of several entries and before whatever follows one; single
      // entries in a row stay together.
      list[before].startsGroup = added > 1 || lastAdded > 1;
      lastAdded = added;
    }
    // An item that gave no entry is taken out all the same.
    collapse(n, items[i]);
  }
}

Element Toolbar(Context& c, FuncRef build) {
  return controlScope(c, [&](engine& e) {
    const Theme& th = *e.c.theme;
    // The row may become narrower than its items, which is what makes them overflow.
    Element bar = Row(c).Gap(th.Space(1)).Shrink(1).MinWidth(0);
    node* n = bar.resolve();
    if (n == nullptr) return bar;
    n->behave.edit().widget = "Toolbar";
    // The list outlives the pass: the overflow menu reads the latest layout's entries.
    auto* kept = Local<std::shared_ptr<toolbarList>>(
        bar, "ui.toolbar", [] { return std::make_shared<toolbarList>(); });
    std::shared_ptr<toolbarList> list = kept ? *kept : std::make_shared<toolbarList>();
    n->more.edit().toolbar = list;
    engine* rt = &e;
    bar.Children([&] {
      build();
      Color dots = th.Text;
      Button(c, "")
          .Label(l10n::Messages{e.lang}.More())
          .Size(th.Space(8), th.Space(8))
          .Padding(0)
          .Draw([dots](Painter& p, Rect r) {
            float d = 3, cy = r.Y + r.H / 2 - d / 2;
            for (int i = -1; i <= 1; ++i) {
              p.Fill({r.X + r.W / 2 + float(i) * 2 * d - d / 2, cy, d, d}, dots, d / 2);
            }
          })
          .PopoverMenuButton([list, rt](Menu& m) {
            for (const toolbarItem& it : list->items) {
              if (it.startsGroup) m.Separator();
              MenuItem mi = m.Item(it.label).Disabled(it.disabled);
              if (it.toggle) mi.Checked(it.checked);
              if (mi.Chosen()) {
                // Only the ID is queued; the click goes to the control itself, which is still
                // built while it is out of the layout.
                rt->clickLater.push_back(it.id);
                rt->consumed = true;
              }
            }
          });
    });
    return bar;
  });
}

}  // namespace vexo::ui
