// Menu snapshots as the back end receives them: plain records made by the toolkit's menu
// model, shown natively by the back end.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vexo::platform {

struct Menu;

enum class MenuItemType : int64_t {
  Normal = 0,
  Separator = 1,
  Submenu = 2,
  Checkbox = 3,
  Radio = 4,
};

// An item's image. The back end converts it to its native image once, however often the menu
// is rebuilt; copies of the record share that cache.
struct MenuIcon {
  std::string PNG;
  bool Template = false;

  // The cached native image, made by make on the first call only.
  std::any Native(const std::function<std::any()>& make) const;

 private:
  struct cache {
    std::mutex mu;
    std::any native;
    bool made = false;
  };
  std::shared_ptr<cache> cache_ = std::make_shared<cache>();
};

struct MenuItem {
  int64_t ID = 0;
  MenuItemType Type = MenuItemType::Normal;
  std::string Label;
  std::string Role;
  std::string Accelerator;
  bool Enabled = true;
  bool Visible = true;
  bool Checked = false;
  std::string ToolTip;
  std::shared_ptr<const MenuIcon> Icon;
  std::shared_ptr<Menu> Submenu;
  int64_t Native = 0;  // the platform's own command number, 0 for none
  std::string Name;    // the platform's command name that goes with Native
};

struct Menu {
  std::vector<std::shared_ptr<MenuItem>> Items;
  bool RightToLeft = false;

  // Replaces every item with item's ID, in submenus too, by a copy of item.
  void Apply(const MenuItem& item);

  // Drops leading, doubled and trailing visible separators, recursively; hidden items stay
  // where they are and are not neighbours.
  void TidySeparators();
};

// A deep copy: the back end may keep it while the toolkit builds the next snapshot.
std::shared_ptr<Menu> CloneMenu(const Menu& menu);

// A copy of a shown or installed snapshot with the item applied; none stays none.
std::shared_ptr<const Menu> Applied(const std::shared_ptr<const Menu>& menu, const MenuItem& item);

}  // namespace vexo::platform
