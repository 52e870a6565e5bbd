// What the files of the menu package share and nobody else uses.
#pragma once

#include <mutex>

#include "vexo/menu/menu.h"
#include "vexo/menu/window_host.h"

namespace vexo::menu::detail {

// The one menu lock: every menu, every item, the registry and the counter.
std::mutex& menuLock();

// The item's snapshot; the caller holds the menu lock.
std::shared_ptr<platform::MenuItem> itemSnapshot(const MenuItem& item);
// The menu's snapshot; the caller holds the menu lock.
std::shared_ptr<platform::Menu> menuSnapshot(const Menu& menu);
// Every live registered item; the caller holds the menu lock.
std::vector<ItemPtr> liveItems();

// Forgets the application menu, the language and the document hooks.
void resetState();
// Forgets the language and the document hooks.
void resetRoles();

// The steps of the window host, or their answers without windows.
std::shared_ptr<platform::Window> platformWindow(const WindowPtr& window);
WindowPtr hostWindow(const WindowPtr& window);
WindowPtr focusedWindow();
void sendWindowMenus();
void performWindowRole(const MenuRole& role, const WindowPtr& window);

// Sends the application menu and every window menu now. UI thread.
void sendMenus();

}  // namespace vexo::menu::detail
