/*
 * Turns the menu model into platform records and clicks back into model changes. NewMenu, Append
 * and Insert prepare items, which numbers them in a registry of weak pointers. Setters then post
 * fresh item records to the back end, while changes to a list resend whole menus through
 * refreshMenus. A click arrives as a number, is looked up in the registry, and then updates the
 * check mark, performs the role and runs the callback. One non-recursive menu lock guards items,
 * lists and registry, so snapshots are taken under it while posting and callbacks wait until it is
 * released.
 */
#include "vexo/menu/menu.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "vexo/app/app.h"
#include "vexo/menu/internal.h"
#include "vexo/menu/roles.h"

namespace vexo::menu {

namespace detail {

// Constructed on first use, so it is ready whenever the first menu is built. The mutex is not
// recursive: code that holds it must not call methods that lock it again, such as Items or
// IsChecked.
std::mutex& menuLock() {
  static std::mutex mu;
  return mu;
}

// Past this size the registry is swept of freed items at every multiple of it.
constexpr size_t kSweepEvery = 256;

namespace {

// The counter is incremented before use, so the first item gets 1 and 0 stays free to mean not yet
// prepared. Weak pointers let items die with their last owner; the dead entry remains until a
// sweep.
struct registry {
  int64_t next = 0;
  std::unordered_map<int64_t, std::weak_ptr<MenuItem>> items;
};

// Guarded by the menu lock.
registry& reg() {
  static registry r;
  return r;
}

struct hostState {
  std::mutex mu;
  std::shared_ptr<WindowHost> host;
};
hostState& windows() {
  static hostState h;
  return h;
}
// Returns a strong reference, so the host stays alive through a call made after this lock is
// released, even if SetWindowHost replaces it meanwhile.
std::shared_ptr<WindowHost> windowHost() {
  std::lock_guard lock(windows().mu);
  return windows().host;
}

struct appMenuState {
  std::mutex mu;
  MenuPtr menu;
};
appMenuState& appMenu() {
  static appMenuState s;
  return s;
}

// Not owned: the application given to Install must outlive its use here. While this is null,
// application() falls back to app::App().
std::atomic<app::Application*> bound{nullptr};

// An empty or unlisted type falls through to Normal.
platform::MenuItemType platformType(const MenuItemType& t) {
  if (t == MenuItemType::Separator) return platform::MenuItemType::Separator;
  if (t == MenuItemType::Submenu) return platform::MenuItemType::Submenu;
  if (t == MenuItemType::Checkbox) return platform::MenuItemType::Checkbox;
  if (t == MenuItemType::Radio) return platform::MenuItemType::Radio;
  return platform::MenuItemType::Normal;
}

}  // namespace

std::shared_ptr<platform::MenuItem> itemSnapshot(const MenuItem& item) {
  auto out = std::make_shared<platform::MenuItem>();
  out->ID = item.internal.uid;
  out->Type = platformType(item.Type);
  out->Label = item.Label;
  out->Role = item.Role.str();
  out->Accelerator = item.Accelerator;
  out->Enabled = !item.Disabled;
  out->Visible = !item.Hidden;
  out->Checked = item.Checked;
  out->ToolTip = item.ToolTip;
  if (item.Icon) out->Icon = item.Icon->Platform();
  // An item taken from a page's default menu stays the page's own command only while the
  // application gives it no Click.
  if (item.internal.native != 0 && !item.Click) {
    out->Native = item.internal.native;
    out->Name = item.ID;
  }
  // Follows the prepared menu rather than the Submenu field, because Append, Insert and Remove on
  // the submenu change only the former.
  if (item.internal.sub) out->Submenu = menuSnapshot(*item.internal.sub);
  return out;
}

std::shared_ptr<platform::Menu> menuSnapshot(const Menu& menu) {
  auto out = std::make_shared<platform::Menu>();
  out->Items.reserve(menu.items_.size());
  for (const auto& it : menu.items_) out->Items.push_back(itemSnapshot(*it));
  return out;
}

// Returns strong references, so the items cannot be freed while the caller works through them.
// Expired entries are skipped but stay in the registry.
std::vector<ItemPtr> liveItems() {
  std::vector<ItemPtr> out;
  out.reserve(reg().items.size());
  for (const auto& [uid, weak] : reg().items) {
    if (auto item = weak.lock()) out.push_back(std::move(item));
  }
  return out;
}

std::shared_ptr<platform::Window> platformWindow(const WindowPtr& window) {
  auto h = windowHost();
  return h ? h->PlatformWindow(window) : nullptr;
}

// Without a host the window passes through unchanged, whereas platformWindow and focusedWindow
// answer null.
WindowPtr hostWindow(const WindowPtr& window) {
  auto h = windowHost();
  return h ? h->HostWindow(window) : window;
}

WindowPtr focusedWindow() {
  auto h = windowHost();
  return h ? h->FocusedWindow() : nullptr;
}

void sendWindowMenus() {
  if (auto h = windowHost()) h->SendWindowMenus();
}

void performWindowRole(const MenuRole& role, const WindowPtr& window) {
  if (auto h = windowHost()) h->PerformWindowRole(role, window);
}

// Leaves the registry, its counter, the window host and the bound application alone, so item
// numbers keep rising across resets.
void resetState() {
  {
    std::lock_guard lock(appMenu().mu);
    appMenu().menu = nullptr;
  }
  resetRoles();
}

// The application menu's snapshot is taken when this runs, so a posted call sends the latest state
// rather than the state at the time of posting. With no application menu set, only the window
// menus go out.
void sendMenus() {
  auto& a = application();
  if (auto m = ApplicationMenu()) a.SetMenu(snapshot(m));
  sendWindowMenus();
}

}  // namespace detail

using detail::menuLock;

namespace {

// The run of consecutive radio items around the item in its parent's list; the item alone when
// it is not found there. Under the menu lock.
std::vector<ItemPtr> radioGroup(const ItemPtr& item) {
  // Finds the item by pointer, then widens both ways to the nearest non-radio item or the end of
  // the list. In A, R1, R2, separator, R3, asking for R2 gives first at index 1 and last at 3, so
  // the group is R1 and R2.
  auto parent = item->internal.parent.lock();
  if (!parent) return {item};
  const auto& items = parent->items_;
  auto at = std::find(items.begin(), items.end(), item);
  if (at == items.end()) return {item};
  auto first = at;
  while (first != items.begin() && (*(first - 1))->Type == MenuItemType::Radio) --first;
  auto last = at + 1;
  while (last != items.end() && (*last)->Type == MenuItemType::Radio) ++last;
  return {first, last};
}

// Changes the item under the lock and sends the changed snapshots (the radio group's too).
void update(MenuItem& self, const std::function<void(MenuItem&)>& change) {
  // Filled under the lock and then moved into the posted task, so the back end reads records that
  // later setters cannot change.
  std::vector<std::shared_ptr<platform::MenuItem>> snaps;
  {
    std::lock_guard lock(menuLock());
    change(self);
    // An unprepared item has no number to be found by. The change stays in the model and goes out
    // with the first snapshot of a menu that holds it.
    if (self.internal.uid == 0) return;
    snaps.push_back(detail::itemSnapshot(self));
    // Every change to a radio item resends its group, not just a check, since this function cannot
    // tell whether the change cleared the others.
    if (self.Type == MenuItemType::Radio && !self.internal.parent.expired()) {
      // The group is found through the list of shared items; self is one of them.
      if (auto parent = self.internal.parent.lock()) {
        for (const auto& it : parent->items_) {
          if (it.get() != &self) continue;
          for (const auto& other : radioGroup(it)) {
            if (other.get() != &self) snaps.push_back(detail::itemSnapshot(*other));
          }
          break;
        }
      }
    }
  }
  (void)application().Loop().Post([snaps = std::move(snaps)] {
    auto& backend = application().Backend();
    for (const auto& s : snaps) backend.UpdateMenuItem(*s);
  });
}

// Removes the items with one of the ids from the list and from the kept items' submenus.
void removeFrom(Menu& m, const std::vector<std::string>& ids) {
  // Items without an ID are kept even when ids contains an empty string.
  std::erase_if(m.items_, [&](const ItemPtr& it) {
    return !it->ID.empty() && std::find(ids.begin(), ids.end(), it->ID) != ids.end();
  });
  // A removed item takes its submenu with it, so only the survivors need searching.
  for (const auto& it : m.items_) {
    if (it->internal.sub) removeFrom(*it->internal.sub, ids);
  }
}

ItemPtr findByID(const Menu& m, const std::string& id) {
  for (const auto& it : m.items_) {
    if (it->ID == id) return it;
    if (it->internal.sub) {
      if (auto found = findByID(*it->internal.sub, id)) return found;
    }
  }
  return nullptr;
}

}  // namespace

// Items.

MenuIcon::MenuIcon(std::string png, bool isTemplate) {
  // Filled while still mutable, then held as a pointer to const, so snapshots can share one record
  // without copying the image bytes.
  auto icon = std::make_shared<platform::MenuIcon>();
  icon->PNG = std::move(png);
  icon->Template = isTemplate;
  icon_ = std::move(icon);
}

std::shared_ptr<MenuIcon> NewMenuIcon(std::string png, bool isTemplate) {
  return std::make_shared<MenuIcon>(std::move(png), isTemplate);
}

ItemPtr NewMenuItem(MenuItem fields) { return std::make_shared<MenuItem>(std::move(fields)); }

ItemPtr Separator() { return NewMenuItem({.Type = MenuItemType::Separator}); }

void MenuItem::SetEnabled(bool enabled) {
  update(*this, [&](MenuItem& m) { m.Disabled = !enabled; });
}
bool MenuItem::IsEnabled() const {
  std::lock_guard lock(menuLock());
  return !Disabled;
}
void MenuItem::SetVisible(bool visible) {
  update(*this, [&](MenuItem& m) { m.Hidden = !visible; });
}
bool MenuItem::IsVisible() const {
  std::lock_guard lock(menuLock());
  return !Hidden;
}
void MenuItem::SetChecked(bool checked) {
  update(*this, [&](MenuItem& m) {
    // The group includes this item, so all members are cleared and the assignment below then sets
    // this one. Fields are written directly because update already holds the lock; calling
    // SetChecked on the others would deadlock.
    if (checked && m.Type == MenuItemType::Radio) {
      if (auto parent = m.internal.parent.lock()) {
        for (const auto& it : parent->items_) {
          if (it.get() != &m) continue;
          for (const auto& other : radioGroup(it)) other->Checked = false;
          break;
        }
      }
    }
    m.Checked = checked;
  });
}
bool MenuItem::IsChecked() const {
  std::lock_guard lock(menuLock());
  return Checked;
}
void MenuItem::SetLabel(std::string label) {
  update(*this, [&](MenuItem& m) { m.Label = std::move(label); });
}
void MenuItem::SetAccelerator(std::string text) {
  update(*this, [&](MenuItem& m) { m.Accelerator = std::move(text); });
}
void MenuItem::SetIcon(std::shared_ptr<MenuIcon> icon) {
  update(*this, [&](MenuItem& m) { m.Icon = std::move(icon); });
}

// Preparation and the registry.

void prepareItem(const ItemPtr& item, const MenuPtr& menu) {
  auto& r = detail::reg();
  // The latest menu becomes the parent while an existing number is kept. An item placed in two
  // menus therefore has one identity, and its radio group is the one in the menu that prepared it
  // last.
  item->internal.parent = menu;
  if (item->internal.uid == 0) {
    item->internal.uid = ++r.next;
    r.items.emplace(item->internal.uid, item);
    // Tested only after an insertion, and 256 itself does not qualify: the first sweep comes at
    // 512 entries, the next at 768 if the registry grows that far.
    if (r.items.size() > detail::kSweepEvery && r.items.size() % detail::kSweepEvery == 0) {
      std::erase_if(r.items, [](const auto& e) { return e.second.expired(); });
    }
  }
  // Role defaults fill only what was left empty. They must come before the type is settled, since
  // a role may supply the submenu that makes the item a Submenu.
  if (!item->Role.empty()) {
    auto [label, accel] = roleDefaults(item->Role);
    if (item->Label.empty()) {
      item->Label = label;
      item->internal.roleLabel = label;
    }
    if (item->Accelerator.empty()) item->Accelerator = accel;
    if (!item->Submenu) item->Submenu = roleSubmenu(item->Role);
    if (hiddenRole(item->Role)) item->Hidden = true;
  }
  if (item->Type.empty()) {
    item->Type = item->Submenu ? MenuItemType::Submenu : MenuItemType::Normal;
  }
  // Each preparation builds a new menu from the field and makes it the children's parent. Null
  // children are dropped.
  if (item->Submenu) {
    auto sub = std::make_shared<Menu>();
    for (const auto& child : *item->Submenu) {
      if (!child) continue;
      prepareItem(child, sub);
      sub->items_.push_back(child);
    }
    item->internal.sub = std::move(sub);
  }
}

// Gives null both for an unknown number and for an item that was freed but not yet swept.
ItemPtr lookupMenuItem(int64_t uid) {
  std::lock_guard lock(menuLock());
  auto& items = detail::reg().items;
  auto it = items.find(uid);
  return it == items.end() ? nullptr : it->second.lock();
}

size_t registrySize() {
  std::lock_guard lock(menuLock());
  return detail::reg().items.size();
}

// Menus.

MenuPtr NewMenu(std::vector<ItemPtr> items) {
  auto m = std::make_shared<Menu>();
  // Needed although the menu is still private, because preparation changes the shared registry and
  // items that may already sit in other menus.
  std::lock_guard lock(menuLock());
  for (auto& it : items) {
    if (!it) continue;
    prepareItem(it, m);
    m->items_.push_back(std::move(it));
  }
  return m;
}

std::vector<ItemPtr> Menu::Items() const {
  std::lock_guard lock(menuLock());
  return items_;
}

void Menu::Append(std::vector<ItemPtr> items) {
  // Copied out under the lock so that refreshMenus can run after its release: that call may take a
  // snapshot, which locks the same mutex. Insert and Remove follow the same pattern.
  bool transient;
  {
    std::lock_guard lock(menuLock());
    auto self = shared_from_this();
    for (auto& it : items) {
      if (!it) continue;
      prepareItem(it, self);
      items_.push_back(std::move(it));
    }
    transient = transient_;
  }
  if (!transient) refreshMenus();
}

void Menu::Insert(int64_t index, ItemPtr item) {
  if (!item) return;
  bool transient;
  {
    std::lock_guard lock(menuLock());
    auto count = static_cast<int64_t>(items_.size());
    // With three items, -5 becomes 0 and 99 becomes 3, the end position, so the iterator below
    // stays in range.
    index = std::clamp<int64_t>(index, 0, count);
    prepareItem(item, shared_from_this());
    items_.insert(items_.begin() + index, std::move(item));
    transient = transient_;
  }
  if (!transient) refreshMenus();
}

void Menu::Remove(const std::vector<std::string>& ids) {
  bool transient;
  {
    std::lock_guard lock(menuLock());
    removeFrom(*this, ids);
    transient = transient_;
  }
  if (!transient) refreshMenus();
}

ItemPtr Menu::ItemByID(const std::string& id) const {
  std::lock_guard lock(menuLock());
  return findByID(*this, id);
}

void Menu::setTransient(bool on) {
  std::lock_guard lock(menuLock());
  transient_ = on;
}

bool Menu::isTransient() const {
  std::lock_guard lock(menuLock());
  return transient_;
}

void Menu::Popup(const WindowPtr& window) { popup(window, std::nullopt, false, "Menu.Popup"); }

void Menu::PopupAt(const WindowPtr& window, int64_t x, int64_t y) {
  popup(window, platform::Point{x, y}, false, "Menu.PopupAt");
}

void Menu::popup(const WindowPtr& window, std::optional<platform::Point> at, bool rightToLeft,
                 const char* op) {
  auto& a = application();
  a.needsApp(op);
  // Taken before the popup opens, so the menu lock is free while it is on screen. The record
  // belongs to this call, and setting its direction leaves the model unchanged.
  auto snap = snapshot(shared_from_this());
  snap->RightToLeft = rightToLeft;
  auto self = shared_from_this();
  // Captures locals by reference, which relies on OnMain returning only after the task has run.
  a.Loop().OnMain([&] {
    // A back end may report the choice after the popup has returned: the menu's items stay
    // registered until the next popup, also when the caller lets go of the menu.
    static MenuPtr lastShown;
    lastShown = self;
    a.Backend().PopupMenu(snap, detail::platformWindow(window), at ? &*at : nullptr);
  });
}

std::shared_ptr<platform::Menu> snapshot(const MenuPtr& menu) {
  if (!menu) return nullptr;
  std::lock_guard lock(menuLock());
  return detail::menuSnapshot(*menu);
}

void refreshMenus() {
  auto& a = application();
  if (!a.IsReady()) {
    // The ready sequence sends what the application holds then: keep it current.
    if (auto m = ApplicationMenu()) a.SetMenu(snapshot(m));
    return;
  }
  (void)a.Loop().Post(detail::sendMenus);
}

void menuItemClicked(int64_t uid, const WindowPtr& window) {
  // The strong pointer keeps the item alive even if its callback removes it from the menu. Type,
  // role and Click are copied under the lock and used outside it, because SetChecked locks again
  // and a callback may too.
  auto item = lookupMenuItem(uid);
  if (!item) return;
  MenuItemType type;
  MenuRole role;
  ClickFunc click;
  {
    std::lock_guard lock(menuLock());
    type = item->Type;
    role = item->Role;
    click = item->Click;
  }
  // The check mark changes before the role and Click run, so a callback sees the new state. A
  // radio item that is already checked stays checked.
  if (type == MenuItemType::Radio) {
    item->SetChecked(true);
  } else if (type == MenuItemType::Checkbox) {
    item->SetChecked(!item->IsChecked());
  }
  performRole(role, window);
  if (click) click(item, detail::hostWindow(window));
}

// Copies label, accelerator, flags and type. Role, icon and tooltip are not carried over, so a
// click on such an item only reports to done.
std::vector<ItemPtr> contentMenu(const std::vector<std::shared_ptr<platform::MenuItem>>& items,
                                 const std::function<void(int64_t id)>& done) {
  std::vector<ItemPtr> out;
  out.reserve(items.size());
  for (const auto& p : items) {
    if (!p) continue;
    MenuItem m{.Label = p->Label,
               .Accelerator = p->Accelerator,
               .Disabled = !p->Enabled,
               .Hidden = !p->Visible,
               .Checked = p->Checked};
    switch (p->Type) {
      case platform::MenuItemType::Separator:
        m.Type = MenuItemType::Separator;
        break;
      case platform::MenuItemType::Submenu:
        m.Type = MenuItemType::Submenu;
        // A submenu record without a menu gets an empty list, because preparation would build no
        // submenu from an absent one.
        m.Submenu = p->Submenu ? contentMenu(p->Submenu->Items, done) : std::vector<ItemPtr>{};
        break;
      case platform::MenuItemType::Checkbox:
        m.Type = MenuItemType::Checkbox;
        break;
      case platform::MenuItemType::Radio:
        m.Type = MenuItemType::Radio;
        break;
      default:
        break;
    }
    // Keeps the platform's ID by value, since the new item gets a registry number of its own:
    // platform item 31 may be registered as 5, and done still receives 31.
    m.Click = [done, id = p->ID](const ItemPtr&, const WindowPtr&) {
      if (done) done(id);
    };
    out.push_back(NewMenuItem(std::move(m)));
  }
  return out;
}

// The application.

void SetApplicationMenu(MenuPtr menu) {
  {
    // Released before the snapshot takes the menu lock, so the two mutexes are not held together.
    // A null menu is passed on as a null record.
    std::lock_guard lock(detail::appMenu().mu);
    detail::appMenu().menu = menu;
  }
  application().SetMenu(snapshot(menu));
}

MenuPtr ApplicationMenu() {
  std::lock_guard lock(detail::appMenu().mu);
  return detail::appMenu().menu;
}

namespace {
// What the application asks of its menus.
class menuService final : public app::MenuService {
 public:
  app::MenuRef DefaultMenu() override {
    auto m = defaultMenu();
    if (!m) return nullptr;
    {
      // Storing the default menu lets later refreshes resend it, and keeps its items alive: the
      // registry holds them only weakly, so clicks would otherwise find nothing.
      std::lock_guard lock(detail::appMenu().mu);
      detail::appMenu().menu = m;
    }
    return snapshot(m);
  }
  void MenuItemClicked(int64_t id) override { menuItemClicked(id, detail::focusedWindow()); }
};
}  // namespace

void Install(app::Application& a) {
  // Static because the application receives only its address. It holds no state, so repeated
  // Install calls can share it.
  static menuService service;
  detail::bound = &a;
  a.SetMenuService(&service);
  // Heard after the locale service settled the new language, however the two were set up.
  // When the locale relabels the menus itself, this pass finds nothing left to change.
  a.OnSystemLocaleChanged([] { relabelMenus(); });
}

void SetWindowHost(std::shared_ptr<WindowHost> host) {
  std::lock_guard lock(detail::windows().mu);
  detail::windows().host = std::move(host);
}

app::Application& application() {
  if (auto* a = detail::bound.load()) return *a;
  return app::App();
}

}  // namespace vexo::menu
