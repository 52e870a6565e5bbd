// Menus of the element UI, declared in immediate mode: a builder function declares the items
// each time the menu is asked for, the window's host shows them as a native popup, and when
// the user picks one the same builder runs again in a later pass, where the picked item's
// Chosen reads true. No callback outlives the frame.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "vexo/internal/platform/menu.h"
#include "vexo/ui/element.h"

namespace vexo::ui {

namespace detail {
struct menuRun;
struct state;
}  // namespace detail

// One declared item. The setters change only the shown item; they do nothing while a choice
// is replayed, except Disabled, which also keeps the item from being chosen.
class MenuItem {
 public:
  MenuItem Disabled(bool off);
  // A checkbox or radio item with the mark on or off; a submenu item stays a submenu.
  MenuItem Checked(bool on);
  MenuItem Radio(bool on);
  // The shortcut text shown beside the item; it registers no shortcut.
  MenuItem Shortcut(platform::Modifiers mods, platform::Key key);
  // True in the replay of a choice for the item picked, matched by its place and its label.
  bool Chosen() const;

  std::shared_ptr<detail::menuRun> run;
  int64_t seq = 0;
  std::string label;
  bool disabled = false, sub = false;
  platform::MenuItem* p = nullptr;
};

// The builder's handle: items are numbered in call order across the whole menu tree, from 1.
class Menu {
 public:
  MenuItem Item(std::string label);
  void Separator();
  // The submenu's builder runs at once with a Menu that shares the numbering.
  MenuItem Submenu(std::string label, const std::function<void(Menu&)>& build);
  // The edit entries of the text the menu is about (Undo … Select All); chosen, they run as
  // edit commands of that text, not through the builder. Nothing without such a text.
  void EditItems();

  std::shared_ptr<detail::menuRun> run;
  platform::Menu* menu = nullptr;  // none while replaying
  detail::engine* rt = nullptr;
  detail::state* text = nullptr;

 private:
  MenuItem add(std::string label, platform::MenuItemType type);
};

using MenuBuilder = std::function<void(Menu&)>;

namespace detail {
// The element's builders, for the pass in which it is built: a context menu (a secondary click
// or the context-menu key) and a menu button's menu (a press, or Enter, Space or Down).
Element contextMenu(Element el, const MenuBuilder& build);
Element menuButton(Element el, const MenuBuilder& build);
// The same menus drawn inside the window as themed panels, driven by pointer and keyboard.
Element popoverMenu(Element el, const MenuBuilder& build);
Element popoverMenuButton(Element el, const MenuBuilder& build);
}  // namespace detail

}  // namespace vexo::ui
