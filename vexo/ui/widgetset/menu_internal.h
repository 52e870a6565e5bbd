// Private to the widgets: the records of the element UI's menus, shared by the native menus
// (menu.cpp) and the drawn ones (popover_menu.cpp).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexo/internal/platform/menu.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/menu.h"

namespace vexo::ui::detail {

// One collection of a menu to show, or one replay of a choice.
struct menuRun {
  bool collect = false;
  int64_t seq = 0;
  std::vector<std::string> labels, commands;
  int64_t choice = 0;
  std::string label;
  bool chosen = false;
};

// A native menu handed to the host.
struct shownMenu {
  uint64_t id = 0;
  bool button = false;
  std::shared_ptr<platform::Menu> menu;
  std::vector<std::string> labels, commands;
  float x = 0, y = 0;
  uint64_t text = 0;
};

// One open panel of a drawn menu: the item whose submenu it shows (0 for the root) and the
// highlighted item (0 none, -1 the first choosable one at the next build).
struct menuLevel {
  int64_t sub = 0;
  int64_t hi = 0;
  bool reveal = false;
};

// The window's open drawn menu.
struct drawnMenu {
  uint64_t id = 0;
  bool below = false;
  float dx = 0, dy = 0;
  uint64_t text = 0;
  uint64_t opened = 0, built = 0;
  int pass = -1;
  std::vector<menuLevel> levels;
  int focus = -1;
  Point pointer;
};

// The window's menu requests, the menu waiting to be shown, the choice to replay and the open
// drawn menu.
struct menuState {
  uint64_t asked = 0;
  float x = 0, y = 0;
  uint64_t text = 0;
  bool button = false, key = false, below = false;
  uint64_t release = 0, releaseText = 0;
  std::optional<shownMenu> pending;
  uint64_t chosen = 0;
  bool chosenButton = false;
  int64_t choice = 0;
  std::string label;
  uint64_t chosenText = 0;
  std::optional<drawnMenu> drawn;
};

menuState& menuStateOf(engine& e);
// Runs the owner's builder for a request or a choice, when either is the owner's (drawn: the
// request opens or closes the drawn menu instead).
void buildMenu(node* n, bool button, bool drawn, const MenuBuilder& build);
// A run that collects into a fresh platform menu, or replays a choice.
std::shared_ptr<menuRun> collectRun(engine& e, uint64_t text, const MenuBuilder& build,
                                    std::shared_ptr<platform::Menu>& out);
bool replayChoice(engine& e, uint64_t text, int64_t choice, const std::string& label,
                  const MenuBuilder& build);
// Edit menus (edit_menu.cpp). One entry of a text's edit menu; a separator has no name.
struct editItem {
  std::string label, name;
  bool on = false;
};
// The entries of the text's edit menu, labelled in the window's language; none without an
// editor.
std::vector<editItem> editCommands(const engine& e, const state& s);
// Makes the text's default edit menu the one to show at the end of the frame.
void editMenu(engine& e, const state& s);
// Runs a chosen edit entry on the text at its next update.
void menuCommand(engine& e, uint64_t textId, const std::string& name);

// The drawn menu (popover_menu.cpp).
void openDrawnMenu(engine& e, node* n);
void drawMenu(node* n, const MenuBuilder& build);

}  // namespace vexo::ui::detail
