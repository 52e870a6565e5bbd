// Native menus and accelerators: menu bars and popups built from the toolkit's snapshots, one
// command-id table for all of them, and the window's accelerator table.
#include <algorithm>

#include "vexo/base/json_writer.h"
#include "vexo/base/log.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

// ===== Command table =====

std::optional<uint16_t> MenuTable::add(MenuEntry e) {
  // A full table would otherwise look for a free id for ever.
  if (entries_.size() >= lastCommand) return std::nullopt;
  // The search resumes after the last id given out, so a freed id is not reused at once. It wraps
  // to 1, never 0, because trackPopup returns 0 for "nothing chosen".
  do {
    ++next_;
    if (next_ == 0 || next_ > lastCommand) next_ = 1;
  } while (entries_.count(next_));
  entries_.emplace(next_, std::move(e));
  return next_;
}

// The table owns the icon bitmaps: destroying a menu does not delete the bitmaps set on its items.
MenuTable::~MenuTable() {
  for (auto& [bmp, owner] : bitmaps_) DeleteObject(bmp);
}

// Releases what was registered under one owner number: commands, looks and bitmaps. The HMENU
// itself is left to the caller. Owner 0 stands for a window without a menu, so installMenu can
// call this unconditionally.
void MenuTable::drop(int64_t owner) {
  if (owner == 0) return;
  std::erase_if(entries_, [owner](const auto& kv) { return kv.second.owner == owner; });
  std::erase_if(looks_, [owner](const auto& kv) { return kv.second.owner == owner; });
  std::erase_if(bitmaps_, [owner](const auto& kv) {
    if (kv.second != owner) return false;
    DeleteObject(kv.first);
    return true;
  });
}

// Null when no renderer is set or it fails; the item then simply has no picture. A bitmap that is
// made stays with the table until freeBitmap, drop of its owner, or the destructor.
HBITMAP MenuTable::addBitmap(int64_t owner, const platform::MenuIcon& icon, uint32_t dpi,
                             uint32_t tint) {
  if (!iconBitmaps) return nullptr;
  HBITMAP bmp = iconBitmaps(icon, dpi, tint);
  if (bmp) bitmaps_[bmp] = owner;
  return bmp;
}

// Deletes only a handle the table still holds, so one already released by drop is not deleted
// twice.
void MenuTable::freeBitmap(HBITMAP bmp) {
  if (bitmaps_.erase(bmp)) DeleteObject(bmp);
}

// Used when an item gains an icon in a menu built without any: every row of that menu gets the
// flag, not just the changed one. Rows are reached by position since separators have no command
// id.
void MenuTable::iconColumn(HMENU menu) {
  for (auto& [id, l] : looks_) {
    if (l.menu != menu || l.icons) continue;
    l.icons = true;
    ownerDraw(menu, l.pos, l.separator ? MFT_SEPARATOR : (l.radio ? MFT_RADIOCHECK : 0), id);
  }
}

// The id, not a pointer, goes into the menu item's data, so an item that outlives its look finds
// nothing instead of freed memory.
ULONG_PTR MenuTable::addLook(MenuLook l) {
  looks_.emplace(++nextLook_, std::move(l));
  return nextLook_;
}

// Null when the id is unknown. UpdateMenuItem relies on this to tell system-drawn items, whose
// look is 0, from owner-drawn ones.
MenuLook* MenuTable::findLook(ULONG_PTR id) {
  auto it = looks_.find(id);
  return it == looks_.end() ? nullptr : &it->second;
}

