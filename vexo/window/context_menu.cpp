// Context menus of pages: the engine's default menu goes through the toolkit's menu model so
// that listeners can change it, and comes back as the engine's own menu when they did not.
#include <cmath>
#include <set>

#include "vexo/loop/loop.h"
#include "vexo/menu/menu.h"
#include "vexo/window/page.h"
#include "vexo/window/internal_page.h"

namespace vexo::window {

using namespace detail;

namespace detail {

// What the page's script reported for the last right click, in page coordinates.
struct contextTarget {
  platform::ContextMenuTarget target;
  double X = 0, Y = 0;
};

void storeContextTarget(Window& w, const platform::ContextMenuTarget& target, double x, double y) {
  Of(w).contextTarget_ = std::make_shared<contextTarget>(contextTarget{target, x, y});
}

namespace {

// The recorded target belongs to the request: a keyboard request, or a pointer within two
// zoomed pixels (at least two) of the recorded point.
bool matches(const contextTarget& t, const platform::ContextMenu& req, double zoom) {
  if (!req.Pointer) return true;
  if (!(zoom > 0)) zoom = 1;
  double tol = 2 * std::max(zoom, 1.0);
  return std::abs(t.X * zoom - req.X) <= tol && std::abs(t.Y * zoom - req.Y) <= tol;
}

menu::MenuItemType itemType(platform::MenuItemType t) {
  switch (t) {
    case platform::MenuItemType::Separator:
      return menu::MenuItemType::Separator;
    case platform::MenuItemType::Checkbox:
      return menu::MenuItemType::Checkbox;
    case platform::MenuItemType::Radio:
      return menu::MenuItemType::Radio;
    default:
      return menu::MenuItemType::Normal;
  }
}

std::vector<menu::ItemPtr> contextItems(const std::vector<std::shared_ptr<platform::MenuItem>>& items) {
  std::vector<menu::ItemPtr> out;
  for (const auto& p : items) {
    if (!p) continue;
    menu::MenuItem m;
    m.ID = p->Name;
    m.Label = p->Label;
    m.Accelerator = p->Accelerator;
    m.Disabled = !p->Enabled;
    m.Hidden = !p->Visible;
    m.Checked = p->Checked;
    m.Type = itemType(p->Type);
    if (p->Submenu) {
      m.Type = menu::MenuItemType::Submenu;
      m.Submenu = contextItems(p->Submenu->Items);
    }
    auto item = menu::NewMenuItem(std::move(m));
    item->internal.native = p->Native;
    out.push_back(std::move(item));
  }
  return out;
}

// An engine command shows once in the whole tree, at its first place.
void onceEach(platform::Menu& m, std::set<int64_t>& seen) {
  std::erase_if(m.Items, [&](const std::shared_ptr<platform::MenuItem>& it) {
    if (!it || it->Native == 0) return false;
    return !seen.insert(it->Native).second;
  });
  for (auto& it : m.Items) {
    if (it && it->Submenu) onceEach(*it->Submenu, seen);
  }
}

bool sameItems(const std::vector<std::shared_ptr<platform::MenuItem>>& a,
               const std::vector<std::shared_ptr<platform::MenuItem>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto &x = a[i], &y = b[i];
    if (!x || !y) return false;
    if (x->Native == 0 || x->Native != y->Native || !x->Visible) return false;
    if (x->Label != y->Label || x->Enabled != y->Enabled || x->Checked != y->Checked ||
        x->Accelerator != y->Accelerator) {
      return false;
    }
    if (bool(x->Submenu) != bool(y->Submenu)) return false;
    if (x->Submenu && !sameItems(x->Submenu->Items, y->Submenu->Items)) return false;
  }
  return true;
}

}  // namespace

platform::ContextMenuResponse contextMenu(Window& w, const platform::ContextMenu& req) {
  State& s = Of(w);
  if (s.onContextMenu.Len() == 0) {
    s.contextTarget_.reset();
    return {.Default = true};
  }
  platform::ContextMenuTarget t = req.Target;
  if (auto ct = s.contextTarget_; ct && !req.Complete &&
                                  matches(*ct, req, s.native ? s.native->Zoom() : 1)) {
    auto fill = [](std::string& to, const std::string& from) {
      if (to.empty()) to = from;
    };
    fill(t.LinkURL, ct->target.LinkURL);
    fill(t.LinkText, ct->target.LinkText);
    fill(t.ImageURL, ct->target.ImageURL);
    fill(t.MediaURL, ct->target.MediaURL);
    fill(t.SelectionText, ct->target.SelectionText);
    t.Editable = t.Editable || ct->target.Editable;
  }
  s.contextTarget_.reset();
  auto m = menu::NewMenu(contextItems(req.Items));
  m->setTransient(true);
  ContextMenuEvent ev;
  ev.LinkURL = t.LinkURL;
  ev.LinkText = t.LinkText;
  ev.ImageURL = t.ImageURL;
  ev.MediaURL = t.MediaURL;
  ev.SelectionText = t.SelectionText;
  ev.Editable = t.Editable;
  ev.FrameURL = t.FrameURL;
  ev.Menu = m;
  events::Fire(s.onContextMenu, std::any(&ev));
  if (ev.DefaultPrevented() || !ev.Menu) return {.Default = false};
  s.shownContextMenu = ev.Menu;
  auto snap = menu::snapshot(ev.Menu);
  std::set<int64_t> seen;
  onceEach(*snap, seen);
  if (sameItems(snap->Items, req.Items)) return {.Default = true};
  snap->TidySeparators();
  return {.Default = false, .Menu = snap};
}

bool handlesContextMenu(Window& w) { return Of(w).onContextMenu.Len() > 0; }

}  // namespace detail

Remover Page::OnContextMenu(std::function<void(ContextMenuEvent&)> fn) {
  auto w = w_.lock();
  if (!w) return [] {};
  // Clicks on items the application added come back through the window's menu steps.
  Loop().OnMain([] { linkMenus(); });
  auto remove = Of(*w).onContextMenu.Add([fn = std::move(fn)](const std::any& a) {
    if (auto* ev = std::any_cast<ContextMenuEvent*>(&a)) fn(**ev);
  });
  return [weak = Of(*w).self, remove] {
    if (weak.lock()) remove();
  };
}

}  // namespace vexo::window
