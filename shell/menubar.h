// The application's one menu bar for all its windows: the application menu, File, Edit,
// Block, View and the window menu. It is built anew, in the interface language, when the
// application is ready, after every change of language and when the settings switch a card
// kind on or off; the click functions look their window up when they run.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/app/app.h"
#include "internal/locale/locale.h"
#include "vexo/menu/menu.h"

namespace plenith {

// The translation of a label: the application's language by default.
using menuText = std::function<std::string(std::string_view)>;

// The menu bar.
vexo::menu::MenuPtr menu(const menuText& text = locale::Text);
// The entries of the Block menu; kinds switched off in the settings have none.
std::vector<vexo::menu::ItemPtr> blockMenuItems(const menuText& text = locale::Text);
// A click function that runs f on the App of the canvas window the menu was used for, else of
// the focused canvas window, through that window's queue; nothing without one.
vexo::menu::ClickFunc act(std::function<void(app::App&)> f);
// Opens the command palette of the canvas window the menu was used for, else of the focused
// one, else of the library window when it is the one.
void showCommandPalette(const vexo::menu::ItemPtr& item, const vexo::menu::WindowPtr& window);
// Builds the menu bar and makes it the application's.
void installMenu();

}  // namespace plenith