// Null once the owning menu has been dropped, which menuCommand treats as a stale command.
const MenuEntry* MenuTable::find(uint16_t id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

// The writable form lets buildMenu fill in the look and bitmap after the entry has its id.
MenuEntry* MenuTable::find(uint16_t id) {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

// ===== Accelerators =====

namespace {

// Key names with their Windows virtual-key codes. Names match exactly, including case. "=" and "+"
// share 0xBB because they are the same physical key.
constexpr std::pair<std::string_view, uint32_t> namedKeys[] = {
    {"Enter", 0x0D}, {"Tab", 0x09}, {"Space", 0x20}, {"Backspace", 0x08}, {"Delete", 0x2E},
    {"Insert", 0x2D}, {"Escape", 0x1B}, {"Up", 0x26}, {"Down", 0x28}, {"Left", 0x25},
    {"Right", 0x27}, {"Home", 0x24}, {"End", 0x23}, {"PageUp", 0x21}, {"PageDown", 0x22},
    {"VolumeUp", 0xAF}, {"VolumeDown", 0xAE}, {"VolumeMute", 0xAD}, {"MediaNextTrack", 0xB0},
    {"MediaPreviousTrack", 0xB1}, {"MediaStop", 0xB2}, {"MediaPlayPause", 0xB3},
    {"PrintScreen", 0x2C}, {"NumDec", 0x6E}, {"NumAdd", 0x6B}, {"NumSub", 0x6D},
    {"NumMult", 0x6A}, {"NumDiv", 0x6F}, {"CapsLock", 0x14}, {"NumLock", 0x90},
    {"ScrollLock", 0x91}, {",", 0xBC}, {"-", 0xBD}, {".", 0xBE}, {"=", 0xBB}, {"+", 0xBB},
    {";", 0xBA}, {"/", 0xBF}, {"`", 0xC0}, {"[", 0xDB}, {"\\", 0xDC}, {"]", 0xDD},
    {"'", 0xDE},
};

// The roles a native surface can be asked to run. Formatting roles such as "bold" are absent: they
// only work in a page, through pageCommands.
constexpr std::string_view editRoles[] = {"undo",   "redo",   "cut",
                                          "copy",   "paste",  "pasteAndMatchStyle",
                                          "delete", "selectAll"};

// The high bit says the key is down; the low bit is the toggle state and must not count, or a key
// pressed once earlier could look held.
bool held(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

// Roles a web page runs as its own editing commands.
constexpr std::pair<std::string_view, std::string_view> pageCommands[] = {
    {"undo", "undo"},
    {"redo", "redo"},
    {"cut", "cut"},
    {"copy", "copy"},
    {"delete", "delete"},
    {"selectAll", "selectAll"},
    {"bold", "bold"},
    {"italic", "italic"},
    {"underline", "underline"},
    {"strikethrough", "strikeThrough"},
    {"alignLeft", "justifyLeft"},
    {"alignCenter", "justifyCenter"},
    {"alignRight", "justifyRight"},
};

bool isEditRole(std::string_view role) {
  return std::find(std::begin(editRoles), std::end(editRoles), role) != std::end(editRoles);
}

// Empty when the role has no page command. Both paste roles are in that group, since pageEditRole
// inserts the clipboard text itself.
std::string_view pageCommand(std::string_view role) {
  for (const auto& [r, command] : pageCommands)
    if (r == role) return command;
  return {};
}

// Yields a complete literal with its quotes, usable both in JSON and in script; if the writer
// fails the result is an empty literal, so the surrounding text still parses.
std::string jsString(std::string_view text) {
  base::json::Writer w;
  // Text that is not UTF-8 is made so: a page call never fails over a label.
  w.String(base::ToValidUTF8(text));
  return w.Finish().value_or("\"\"");
}

// Modifiers come out in a fixed order whatever the user wrote: Shift and Ctrl with "s" give
// "Ctrl+Shift+S". Only a single letter is raised to upper case; "F5" or "Enter" pass unchanged.
std::string acceleratorText(accelerator::Modifiers mods, std::string_view key) {
  std::string out;
  auto word = [&](accelerator::Modifiers bit, const char* w) {
    if (mods & bit) out.append(w).push_back('+');
  };
  word(accelerator::Ctrl, "Ctrl");
  word(accelerator::Alt, "Alt");
  word(accelerator::Shift, "Shift");
  word(accelerator::Meta, "Win");
  std::string k(key);
  if (k.size() == 1 && k[0] >= 'a' && k[0] <= 'z') k[0] = static_cast<char>(k[0] - 'a' + 'A');
  return out + k;
}

// Tries the table first, then the computed ranges: "a" gives 0x41, "F5" gives 0x70 + 5 - 1 = 0x74,
// "Num7" gives 0x67. Letters must be lower case; "A" and "F25" give nothing.
std::optional<uint32_t> virtualKey(std::string_view key) {
  for (const auto& [name, code] : namedKeys)
    if (name == key) return code;
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') return 0x41 + (key[0] - 'a');
  // The virtual-key codes of the digit row equal the characters '0' to '9'.
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return static_cast<uint32_t>(key[0]);
  auto digits = [](std::string_view s) {
    return !s.empty() && s.size() <= 2 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // At most two digits are accepted, so stoi below can neither throw nor overflow.
  if (key.size() > 1 && key[0] == 'F' && digits(key.substr(1))) {
    int n = std::stoi(std::string(key.substr(1)));
    if (n >= 1 && n <= 24) return 0x70 + n - 1;
  }
  if (key.size() == 4 && key.starts_with("Num") && key[3] >= '0' && key[3] <= '9')
    return 0x60 + (key[3] - '0');
  return std::nullopt;
}

// The result is compared for equality in menuShortcut, so Ctrl+Shift+S does not trigger an item on
// Ctrl+S. Either Windows key counts as Meta.
accelerator::Modifiers currentModifiers() {
  accelerator::Modifiers m = 0;
  if (held(VK_CONTROL)) m |= accelerator::Ctrl;
  if (held(VK_MENU)) m |= accelerator::Alt;
  if (held(VK_SHIFT)) m |= accelerator::Shift;
  if (held(VK_LWIN) || held(VK_RWIN)) m |= accelerator::Meta;
  return m;
}

// ===== Building =====

void setItemInfo(HMENU menu, uint16_t id, const std::string& text, bool enabled, bool checked,
                 bool radio, bool ownerDrawn) {
  std::wstring w = u16(text);
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  // These fields are replaced as a whole, so each call must pass the complete state. Leaving out
  // ownerDrawn for an owner-drawn item would hand it back to the system's drawing.
  mi.fMask = MIIM_STATE | MIIM_FTYPE | MIIM_STRING;
  mi.fType = (radio ? MFT_RADIOCHECK : 0) | (ownerDrawn ? MFT_OWNERDRAW : 0);
  mi.fState = (checked ? MFS_CHECKED : 0) | (enabled ? 0 : MFS_DISABLED);
  mi.dwTypeData = w.data();
  SetMenuItemInfoW(menu, id, FALSE, &mi);
}

// Touches only the bitmap, leaving text and state alone; null removes it. Submenu items need
// byPosition because they have no command id.
void setItemBitmap(HMENU menu, UINT item, bool byPosition, HBITMAP bmp) {
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_BITMAP;
  mi.hbmpItem = bmp;
  SetMenuItemInfoW(menu, item, byPosition, &mi);
}

// The type is overwritten, so the caller passes the separator or radio bit again. The item data
// carries the look's id for MenuTable::findLook.
void ownerDraw(HMENU menu, int pos, UINT type, ULONG_PTR look) {
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_FTYPE | MIIM_DATA;
  mi.fType = type | MFT_OWNERDRAW;
  mi.dwItemData = look;
  SetMenuItemInfoW(menu, pos, TRUE, &mi);
}

// Builds one level and recurses for submenus, registering everything under owner so a single drop
// releases it. The caller owns the returned handle; destroying it destroys the attached submenus
// too. Popups pass null for accels: their shortcuts are shown but not registered.
HMENU buildMenu(MenuTable& t, const platform::Menu& menu, bool bar, int64_t owner,
                AccelTable* accels, uint32_t dpi) {
  HMENU h = bar ? CreateMenu() : CreatePopupMenu();
  if (!h) return nullptr;
  bool fluent = !bar && fluentMenus();
  // A first pass is needed because each row's look records whether any visible row has a check
  // mark or an icon, and that must be known before the first row is added.
  bool checks = false, icons = false;
  for (const auto& item : menu.Items) {
    if (!item || !item->Visible) continue;
    checks = checks || item->Checked || item->Type == platform::MenuItemType::Checkbox ||
             item->Type == platform::MenuItemType::Radio;
    icons = icons || (item->Icon && item->Type != platform::MenuItemType::Separator);
  }
  icons = icons && !bar;
  // System-drawn popups show icons as item bitmaps.
  bool bitmaps = icons && !fluent;
  Backend* b = current();
  uint32_t tint = bitmaps && b ? b->menuTextColor() : 0;
  std::vector<ULONG_PTR> looks;
  int pos = 0;
  // Registers the look of the item just appended and draws it ourselves.
  auto look = [&](MenuLook l) -> ULONG_PTR {
    // Counted even when the system draws the menu, since the submenu branch uses pos to set its
    // bitmap. Every appended item must therefore call look exactly once, after any use of pos, or
    // later positions would be off.
    int at = pos++;
    if (!fluent) return 0;
    l.owner = owner;
    l.column = checks;
    l.icons = icons;
    l.menu = h;
    l.pos = at;
    UINT type = l.separator ? MFT_SEPARATOR : (l.radio ? MFT_RADIOCHECK : 0);
    ULONG_PTR id = t.addLook(std::move(l));
    looks.push_back(id);
    ownerDraw(h, at, type, id);
    return id;
  };
  bool full = false;
  for (const auto& item : menu.Items) {
    if (!item || !item->Visible) continue;
    const auto& it = *item;
    if (it.Type == platform::MenuItemType::Separator) {
      AppendMenuW(h, MF_SEPARATOR, 0, nullptr);
      look({.separator = true});
      continue;
    }
    if (it.Submenu) {
      // A submenu that cannot be created is left out entirely; nothing was appended, so pos stays
      // right.
      HMENU sub = buildMenu(t, *it.Submenu, false, owner, accels, dpi);
      if (!sub) continue;
      AppendMenuW(h, MF_POPUP | (it.Enabled ? 0 : MF_GRAYED), reinterpret_cast<UINT_PTR>(sub),
                  u16(it.Label).c_str());
      if (bitmaps && it.Icon)
        if (HBITMAP bmp = t.addBitmap(owner, *it.Icon, dpi, tint)) setItemBitmap(h, pos, true, bmp);
      look({.label = it.Label, .submenu = true, .icon = it.Icon});
      continue;
    }
    // A dpi of 0 marks an item directly on the bar, which tells UpdateMenuItem not to give it a
    // bitmap.
    MenuEntry e{.uid = it.ID,
                .role = it.Role,
                .owner = owner,
                .menu = h,
                .radio = it.Type == platform::MenuItemType::Radio,
                .native = it.Native,
                .disabled = !it.Enabled,
                .icon = it.Icon,
                .dpi = bar ? 0 : dpi};
    std::optional<AccelKey> key;
    // An item with a native id shows its accelerator text as written and registers no key.
    if (it.Native != 0 && !it.Accelerator.empty()) {
      e.accel = it.Accelerator;
    } else if (!it.Accelerator.empty()) {
      // An accelerator that does not parse is not shown at all. One that parses but has no virtual
      // key is shown, though no key press will match it.
      if (auto a = accelerator::Parse(it.Accelerator, "windows")) {
        e.accel = acceleratorText(a->Modifiers, a->Key);
        if (auto vk = virtualKey(a->Key)) key = AccelKey{*vk, a->Modifiers};
      }
    }
    // The tab makes the system right-align the shortcut. This has to be read before e is moved
    // into the table.
    std::string text = e.accel.empty() ? it.Label : it.Label + "\t" + e.accel;
    auto id = t.add(std::move(e));
    if (!id) {
      // Shown but inert: a command that cannot be told apart from others must not run.
      if (!full) base::Log("vexo: the menu command table is full; \"{}\" stays disabled", it.Label);
      full = true;
      AppendMenuW(h, MF_GRAYED, 0, u16(it.Label).c_str());
      look({.label = it.Label});
      continue;
    }
    // When two items share a shortcut, the later one wins.
    if (key && accels) (*accels)[*key] = *id;
    AppendMenuW(h, (it.Enabled ? 0 : MF_GRAYED) | (it.Checked ? MF_CHECKED : 0), *id,
                u16(text).c_str());
    bool radio = it.Type == platform::MenuItemType::Radio;
    // Looked up again because e was moved away; the bitmap and the look do not exist until after
    // the id does.
    MenuEntry* entry = t.find(*id);
    if (bitmaps && it.Icon) {
      entry->bmp = t.addBitmap(owner, *it.Icon, dpi, tint);
      if (entry->bmp) setItemBitmap(h, *id, false, entry->bmp);
    }
    ULONG_PTR l = look({.label = it.Label, .accel = entry->accel, .radio = radio, .icon = it.Icon});
    entry->look = l;
    // AppendMenuW was not given the radio type, so it is set afterwards. With a look, ownerDraw
    // has already set it.
    if (radio && !l) setItemInfo(h, *id, text, it.Enabled, it.Checked, true, false);
  }
  // Only drawn rows are listed here; a menu with a single row has it marked both first and last.
  if (!looks.empty()) {
    t.findLook(looks.front())->first = true;
    t.findLook(looks.back())->last = true;
  }
  return h;
}

// Blocks until the menu closes and returns the chosen command id, or 0 if it was dismissed.
// Nothing is run here: the caller passes the id to menuCommand.
uint16_t trackPopup(HMENU menu, HWND owner, int x, int y, UINT flags) {
  // Without the owner in the foreground, the popup would not close when the user clicks elsewhere.
  SetForegroundWindow(owner);
  Backend* b = current();
  if (b) b->hookMenus(true);
  BOOL id = TrackPopupMenuEx(menu, flags | TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, owner, nullptr);
  if (b) b->hookMenus(false);
  // The empty message forces a switch back to the owner's queue, without which a following popup
  // may vanish as soon as it opens.
  PostMessageW(owner, WM_NULL, 0, 0);
  return static_cast<uint16_t>(id & 0xFFFF);
}

// ===== Windows =====

void Window::installMenu(std::shared_ptr<const platform::Menu> menu) {
  // The old handle is kept until attachMenu has put the new bar, or none, on the window, so the
  // window never refers to a destroyed menu. A menu without items counts as no bar, though its
  // snapshot is kept.
  HMENU old = hmenu_;
  b_.menus.drop(owner_);
  accels_.clear();
  menu_ = std::move(menu);
  hmenu_ = nullptr;
  owner_ = 0;
  if (menu_ && !menu_->Items.empty()) {
    owner_ = b_.menus.newOwner();
    hmenu_ = buildMenu(b_.menus, *menu_, true, owner_, &accels_, dpi());
  }
  attachMenu();
  if (old) DestroyMenu(old);
}

void Window::attachMenu() {
  if (!hwnd) return;
  HMENU want = menuShown() ? hmenu_ : nullptr;
  // Setting a menu makes the system redraw the frame, so an unchanged one is skipped.
  if (GetMenu(hwnd) != want) ::SetMenu(hwnd, want);
}

void Window::SetMenu(std::shared_ptr<const platform::Menu> menu) {
  // Recorded before the fallback below, so a window showing the application menu still follows
  // later SetApplicationMenu calls.
  ownMenu_ = menu != nullptr;
  if (!menu && hasAppMenu()) menu = b_.appMenu();
  installMenu(std::move(menu));
}

void Window::SetAutoHideMenu(bool on) {
  autoHideMenu_ = on;
  attachMenu();
}

LRESULT Window::revealMenu(WPARAM wp, LPARAM lp) {
  revealed_ = true;
  attachMenu();
  // Runs the menu's own message loop and returns when the menu is left, so revealed_ covers the
  // whole time. The window may have been closed meanwhile, hence the check before attaching again.
  LRESULT r = DefWindowProcW(hwnd, WM_SYSCOMMAND, wp, lp);
  revealed_ = false;
  if (!closed_) attachMenu();
  return r;
}

// Shows the bar's top-level items as a popup at the client area's top left corner. The submenus
// are borrowed from the bar, not copied, so commands keep their ids and run through the same
// table.
void Window::popupMenuBar(wchar_t key) {
  int n = GetMenuItemCount(hmenu_);
  if (n < 1) return;
  HMENU popup = CreatePopupMenu();
  if (!popup) return;
  for (int j = 0; j < n; ++j) {
    wchar_t text[256] = {};
    GetMenuStringW(hmenu_, j, text, 256, MF_BYPOSITION);
    // For an item with a submenu, the state also carries the item count in its high byte; the mask
    // keeps just the grey bit.
    UINT flags = GetMenuState(hmenu_, j, MF_BYPOSITION) & MF_GRAYED;
    UINT_PTR id;
    if (HMENU sub = GetSubMenu(hmenu_, j)) {
      flags |= MF_POPUP;
      id = reinterpret_cast<UINT_PTR>(sub);
    } else {
      id = GetMenuItemID(hmenu_, j);
    }
    AppendMenuW(popup, flags, id, text);
    if (fluentMenus())
      ownerDraw(popup, j, 0,
                b_.menus.addLook({.owner = owner_,
                                  .label = wstr(text),
                                  .submenu = (flags & MF_POPUP) != 0,
                                  .first = j == 0,
                                  .last = j == n - 1,
                                  .menu = popup,
                                  .pos = j}));
  }
  POINT p{0, 0};
  ClientToScreen(hwnd, &p);
  if (key) {
    // Posted before the popup opens because trackPopup blocks: the character waits in the queue
    // for the menu's loop to pick it up.
    menuKey_ = {popup, key};
    PostMessageW(hwnd, WM_CHAR, key, 0);
  }
  uint16_t id = trackPopup(popup, hwnd, p.x, p.y, 0);
  menuKey_ = {nullptr, 0};
  // The submenus belong to the bar; destroying the popup must not take them along.
  for (int j = GetMenuItemCount(popup) - 1; j >= 0; --j) RemoveMenu(popup, j, MF_BYPOSITION);
  DestroyMenu(popup);
  // Its looks would otherwise pile up under the bar's owner with every opening, and a later
  // menu given the same handle would be measured with them.
  std::erase_if(b_.menus.looks(), [popup](const auto& kv) { return kv.second.menu == popup; });
  // The bar's entries are still in the table, so the id resolves even though the popup is gone.
  // The window may have closed while the menu was open.
  if (id && !closed_) b_.menuCommand(id, this);
}

// True when the key was used up by a menu item. With roleItems set only items that have a role
// run, otherwise only those without: Ctrl+C on a "copy" item is refused when roleItems is false.
bool Surface::menuShortcut(WPARAM vk, bool roleItems) {
  if (!w_) return false;
  Window& host = *w_;
  auto it = host.accels().find({static_cast<uint32_t>(vk), currentModifiers()});
  if (it == host.accels().end()) return false;
  uint16_t id = it->second;
  const MenuEntry* e = b_.menus.find(id);
  if (!e || e->role.empty() == roleItems) return false;
  HMENU menu = e->menu;
  // The grey state may be out of date as the menu need not have been opened, so it is refreshed
  // before being read.
  if (roleItems) b_.enableEditItems(host, menu);
  UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
  // -1 means the menu has no such item. It has every bit set, so it is ruled out before the grey
  // bit is tested.
  if (state != static_cast<UINT>(-1) && (state & MF_GRAYED)) return false;
  keyTaken_ = menuRan_ = true;
  // The command may close the window; this reference keeps it alive until the call returns.
  auto keep = host.shared_from_this();
  b_.menuCommand(id, &host);
  return true;
}

// ===== Commands =====

Window* Backend::focusedWindow() {
  // Null when the foreground window is not one of ours.
  auto it = windows.find(GetForegroundWindow());
  return it == windows.end() ? nullptr : it->second.get();
}

void Backend::menuCommand(uint16_t id, Window* w) {
  const MenuEntry* e = menus.find(id);
  if (!e) return;  // the menu was replaced meanwhile
  // Copied out because the calls below may replace the menu and free the entry.
  int64_t uid = e->uid;
  std::string role = e->role;
  Window* target = w ? w : focusedWindow();
  // An editing role that was taken care of is not reported as a click. Anything else goes to the
  // window's handler, or to the application's when there is no window.
  if (target && editRole(*target, role)) return;
  if (target) target->handler().MenuItemClicked(uid);
  else if (h_) h_->MenuItemClicked(uid);
}

// True means the role was handled here. For a surface that holds even if it ignored the event; a
// window with neither page nor Surface returns false, and the application gets the click.
bool Backend::editRole(Window& w, std::string_view role) {
  if (w.showsPage()) return pageEditRole(w, role);
  if (!isEditRole(role)) return false;
  auto s = std::dynamic_pointer_cast<Surface>(w.Surface());
  if (!s) return false;
  platform::SurfaceEvent ev;
  ev.Kind = platform::SurfaceEventKind::EditCommand;
  ev.Text = std::string(role);
  s->send(std::move(ev));
  return true;
}

bool Backend::pageEditRole(Window& w, std::string_view role) {
  std::string method, params;
  if (role == "paste" || role == "pasteAndMatchStyle") {
    method = "Input.insertText";
    // Both paste roles insert the clipboard's text, so formatting is not carried over.
    params = "{\"text\":" + jsString(Clipboard().ReadText()) + "}";
  } else if (auto command = pageCommand(role); !command.empty()) {
    method = "Runtime.evaluate";
    // Quoted twice: the inner call makes the script's argument, document.execCommand("copy"), and
    // the outer one turns that script into a JSON string. userGesture lets commands that require a
    // user action run.
    params = "{\"expression\":" + jsString("document.execCommand(" + jsString(command) + ")") +
             ",\"userGesture\":true}";
  } else {
    return false;
  }
  // Without a page yet the command has nowhere to go; it is still the page's, not the app's.
  if (w.page) w.page->CallDevToolsProtocolMethod(method, params);
  return true;
}

void Backend::enableEditItems(Window& w, HMENU menu) {
  auto s = w.showsPage() ? nullptr : std::dynamic_pointer_cast<Surface>(w.Surface());
  for (const auto& [id, e] : menus.entries()) {
    if (e.menu != menu || !isEditRole(e.role)) continue;
    // Starts from the item's own setting, not the menu's current grey state, which an earlier call
    // may have changed. An item the application disabled is never offered to the surface; with a
    // page, the setting alone decides.
    bool enabled = !e.disabled;
    if (enabled && s) {
      platform::SurfaceEvent ev;
      ev.Kind = platform::SurfaceEventKind::EditQuery;
      ev.Text = e.role;
      enabled = s->send(std::move(ev));
    }
    EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  }
}

void Backend::SetApplicationMenu(std::shared_ptr<const platform::Menu> menu) {
  appMenu_ = std::move(menu);
  // Collected first, holding references, so that installMenu does not run while the map is being
  // walked.
  std::vector<std::shared_ptr<Window>> ws;
  for (auto& [hwnd, w] : windows)
    if (!w->ownMenu() && w->hasAppMenu()) ws.push_back(w);
  for (auto& w : ws) w->installMenu(appMenu_);
}

// Changes one item in place instead of rebuilding: first the snapshots, then the live native
// items, so open handles and command ids remain valid.
void Backend::UpdateMenuItem(const platform::MenuItem& item) {
  appMenu_ = platform::Applied(appMenu_, item);
  // A window with its own menu gets its own updated snapshot, one following the application shares
  // appMenu_, and one with neither keeps what it has.
  for (auto& [hwnd, w] : windows)
    w->setMenuSnapshot(w->ownMenu() ? platform::Applied(w->menu(), item)
                                    : (w->hasAppMenu() ? appMenu_ : w->menu()));
  for (auto& [id, t] : trays)
    if (t->menu()) t->SetMenu(platform::Applied(t->menu(), item));
  // One uid can match several entries, since the application menu is built separately for each
  // window; all of them are updated.
  for (auto& [id, e] : menus.entries()) {
    if (e.uid != item.ID) continue;
    std::string text = e.accel.empty() ? item.Label : item.Label + "\t" + e.accel;
    MenuLook* l = menus.findLook(e.look);
    if (l) {
      l->label = item.Label;
      l->icon = item.Icon;
      if (item.Icon && !l->icons) menus.iconColumn(e.menu);
    } else if (e.dpi != 0 && e.icon != item.Icon) {
      // The replacement is drawn at the dpi the menu was built with, to match its other icons.
      if (e.bmp) menus.freeBitmap(e.bmp);
      e.bmp = item.Icon ? menus.addBitmap(e.owner, *item.Icon, e.dpi, menuTextColor()) : nullptr;
      setItemBitmap(e.menu, id, false, e.bmp);
    }
    e.icon = item.Icon;
    e.disabled = !item.Enabled;
    // Passing whether a look exists keeps the owner-draw bit, which this call would otherwise
    // clear.
    setItemInfo(e.menu, id, text, item.Enabled, item.Checked, e.radio, l != nullptr);
  }
  // Changes to a bar are not visible until it is redrawn.
  for (auto& [hwnd, w] : windows)
    if (w->menuShown()) DrawMenuBar(hwnd);
}

void Backend::PopupMenu(std::shared_ptr<const platform::Menu> menu,
                        std::shared_ptr<platform::Window> owner, const platform::Point* at) {
  if (!menu) return;
  auto w = std::dynamic_pointer_cast<Window>(owner);
  // An owner that has closed or is no longer registered is dropped; the application's window then
  // hosts the menu and the cursor gives the position.
  if (w && (w->closed() || !windows.count(w->hwnd))) w = nullptr;
  HWND ownerHwnd = w ? w->hwnd : appHwnd();
  int64_t num = menus.newOwner();
  POINT p{};
  if (at && w) {
    // The point is relative to the client area in the toolkit's units, so it is scaled by the
    // window's dpi before conversion to screen pixels.
    uint32_t d = w->dpi();
    p = {static_cast<LONG>(toPx(static_cast<int64_t>(at->X), d)),
         static_cast<LONG>(toPx(static_cast<int64_t>(at->Y), d))};
    ClientToScreen(w->hwnd, &p);
  } else {
    GetCursorPos(&p);
  }
  // Icons follow the monitor the menu opens on, which may differ from the owner window's.
  uint32_t d = monitorDPI(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST));
  HMENU h = buildMenu(menus, *menu, false, num, nullptr, d);
  uint16_t id = 0;
  if (h) {
    id = trackPopup(h, ownerHwnd, p.x, p.y, menu->RightToLeft ? TPM_LAYOUTRTL | TPM_RIGHTALIGN : 0);
    // Must come before the drop below: menuCommand still needs the entry to find the item.
    if (id) menuCommand(id, w.get());
    DestroyMenu(h);
  }
  menus.drop(num);
}

}  // namespace vexo::windows::detail
