// The menu model's few needs of windows.
#pragma once

#include <memory>

#include "vexo/internal/platform/window.h"
#include "vexo/menu/menu.h"

namespace vexo::menu {

// The window's platform window; none for no window or one without a native window.
std::shared_ptr<platform::Window> platformWindow(const WindowPtr& window);
// The window that hosts an embedded one, else the window itself.
WindowPtr hostWindow(const WindowPtr& window);
// The focused window, or none.
WindowPtr focusedWindow();
// Sends every open window's menu to its native window. UI thread.
void sendWindowMenus();
// Installs the menu steps of windows (clicks on a window's menu, menus built by native
// content), once. UI thread.
void linkWindows();
// Performs a role that acts on a window (edit, view and window roles). UI thread.
void performWindowRole(const MenuRole& role, const WindowPtr& window);

}  // namespace vexo::menu
