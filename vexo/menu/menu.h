// Menus and menu items: one model for the application menu bar, a window's own menu, context
// menus and menus popped up at a point. The model never touches the system: whenever something
// must appear or change on screen it hands a snapshot (the platform's plain menu records) to the
// back end on the UI thread, and a click comes back as the number the snapshot gave the item.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexo/base/string_type.h"
#include "vexo/internal/platform/geometry.h"
#include "vexo/internal/platform/menu.h"

namespace vexo::app {
class Application;
}
namespace vexo::window {
class Window;
}

namespace vexo::menu {

class Menu;
struct MenuItem;

using ItemPtr = std::shared_ptr<MenuItem>;
using MenuPtr = std::shared_ptr<Menu>;
using WindowPtr = std::shared_ptr<window::Window>;

struct MenuItemType : base::StringType<MenuItemType> {
  using StringType::StringType;
  static const MenuItemType Normal;
  static const MenuItemType Separator;
  static const MenuItemType Checkbox;
  static const MenuItemType Radio;
  static const MenuItemType Submenu;
};
inline const MenuItemType MenuItemType::Normal{vexo::base::Listed, "normal"};
inline const MenuItemType MenuItemType::Separator{vexo::base::Listed, "separator"};
inline const MenuItemType MenuItemType::Checkbox{vexo::base::Listed, "checkbox"};
inline const MenuItemType MenuItemType::Radio{vexo::base::Listed, "radio"};
inline const MenuItemType MenuItemType::Submenu{vexo::base::Listed, "submenu"};

// A standard action of an item; compared exactly (case matters).
struct MenuRole : base::StringType<MenuRole> {
  using StringType::StringType;
};

// An item's image, shared by pointer between items.
class MenuIcon {
 public:
  explicit MenuIcon(std::string png, bool isTemplate = false);
  std::shared_ptr<const platform::MenuIcon> Platform() const { return icon_; }

 private:
  std::shared_ptr<const platform::MenuIcon> icon_;
};
std::shared_ptr<MenuIcon> NewMenuIcon(std::string png, bool isTemplate = false);

// Called with the clicked item and the window the click came from (may be none).
using ClickFunc = std::function<void(const ItemPtr& item, const WindowPtr& window)>;

// One item. Fill the public fields when making it; once it is in a menu, change it only through
// the setters, which keep what is on screen in step.
struct MenuItem {
  std::string ID;           // the application's own name, for ItemByID and Remove
  std::string Label;        // empty with a role: the role's label
  MenuItemType Type;        // empty: normal, or submenu when Submenu is present
  MenuRole Role;
  std::string Accelerator;  // empty with a role: the role's accelerator
  bool Disabled = false;
  bool Hidden = false;
  bool Checked = false;
  std::string ToolTip;
  std::shared_ptr<MenuIcon> Icon;
  std::optional<std::vector<ItemPtr>> Submenu;  // present but empty still makes a submenu
  ClickFunc Click;

  void SetEnabled(bool enabled);
  bool IsEnabled() const;
  void SetVisible(bool visible);
  bool IsVisible() const;
  // Checking a radio item first clears the other items of its group.
  void SetChecked(bool checked);
  bool IsChecked() const;
  void SetLabel(std::string label);
  void SetAccelerator(std::string text);
  void SetIcon(std::shared_ptr<MenuIcon> icon);

  // The model's own bookkeeping; guarded by the menu lock and not for the application.
  struct state {
    int64_t uid = 0;             // 0 until first prepared; never reused
    std::weak_ptr<Menu> parent;  // the menu that prepared the item last
    MenuPtr sub;                 // made from Submenu when prepared
    std::string roleLabel;       // the label that came from the role, for relabelling
    int64_t native = 0;          // the platform's own command number, 0 for none
  } internal;
};

// A new item with these fields; not yet in any menu.
ItemPtr NewMenuItem(MenuItem fields);
// A new item of type separator.
ItemPtr Separator();

class Menu : public std::enable_shared_from_this<Menu> {
 public:
  // A copy of the item list.
  std::vector<ItemPtr> Items() const;
  void Append(std::vector<ItemPtr> items);
  // Clamps index to 0 … count and inserts before the item there.
  void Insert(int64_t index, ItemPtr item);
  // Removes every item whose non-empty ID is one of ids, from this menu and its submenus.
  void Remove(const std::vector<std::string>& ids);
  // The first item with this ID, in menu order and depth first; none when none has it.
  ItemPtr ItemByID(const std::string& id) const;
  // Shows the menu as a popup for the window (may be none) at the pointer or at (x, y) in the
  // window's coordinates; returns when it closes.
  void Popup(const WindowPtr& window);
  void PopupAt(const WindowPtr& window, int64_t x, int64_t y);

  // A menu made for one showing: changing it resends no menu bar or window menu.
  void setTransient(bool on);
  bool isTransient() const;
  // Shows the popup; at none means the pointer position.
  void popup(const WindowPtr& window, std::optional<platform::Point> at, bool rightToLeft,
             const char* op = "Menu.Popup");

  // Internal: the item list and flag, guarded by the menu lock.
  std::vector<ItemPtr> items_;
  bool transient_ = false;
};

// A new menu holding the items, prepared with it as their parent. Sends nothing.
MenuPtr NewMenu(std::vector<ItemPtr> items = {});

// The platform records of a menu (none for none), taken under the menu lock.
std::shared_ptr<platform::Menu> snapshot(const MenuPtr& menu);
// The live item registered under the number, or none.
ItemPtr lookupMenuItem(int64_t uid);
// Resends the application menu and every window menu, once the application is ready.
void refreshMenus();
// A click on the item with this number, on the UI thread: checks radio and checkbox items,
// performs the role and runs Click.
void menuItemClicked(int64_t uid, const WindowPtr& window);
// Items for a menu that native content built: a click calls done with the platform item's ID.
std::vector<ItemPtr> contentMenu(const std::vector<std::shared_ptr<platform::MenuItem>>& items,
                                 const std::function<void(int64_t id)>& done);
// Prepares the item for the menu; the caller holds the menu lock.
void prepareItem(const ItemPtr& item, const MenuPtr& menu);
// Number of entries of the item registry (live or not).
size_t registrySize();

// The application menu: the model behind the application's menu bar.
void SetApplicationMenu(MenuPtr menu);
MenuPtr ApplicationMenu();

// Binds the package to the application and becomes its menu service (the default menu bar,
// clicks on the application menu with the focused window); relabels after a change of the
// system's language, once the locale service has settled it. Without a call the package works
// with the process's application and answers nothing there. UI thread, before Run.
void Install(app::Application& a);
app::Application& application();

}  // namespace vexo::menu
